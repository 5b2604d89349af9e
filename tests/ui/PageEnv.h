#pragma once
// What the game pages need around them in a widget test: the library database and settings of
// the test program (fresh tables and download folder per test), the local test service as the
// catalogue and picture host, a fresh image cache and response cache, the night theme, the
// process-wide queue and signal hub, a shown stand-in for the main window, browser requests
// caught instead of opened, and the get and launch flows recorded.
#include "DialogEnv.h"
#include "UiWait.h"
#include "app/Config.h"
#include "app/PoolHandOff.h"
#include "app/TkUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/DownloadRecords.h"
#include "support/GuiTestEnv.h"
#include "support/ServiceFixtures.h"
#include "ui/base/SignalMgr.h"
#include "ui/gameitem/GameActions.h"
#include "ui/widgets/LoadingWidget2.h"
#include "ui/widgets/QtToast.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <QThreadPool>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace tenrik::test {

class PageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(m_tmp.path().string()));
        DownloadItemMgr::init();
        std::filesystem::create_directories(m_tmp.path() / "cache");
        m_oldCacheDir = TkUtil::cacheDir;
        TkUtil::cacheDir = m_tmp.wfile("cache");
        m_oldClient = CLIENT_URL;
        m_oldImg = IMG_URL;
        m_oldPc = PC_URL;
        CLIENT_URL = service.url();
        IMG_URL = service.url();
        PC_URL = service.url();
        if (!Handler::instance())
            new Handler;
        if (!SignalMgr::instance())
            new SignalMgr; // lives until exit, as the main window's would
        if (!DownloadMgr::instance())
            DownloadMgr::create();
        ASSERT_TRUE(useTheme("night"));
        Config &config = Config::instance();
        config.Theme = 1;
        Config::setLang(1);
        config.SearchHistories.clear();
        std::filesystem::create_directories(m_tmp.path() / "Games");
        Config::setRomPath(m_tmp.wfile("Games"));
        EXPECT_TRUE(DbUtil::removeAll<db::Game>().ok());
        // Kept records of an earlier test go too.
        EXPECT_TRUE(DownloadRecords::instance().clear().ok());
        EXPECT_TRUE(DbUtil::removeAll<db::Emulator>().ok());
        GameActions::setLaunchOrDownload([this](const db::Game &game, ProgressButton *button) {
            launchOrDownloadCalls.push_back(game);
            lastButton = button;
        });
        GameActions::setLaunchGame([this](const db::Game &game) { launchCalls.push_back(game); });
        window.resize(1200, 860);
        window.show();
        MainWindowRef::set(&window);
    }
    void TearDown() override
    {
        // Dialogs or tiles of the test must not reach a later one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowRef::set(nullptr);
        GameActions::setLaunchOrDownload(nullptr);
        GameActions::setLaunchGame(nullptr);
        CLIENT_URL = m_oldClient;
        IMG_URL = m_oldImg;
        PC_URL = m_oldPc;
        TkUtil::cacheDir = m_oldCacheDir;
        if (m_hadTmp)
            qputenv("TMPDIR", m_oldTmp);
        else
            qunsetenv("TMPDIR");
    }

    // The texts of the toasts shown since the last call (over the window or top-level), then
    // drops them.
    std::vector<std::string> toasts()
    {
        std::vector<std::string> texts;
        for (QWidget *top : QApplication::allWidgets()) {
            if (auto *toast = qobject_cast<QtToast *>(top)) {
                texts.push_back(toast->text().toStdString());
                toast->deleteLater();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }

    // Runs the work on a thread of the pool while the window keeps handling events, as the
    // start-up task runs the pages' data loading; answers what it returned.
    template <class Work>
    static auto onPool(Work work)
    {
        std::promise<decltype(work())> result;
        auto future = result.get_future();
        PoolHandOff::start(QThreadPool::globalInstance(), [&] { result.set_value(work()); });
        while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return future.get();
    }

    // A catalogue game of the test service, in the catalogue's id range.
    static nlohmann::json catalogueGame(int id, const std::string &name, const std::string &emulatorid = "125",
                                        const std::string &shortname = "FC")
    {
        return fixtures::game(id, name, emulatorid, shortname);
    }

    static db::Game libraryGame(int64_t id, const std::string &name, int32_t type, int32_t emuType,
                                const std::string &folder, int64_t installTime)
    {
        db::Game g;
        g.id = id;
        g.name = name;
        g.type = type;
        g.emu_type = emuType;
        g.save_menu = folder;
        g.filenames = {"game.nes"};
        g.update_time = installTime;
        g.installed = true;
        g.lang = 1;
        g.icon = type == 2 ? ":/icon/tenrik.png" : "/icons/" + std::to_string(id) + ".png";
        return g;
    }

    std::string romFile(const std::string &relative) const { return m_tmp.file("Games/" + relative); }

    TempDir m_tmp;
    TestService service;
    UrlCatcher urls;
    QWidget window; // stands for the main window
    std::vector<db::Game> launchOrDownloadCalls;
    std::vector<db::Game> launchCalls;
    ProgressButton *lastButton = nullptr;

private:
    QByteArray m_oldTmp;
    bool m_hadTmp = false;
    std::wstring m_oldCacheDir;
    std::string m_oldClient;
    std::string m_oldImg;
    std::string m_oldPc;
};

} // namespace tenrik::test
