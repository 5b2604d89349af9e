// Web-service records turned into library rows.
#include <gtest/gtest.h>

#include "DbTestEnv.h"
#include "app/Config.h"
#include "app/TkUtil.h"
#include "db/DbUtil.h"
#include "records/EmulatorBase.h"
#include "records/Game.h"

using tenrik::test::DbTest;
using Lines = std::vector<std::string>;

namespace {

// Builds on DbTest by installing a Config whose rom folder and language feed the conversion, and
// by pointing TkUtil::configPath into the temporary folder. TearDown restores both before DbTest
// closes the database.
class Convert : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        savedConfigPath = TkUtil::configPath;
        TkUtil::configPath = dir.wfile("tenrik.cfg");
        // The Config is owned here and only lent to Config::setInstance, so TearDown clears the
        // instance before the unique_ptr frees it.
        config = std::make_unique<Config>();
        config->RomPath = L"/home/玩家/Games";
        config->Lang = 2;
        Config::setInstance(config.get());
    }
    void TearDown() override
    {
        Config::setInstance(nullptr);
        TkUtil::configPath = savedConfigPath;
        DbTest::TearDown();
    }

    // A catalogue record with every field set; each test changes only the fields it checks.
    static apifox::Game catalogueGame(const std::string &id, const std::string &platform)
    {
        apifox::Game g;
        g.gameid = id;
        g.emulatorid = platform;
        g.gamename = "魂斗罗";
        g.icon = "/img/1.png";
        g.size = "1.2";
        g.playurl = "game.exe";
        g.filename = "contra.zip";
        return g;
    }

    std::unique_ptr<Config> config;
    std::wstring savedConfigPath;
};

TEST_F(Convert, CatalogueGameBecomesALibraryRow)
{
    db::Game row;
    row.installed = true;
    row.update_time = 99;
    row.filenames = {"kept.nes"};
    row.save_menu = "/home/玩家/Games/FC/1234";
    // toDbGame overwrites the catalogue fields but keeps installed, update_time and save_menu as
    // the row had them. For platform 125 the play address does not replace filenames either.
    ASSERT_TRUE(DbUtil::toDbGame(catalogueGame("1234", "125"), row));
    EXPECT_EQ(row.id, 1234);
    EXPECT_EQ(row.name, "魂斗罗");
    EXPECT_EQ(row.icon, "/img/1.png");
    EXPECT_EQ(row.size, "1.2");
    EXPECT_EQ(row.type, 1);
    // lang comes from Config::Lang, set to 2 in SetUp.
    EXPECT_EQ(row.lang, 2);
    EXPECT_EQ(row.emu_type, 125);
    EXPECT_EQ(row.save_menu, "/home/玩家/Games/FC/1234") << "the folder is the caller's";
    EXPECT_EQ(row.filenames, std::vector<std::string>{"kept.nes"}) << "only a PC game takes its play address";
    EXPECT_EQ(row.filename, "contra.zip");
    EXPECT_TRUE(row.installed);
    EXPECT_EQ(row.update_time, 99);

    // The catalogue's file name travels in memory only.
    row.installed = true;
    ASSERT_TRUE(DbUtil::init());
    // Stored and read back, the row equals the original once filename is put back, since that
    // field does not reach the library.
    ASSERT_TRUE(DbUtil::replace(row).ok());
    db::Game back;
    ASSERT_TRUE(DbUtil::getById(1234, back).found());
    EXPECT_EQ(back.filename, "");
    back.filename = row.filename;
    EXPECT_EQ(back, row);
}

TEST_F(Convert, PlatformsAndPlayAddresses)
{
    const struct
    {
        std::string id, platform;
        std::optional<std::string> playurl;
        int64_t rowId;
        int32_t emuType;
        std::vector<std::string> filenames;
    } cases[] = {
        {"77", "138", "bin/game.exe", 77, 138, {"bin/game.exe"}},
        {"77", "138", "", 77, 138, {"old"}},
        {"77", "138", std::nullopt, 77, 138, {"old"}},
        {"77", "128", "x.exe", 77, 128, {"old"}},  // not in the platform table
        {" +1000001abc", "146 ", "x", 1000001, 146, {"old"}},
        {"-5", "0", "x", -5, 0, {"old"}},
    };
    for (const auto &c : cases) {
        apifox::Game game = catalogueGame(c.id, c.platform);
        game.playurl = c.playurl;
        // With no catalogue file name, the stale in-memory filename is cleared.
        game.filename.reset();
        db::Game row;
        row.filenames = {"old"};
        row.filename = "stale";
        ASSERT_TRUE(DbUtil::toDbGame(game, row)) << c.id;
        EXPECT_EQ(row.id, c.rowId);
        EXPECT_EQ(row.emu_type, c.emuType) << c.id;
        EXPECT_EQ(row.save_menu, "") << "no folder is worked out before the get";
        EXPECT_EQ(row.filenames, c.filenames) << c.id;
        EXPECT_EQ(row.filename, "");
    }
}

TEST_F(Convert, BadNumbersRefuseTheRecordWithoutThrowing)
{
    const struct
    {
        std::string id, platform;
    } cases[] = {
        {"", "125"}, {"abc", "125"}, {"2147483648", "125"}, {"-2147483649", "125"},
        {"99999999999999999999", "125"}, {"12", "x"}, {"12", ""}, {"+", "125"}, {"12", "- 1"},
    };
    for (const auto &c : cases) {
        db::Game row;
        // A refused record leaves the row untouched, which id and name keeping their values show.
        row.id = 5;
        row.name = "kept";
        EXPECT_FALSE(DbUtil::toDbGame(catalogueGame(c.id, c.platform), row)) << c.id << "/" << c.platform;
        EXPECT_EQ(row.id, 5);
        EXPECT_EQ(row.name, "kept");
    }
    // Each refusal logs exactly one error line quoting both raw fields.
    EXPECT_EQ(logLines("error").size(), std::size(cases));
    EXPECT_EQ(logLines("error")[0], "db.toDbGame refused. gameid: , emulatorid: 125");

    db::Game row;
    // The int32 extremes themselves still convert.
    ASSERT_TRUE(DbUtil::toDbGame(catalogueGame("-2147483648", "2147483647"), row));
    EXPECT_EQ(row.id, -2147483648LL);
    EXPECT_EQ(row.emu_type, 2147483647);
}

TEST_F(Convert, EmulatorPackageBecomesARow)
{
    apifox::EmulatorBase e;
    e.configtype = 3;
    e.description = "描述";
    e.downloadurl = "http://dl.example/fceux.7z";
    e.emulatorid = 55;
    e.emulatortype = 125;
    e.execute = {"fceux.exe", "fceux64.exe"};
    e.executeparam = "-f";
    // The missing defaultsource becomes JSON null in the serialised key config checked below.
    e.keyconfig = {{std::nullopt, "a\\键.cfg", "b"}};
    e.name = "FCEUX";
    e.setconfig = {};
    e.system = "64";
    e.updatetime = "2024-01-01";
    e.version = "2.6";

    db::Emulator row;
    row.installed = true;
    row.dependencies = {"9"};
    ASSERT_TRUE(DbUtil::toDbEmulator(e, row));
    EXPECT_EQ(row.id, 55);
    EXPECT_EQ(row.name, "FCEUX");
    EXPECT_EQ(row.version, "2.6");
    EXPECT_EQ(row.download_url, "http://dl.example/fceux.7z");
    EXPECT_EQ(row.update_time, "2024-01-01");
    EXPECT_EQ(row.desc, "描述");
    EXPECT_EQ(row.emu_type, 125);
    // bit is the numeric value of the system text, 64 here.
    EXPECT_EQ(row.bit, 64);
    EXPECT_EQ(row.executes, e.execute);
    EXPECT_EQ(row.execute_param, "-f");
    EXPECT_EQ(row.config_type, 3);
    EXPECT_EQ(row.key_configs, R"([{"defaultsource":null,"source":"a\\键.cfg","target":"b"}])");
    EXPECT_EQ(row.set_configs, "[]");
    EXPECT_TRUE(row.installed) << "the refresh decides it";
    EXPECT_EQ(row.dependencies, std::vector<std::string>{"9"}) << "absent dependencies keep the old list";

    // A present but empty list replaces the old dependencies, unlike an absent one.
    e.dependencies = std::vector<std::string>{};
    ASSERT_TRUE(DbUtil::toDbEmulator(e, row));
    EXPECT_TRUE(row.dependencies.empty());

    // A system that is no number refuses the record; so does text that cannot become JSON.
    const db::Emulator before = row;
    e.system = "x64";
    EXPECT_FALSE(DbUtil::toDbEmulator(e, row));
    e.system = "32";
    // A lone 0xff byte is not valid UTF-8, so turning the key config into JSON fails and the
    // record is refused.
    e.keyconfig[0].target = std::string("\xff", 1);
    EXPECT_FALSE(DbUtil::toDbEmulator(e, row));
    // Neither refusal changes the row.
    EXPECT_EQ(row, before);
    const Lines errors = logLines("error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "db.toDbEmulator refused. id: 55, system: x64");
    // Only the start of the message is compared; the JSON library's exception text follows
    // "what:".
    EXPECT_EQ(errors[1].rfind("db.toDbEmulator refused. id: 55, what: [json.exception.type_error.316]", 0), 0u);
}

} // namespace
