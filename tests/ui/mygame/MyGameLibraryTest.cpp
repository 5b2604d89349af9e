// The library page's load, delete, rename, import and scan against a library file that is
// read-only, damaged in one table, or held by another program: the player is told the action
// failed and what the file met, nothing claims a success, no tile goes that was only unread,
// nothing is copied or moved without its row, and the file's bytes stay as they were.
#include "LibraryCases.h"
#include "ModalDriver.h"

#include "ui/base/SignalMgr.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/mygame/MyGameItem.h"
#include "ui/mygame/MyGameWidget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>

using namespace tenrik::test;

namespace {

using Names = std::vector<std::string>;

class MyGameLibraryTest : public LibraryCaseTest
{
protected:
    void TearDown() override
    {
        page.reset();
        LibraryCaseTest::TearDown();
    }

    // The page as the player had it open before the file came to its state.
    void openPage()
    {
        page = std::make_unique<MyGameWidget>();
        page->resize(1100, 800);
        page->show();
        page->initIfNeed();
        ASSERT_EQ(shown(), (Names{"本地游戏", "魂斗罗"}));
        ASSERT_TRUE(toasts().empty());
    }
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < page->list()->count(); ++i)
            if (!page->list()->item(i)->isHidden())
                names.push_back(page->gameAt(i)->name);
        return names;
    }
    MyGameItem *tileOf(int64_t id)
    {
        page->ensureTiles();
        for (int i = 0; i < page->list()->count(); ++i)
            if (page->gameAt(i)->id == id)
                return page->tileAt(i);
        return nullptr;
    }
    template <class T>
    T *child(const char *name) const { return page->findChild<T *>(QLatin1String(name)); }
    // Chooses the platform FC and the file in the import's two dialogs.
    std::shared_ptr<bool> chooseImport(const std::string &file)
    {
        return onModal([file](QDialog *d) {
            d->findChild<QListWidget *>()->setCurrentRow(6); // FC
            d->accept();
            onModal([file](QDialog *files) {
                files->findChild<QLineEdit *>("fileNameEdit")->setText(QString::fromStdString(file));
                files->accept();
            });
        });
    }

    std::unique_ptr<MyGameWidget> page;
};

} // namespace

TEST_P(MyGameLibraryTest, TheLoadTellsAFailedReadAndKeepsTheTilesShown)
{
    openPage();
    if (!enter())
        GTEST_SKIP() << refused();
    const bool read = reads("Game");

    // A rebuild (a new order) of the page shown.
    QTest::mouseClick(child<QPushButton>("btnOrderByName"), Qt::LeftButton);
    EXPECT_EQ(toasts(), read ? Names{} : Names{said("加载失败")});
    EXPECT_EQ(shown().size(), 2u) << "no tile goes for a read that failed";

    // A page opened in this state.
    page.reset();
    page = std::make_unique<MyGameWidget>();
    page->resize(1100, 800);
    page->show();
    page->initIfNeed();
    EXPECT_EQ(toasts(), read ? Names{} : Names{said("加载失败")});
    EXPECT_EQ(shown(), read ? (Names{"本地游戏", "魂斗罗"}) : Names{});
    if (read) {
        EXPECT_EQ(tileOf(kGameId)->progressButton()->text(), "启动");
    }
    EXPECT_TRUE(bytesKept());
}

// A first opening that could not read the games leaves the page empty and is asked again, names
// and all, each time the page is shown (the main window calls initIfNeed on each visit), until
// the games are read: the page fills once another program lets go of the file.
TEST_P(MyGameLibraryTest, AFailedFirstOpeningIsAskedAgainWhenThePageIsShownNext)
{
    if (!enter())
        GTEST_SKIP() << refused();
    const bool read = reads("Game");
    const Names all{"本地游戏", "魂斗罗"};
    page = std::make_unique<MyGameWidget>();
    page->resize(1100, 800);
    page->show();
    page->initIfNeed();
    EXPECT_EQ(toasts(), read ? Names{} : Names{said("加载失败")});
    EXPECT_EQ(shown(), read ? all : Names{});

    page->initIfNeed();
    EXPECT_EQ(toasts(), read ? Names{} : Names{said("加载失败")}) << "asked again, and told again";
    EXPECT_EQ(shown(), read ? all : Names{});
    EXPECT_TRUE(bytesKept());

    // The other program ends its hold (a damaged table stays damaged).
    leave();
    page->initIfNeed();
    const bool readNow = GetParam().kind == LibraryCase::Kind::Held || read;
    EXPECT_EQ(toasts(), readNow ? Names{} : Names{said("加载失败")});
    EXPECT_EQ(shown(), readNow ? all : Names{});
}

// The first opening takes the catalogue's names of games recorded in another language: a name the
// file refuses to store, or games it cannot read, are told, and the name stays.
TEST_P(MyGameLibraryTest, TheFirstOpeningTellsANameTheFileRefuses)
{
    db::Game english = got;
    english.name = "Contra";
    english.lang = 2;
    ASSERT_TRUE(DbUtil::replace(english).ok());
    service.setGames({catalogueGame(static_cast<int>(kGameId), "魂斗罗")});
    if (!enter())
        GTEST_SKIP() << refused();
    const bool read = reads("Game");
    page = std::make_unique<MyGameWidget>();
    page->resize(1100, 800);
    page->show();
    page->initIfNeed();
    EXPECT_EQ(toasts(), read ? Names{said("更新游戏名称失败")} : Names{said("加载失败")});
    EXPECT_EQ(shown(), read ? (Names{"本地游戏", "Contra"}) : Names{});
    EXPECT_TRUE(bytesKept());
}

// Tiles are made as their rows come into view, each asking the library for its game's state: one
// made while the file fails keeps offering the launch of the game the page read as installed,
// rather than a second get of it.
TEST_P(MyGameLibraryTest, ATileMadeWhileTheFileFailsOffersTheLaunchOfItsGame)
{
    openPage();
    if (!enter())
        GTEST_SKIP() << refused();
    for (const int64_t id : {kGameId, kLocalId}) {
        ProgressButton *button = tileOf(id)->progressButton();
        EXPECT_EQ(button->face(), ProgressButton::Face::Launch) << id;
        EXPECT_EQ(button->text().toStdString(), "启动") << id;
    }
    QTest::mouseClick(tileOf(kGameId)->progressButton(), Qt::LeftButton);
    ASSERT_EQ(launchOrDownloadCalls.size(), 1u);
    EXPECT_EQ(launchOrDownloadCalls.front().id, kGameId);
    EXPECT_EQ(lastButton->face(), ProgressButton::Face::Launch) << "the click launches";
    EXPECT_TRUE(bytesKept());
}

TEST_P(MyGameLibraryTest, ADeleteTheFileRefusesKeepsTheGameAndSaysWhy)
{
    openPage();
    if (!enter())
        GTEST_SKIP() << refused();
    QSignalSpy removed(SignalMgr::instance(), &SignalMgr::gameRemoved);
    auto yes = onModalAccept();
    QTest::mouseClick(tileOf(kGameId)->findChild<QToolButton *>("btnRemove"), Qt::LeftButton);
    EXPECT_TRUE(*yes);
    EXPECT_EQ(toasts(), Names{said("删除失败")});
    EXPECT_EQ(removed.count(), 0) << "the download record is not marked removed";
    EXPECT_TRUE(std::filesystem::exists(got.save_menu + "/game.nes"));
    EXPECT_EQ(shown(), (Names{"本地游戏", "魂斗罗"}));
    EXPECT_TRUE(bytesKept());
}

TEST_P(MyGameLibraryTest, ARenameTheFileRefusesKeepsTheNameAndSaysWhy)
{
    openPage();
    if (!enter())
        GTEST_SKIP() << refused();
    auto rename = onModal([](QDialog *d) {
        d->findChild<QLineEdit *>()->setText("新名字");
        d->accept();
    });
    QTest::mouseClick(tileOf(kLocalId)->findChild<QToolButton *>("btnRename"), Qt::LeftButton);
    EXPECT_TRUE(*rename);
    EXPECT_EQ(toasts(), Names{said("修改失败")});
    EXPECT_EQ(tileOf(kLocalId)->nameLabel()->text(), "本地游戏");
    EXPECT_TRUE(bytesKept());
}

TEST_P(MyGameLibraryTest, AnImportTheFileRefusesCopiesNothingAndSaysWhy)
{
    writeBytes(m_tmp.file("roms/metroid.nes"), "rom");
    openPage();
    QTest::mouseClick(child<QToolButton>("btnLocal"), Qt::LeftButton);
    if (!enter())
        GTEST_SKIP() << refused();
    auto ran = chooseImport(m_tmp.file("roms/metroid.nes"));
    page->importButton()->click();
    EXPECT_TRUE(*ran);
    EXPECT_EQ(toasts(), Names{said("导入失败")});
    EXPECT_FALSE(std::filesystem::exists(romFile("LocalGame/FC/0000008")));
    EXPECT_EQ(shown(), Names{"本地游戏"});
    EXPECT_TRUE(bytesKept());
}

TEST_P(MyGameLibraryTest, AScanTheFileRefusesMovesNothingAndSaysWhy)
{
    const std::string found = romFile("LocalGame/FC/新游戏/metroid.nes");
    writeBytes(found, "rom");
    openPage();
    if (!enter())
        GTEST_SKIP() << refused();
    QTest::mouseClick(child<QPushButton>("btnScan"), Qt::LeftButton);
    EXPECT_EQ(toasts(), Names{said("扫描失败")});
    EXPECT_TRUE(std::filesystem::exists(found));
    EXPECT_FALSE(std::filesystem::exists(romFile("LocalGame/FC/0000008")));
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_TRUE(bytesKept());
}

INSTANTIATE_TEST_SUITE_P(States, MyGameLibraryTest, ::testing::ValuesIn(kLibraryCases), libraryCaseName);
