/*
 * Sets up one temporary application home for the whole GUI test program: paths, settings, database
 * and Handler, each made once.
 */
#include "support/GuiTestEnv.h"

#include "app/Config.h"
#include "app/Handler.h"
#include "app/TkUtil.h"
#include "db/DbUtil.h"

#include <filesystem>

namespace guitest {

const tenrik::test::TempDir &home()
{
    // A function-local static, created on first call and kept for the program's life.
    static tenrik::test::TempDir dir;
    return dir;
}

void ensureEnvironment()
{
    // The static's initializer runs once even with concurrent callers. Folders are created before
    // the database is opened, and Config and Handler are never deleted.
    static bool done = [] {
        TkUtil::appDir = home().wfile("app");
        TkUtil::tmpDir = home().wfile("app/tmp");
        TkUtil::cacheDir = home().wfile("app/cache");
        TkUtil::configPath = home().wfile("app/tenrik.cfg");
        TkUtil::dumpPath = home().wfile("app/Tenrik.dmp");
        std::filesystem::create_directories(home().file("app/tmp"));
        std::filesystem::create_directories(home().file("app/cache"));
        std::filesystem::create_directories(home().file("Games"));
        auto *config = new Config;
        config->RomPath = home().wfile("Games");
        Config::setInstance(config);
        DbUtil::initStorage(home().wfile("app/tenrik.db"));
        DbUtil::init();
        new Handler;
        return true;
    }();
    (void)done;
}

} // namespace guitest
