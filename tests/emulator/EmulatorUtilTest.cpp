/*
 * Tests EmulatorUtil in three areas: platform codes mapped to folder names and emulator folders,
 * updateEmulators merging the service's emulator list into the library table, and the read-only
 * row lookups used before a fetch. The fixture gives each test its own application folder, cache
 * and library, and points every service URL at a local TestService. It also keeps a Handler, so
 * writes posted to the GUI thread run when events are processed. serve installs a successful reply
 * for the emulator endpoint, stored writes a prior row directly, and rows and row read the table
 * back. AtFirstError lets a test act at the moment an error is logged.
 */
#include <gtest/gtest.h>

#include "support/LibraryState.h"
#include "support/LockedFile.h"
#include "support/LogCapture.h"

#include "app/Config.h"
#include "app/Handler.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/EmulatorUtil.h"
#include "support/ServiceFixtures.h"
#include "support/TempDir.h"
#include "support/TestService.h"
#include "web/ServiceUrls.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using tenrik::test::Fault;
using tenrik::test::TempDir;
using tenrik::test::TestService;
namespace endpoint = tenrik::test::endpoint;
namespace fixtures = tenrik::test::fixtures;

namespace {

// Runs the action once, at the first line logged at error level, on the logging thread.
class AtFirstError : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit AtFirstError(std::function<void()> action) : m_action(std::move(action)) {}

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        // Lines below error level are ignored, and once the action has run m_action is empty, so
        // later errors do nothing.
        if (msg.level < spdlog::level::err || !m_action)
            return;
        const std::function<void()> action = std::move(m_action);
        // A moved-from std::function is left in an unspecified state, so it is cleared explicitly
        // to make the action run only once.
        m_action = nullptr;
        action();
    }
    void flush_() override {}

private:
    std::function<void()> m_action;
};

// An application folder, response cache and library of the test's own, every service URL
// pointed at the test service, and the GUI-thread dispatcher.
class EmulatorUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TkUtil::appDir = tmp.wfile("Tenrik");
        std::filesystem::create_directories(tmp.path() / "cache");
        TkUtil::cacheDir = tmp.wfile("cache");
        TkUtil::configPath = tmp.wfile("tenrik.cfg");
        m_config = std::make_unique<Config>();
        Config::setInstance(m_config.get());
        // All four service bases share one URL, so every request made by the code under test
        // reaches the local service.
        UPDATE_URL = CLIENT_URL = PC_URL = IMG_URL = service.url();
        DbUtil::initStorage(tmp.wfile("tenrik.db"));
        ASSERT_TRUE(DbUtil::init());
    }
    void TearDown() override { Config::setInstance(nullptr); }

    // A package the library can store ("system" is the bit count).
    static json package(int id, int type, const std::string &name, const std::string &version,
                        const std::string &updateTime)
    {
        json p = fixtures::emulator(id, name);
        p["emulatortype"] = type;
        p["system"] = "64";
        p["version"] = version;
        p["updatetime"] = updateTime;
        return p;
    }

    void serve(const json &data)
    {
        Fault fault;
        // setFault also serves plain successful replies: code 1, with the given data as the list.
        fault.reply = json{{"code", 1}, {"msg", "success"}, {"data", data}};
        service.setFault(endpoint::emulators, fault);
    }

    static db::Emulator stored(int id, int type, const std::string &version, const std::string &updateTime,
                               bool installed)
    {
        db::Emulator row;
        row.id = id;
        // Stored rows get a name, a bit count and dependencies unlike those of the served
        // packages, so a test can tell which fields the list overwrote.
        row.name = "old" + std::to_string(id);
        row.version = version;
        row.update_time = updateTime;
        row.installed = installed;
        row.emu_type = type;
        row.bit = 32;
        row.dependencies = {"7"};
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value;
        // a failed write is reported and the test goes on.
        EXPECT_TRUE(DbUtil::replace(row).ok());
        return row;
    }

    static std::vector<db::Emulator> rows()
    {
        std::vector<db::Emulator> all;
        EXPECT_FALSE(DbUtil::getAll(all).failed());
        return all;
    }

    static db::Emulator row(int id)
    {
        db::Emulator r;
        EXPECT_TRUE(DbUtil::getById(id, r).found()) << "no row " << id;
        return r;
    }

    TempDir tmp;
    TestService service;
    Handler handler;
    std::unique_ptr<Config> m_config;
};

} // namespace

TEST(EmulatorUtilNames, EveryPlatformHasItsFolderNameAndOtherCodesAreOutOfRange)
{
    // Codes missing from the table, such as 128, 132 and 147 between listed ones, are probed
    // below.
    const std::vector<std::pair<int, std::wstring>> table = {
        {0, L"全部机种"}, {119, L"PS"},  {120, L"GBA"}, {121, L"SFC"},      {122, L"MD"},
        {123, L"MAME"},   {124, L"GBC"}, {125, L"FC"},  {126, L"ARCADE"},   {127, L"NDS"},
        {129, L"PSP"},    {130, L"N64"}, {131, L"WSC"}, {133, L"DC"},       {138, L"PC"},
        {140, L"WII"},    {142, L"PS2"}, {146, L"MAMEPLUS"}, {148, L"PCE"},
    };
    for (const auto &[code, name] : table)
        EXPECT_EQ(EmulatorUtil::getTypeName(code), name) << code;

    for (int code : {-1, 1, 118, 128, 132, 147, 149, 1125})
        EXPECT_THROW(EmulatorUtil::getTypeName(code), std::out_of_range) << code;
}

TEST(EmulatorUtilNames, EmulatorFolderIsBelowThePlatformFolderInTheApplicationFolder)
{
    TkUtil::appDir = L"/home/u/.local/share/Tenrik";
    const std::wstring base = TkUtil::appDir + L"/Emulator/";
    // The path is appDir + "/Emulator/" + the platform folder name + "/" + the emulator name, with
    // blanks and non-ASCII characters kept.
    EXPECT_EQ(EmulatorUtil::getEmulatorDir(146, "mame0139"), base + L"MAMEPLUS/mame0139");
    EXPECT_EQ(EmulatorUtil::getEmulatorDir(123, "mame"), base + L"MAME/mame");
    EXPECT_EQ(EmulatorUtil::getEmulatorDir(125, "模拟器 2"), base + L"FC/模拟器 2");
    EXPECT_EQ(StrUtil::wideToUtf8(EmulatorUtil::getEmulatorDir(125, "模拟器 2")),
              "/home/u/.local/share/Tenrik/Emulator/FC/模拟器 2");
    EXPECT_THROW(EmulatorUtil::getEmulatorDir(150, "x"), std::out_of_range);
}

TEST_F(EmulatorUtilTest, OnTheGuiThreadRowsAreWrittenBeforeTheCallReturns)
{
    stored(125, 125, "2.6.6", "2024-05-01", true); // unchanged: stays installed
    stored(121, 121, "1.0", "2024-05-01", true);   // new version: download again
    stored(127, 127, "0.9", "2023-01-01", true);   // same version, new update time
    stored(999, 138, "1.0", "2020-01-01", true);   // no longer listed: kept
    json mame = package(146, 146, "mame0139", "0.139", "2024-06-01");
    // Without a dependencies key a new row gets none; compare
    // AListWithoutDependenciesKeepsTheStoredOnes, where an existing row keeps its own.
    mame.erase("dependencies");
    serve(json{{"125", json::array({package(125, 125, "fceux", "2.6.6", "2024-05-01")})},
               {"121", json::array({package(121, 121, "snes9x", "1.62", "2024-05-01")})},
               {"127", json::array({package(127, 127, "desmume", "0.9", "2024-02-02")})},
               {"146", json::array({mame})}});

    auto msg = std::make_shared<std::string>();
    // Called on the GUI thread, so the writes are done before this returns; 1 is the success code.
    ASSERT_EQ(EmulatorUtil::updateEmulators(msg), 1);

    // Four listed packages, plus row 999, which the list no longer names but which is not deleted.
    ASSERT_EQ(rows().size(), 5u);
    const db::Emulator fceux = row(125);
    EXPECT_TRUE(fceux.installed);
    EXPECT_EQ(fceux.name, "fceux");
    EXPECT_EQ(fceux.version, "2.6.6");
    // These fields come from fixtures::emulator and replace the stored row's name, its bit count
    // of 32 and its dependencies {"7"}.
    EXPECT_EQ(fceux.download_url, "http://127.0.0.1/emulators/fceux.zip");
    EXPECT_EQ(fceux.desc, "fceux emulator");
    EXPECT_EQ(fceux.emu_type, 125);
    EXPECT_EQ(fceux.bit, 64);
    EXPECT_EQ(fceux.executes, std::vector<std::string>{"fceux.exe"});
    EXPECT_EQ(fceux.execute_param, "\"{}\"");
    EXPECT_EQ(fceux.config_type, 1);
    EXPECT_EQ(json::parse(fceux.key_configs)[0]["source"], "cfg/keys.cfg");
    EXPECT_EQ(fceux.set_configs, "[]");
    EXPECT_EQ(fceux.dependencies, std::vector<std::string>{"1"});

    // A changed version (121), or only a changed update time (127), clears installed.
    EXPECT_FALSE(row(121).installed);
    EXPECT_EQ(row(121).version, "1.62");
    EXPECT_FALSE(row(127).installed);
    EXPECT_EQ(row(127).update_time, "2024-02-02");

    const db::Emulator added = row(146);
    EXPECT_FALSE(added.installed);
    EXPECT_EQ(added.name, "mame0139");
    EXPECT_TRUE(added.dependencies.empty());

    const db::Emulator kept = row(999);
    EXPECT_TRUE(kept.installed);
    EXPECT_EQ(kept.name, "old999");
}

TEST_F(EmulatorUtilTest, AListWithoutDependenciesKeepsTheStoredOnes)
{
    stored(125, 125, "2.6.6", "2024-05-01", true);
    json p = package(125, 125, "fceux", "2.6.6", "2024-05-01");
    p.erase("dependencies");
    serve(json{{"125", json::array({p})}});
    // A null message pointer is accepted.
    ASSERT_EQ(EmulatorUtil::updateEmulators(nullptr), 1);
    EXPECT_EQ(row(125).dependencies, std::vector<std::string>{"7"});
    EXPECT_EQ(row(125).name, "fceux");
    EXPECT_TRUE(row(125).installed);
}

// The list's store reads the table first. When that read fails (another program held the file
// just then), nothing is stored: unread rows would be written back as not installed, and the
// file takes writes again by the time the list would be written.
TEST_F(EmulatorUtilTest, AListIsNotStoredOverATableThatCouldNotBeRead)
{
    using namespace std::chrono_literals;
    const db::Emulator installed = stored(125, 125, "2.6.6", "2024-05-01", true);
    serve(json{{"125", json::array({package(125, 125, "fceux", "2.6.6", "2024-05-01")})},
               {"121", json::array({package(121, 121, "snes9x", "1.62", "2024-05-01")})}});
    // A short busy timeout makes the read give up quickly while the file is held, and so log its
    // error.
    DbUtil::storage().setBusyTimeout(200ms);
    // Held through an optional, so the sink can end the hold from the logging thread by resetting
    // it.
    std::optional<tenrik::test::HeldLibrary> held(std::in_place, tmp.path() / "tenrik.db");
    ASSERT_TRUE(held->refused().empty()) << held->refused();
    // The hold ends with the failed read's report.
    const auto release = std::make_shared<AtFirstError>([&held] { held.reset(); });
    tenrik::test::logHub()->add_sink(release);
    const int code = EmulatorUtil::updateEmulators(nullptr);
    // Removed before release and held go out of scope, because the sink captures held by
    // reference.
    tenrik::test::logHub()->remove_sink(release);
    // Restored so the checks below wait normally for the file.
    DbUtil::storage().setBusyTimeout(10000ms);
    EXPECT_EQ(code, 1);
    // If held is still set, no read ever failed, and the rest of the test proves nothing.
    EXPECT_FALSE(held) << "the read did not meet the hold";
    EXPECT_EQ(row(125), installed) << "the installed package is still recorded so";
    db::Emulator unstored;
    // Row 121 is absent: the list was not written, even though the file could take writes again by
    // then.
    EXPECT_TRUE(DbUtil::getById(121, unstored).missing());
}

TEST_F(EmulatorUtilTest, FromAWorkerThreadRowsAreWrittenLaterOnTheGuiThread)
{
    stored(121, 121, "1.0", "2024-05-01", true);
    serve(json{{"121", json::array({package(121, 121, "snes9x", "1.62", "2024-05-01"),
                                    package(122, 122, "fusion", "3.64", "2024-05-01")})}});

    int code = 0;
    auto msg = std::make_shared<std::string>();
    std::thread worker([&] { code = EmulatorUtil::updateEmulators(msg); });
    worker.join(); // the GUI thread handles no events meanwhile
    ASSERT_EQ(code, 1);
    // Only the stored row exists yet, although updateEmulators has already returned its success
    // code.
    EXPECT_EQ(rows().size(), 1u) << "written before the GUI thread ran the update";
    EXPECT_TRUE(row(121).installed);

    QElapsedTimer timer;
    timer.start();
    // Events are pumped in 20 ms slices, for up to ten seconds, until the posted write adds row
    // 122.
    while (rows().size() < 2 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(rows().size(), 2u);
    // Both served packages are under the key "121"; a group's key need not match each package's
    // type.
    EXPECT_FALSE(row(121).installed);
    EXPECT_EQ(row(122).name, "fusion");
}

TEST_F(EmulatorUtilTest, AFailedRequestReturnsItsCodeAndLeavesTheTableAsItWas)
{
    struct Case
    {
        const char *what;
        Fault fault;
        int code;
        std::string msg;
    };
    // Each fault stands for one failure: an HTTP status, a non-success result code in the reply
    // body, a body that is not JSON, and a data field that is an array instead of an object of
    // groups.
    Fault http;
    http.httpStatus = 502;
    Fault rejected;
    rejected.result = 7;
    rejected.host = TestService::dataHost;
    Fault unreadable;
    unreadable.rawBody = "<html>";
    Fault wrongShape;
    wrongShape.reply = json{{"code", 1}, {"data", json::array({package(125, 125, "fceux", "9", "9")})}};
    const std::vector<Case> cases = {
        {"http status", http, 502, "网络错误(502)"},
        {"result code", rejected, 7, "未知异常[7]"},
        {"not json", unreadable, 900, "JSON解析错误"},
        {"data no object", wrongShape, 900, "JSON解析错误"},
    };

    stored(125, 125, "2.6.6", "2024-05-01", true);
    const std::vector<db::Emulator> before = rows();
    for (const auto &c : cases) {
        service.setFault(endpoint::emulators, c.fault);
        auto msg = std::make_shared<std::string>();
        // The return value is the HTTP status, the reply's result code, or 900 for a body that
        // cannot be read as a list.
        EXPECT_EQ(EmulatorUtil::updateEmulators(msg), c.code) << c.what;
        EXPECT_EQ(*msg, c.msg) << c.what;
        // Any write posted to the GUI thread would run here, so the comparison also covers the
        // posted path.
        QCoreApplication::processEvents();
        EXPECT_EQ(rows(), before) << c.what;
    }

    // With the service stopped, the request fails in transport, which is reported as a code above
    // 1001 with some message.
    service.stop();
    auto msg = std::make_shared<std::string>();
    const int code = EmulatorUtil::updateEmulators(msg);
    EXPECT_GT(code, 1001) << "a transport error";
    EXPECT_FALSE(msg->empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), before);
}

TEST_F(EmulatorUtilTest, RefusedPackagesAreLoggedAndTheOthersStillWritten)
{
    const db::Emulator old = stored(125, 125, "2.6.6", "2024-05-01", true);
    json noBits = package(125, 125, "fceux", "3.0", "2025-01-01");
    // A non-numeric bit count makes the row conversion refuse the package, so stored row 125 keeps
    // version 2.6.6.
    noBits["system"] = "win";
    // The others are refused for type 150, which has no platform folder, and for names that are a
    // path with "..", contain a backslash, are ".." alone or are empty.
    serve(json{{"1", json::array({noBits, package(150, 150, "future", "1", "1"),
                                  package(151, 121, "../../escape", "1", "1"),
                                  package(152, 121, "a\\b", "1", "1"), package(153, 121, "..", "1", "1"),
                                  package(154, 121, "", "1", "1")})},
               {"2", json::array({package(121, 121, "snes9x", "1.62", "2024-05-01")})}});

    LogCapture log;
    ASSERT_EQ(EmulatorUtil::updateEmulators(nullptr), 1);

    EXPECT_TRUE(log.contains("E | db.toDbEmulator refused. id: 125, system: win")) << log.text();
    EXPECT_TRUE(log.contains("E | emulator refused. id: 150, emu type: 150")) << log.text();
    EXPECT_TRUE(log.contains("E | emulator refused. id: 151, name: ../../escape")) << log.text();
    EXPECT_TRUE(log.contains("E | emulator refused. id: 152, name: a\\b")) << log.text();
    EXPECT_TRUE(log.contains("E | emulator refused. id: 153, name: ..")) << log.text();
    // For the empty name, the log line ends right after "name: ".
    EXPECT_TRUE(log.contains("E | emulator refused. id: 154, name: \n")) << log.text();

    const std::vector<db::Emulator> all = rows();
    // Only the earlier stored row 125 and the one acceptable package, 121, remain.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(row(125), old) << "a refused package leaves its stored row alone";
    EXPECT_EQ(row(121).name, "snes9x");
}

// Reading the row a package is fetched for checks that the library would record it without
// writing: each row read is its own (a row the library lost is checked as given), the file's
// bytes stay as they were, and a file that cannot be written still refuses the fetch.
TEST_F(EmulatorUtilTest, ARowReadToFetchForLeavesTheFileAsItWas)
{
    // Two rows of platform 125, neither of them installed.
    const db::Emulator first = stored(1250002, 125, "2.6.6", "2024-05-01", false);
    const db::Emulator second = stored(1250003, 125, "1.5", "2024-06-01", false);
    db::Emulator lost = second;
    lost.id = 1250009;
    const std::string file = tmp.file("tenrik.db");
    const std::string before = tenrik::test::readBytes(file);

    db::Emulator read;
    EXPECT_TRUE(EmulatorUtil::readRowToFetch(second.id, read).found());
    EXPECT_EQ(read, second);
    EXPECT_TRUE(EmulatorUtil::readPlatformToFetch(125, read).found());
    // Of the two rows of platform 125, the one with id 1250002 is returned here.
    EXPECT_EQ(read, first);
    db::Emulator shown = lost;
    EXPECT_TRUE(EmulatorUtil::readRowToFetch(lost.id, shown).missing());
    // A missing row leaves the output object as it was passed in.
    EXPECT_EQ(shown, lost);
    EXPECT_TRUE(tenrik::test::readBytes(file) == before) << "the file was changed";

    tenrik::test::LockedFile locked(file);
    // Skipped where the lock cannot be taken on this system.
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    // With the file locked, every lookup reports Unwritable instead of found or missing, even the
    // lookup for the missing row.
    EXPECT_EQ(EmulatorUtil::readRowToFetch(second.id, read).fault(), db::Fault::Unwritable);
    EXPECT_EQ(EmulatorUtil::readRowToFetch(lost.id, shown).fault(), db::Fault::Unwritable);
    EXPECT_EQ(EmulatorUtil::readPlatformToFetch(125, read).fault(), db::Fault::Unwritable);
    EXPECT_TRUE(tenrik::test::readBytes(file) == before) << "the file was changed";
}

// A list with more emulators than the service will ever offer: the first hundred are stored,
// in the list's order, and the rest never reach the library (written on the GUI thread).
TEST_F(EmulatorUtilTest, AListOfThousandsStoresTheFirstHundred)
{
    json data = json::object();
    // Two groups of 400 packages each, with ids type*1000+i: 121000 to 121399 and 125000 to
    // 125399.
    for (const int type : {121, 125}) {
        json list = json::array();
        for (int i = 0; i < 400; ++i)
            list.push_back(package(type * 1000 + i, type, "emu" + std::to_string(type * 1000 + i), "1", "2024"));
        data[std::to_string(type)] = list;
    }
    serve(data);
    ASSERT_EQ(EmulatorUtil::updateEmulators(nullptr), 1);
    const std::vector<db::Emulator> all = rows();
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(all.front().id, 121000);
    // nlohmann::json objects keep their keys sorted, so "121" comes before "125"; its first
    // hundred ids, 121000 to 121099, fill the cap, and no 125 row is stored.
    EXPECT_EQ(all.back().id, 121099) << "the groups come in key order; 121 fills the hundred";
}
