#pragma once
// The application state a page of the program needs in a benchmark: paths below one home,
// settings, the GUI-thread dispatcher, the signal hub, the download queue, the image cache and
// the night theme (`theme`, a theme file). Once per process, on the GUI thread.
#include <QApplication>
#include <QResource>

#include <filesystem>
#include <spdlog/spdlog.h>
#include <string>

#include "app/Config.h"
#include "app/Handler.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "ui/base/SignalMgr.h"
#include "ui/glide/DownloadItemMgr.h"

namespace tenrik::bench {

inline void initApplication(const std::string &home, const char *theme)
{
    namespace fs = std::filesystem;
    spdlog::set_level(spdlog::level::warn);
    TkUtil::appDir = StrUtil::utf8ToWide(home);
    TkUtil::tmpDir = StrUtil::utf8ToWide(home + "/tmp");
    TkUtil::cacheDir = StrUtil::utf8ToWide(home + "/cache");
    TkUtil::configPath = StrUtil::utf8ToWide(home + "/tenrik.cfg");
    fs::create_directories(home + "/tmp");
    fs::create_directories(home + "/cache");
    auto *config = new Config;
    config->Lang = 1;
    Config::setInstance(config);
    Config::setRomPath(StrUtil::utf8ToWide(home + "/Games"));
    Config::setLang(1);
    new Handler;
    new SignalMgr;
    DownloadMgr::create();
    DownloadItemMgr::init();
    if (QResource::registerResource(QString::fromUtf8(theme)))
        qApp->setStyleSheet(QStringLiteral("file:///:/style.css"));
}

} // namespace tenrik::bench
