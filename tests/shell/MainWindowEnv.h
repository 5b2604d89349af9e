#pragma once
// What a main window needs around it in a test: the test program's settings, library and
// download folder, the night theme, the image cache, the download queue and the task loop, and
// the local test service as every service host. Closing quits, no update check is scheduled.
// GUI thread.
#include "support/GuiTestEnv.h"
#include "support/TestService.h"
#include "ui/ThemeFiles.h"

#include "app/Config.h"
#include "app/TkTasks.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "download/DownloadMgr.h"
#include "ui/glide/DownloadItemMgr.h"
#include "web/ServiceUrls.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

class MainWindowEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        ASSERT_TRUE(tenrik::test::useTheme("night"));
        // The pages' pictures go through the image cache.
        DownloadItemMgr::init();
        DownloadMgr::create();
        TkTasks::create();
        Config &config = Config::instance();
        config.IsTray = false;
        config.CheckUpdate = false;
        config.Maximized = false;
        config.RomPath = guitest::home().wfile("Games");
        config.W = 1200;
        config.H = 800;
        m_oldUrls = {UPDATE_URL, CLIENT_URL, PC_URL, IMG_URL};
        UPDATE_URL = CLIENT_URL = PC_URL = IMG_URL = service.url();
        FileUtil::clearDir(TkUtil::cacheDir);
    }
    void TearDown() override
    {
        // The window starts the task loop a second after it appears; no loop outlives a test.
        TkTasks::instance()->stop();
        UPDATE_URL = m_oldUrls[0];
        CLIENT_URL = m_oldUrls[1];
        PC_URL = m_oldUrls[2];
        IMG_URL = m_oldUrls[3];
    }

    tenrik::test::TestService service;

private:
    std::array<std::string, 4> m_oldUrls;
};
