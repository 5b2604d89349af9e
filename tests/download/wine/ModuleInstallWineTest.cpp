// Module installers under Wine in the test run's prefix: our fake installer (a Windows program)
// registers an uninstall entry, the detection reads it from the prefix's registry; and one whole
// game task whose emulator needs two modules runs from the mirror down to the installed modules.
#include "DownloadTestEnv.h"

#include <filesystem>

#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/ModuleUtil.h"
#include "download/TaskStatus.h"
#include "platform/Wine.h"
#include "records/DownloadUrl.h"
#include "support/ArchiveFixtures.h"
#include "support/WineTestEnv.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

class ModuleInstallWineTest : public DownloadTest
{
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        platform::Wine::setLauncher({}); // the fixture's "no Wine" undone: these tests use it
        ASSERT_TRUE(WineTestEnv::setUp());
        m_installer32 = WineTestEnv::runs32BitPrograms(TENRIK_FAKE_INSTALLER32) ? TENRIK_FAKE_INSTALLER32
                                                                                 : TENRIK_FAKE_INSTALLER;
    }

    // A display name no earlier test of this run's prefix has registered.
    static std::string uniqueName(const std::string &stem) { return stem + " " + StrUtil::randomString(8); }

    static apifox::ModuleItem module(int64_t id, const std::string &url, const std::string &exe,
                                     const std::string &displayName)
    {
        apifox::ModuleItem m;
        m.id = id;
        m.name = "运行库" + std::to_string(id);
        m.url = url;
        m.exe_name = exe;
        m.params = std::vector<std::string>{"/S", "/name=" + displayName};
        m.reg_name = displayName;
        return m;
    }

    std::string m_installer32;
};

} // namespace

TEST_F(ModuleInstallWineTest, InstallerRegistersTheModuleAndTheDetectionFindsIt)
{
    struct Case
    {
        const char *name;
        std::string exe;
    };
    for (const Case &c : {Case{"32-bit installer", m_installer32}, Case{"64-bit installer", TENRIK_FAKE_INSTALLER}}) {
        SCOPED_TRACE(c.name);
        const std::string scratch = StrUtil::wideToUtf8(TkUtil::tmpDir);
        fs::copy_file(c.exe, scratch + "/setup.exe", fs::copy_options::overwrite_existing);
        const std::string displayName = uniqueName("Tenrik Test Runtime");
        ModuleUtil::setModules({module(5, "http://127.0.0.1/setup.exe", "setup.exe", displayName)});
        const std::shared_ptr<RuntimeModule> entry = ModuleUtil::findModule(5);
        EXPECT_FALSE(ModuleUtil::isModuleInstalled(entry->record()));

        std::wstring why;
        ASSERT_TRUE(ModuleUtil::installModule(*entry, &why)) << StrUtil::wideToUtf8(why);
        EXPECT_EQ(entry->status(), ModuleUtil::INSTALLED);
        EXPECT_TRUE(ModuleUtil::isModuleInstalled(entry->record()));
        // Run in the scratch folder with the module's parameters.
        const std::string note = readBytes(scratch + "/installer-ran.txt");
        EXPECT_NE(note.find("/name=" + displayName), std::string::npos) << note;
        EXPECT_NE(note.find(StrUtil::wideToUtf8(platform::Wine::toWindowsPath(scratch))), std::string::npos) << note;
    }

    // An installer that registers something else: ended, module still missing.
    const std::string scratch = StrUtil::wideToUtf8(TkUtil::tmpDir);
    fs::copy_file(TENRIK_FAKE_INSTALLER, scratch + "/other.exe", fs::copy_options::overwrite_existing);
    apifox::ModuleItem record = module(6, "http://127.0.0.1/other.exe", "other.exe", uniqueName("Wanted"));
    record.params = std::vector<std::string>{"/S", "/name=" + uniqueName("Something Else")};
    ModuleUtil::setModules({record});
    std::wstring why;
    EXPECT_FALSE(ModuleUtil::installModule(*ModuleUtil::findModule(6), &why));
    EXPECT_EQ(ModuleUtil::findModule(6)->status(), ModuleUtil::NOT_INSTALLED);
    EXPECT_EQ(why, L"安装后仍未检测到组件");
}

TEST_F(ModuleInstallWineTest, GameEmulatorAndTwoModulesAreFetchedUnpackedAndInstalled)
{
    // The game: a PS image split into three volumes. The emulator package: a Zip archive. The
    // emulator needs module 5 and one of 6 or 7 (6 is not listed): 5 comes as a Zip archive
    // holding a 32-bit installer, 7 as a plain 64-bit installer.
    const fs::path src = tmp.path() / "src";
    writeBytes(src / "game" / "SLPS_123.bin", randomBytes(400000, 21));
    writeBytes(src / "game" / "SLPS_123.cue", "FILE \"SLPS_123.bin\" BINARY\n");
    ASSERT_EQ(runProgram({"7z", "a", "-tzip", "-mx=0", "-v150k", tmp.file("mirror/7001.zip"), "."}, (src / "game").string()),
              0);
    writeBytes(src / "emu" / "ePSXe.exe", "not really an emulator");
    writeBytes(src / "emu" / "plugins" / "gpu.dll", "plugin");
    ASSERT_EQ(runProgram({"7z", "a", "-tzip", tmp.file("mirror/epsxe.zip"), "."}, (src / "emu").string()), 0);
    fs::create_directories(src / "m5");
    fs::copy_file(m_installer32, src / "m5" / "setup5.exe");
    ASSERT_EQ(runProgram({"7z", "a", "-tzip", tmp.file("mirror/runtime5.zip"), "setup5.exe"}, (src / "m5").string()), 0);
    fs::copy_file(TENRIK_FAKE_INSTALLER, tmp.path() / "mirror" / "setup7.exe");
    for (const auto &e : fs::directory_iterator(tmp.path() / "mirror"))
        mirror.addFile("/files/" + e.path().filename().string(), readBytes(e.path()));

    const std::string name5 = uniqueName("Tenrik Runtime Five"), name7 = uniqueName("Tenrik Runtime Seven");
    ModuleUtil::setModules({module(5, mirror.url("/files/runtime5.zip"), "setup5.exe", name5),
                            module(7, mirror.url("/files/setup7.exe"), "setup7.exe", name7)});
    const db::Emulator emulator = addEmulator(31, 119, mirror.url("/files/epsxe.zip"), false, {"5", "6|7"});
    const db::Game game = addGame(7001, 119, "生化危机");

    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = L"生化危机";
    DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
    apifox::DownloadUrl reply;
    reply.volume = "3";
    reply.volumeurl = mirror.url("/files/7001.zip.002") + "|2," + mirror.url("/files/7001.zip.003") + "|3," +
                      mirror.url("/files/7001.zip.001") + "|1";
    ASSERT_TRUE(DownloadMgr::setItemUrls(item, reply));
    task->items.push_back(item);
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_EQ(task->items.size(), 4u);
    EXPECT_EQ(task->items[1]->id, 1119);
    EXPECT_EQ(task->items[2]->id, 10005);
    EXPECT_EQ(task->items[3]->id, 10007);

    ASSERT_EQ(waitEnd(task->id, 600000), FINISHED) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
    const auto codes = statusCodes(task->id);
    for (const int32_t status : {READY, READY_OK, DOWNLOADING, UNZIPING, INSTALLING})
        EXPECT_NE(std::find(codes.begin(), codes.end(), status), codes.end()) << taskStatusName(status);
    for (const auto &i : task->items)
        EXPECT_TRUE(i->finished) << i->id;

    // The game, unpacked from its first volume; the volumes gone.
    EXPECT_EQ(readBytes(game.save_menu + "/SLPS_123.bin"), readBytes(src / "game" / "SLPS_123.bin"));
    EXPECT_FALSE(fs::exists(game.save_menu + "/7001.zip.001"));
    // The emulator package, unpacked into its folder.
    const std::string emulatorDir = StrUtil::wideToUtf8(task->items[1]->saveDir);
    EXPECT_EQ(readBytes(emulatorDir + "/plugins/gpu.dll"), "plugin");
    // Both modules installed and detected in the prefix's registry.
    EXPECT_EQ(ModuleUtil::findModule(5)->status(), ModuleUtil::INSTALLED);
    EXPECT_EQ(ModuleUtil::findModule(7)->status(), ModuleUtil::INSTALLED);
    EXPECT_TRUE(ModuleUtil::isInstalled(name5));
    EXPECT_TRUE(ModuleUtil::isInstalled(name7));
    EXPECT_FALSE(ModuleUtil::hasMissingDependency(emulator));

    // The library rows, marked installed on this thread; the game announced once.
    ASSERT_TRUE(waitUntil([&] { return !finishedGames().empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(finishedGames(), std::vector<uint64_t>{7001});
    db::Game gameRow;
    ASSERT_TRUE(DbUtil::getById(7001, gameRow).found());
    EXPECT_TRUE(gameRow.installed);
    EXPECT_FALSE(gameRow.filenames.empty()) << "the playable files of its folder are named";
    db::Emulator emulatorRow;
    ASSERT_TRUE(DbUtil::getById(31, emulatorRow).found());
    EXPECT_TRUE(emulatorRow.installed);
}
