// A player's later days with a real library file, real folders, the library page and the start's
// library tidy: the download folder changed, then the language, the library page opened (the
// names refreshed in the new language), a scan, a new start. Every game whose files are still
// there stays installed, in the folder that holds its files.
#include "support/LogCapture.h"
#include "ui/PageEnv.h"

#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "shell/LibraryTidy.h"
#include "ui/mygame/MyGameWidget.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

class FolderAndLanguageChangeTest : public PageTest
{
protected:
    // A game got into `folder`, with its file there, recorded in Chinese.
    db::Game got(int64_t id, const std::string &name, int32_t type, int32_t emuType, const std::string &folder,
                 const std::string &file)
    {
        writeBytes(folder + "/" + file, "rom");
        db::Game g = libraryGame(id, name, type, emuType, folder, 1700000000 + id % 100);
        g.filenames = {file};
        EXPECT_TRUE(DbUtil::replace(g).ok());
        return g;
    }
    static std::map<int64_t, db::Game> library()
    {
        std::vector<db::Game> all;
        DbUtil::getAll(all).found();
        std::map<int64_t, db::Game> rows;
        for (db::Game &g : all)
            rows[g.id] = std::move(g);
        return rows;
    }
    // The library page of a (new) start, once opened.
    static std::unique_ptr<MyGameWidget> openLibraryPage()
    {
        auto page = std::make_unique<MyGameWidget>();
        page->resize(1100, 800);
        page->show();
        page->initIfNeed();
        return page;
    }
    static std::set<std::string> shownNames(MyGameWidget &page)
    {
        std::set<std::string> names;
        for (int i = 0; i < page.list()->count(); ++i)
            names.insert(page.gameAt(i)->name);
        return names;
    }
};

} // namespace

TEST_F(FolderAndLanguageChangeTest, EveryGameWhoseFilesAreThereStaysInstalledInItsOwnFolder)
{
    const std::string oldRom = m_tmp.file("Games");
    const std::vector<db::Game> before = {
        got(1000001, "魂斗罗", 1, 125, oldRom + "/FC/1000001", "contra.nes"),
        got(1000002, "超级马里奥", 1, 121, oldRom + "/SFC/1000002", "mario.sfc"),
        got(1000003, "口袋妖怪", 1, 120, oldRom + "/GBA/1000003", "pokemon.gba"),
        got(7, "我的游戏", 2, 125, oldRom + "/LocalGame/FC/0000007", "mine.nes"),
    };
    // The control: a game whose file the player deleted from its folder leaves the library at
    // the next start (a game whose whole folder is gone may be on a drive that is away: kept).
    got(1000004, "被删除的", 1, 125, oldRom + "/FC/1000004", "gone.nes");
    fs::remove(oldRom + "/FC/1000004/gone.nes");

    // The settings: another download folder, then another language (the program starts again).
    const std::string newRom = m_tmp.file("新的下载目录");
    fs::create_directories(newRom);
    Config::setRomPath(StrUtil::utf8ToWide(newRom));
    ASSERT_TRUE(TkUtil::createLocalGameDirs());
    // A game got after the change lies in the new folder.
    const db::Game gotLater = got(1000005, "赤色要塞", 1, 125, newRom + "/FC/1000005", "jackal.nes");
    Config::setLang(2);
    service.setGames({catalogueGame(1000001, "Contra"), catalogueGame(1000002, "Super Mario", "121", "SFC"),
                      catalogueGame(1000003, "Pokemon", "120", "GBA"), catalogueGame(1000004, "Deleted"),
                      catalogueGame(1000005, "Jackal")});
    const std::map<int64_t, std::string> english = {
        {1000001, "Contra"}, {1000002, "Super Mario"}, {1000003, "Pokemon"}, {7, "我的游戏"}, {1000005, "Jackal"}};

    LogCapture log;
    {
        // The library page opens: the names of the other language are asked again; then a scan.
        const auto page = openLibraryPage();
        EXPECT_GE(service.count(endpoint::gameInfo), 4u);
        QTest::mouseClick(page->findChild<QPushButton *>("btnScan"), Qt::LeftButton);
    }
    // The next start: the library tidy, then the library page.
    LibraryTidy::run(Config::snapshot().RomPath);
    const auto page = openLibraryPage();

    const auto rows = library();
    for (const db::Game &game : before) {
        ASSERT_TRUE(rows.count(game.id)) << game.name << " left the library\n" << log.text();
        const db::Game &now = rows.at(game.id);
        EXPECT_TRUE(now.installed) << game.name;
        EXPECT_EQ(now.save_menu, game.save_menu) << game.name;
        EXPECT_EQ(now.filenames, game.filenames) << game.name;
        EXPECT_EQ(now.emu_type, game.emu_type) << game.name;
        EXPECT_EQ(now.update_time, game.update_time) << game.name;
        EXPECT_EQ(now.name, english.at(game.id)) << game.name;
        EXPECT_TRUE(fs::exists(now.save_menu + "/" + now.filenames.front())) << game.name;
    }
    ASSERT_TRUE(rows.count(gotLater.id));
    EXPECT_TRUE(rows.at(gotLater.id).installed);
    EXPECT_EQ(rows.at(gotLater.id).save_menu, gotLater.save_menu);
    EXPECT_EQ(rows.count(1000004), 0u) << "its files are gone";
    EXPECT_EQ(rows.size(), 5u);

    std::set<std::string> names;
    for (const auto &[id, name] : english)
        names.insert(name);
    EXPECT_EQ(shownNames(*page), names);
    EXPECT_FALSE(log.contains("because not exist game. " + oldRom + "/FC/1000001")) << log.text();
}
