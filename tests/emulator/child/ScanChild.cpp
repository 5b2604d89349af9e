// The library scan as a program of its own, for the tests that end a scan with SIGKILL at a
// point of its file work (TENRIK_TEST_PAUSE_AT). Arguments: the download folder, the library
// file. Prints the scan's counts when it gets to the end.
#include <QCoreApplication>

#include <cstdio>
#include <memory>

#include "app/Config.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/LibraryScan.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <download folder> <library file>\n", argv[0]);
        return 2;
    }
    const std::wstring romPath = StrUtil::utf8ToWide(argv[1]);
    TkUtil::configPath = StrUtil::utf8ToWide(argv[2]) + L".cfg";
    auto config = std::make_unique<Config>();
    config->RomPath = romPath;
    config->Lang = 1;
    Config::setInstance(config.get());
    DbUtil::initStorage(StrUtil::utf8ToWide(argv[2]));
    if (!DbUtil::init())
        return 3;
    const auto outcome = LibraryScan::scan(romPath, 1);
    std::printf("imported %zu, failed %zu\n", outcome.imported, outcome.failed);
    Config::setInstance(nullptr);
    return 0;
}
