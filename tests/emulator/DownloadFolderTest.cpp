// The download folder the library holds games in, with real folders and a real library: renamed
// away or an empty mount point, it is never made again by an import or a scan, which refuse and
// name it; a folder the library holds nothing in is made. And the names Windows cannot hold: an
// import copies such a file under a name it can, a scan renames it in our folder once (also a
// name with a backslash, which no path can address). The unplugged drive is a real mount: the
// test runs itself again inside a private mount namespace (`unshare --user --map-root-user
// --mount`, or `unshare --mount` as root where user namespaces are refused), mounts a tmpfs on
// the download folder and takes it away again; it skips with the reason where neither is allowed.
// A library that cannot be read (its game table damaged, held by another program, closed to the
// program) says nothing of the folder: one that is away, or empty, is then neither made nor
// written in, and each way in says what the file met. As root, the closed file is tried in a
// child without the power that reads past file modes.
#include <gtest/gtest.h>

#include "support/FileModePower.h"
#include "support/LibraryState.h"
#include "support/LogCapture.h"
#include "support/MountNamespace.h"
#include "support/TempDir.h"

#include "app/Config.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/LibraryFault.h"
#include "emulator/DownloadFolder.h"
#include "emulator/GameUtil.h"
#include "emulator/LibraryScan.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using tenrik::test::privateMountNamespace;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;
namespace fs = std::filesystem;

namespace {

// Set to the mount point in the run inside the namespace.
constexpr const char *kMountVariable = "TENRIK_FOLDER_MOUNT";

const QString kGet = QStringLiteral("获取失败");
const QString kImport = QStringLiteral("导入失败");
const QString kDownload = QStringLiteral("下载失败");

// Runs the program with its arguments; true when it ended with 0. The output goes to `output`.
bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(240000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    if (!ended) {
        process.kill();
        process.waitForFinished(10000);
    }
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class DownloadFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TkUtil::configPath = tmp.wfile("tenrik.cfg");
        m_config = std::make_unique<Config>();
        m_config->RomPath = romPath();
        Config::setInstance(m_config.get());
        DbUtil::initStorage(tmp.wfile("tenrik.db"));
        ASSERT_TRUE(DbUtil::init());
    }
    void TearDown() override { Config::setInstance(nullptr); }

    std::string rom(const std::string &rest) const { return tmp.file("游戏/" + rest); }
    std::wstring romPath() const { return tmp.wfile("游戏"); }

    // An installed game of the library in "<rom>/FC/<id>" with its file.
    void held(int64_t id)
    {
        db::Game g;
        g.id = id;
        g.name = "game";
        g.type = 1;
        g.emu_type = 125;
        g.save_menu = rom("FC/" + std::to_string(id));
        g.filenames = {"a.nes"};
        g.installed = true;
        writeBytes(rom("FC/" + std::to_string(id) + "/a.nes"), "nes");
        ASSERT_TRUE(DbUtil::replace(g).ok());
    }
    static std::vector<db::Game> games()
    {
        std::vector<db::Game> rows;
        EXPECT_FALSE(DbUtil::getAll(rows).failed());
        return rows;
    }
    std::string missingText() const { return DownloadFolder::missingText(romPath()).toStdString(); }

    // The library holds a game in the download folder, which goes away; the library is then put
    // into a state it cannot be read in (`unreadable` says true when it did). The folder away,
    // then an empty folder in its place (a mount point without its drive): each way in leaves it
    // as it is and says what the file met; the real folder back is there, whatever the library
    // says.
    void expectUnknownFolderLeftAlone(const std::function<bool()> &unreadable, db::Fault fault)
    {
        held(1000001);
        fs::rename(rom(""), tmp.file("moved"));
        ASSERT_TRUE(unreadable());
        const auto said = [fault](const QString &failed) {
            return "E | " + LibraryFault::text(failed, fault).toStdString();
        };
        writeBytes(tmp.file("own/Mario.nes"), "rom");
        for (const bool standIn : {false, true}) {
            SCOPED_TRACE(standIn ? "an empty folder in its place" : "the folder away");
            if (standIn)
                fs::create_directories(rom(""));
            db::Fault met = db::Fault::None;
            EXPECT_EQ(DownloadFolder::state(romPath(), &met), DownloadFolder::State::Unknown);
            EXPECT_EQ(met, fault);

            LogCapture log;
            EXPECT_FALSE(DownloadFolder::ensure(romPath(), kGet));
            db::Game imported;
            EXPECT_FALSE(GameUtil::prepareLocalGame({tmp.wfile("own/Mario.nes")}, 125, 5, imported));
            EXPECT_EQ(log.count(said(kGet)), 1u) << log.text();
            EXPECT_EQ(log.count(said(kImport)), 1u) << log.text();
            EXPECT_EQ(DownloadFolder::refusalOfGameDir(StrUtil::utf8ToWide(rom("FC/1000002")), kDownload),
                      LibraryFault::text(kDownload, fault));
            const LibraryScan::Outcome scanned = LibraryScan::scan(romPath(), 1);
            EXPECT_EQ(scanned.libraryFault, fault);
            EXPECT_FALSE(scanned.folderMissing);

            // The start takes no other folder and opens nothing: its box tells the file's state.
            EXPECT_EQ(DownloadFolder::prepareAtStart(tmp.wfile("fallback")), DownloadFolder::Fit::Unknown);
            EXPECT_EQ(Config::snapshot().RomPath, romPath());
            EXPECT_FALSE(fs::exists(tmp.file("fallback")));

            if (standIn)
                EXPECT_TRUE(fs::is_empty(rom(""))) << "written into a folder that may be a bare mount point";
            else
                EXPECT_FALSE(fs::exists(rom(""))) << "made again";
        }
        EXPECT_TRUE(fs::exists(tmp.file("own/Mario.nes")));

        // The real folder back: there, whatever the library says.
        fs::remove(rom(""));
        fs::rename(tmp.file("moved"), rom(""));
        db::Fault met = db::Fault::Busy;
        EXPECT_EQ(DownloadFolder::state(romPath(), &met), DownloadFolder::State::Present);
        EXPECT_EQ(met, db::Fault::None);
        EXPECT_EQ(DownloadFolder::prepareAtStart(tmp.wfile("fallback")), DownloadFolder::Fit::Usable);
    }

    TempDir tmp;
    std::unique_ptr<Config> m_config;
};

} // namespace

TEST_F(DownloadFolderTest, AFolderTheLibraryHoldsGamesInIsNeverMadeAgain)
{
    // Nothing in the library: a first start makes it.
    EXPECT_EQ(DownloadFolder::state(romPath()), DownloadFolder::State::Absent);
    EXPECT_TRUE(DownloadFolder::ensure(romPath(), kGet));
    EXPECT_TRUE(fs::is_directory(rom("")));
    held(1000001);
    EXPECT_EQ(DownloadFolder::state(romPath()), DownloadFolder::State::Present);
    EXPECT_EQ(DownloadFolder::ofGameDir(StrUtil::utf8ToWide(rom("FC/1000001"))), romPath());

    // Renamed away: missing, and it stays so.
    fs::rename(rom(""), tmp.file("moved"));
    LogCapture log;
    EXPECT_EQ(DownloadFolder::state(romPath()), DownloadFolder::State::Missing);
    EXPECT_FALSE(DownloadFolder::ensure(romPath(), kGet));
    EXPECT_FALSE(fs::exists(rom("")));
    EXPECT_TRUE(log.contains("E | " + missingText())) << log.text();
    EXPECT_EQ(DownloadFolder::prepareAtStart(tmp.wfile("fallback")), DownloadFolder::Fit::Missing);
    EXPECT_FALSE(fs::exists(rom("")));
    EXPECT_EQ(Config::snapshot().RomPath, romPath()) << "the player's folder is kept";

    // An empty folder in its place (what a mount point without its drive looks like): missing.
    fs::create_directories(rom(""));
    EXPECT_EQ(DownloadFolder::state(romPath()), DownloadFolder::State::Missing);
    // Its games removed by hand, the platform folders left: the real folder.
    fs::create_directories(rom("FC"));
    EXPECT_EQ(DownloadFolder::state(romPath()), DownloadFolder::State::Present);
    fs::remove_all(rom(""));

    // Back in place: there.
    fs::rename(tmp.file("moved"), rom(""));
    EXPECT_EQ(DownloadFolder::state(romPath()), DownloadFolder::State::Present);
    EXPECT_EQ(DownloadFolder::prepareAtStart(tmp.wfile("fallback")), DownloadFolder::Fit::Usable);
}

TEST_F(DownloadFolderTest, AFolderADamagedLibraryCannotAnswerForIsLeftAsItIs)
{
    expectUnknownFolderLeftAlone(
        [] {
            if (const std::string why = tenrik::test::damageTable(DbUtil::filePath(), "Game"); !why.empty()) {
                ADD_FAILURE() << why;
                return false;
            }
            // Met as at a start: the program has not judged the file yet.
            DbUtil::initStorage(StrUtil::utf8ToWide(DbUtil::filePath()));
            return true;
        },
        db::Fault::Damaged);
}

TEST_F(DownloadFolderTest, AFolderAHeldLibraryCannotAnswerForIsLeftAsItIs)
{
    std::optional<tenrik::test::HeldLibrary> hold;
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(200));
    expectUnknownFolderLeftAlone(
        [&] {
            hold.emplace(DbUtil::filePath());
            EXPECT_EQ(hold->refused(), "");
            return hold->refused().empty();
        },
        db::Fault::Busy);
    hold.reset();
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
}

// The file's modes taken away. Root reads past them: there the test runs again in a copy of
// the test program without that power, and skips only where even that is refused.
TEST_F(DownloadFolderTest, AFolderALibraryClosedToTheProgramCannotAnswerForIsLeftAsItIs)
{
    TENRIK_RUN_WITHOUT_FILE_MODE_POWER();
    const std::string library = DbUtil::filePath();
    const auto closed = [&] {
        fs::permissions(library, fs::perms::none);
        return !std::ifstream(library).is_open();
    };
    expectUnknownFolderLeftAlone(closed, db::Fault::Unreadable);
    fs::permissions(library, fs::perms::owner_read | fs::perms::owner_write);
}

// A file where the download folder should be is said to be unusable, naming it, whether or not
// the library holds games in it: it is not a drive that is away. A link to a drive that is away
// leads nowhere, and that folder is missing.
TEST_F(DownloadFolderTest, AFileInTheFoldersPlaceIsSaidToBeOneNotMissing)
{
    const std::string unusable = "E | " + DownloadFolder::unusableText(romPath()).toStdString();
    const std::string place = tmp.file("游戏");
    for (const bool holdsGames : {false, true}) {
        SCOPED_TRACE(holdsGames ? "the library holds games in it" : "an empty library");
        fs::remove_all(place);
        if (holdsGames)
            held(1000001);
        fs::remove_all(place);
        writeBytes(place, "a file where the download folder should be");
        writeBytes(tmp.file("own/Mario.nes"), "rom");

        LogCapture log;
        EXPECT_EQ(DownloadFolder::state(romPath()), DownloadFolder::State::NotAFolder);
        EXPECT_FALSE(DownloadFolder::ensure(romPath(), kGet));
        EXPECT_FALSE(GameUtil::importLocalGame({tmp.wfile("own/Mario.nes")}, 125, 0));
        EXPECT_TRUE(LibraryScan::scan(romPath(), 1).folderMissing);
        EXPECT_EQ(log.count(unusable), 3u) << log.text();
        EXPECT_FALSE(log.contains(missingText())) << log.text();
        // At start: kept for the player to settle in the settings, no fallback taken.
        EXPECT_EQ(DownloadFolder::prepareAtStart(tmp.wfile("fallback")), DownloadFolder::Fit::Unusable);
        EXPECT_EQ(Config::snapshot().RomPath, romPath());
        EXPECT_FALSE(fs::exists(tmp.file("fallback")));
        EXPECT_EQ(readBytes(place), "a file where the download folder should be");
        const auto rows = games();
        EXPECT_EQ(rows.size(), holdsGames ? 1u : 0u);
    }

    // A link to a drive that is away.
    fs::remove(place);
    fs::create_symlink(tmp.file("drive-away/Games"), place);
    EXPECT_EQ(DownloadFolder::state(romPath()), DownloadFolder::State::Missing);
    EXPECT_EQ(DownloadFolder::prepareAtStart(tmp.wfile("fallback")), DownloadFolder::Fit::Missing);
    EXPECT_FALSE(fs::exists(tmp.file("drive-away")));
}

TEST_F(DownloadFolderTest, AtStartAFolderThatCannotBeMadeGivesWayToTheFallback)
{
    writeBytes(tmp.file("blocker"), "x");
    Config::setRomPath(tmp.wfile("blocker/Games"));
    EXPECT_EQ(DownloadFolder::prepareAtStart(tmp.wfile("fallback")), DownloadFolder::Fit::Usable);
    EXPECT_EQ(Config::snapshot().RomPath, tmp.wfile("fallback"));
    EXPECT_TRUE(fs::is_directory(tmp.file("fallback")));
}

TEST_F(DownloadFolderTest, AnImportAndAScanIntoAMissingFolderStopAndSaySo)
{
    held(1000001);
    writeBytes(tmp.file("own/Mario.nes"), "rom");
    fs::rename(rom(""), tmp.file("moved"));

    LogCapture log;
    EXPECT_FALSE(GameUtil::importLocalGame({tmp.wfile("own/Mario.nes")}, 125, 0));
    const LibraryScan::Outcome outcome = LibraryScan::scan(romPath(), 1);
    EXPECT_TRUE(outcome.folderMissing);
    EXPECT_EQ(log.count("E | " + missingText()), 2u) << log.text();
    EXPECT_FALSE(fs::exists(rom("")));
    const auto rows = games();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.front().installed) << "the scan marked nothing gone";
    EXPECT_TRUE(fs::exists(tmp.file("own/Mario.nes")));
}

TEST_F(DownloadFolderTest, NamesWindowsCannotHoldAreImportedUnderNamesItCan)
{
    const struct
    {
        std::string name;
        std::string held;
    } cases[] = {
        {"it's \"quoted\".nes", "it's _quoted_.nes"},
        {"tab\there.nes", "tab_here.nes"},
        {"a<b>c:d|e?f*g.nes", "a_b_c_d_e_f_g.nes"},
        {"trailing.nes. ", "trailing.nes"},
        {"plain 游戏.nes", "plain 游戏.nes"},
    };
    uint64_t id = 1;
    for (const auto &c : cases) {
        EXPECT_EQ(StrUtil::wideToUtf8(GameUtil::holdableName(StrUtil::utf8ToWide(c.name))), c.held) << c.name;
        EXPECT_EQ(GameUtil::isHoldableName(StrUtil::utf8ToWide(c.name)), c.name == c.held) << c.name;
        writeBytes(tmp.file("own/" + c.name), "rom " + c.name);
        ASSERT_TRUE(GameUtil::importLocalGame({StrUtil::utf8ToWide(tmp.file("own/" + c.name))}, 125, id)) << c.name;
        db::Game row;
        ASSERT_TRUE(DbUtil::getById(static_cast<int64_t>(id), row).found());
        EXPECT_EQ(row.filenames, std::vector<std::string>{c.held});
        EXPECT_EQ(readBytes(row.save_menu + "/" + c.held), "rom " + c.name);
        EXPECT_EQ(readBytes(tmp.file("own/" + c.name)), "rom " + c.name) << "the player's file is left as it is";
        EXPECT_TRUE(GameUtil::missingFile(row).empty());
        ++id;
    }
    EXPECT_TRUE(GameUtil::holdableName(L"...") == L"_");

    // Two names that become one keep apart.
    writeBytes(tmp.file("two/a\"b.bin"), "first");
    writeBytes(tmp.file("two/a_b.bin"), "second");
    ASSERT_TRUE(GameUtil::importLocalGame({tmp.wfile("two/a\"b.bin"), tmp.wfile("two/a_b.bin")}, 119, 50));
    db::Game two;
    ASSERT_TRUE(DbUtil::getById(50, two).found());
    EXPECT_EQ(readBytes(two.save_menu + "/a_b.bin"), "first");
    EXPECT_EQ(readBytes(two.save_menu + "/a_b_2.bin"), "second");
}

TEST_F(DownloadFolderTest, ABackslashNameIsRefusedByNameOnImportAndRenamedOnceByTheScan)
{
    writeBytes(tmp.file("own/back\\slash.nes"), "rom");
    LogCapture log;
    EXPECT_FALSE(GameUtil::importLocalGame({StrUtil::utf8ToWide(tmp.file("own/back\\slash.nes"))}, 125, 0));
    EXPECT_TRUE(log.contains(tmp.file("own/back\\slash.nes"))) << log.text();
    EXPECT_FALSE(log.contains("不存在游戏文件")) << log.text();
    EXPECT_TRUE(fs::exists(tmp.file("own/back\\slash.nes")));

    // Put into the imported-games folder by hand: the scan imports it once, under a name Windows holds.
    writeBytes(rom("LocalGame/FC/stray/back\\slash.nes"), "rom");
    const LibraryScan::Outcome first = LibraryScan::scan(romPath(), 1);
    EXPECT_EQ(first.imported, 1u);
    EXPECT_EQ(first.failed, 0u);
    const auto rows = games();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().filenames, std::vector<std::string>{"back_slash.nes"});
    EXPECT_EQ(readBytes(rows.front().save_menu + "/back_slash.nes"), "rom");
    const LibraryScan::Outcome again = LibraryScan::scan(romPath(), 1);
    EXPECT_EQ(again.failed, 0u);
    EXPECT_EQ(again.imported, 0u);
}

TEST_F(DownloadFolderTest, ADriveThatIsNotMountedIsMissingAndNothingIsWrittenOnItsMountPoint)
{
    const QByteArray inside = qgetenv(kMountVariable);
    if (inside.isEmpty()) {
        const QString folder = QString::fromStdString(rom(""));
        fs::create_directories(rom(""));
        QString refused;
        const QStringList unshare = privateMountNamespace(folder, refused);
        if (unshare.isEmpty())
            GTEST_SKIP() << "no private mount namespace: " << refused.toStdString();
        const QString filter = QString("--gtest_filter=%1.%2")
                                   .arg(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(),
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        qputenv(kMountVariable, folder.toLocal8Bit());
        QString output;
        const bool passed = run("unshare", unshare + QStringList{QCoreApplication::applicationFilePath(), filter}, &output);
        qunsetenv(kMountVariable);
        EXPECT_TRUE(passed) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_TRUE(fs::is_empty(rom(""))) << "something was written outside the namespace";
        return;
    }

    // Inside the namespace: the drive (a tmpfs) is mounted on the download folder, which the
    // settings name; the library keeps a game on it.
    const std::string point = inside.toStdString();
    Config::setRomPath(StrUtil::utf8ToWide(point));
    ASSERT_TRUE(run("mount", {"-t", "tmpfs", "-o", "size=4m", "tenrik-drive", QString::fromStdString(point)}));
    db::Game g;
    g.id = 1000001;
    g.name = "game";
    g.type = 1;
    g.emu_type = 125;
    g.save_menu = point + "/FC/1000001";
    g.filenames = {"a.nes"};
    g.installed = true;
    writeBytes(point + "/FC/1000001/a.nes", "nes");
    ASSERT_TRUE(DbUtil::replace(g).ok());
    EXPECT_EQ(DownloadFolder::state(StrUtil::utf8ToWide(point)), DownloadFolder::State::Present);

    // Unplugged: the bare mount point is there, empty, on the disk beneath.
    ASSERT_TRUE(run("umount", {QString::fromStdString(point)}));
    ASSERT_TRUE(fs::is_directory(point));
    EXPECT_EQ(DownloadFolder::state(StrUtil::utf8ToWide(point)), DownloadFolder::State::Missing);
    writeBytes(tmp.file("own/Mario.nes"), "rom");
    LogCapture log;
    EXPECT_FALSE(DownloadFolder::ensure(StrUtil::utf8ToWide(point), kGet));
    EXPECT_FALSE(GameUtil::importLocalGame({tmp.wfile("own/Mario.nes")}, 125, 0));
    EXPECT_TRUE(LibraryScan::scan(StrUtil::utf8ToWide(point), 1).folderMissing);
    EXPECT_EQ(DownloadFolder::prepareAtStart(tmp.wfile("fallback")), DownloadFolder::Fit::Missing);
    EXPECT_EQ(log.count("E | " + DownloadFolder::missingText(StrUtil::utf8ToWide(point)).toStdString()), 3u)
        << log.text();
    EXPECT_TRUE(fs::is_empty(point)) << "written into the bare mount point";
    db::Game stored;
    ASSERT_TRUE(DbUtil::getById(1000001, stored).found());
    EXPECT_TRUE(stored.installed);
}
