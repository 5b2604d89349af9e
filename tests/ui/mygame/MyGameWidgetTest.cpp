// The library page with a real library file and real folders: filters, both orders in both
// directions, tiles made as they come into view, the first load's name refresh, the tiles'
// delete (own folders only; a folder that cannot be removed whole), open and rename, the scan
// with an offline service and games outside the folders, the import, the scan and import with a
// library file that cannot be written, and no picture asked twice.
#include "CopyableBox.h"
#include "ModalDriver.h"
#include "PageEnv.h"

#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "emulator/GameUtil.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/input/InputDialog.h"
#include "ui/mygame/MyGameItem.h"
#include "ui/mygame/MyGameWidget.h"
#include "ui/widgets/MessageBox2.h"
#include "support/LockedFile.h"
#include "app/TkUtil.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace tenrik::test;

namespace {

class MyGameWidgetTest : public PageTest
{
protected:
    // The base fixture is set up before the page is built so the page starts in the test's
    // environment. The fixed 1100x800 size decides how many grid rows are in view, which the tile
    // test's "fewer than 60 of 120" count relies on.
    void SetUp() override
    {
        PageTest::SetUp();
        page = std::make_unique<MyGameWidget>();
        page->resize(1100, 800);
        page->show();
    }
    void TearDown() override
    {
        // The page is destroyed before the base fixture tears down, so the widget is gone before
        // the environment it was built against.
        page.reset();
        PageTest::TearDown();
    }

    // An installed game with a file in its own folder.
    db::Game installed(int64_t id, const std::string &name, int32_t type, int32_t emuType, int64_t time)
    {
        // Maps emuType to a platform folder name: 121 gives SFC, 120 gives GBA, and any other
        // value, such as 125, gives FC.
        const std::string platform = emuType == 121 ? "SFC" : emuType == 120 ? "GBA" : "FC";
        char local[8];
        // Zero-pads the id to seven digits, so id 3 becomes "0000003". Eight bytes hold the seven
        // digits and the terminating null.
        std::snprintf(local, sizeof local, "%07lld", static_cast<long long>(id));
        // Type 1 rows live under platform/id, e.g. FC/1000001. Every other type lives under
        // LocalGame/platform/padded id, e.g. installed(3, …, 2, 125, …) gives
        // LocalGame/FC/0000003.
        const std::string folder = type == 1 ? romFile(platform + "/" + std::to_string(id))
                                             : romFile("LocalGame/" + platform + "/" + local);
        // One rom file makes the folder real and gives the row a file; the delete, open and lock
        // tests check this file or its folder.
        writeBytes(folder + "/game.nes", "rom");
        db::Game g = libraryGame(id, name, type, emuType, folder, time);
        // The row is stored before it is returned, so a later initIfNeed or finished-download
        // signal finds it in the library.
        EXPECT_TRUE(DbUtil::replace(g).ok());
        return g;
    }
    template <class T>
    T *child(const char *name) const { return page->findChild<T *>(QLatin1String(name)); }
    QListWidget *grid() const { return page->list(); }
    // Names of the shown rows, in grid order.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names;
        // Hidden rows are the ones the filters reject. gameAt is indexed by grid row, hidden or
        // not, so skipping hidden rows gives the on-screen order.
        for (int i = 0; i < grid()->count(); ++i)
            if (!grid()->item(i)->isHidden())
                names.push_back(page->gameAt(i)->name);
        return names;
    }
    MyGameItem *tileOf(int64_t id)
    {
        // Tiles are only made for rows in view, so ensureTiles runs first. The result is null when
        // the id has no row, or when its row has no tile yet.
        page->ensureTiles();
        for (int i = 0; i < grid()->count(); ++i)
            if (page->gameAt(i)->id == id)
                return page->tileAt(i);
        return nullptr;
    }
    // A click on the tile's delete button, the question answered yes.
    void deleteConfirmed(int64_t id)
    {
        // The handler is registered before the click because the confirmation is modal and the
        // click only returns once it is closed. The returned flag tells whether any dialog came at
        // all.
        auto yes = onModalAccept();
        QTest::mouseClick(tileOf(id)->findChild<QToolButton *>("btnRemove"), Qt::LeftButton);
        EXPECT_TRUE(*yes) << "the question was asked";
    }
    void clickOrigin(const char *name) { QTest::mouseClick(child<QToolButton>(name), Qt::LeftButton); }
    void clickOrder(const char *name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // The order icon a button shows, compared as pictures.
    bool showsIcon(const char *button, const char *file) const
    {
        // QIcon has no equality, so both icons are rendered at 16x16 and compared as images.
        const QSize size(16, 16);
        return child<QPushButton>(button)->icon().pixmap(size).toImage() == QIcon(QLatin1String(file)).pixmap(size).toImage();
    }
    // Owned by the fixture and rebuilt for each test, so no filter, order or tile state carries
    // over between tests.
    std::unique_ptr<MyGameWidget> page;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(MyGameWidgetTest, FiltersHideAndShowRows)
{
    // Two type 1 (network) rows and two type 2 (local) rows. The times 100 to 400 give the
    // newest-first order Zelda(400), my contra(300), Mario(200), Contra(100).
    installed(1000001, "Contra", 1, 125, 100);
    installed(1000002, "Mario", 1, 121, 200);
    installed(3, "my contra", 2, 125, 300);
    installed(4, "Zelda", 2, 120, 400);
    // Checked before initIfNeed: the import button starts visible, and only the first filter run
    // decides its visibility.
    EXPECT_TRUE(page->importButton()->isVisible()) << "visible until the filter first runs";
    page->initIfNeed();
    EXPECT_EQ(shown(), (Names{"Zelda", "my contra", "Mario", "Contra"})) << "newest first";

    // btnInet keeps the type 1 rows and hides the import button. btnLocal keeps type 2 and shows
    // it again. btnAll hides it once more, so import is offered only in the local tab.
    clickOrigin("btnInet");
    EXPECT_EQ(shown(), (Names{"Mario", "Contra"}));
    EXPECT_FALSE(page->importButton()->isVisible());
    clickOrigin("btnLocal");
    EXPECT_EQ(shown(), (Names{"Zelda", "my contra"}));
    EXPECT_TRUE(page->importButton()->isVisible());
    clickOrigin("btnAll");
    EXPECT_FALSE(page->importButton()->isVisible());

    child<QComboBox>("cbEmulator")->setCurrentIndex(7); // FC
    // Only the two emuType 125 rows (FC folders) stay; Mario (121) and Zelda (120) drop out. The
    // emulator filter combines with the origin filter left on "all".
    EXPECT_EQ(shown(), (Names{"my contra", "Contra"}));
    child<QLineEdit>("edtSearch")->setText("Contra");
    // The search is a substring match on the name that respects case. "Contra" misses "my contra",
    // and "contra" misses "Contra". It also combines with the emulator filter.
    EXPECT_EQ(shown(), (Names{"Contra"})) << "case-sensitive";
    child<QLineEdit>("edtSearch")->setText("contra");
    EXPECT_EQ(shown(), (Names{"my contra"}));
    // Clearing both filters brings back all four rows, so filtering hides rows without removing
    // any.
    child<QComboBox>("cbEmulator")->setCurrentIndex(0);
    child<QLineEdit>("edtSearch")->clear();
    EXPECT_EQ(shown().size(), 4u);
}

TEST_F(MyGameWidgetTest, BothOrdersInBothDirections)
{
    // The names mix case and number widths, so name order shows whether 2 sorts before 10. The
    // times give the time order Game 2(300), game 3(200), Game 10(100).
    installed(1000001, "Game 10", 1, 125, 100);
    installed(1000002, "Game 2", 1, 125, 300);
    installed(1000003, "game 3", 1, 125, 200);
    page->initIfNeed();
    EXPECT_EQ(shown(), (Names{"Game 2", "game 3", "Game 10"}));
    // The checked icon marks the active order, and its arrow gives the direction. The inactive
    // button shows an unchecked icon.
    EXPECT_TRUE(showsIcon("btnOrderByTime", ":/icon/ic_descending_order_checked.svg"));
    EXPECT_TRUE(showsIcon("btnOrderByName", ":/icon/ic_descending_order.svg"));

    // Clicking the order that is already active flips its direction instead of reselecting it.
    clickOrder("btnOrderByTime");
    EXPECT_EQ(shown(), (Names{"Game 10", "game 3", "Game 2"})) << "a second click flips to ascending";
    EXPECT_TRUE(showsIcon("btnOrderByTime", ":/icon/ic_ascending_order_checked.svg"));

    // Switching to name order starts it descending. The time button loses its checked look but
    // keeps the ascending arrow it had, so each order keeps its own direction.
    clickOrder("btnOrderByName");
    EXPECT_TRUE(showsIcon("btnOrderByName", ":/icon/ic_descending_order_checked.svg")) << "its own direction";
    EXPECT_TRUE(showsIcon("btnOrderByTime", ":/icon/ic_ascending_order.svg"));
    const Names byNameDescending = shown();
    EXPECT_EQ(byNameDescending.back(), "Game 2") << "2 before 10 ascending, so last descending";
    // Only Game 2's place is fixed. How "Game 10" and "game 3" compare depends on how case is
    // handled, so either may lead.
    EXPECT_EQ(byNameDescending.front() == "Game 10" || byNameDescending.front() == "game 3", true);
    clickOrder("btnOrderByName");
    const Names byName = shown();
    EXPECT_EQ(byName.front(), "Game 2");
    // A second click on name order must give the exact mirror of descending, which also pins
    // ascending to start with Game 2.
    EXPECT_EQ(Names(byName.rbegin(), byName.rend()), byNameDescending) << "descending is the exact reverse";
}

TEST_F(MyGameWidgetTest, TilesAreMadeAsTheyComeIntoView)
{
    // 120 rows, all emuType 125 (FC). Odd i is type 1 and even i is type 2, and the time is i.
    // Newest first puts i=119 at the top and i=0, a local row, last.
    for (int i = 0; i < 120; ++i)
        installed(1000001 + i, "游戏" + std::to_string(i), i % 2 ? 1 : 2, 125, i);
    page->initIfNeed();
    ASSERT_EQ(grid()->count(), 120);
    // At 1100x800 only some rows are in view, so only their tiles exist. The other rows have a
    // grid item but tileAt returns null.
    page->ensureTiles();
    int made = 0;
    for (int i = 0; i < grid()->count(); ++i)
        made += page->tileAt(i) ? 1 : 0;
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 60) << "only the rows in view";
    // The row size is set on the list item itself, whether or not a tile was made for it.
    EXPECT_EQ(grid()->item(0)->sizeHint(), QSize(268, 216));

    // Scrolling to the bottom brings the last rows into view. Their tiles appear later, not during
    // setValue, hence the wait.
    grid()->verticalScrollBar()->setValue(grid()->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return page->tileAt(grid()->count() - 1) != nullptr; }));
    MyGameItem *last = page->tileAt(grid()->count() - 1);
    const db::Game *game = page->gameAt(grid()->count() - 1);
    EXPECT_EQ(last->dbGame()->id, game->id);
    // Tags are the platform first, then the origin: 网络 for type 1, 本地 for any other type. For the
    // last row (i=0, type 2) that is FC, 本地.
    EXPECT_EQ(last->iconWidget()->tags, (QStringList{"FC", game->type == 1 ? "网络" : "本地"}));
    EXPECT_EQ(last->renameButton()->isHidden(), game->type == 1) << "only local imports can be renamed";
    EXPECT_EQ(last->progressButton()->text(), "启动");
}

TEST_F(MyGameWidgetTest, FirstLoadRefreshesOtherLanguagesOnce)
{
    // The catalogue holds Chinese names. Row 1000001 is stored with lang 2 and an English name,
    // and row 1000002 keeps the default lang with a Chinese name already. The local row 5 has no
    // catalogue entry.
    service.setGames({catalogueGame(1000001, "魂斗罗"), catalogueGame(1000002, "超级马里奥")});
    db::Game english = installed(1000001, "Contra", 1, 125, 1);
    english.lang = 2;
    EXPECT_TRUE(DbUtil::replace(english).ok());
    installed(1000002, "超级马里奥", 1, 125, 2);
    installed(5, "local", 2, 125, 3);
    page->initIfNeed();
    // The whole first-load refresh takes one gameInfo request. Afterwards 1000001 shows 魂斗罗, and
    // the time order is local(3), 超级马里奥(2), 魂斗罗(1).
    EXPECT_EQ(service.count(endpoint::gameInfo), 1u);
    EXPECT_EQ(shown(), (Names{"local", "超级马里奥", "魂斗罗"}));
    page->initIfNeed();
    EXPECT_EQ(service.count(endpoint::gameInfo), 1u) << "a second call does nothing";
    // Once the first load has ended, the scan button is enabled.
    EXPECT_TRUE(child<QPushButton>("btnScan")->isEnabled());
}

TEST_F(MyGameWidgetTest, AFinishedDownloadShowsInEveryOriginTab)
{
    installed(1000001, "Contra", 1, 125, 1);
    installed(3, "Zelda", 2, 125, 3);
    page->initIfNeed();
    // Ended while "本地" is shown: the network game is not shown there, but is in the other tabs.
    installed(1000002, "Mario", 1, 125, 2);
    clickOrigin("btnLocal");
    // The signal comes while the 本地 tab is shown. Mario is type 1, so it stays hidden there.
    emit DownloadMgr::instance()->dbGameFinished(1000002);
    EXPECT_EQ(shown(), (Names{"Zelda"}));
    clickOrigin("btnAll");
    // Switching tabs shows Mario without another signal, placed by its time 2 between Zelda(3) and
    // Contra(1).
    EXPECT_EQ(shown(), (Names{"Zelda", "Mario", "Contra"}));
    clickOrigin("btnInet");
    EXPECT_EQ(shown(), (Names{"Mario", "Contra"}));
    installed(1000004, "Metroid", 1, 125, 4);
    // A download ending while the network tab is shown appears at once; time 4 puts it first.
    emit DownloadMgr::instance()->dbGameFinished(1000004);
    EXPECT_EQ(shown(), (Names{"Metroid", "Mario", "Contra"}));
}

TEST_F(MyGameWidgetTest, DeletingRemovesOnlyTheGamesOwnFolder)
{
    db::Game own = installed(1000001, "Contra", 1, 125, 1);
    db::Game other = installed(1000002, "Mario", 1, 125, 2);
    writeBytes(m_tmp.file("mine/keep.txt"), "the user's own file");
    // Foreign names a folder outside the rom folders that holds a user file. Root names "/", Empty
    // has no folder, and Tricky's path climbs out of the rom folders with "..". Deleting any of
    // them must remove files only inside the game's own folder.
    db::Game foreign = libraryGame(1000003, "Foreign", 1, 125, m_tmp.file("mine"), 3);
    db::Game root = libraryGame(1000004, "Root", 1, 125, "/", 4);
    db::Game empty = libraryGame(5, "Empty", 2, 125, "", 5);
    db::Game tricky = libraryGame(1000006, "Tricky", 1, 125, romFile("FC/1000006/../../.."), 6);
    for (const auto &g : {foreign, root, empty, tricky})
        EXPECT_TRUE(DbUtil::replace(g).ok());
    page->initIfNeed();
    // Drains messages shown so far, so each later toasts() call sees only what its step produced.
    toasts();

    // Cancelled: nothing happens.
    auto cancel = onModal([](QDialog *d) { d->reject(); });
    QTest::mouseClick(tileOf(own.id)->findChild<QToolButton *>("btnRemove"), Qt::LeftButton);
    EXPECT_TRUE(*cancel);
    EXPECT_TRUE(std::filesystem::exists(own.save_menu));
    EXPECT_EQ(grid()->count(), 6);

    std::string asked;
    // Records the question's text before accepting, to check it names the game in 【】.
    auto confirm = onModal([&](QDialog *d) {
        for (QLabel *l : d->findChildren<QLabel *>())
            if (l->text().contains("确认删除"))
                asked = l->text().toStdString();
        acceptBox(d);
    });
    QTest::mouseClick(tileOf(own.id)->findChild<QToolButton *>("btnRemove"), Qt::LeftButton);
    EXPECT_TRUE(*confirm);
    EXPECT_EQ(asked, "确认删除【Contra】？");
    // The folder is removed after the click returns, so the test waits for it to go. The
    // neighbour's folder must stay.
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(own.save_menu); }));
    EXPECT_TRUE(std::filesystem::exists(other.save_menu));
    db::Game row;
    EXPECT_TRUE(DbUtil::getById(own.id, row).missing());
    // Lets the event loop run so the grid drops the row before it is counted.
    spin(20);
    EXPECT_EQ(grid()->count(), 5);
    EXPECT_EQ(toasts(), std::vector<std::string>{"删除成功"});

    // Rows naming another folder lose their entry, never a file; the user is told why.
    for (const db::Game &g : {foreign, root, empty, tricky}) {
        deleteConfirmed(g.id);
        EXPECT_TRUE(DbUtil::getById(g.id, row).missing()) << g.name;
        const auto said = toasts();
        ASSERT_EQ(said.size(), 2u) << g.name;
        const bool why = said[0].find("未删除文件") != std::string::npos || said[1].find("未删除文件") != std::string::npos;
        EXPECT_TRUE(why) << said[0] << " / " << said[1];
    }
    // The user's file and the other game's rom both survive four deletions that named paths above
    // or outside them.
    EXPECT_TRUE(std::filesystem::exists(m_tmp.file("mine/keep.txt")));
    EXPECT_TRUE(std::filesystem::exists(romFile("FC/1000002/game.nes")));
    EXPECT_EQ(shown(), (Names{"Mario"}));
}

TEST_F(MyGameWidgetTest, OpenFolderAndRename)
{
    db::Game local = installed(7, "旧名字", 2, 125, 1);
    // A local row whose folder is set but whose filename list is empty. Opening it fails with a
    // message even though the path is known.
    db::Game noFiles = libraryGame(8, "没有文件", 2, 125, romFile("LocalGame/FC/0000008"), 2);
    noFiles.filenames.clear();
    EXPECT_TRUE(DbUtil::replace(noFiles).ok());
    page->initIfNeed();
    toasts();

    QTest::mouseClick(tileOf(7)->findChild<QToolButton *>("btnOpen"), Qt::LeftButton);
    // urls.opened records each URL the page asked to open. The folder of row 7 is passed as a
    // local-file URL.
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened[0], QUrl::fromLocalFile(QString::fromStdString(local.save_menu)));
    QTest::mouseClick(tileOf(8)->findChild<QToolButton *>("btnOpen"), Qt::LeftButton);
    EXPECT_EQ(toasts(), std::vector<std::string>{"获取游戏路径失败"});

    // Types the text into the rename dialog's line edit. Only when accept is true is the dialog
    // accepted; otherwise the handler leaves it unaccepted, which counts as cancelling.
    auto rename = [&](int64_t id, const QString &text, bool accept) {
        auto ran = onModal([&](QDialog *d) {
            d->findChild<QLineEdit *>()->setText(text);
            if (accept)
                d->accept();
        });
        QTest::mouseClick(tileOf(id)->findChild<QToolButton *>("btnRename"), Qt::LeftButton);
        EXPECT_TRUE(*ran);
    };
    // Another field changed behind the tile's back stays as the library holds it.
    db::Game changed = local;
    // Changes another field in the library after the tile was made. The rename must change only
    // the name and keep size "9.99" as stored.
    changed.size = "9.99";
    EXPECT_TRUE(DbUtil::replace(changed).ok());
    rename(7, "新名字", true);
    db::Game row;
    ASSERT_TRUE(DbUtil::getById(7, row).found());
    EXPECT_EQ(row.name, "新名字");
    EXPECT_EQ(row.size, "9.99");
    EXPECT_EQ(tileOf(7)->nameLabel()->text(), "新名字");
    EXPECT_EQ(toasts(), std::vector<std::string>{"修改成功"});

    // The same name again, an empty name, and a cancelled dialog each leave the row unchanged and
    // show no message.
    rename(7, "新名字", true);
    rename(7, "", true);
    rename(7, "取消的名字", false);
    EXPECT_TRUE(toasts().empty());
    ASSERT_TRUE(DbUtil::getById(7, row).found());
    EXPECT_EQ(row.name, "新名字");

    // The row is deleted behind the tile. Renaming then reports it missing and does not create it
    // again.
    EXPECT_TRUE(DbUtil::remove<db::Game>(8).ok());
    rename(8, "不存在", true);
    EXPECT_EQ(toasts(), std::vector<std::string>{"数据库中不存在该游戏"});
    EXPECT_TRUE(DbUtil::getById(8, row).missing());
}

TEST_F(MyGameWidgetTest, ScanOfflineAndOutsideTheFoldersLosesNoRow)
{
    db::Game other = installed(1000001, "Contra", 1, 125, 1);
    // lang 2 would ask for a refresh, but the service is stopped before the scan, so the row must
    // stay exactly as stored.
    other.lang = 2;
    EXPECT_TRUE(DbUtil::replace(other).ok());
    // A row whose folder lies outside the rom folders; the scan must keep it unchanged.
    db::Game outside = libraryGame(1000002, "Elsewhere", 1, 125, m_tmp.file("elsewhere/1000002"), 2);
    EXPECT_TRUE(DbUtil::replace(outside).ok());
    installed(3, "local", 2, 125, 3);
    writeBytes(romFile("SFC/1000009/new.sfc"), "rom");            // unknown to the library
    writeBytes(romFile("LocalGame/GBA/导入的/pokemon.gba"), "rom"); // a new local folder
    page->initIfNeed();
    // Stopped after the first load, so only the scan meets an unreachable service.
    service.stop();

    QStringList texts;
    // Polls every 5 ms while the click runs. The click only returns once the scan ends, so the
    // timer firing proves the event loop ran meanwhile, and it collects each overlay text seen.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *overlay = page->findChild<LoadingWidget2 *>())
            if (!texts.contains(overlay->text()))
                texts << overlay->text();
    });
    watch.start(5);
    QTest::mouseClick(child<QPushButton>("btnScan"), Qt::LeftButton);
    watch.stop();
    // The overlay is gone once the scan has returned.
    EXPECT_EQ(page->findChild<LoadingWidget2 *>(), nullptr);
    EXPECT_TRUE(texts.contains("扫描中...")) << texts.join(", ").toStdString();

    std::vector<db::Game> all;
    DbUtil::getAll(all).found();
    std::map<int64_t, db::Game> rows;
    for (const auto &g : all)
        rows[g.id] = g;
    // 1000009 has a folder but is not added, because the offline catalogue could not confirm it.
    // The new local folder becomes id 4, one above the highest local id 3, and is named after its
    // file's stem, "pokemon".
    EXPECT_EQ(rows.size(), 4u) << "the three rows and the new local import";
    EXPECT_EQ(rows.at(1000001), other);
    EXPECT_EQ(rows.at(1000002), outside);
    EXPECT_EQ(rows.count(1000009), 0u) << "not confirmed by the catalogue";
    EXPECT_EQ(rows.at(4).name, "pokemon");
    EXPECT_EQ(shown().size(), 4u);
    EXPECT_FALSE(texts.isEmpty());
}

TEST_F(MyGameWidgetTest, ImportAsksPlatformAndFiles)
{
    writeBytes(m_tmp.file("roms/zelda.nes"), "rom");
    page->initIfNeed();
    toasts();
    clickOrigin("btnLocal");

    // Cancelled platform choice: nothing.
    auto cancel = onModal([](QDialog *d) { d->reject(); });
    page->importButton()->click();
    EXPECT_TRUE(*cancel);

    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // The file picker opens in the home folder, not in the program's working folder.
    ASSERT_NE(QDir::homePath(), QDir::currentPath());
    QString openedIn;
    auto choose = [&](int platformRow, const std::string &file) {
        // Runs during the later click, after choose has returned, so platformRow and file are
        // captured by value. The inner handler is registered only inside the first one, so it
        // catches the file dialog opened after the platform dialog is accepted.
        return onModal([&, platformRow, file](QDialog *d) {
            auto *list = d->findChild<QListWidget *>();
            // The platform dialog offers 17 rows at a fixed 285x620.
            EXPECT_EQ(list->count(), 17);
            EXPECT_EQ(d->size(), QSize(285, 620));
            list->setCurrentRow(platformRow);
            d->accept();
            onModal([&, file](QDialog *files) {
                auto *dialog = qobject_cast<QFileDialog *>(files);
                ASSERT_TRUE(dialog);
                mode = dialog->fileMode();
                openedIn = dialog->directory().absolutePath();
                if (file.empty()) {
                    dialog->reject();
                    return;
                }
                // Typed as a user would (selectFile leaves a focused name field alone).
                dialog->findChild<QLineEdit *>("fileNameEdit")->setText(QString::fromStdString(file));
                static_cast<QDialog *>(dialog)->accept();
            });
        });
    };
    // Row 0 lets several files be chosen (ExistingFiles), and the picker opens in the home folder.
    // With the file choice cancelled, no row is added.
    auto ran = choose(0, ""); // PS: several files allowed; the file choice cancelled
    page->importButton()->click();
    EXPECT_TRUE(*ran);
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(openedIn.toStdString(), QDir::homePath().toStdString());
    EXPECT_EQ(grid()->count(), 0);

    // A numbered folder the library does not know (yet): the import goes after it.
    writeBytes(romFile("LocalGame/GBA/0000004/old.gba"), "rom");
    ran = choose(6, m_tmp.file("roms/zelda.nes")); // FC: one file
    page->importButton()->click();
    EXPECT_TRUE(*ran);
    // Row 6 allows a single existing file only.
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(toasts(), std::vector<std::string>{"导入成功"});
    EXPECT_EQ(shown(), (Names{"zelda"}));
    EXPECT_TRUE(std::filesystem::exists(romFile("LocalGame/FC/0000005/zelda.nes")));
    EXPECT_FALSE(std::filesystem::exists(romFile("LocalGame/FC/0000004")));
}

TEST_F(MyGameWidgetTest, ASecondVisitAsksForNoPicture)
{
    // Six network rows, each with a cover to fetch from the service.
    for (int i = 0; i < 6; ++i)
        installed(1000001 + i, "游戏" + std::to_string(i), 1, 125, i);
    page->initIfNeed();
    auto coversIn = [&] {
        page->ensureTiles();
        for (int i = 0; i < grid()->count(); ++i)
            if (!page->tileAt(i) || page->tileAt(i)->iconWidget()->picture.isNull())
                return false;
        return true;
    };
    // Covers load asynchronously, so the test waits up to 10000 ms for every tile to hold a
    // picture. Exactly six requests means one per game.
    ASSERT_TRUE(waitUntil(coversIn, 10000));
    EXPECT_EQ(service.requests().size(), 6u);
    service.clearRequests();
    // The name-order click rebuilds the grid, yet the covers come back with no new request.
    clickOrder("btnOrderByName");
    ASSERT_TRUE(waitUntil(coversIn, 10000));
    EXPECT_TRUE(service.requests().empty());
}

// With no file manager to open it, a game's folder is named in text the player can copy.
TEST_F(MyGameWidgetTest, OpenFolderWithoutAFileManagerTellsTheFolderInCopyableText)
{
    const db::Game local = installed(7, "没有文件管理器", 2, 125, 1);
    page->initIfNeed();
    // Removes any test handler for file URLs before the opener is replaced, so the open attempt
    // cannot reach a handler that succeeds.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    tenrik::test::NoDesktopOpener none;
    tenrik::test::BoxCopy box;
    // copyFromBox reads the message box the open attempt shows: whether its text is plain, the
    // text itself, and what its copy action put out.
    auto ran = tenrik::test::onModal([&](QDialog *dialog) { box = tenrik::test::copyFromBox(dialog); });
    QTest::mouseClick(tileOf(7)->findChild<QToolButton *>("btnOpen"), Qt::LeftButton);
    ASSERT_TRUE(*ran);
    const QString folder = QString::fromStdString(local.save_menu);
    EXPECT_TRUE(box.plain);
    // The folder is the last line of the plain message and is in the copied text. Nothing was
    // recorded as opened.
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("\n") + folder)) << box.text.toStdString();
    EXPECT_TRUE(box.copied.contains(folder)) << box.copied.toStdString();
    EXPECT_TRUE(urls.opened.isEmpty());
}

namespace {

// Holds every thread of the program's pool until released, so that work handed to the pool
// waits while the test looks at what the GUI thread did meanwhile.
class PoolGate
{
public:
    // Parks one task on each of the pool's threads, then blocks until all of them have arrived.
    // Work started after construction can only queue until open() is called.
    PoolGate()
    {
        QThreadPool *pool = TkUtil::threadPool();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([this] {
                std::unique_lock lock(m_mutex);
                ++m_held;
                m_changed.notify_all();
                // Each task holds its thread here until m_open is set. It notifies on both arrival
                // and departure, because the constructor and the destructor wait on the same
                // condition with different predicates.
                m_changed.wait(lock, [this] { return m_open; });
                --m_held;
                m_changed.notify_all();
            });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held == m_threads; });
    }
    // Opens the gate and blocks until every parked task has returned, so no task outlives m_mutex
    // and m_changed.
    ~PoolGate()
    {
        open();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held == 0; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The pool's maxThreadCount, taken at construction; the constructor waits for exactly this
    // many tasks.
    int m_threads = 0;
    // Parked tasks: rises to m_threads in the constructor and falls back to 0 before the
    // destructor returns.
    int m_held = 0;
    // Set once by open() and never cleared, so a task that arrives later passes straight through.
    bool m_open = false;
};

} // namespace

TEST_F(MyGameWidgetTest, DeletingRunsOffTheWindowsThreadWhileTheWindowAnswers)
{
    db::Game big = installed(1000001, "Big", 1, 125, 1);
    // 200 files across ten subfolders, plus the game's rom.
    for (int i = 0; i < 200; ++i)
        writeBytes(big.save_menu + "/data/" + std::to_string(i % 10) + "/" + std::to_string(i), "x");
    page->initIfNeed();
    toasts();

    // Optional so the timer can tell whether the gate exists yet. emplace blocks the window's
    // thread until the pool is held, so the timer cannot fire in between.
    std::optional<PoolGate> gate;
    bool answered = false;
    bool filesThereWhileWaiting = false;
    // Runs from the window's event loop while the deletion is under way: the files are all
    // there (the pool, held, has not started), the overlay covers the window; then the pool goes.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Acts once, on the first tick that finds both the gate and the overlay. With the pool
        // held, nothing has been deleted at that point.
        if (answered || !gate || !page->findChild<LoadingWidget2 *>())
            return;
        answered = true;
        filesThereWhileWaiting = std::filesystem::exists(big.save_menu + "/data/9/199") &&
                                 std::filesystem::exists(big.save_menu + "/game.nes");
        gate->open();
    });
    watch.start(10);
    auto confirm = onModalAccept();
    // Held before the click, so any deletion handed to the pool waits until the timer opens the
    // gate.
    gate.emplace();
    QTest::mouseClick(tileOf(big.id)->findChild<QToolButton *>("btnRemove"), Qt::LeftButton);
    watch.stop();
    EXPECT_TRUE(*confirm);
    EXPECT_TRUE(answered) << "the window's loop ran while the game was deleted";
    EXPECT_TRUE(filesThereWhileWaiting) << "the window's thread deleted nothing itself";
    // After the gate opens the deletion finishes: the folder is gone, the row removed, one success
    // message shown, and the overlay closed.
    EXPECT_FALSE(std::filesystem::exists(big.save_menu));
    db::Game row;
    EXPECT_TRUE(DbUtil::getById(big.id, row).missing());
    EXPECT_EQ(toasts(), std::vector<std::string>{"删除成功"});
    EXPECT_EQ(page->findChild<LoadingWidget2 *>(), nullptr);
    // Waits for the parked tasks to leave before the test ends.
    gate.reset();
}

TEST_F(MyGameWidgetTest, ATreeThatCannotBeRemovedWholeSaysSoAndKeepsItsRow)
{
    db::Game game = installed(1000001, "Stuck", 1, 125, 1);
    writeBytes(game.save_menu + "/saves/slot1.sav", "save");
    writeBytes(game.save_menu + "/saves/slot2.sav", "save");
    // Makes slot2.sav impossible to remove. When the lock cannot be set, refused() gives the
    // reason and the test is skipped.
    tenrik::test::LockedFile locked(game.save_menu + "/saves/slot2.sav");
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    page->initIfNeed();
    toasts();

    deleteConfirmed(game.id);
    const auto said = toasts();
    ASSERT_EQ(said.size(), 1u);
    // A single message naming failure and the game's folder. The locked file stays, and the row is
    // exactly as stored.
    EXPECT_NE(said[0].find("删除失败"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(game.save_menu), std::string::npos) << said[0];
    EXPECT_TRUE(std::filesystem::exists(game.save_menu + "/saves/slot2.sav"));
    db::Game row;
    ASSERT_TRUE(DbUtil::getById(game.id, row).found());
    EXPECT_EQ(row, game);
    // The tile stays, also after a rebuild.
    EXPECT_EQ(shown(), (Names{"Stuck"}));
    // Rebuilding through a name-order click keeps the tile, so the failed deletion left no removal
    // half-applied to the grid.
    clickOrder("btnOrderByName");
    EXPECT_EQ(shown(), (Names{"Stuck"}));
}

// A downloaded game whose folder holds one file that cannot be removed (immutable): nothing of it
// goes, so what the message says holds: the game, with its zip and every other file, is still
// in the library and can be started.
TEST_F(MyGameWidgetTest, AGameWithAFileThatCannotBeRemovedIsLeftWhole)
{
    db::Game game = installed(1000001, "Stuck", 1, 125, 1);
    // Marks the row as a downloaded zip so getGameFiles resolves to a file in the folder, which is
    // checked to still exist below.
    game.filenames = {"1000001.zip"};
    EXPECT_TRUE(DbUtil::replace(game).ok());
    std::vector<std::string> files{game.save_menu + "/1000001.zip", game.save_menu + "/game.nes"};
    for (int i = 0; i < 50; ++i)
        files.push_back(game.save_menu + "/data/" + std::to_string(i) + ".bin");
    for (const std::string &file : files)
        writeBytes(file, "bytes");
    const std::string stuck = game.save_menu + "/zz/save.sav";
    writeBytes(stuck, "save");
    // Locks one file in a subfolder, among 52 others, before the deletion.
    tenrik::test::LockedFile locked(stuck);
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    page->initIfNeed();
    toasts();

    deleteConfirmed(game.id);
    // Every file is kept, so the message says the game is still in the library. The row is
    // unchanged, and the tile still offers 启动.
    EXPECT_EQ(toasts(), std::vector<std::string>{"删除失败，有文件无法删除，游戏仍在游戏库中：" + game.save_menu});
    for (const std::string &file : files)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    db::Game row;
    ASSERT_TRUE(DbUtil::getById(game.id, row).found());
    EXPECT_EQ(row, game);
    for (const std::wstring &file : GameUtil::getGameFiles(row))
        EXPECT_TRUE(FileUtil::exists(file)) << "the game starts: its file is there";
    EXPECT_EQ(tileOf(game.id)->progressButton()->text(), "启动");
    EXPECT_EQ(shown(), (Names{"Stuck"}));
}

// A save written into the folder while it is being removed (the game still running): the
// removal ends part-way, after the game's file went. The game is not whole any more, so it
// leaves the library with its tile, and the message names the folder with what is left.
TEST_F(MyGameWidgetTest, AFolderWrittenWhileItIsRemovedLeavesTheLibraryAndIsNamed)
{
    const db::Game game = installed(1000001, "Running", 1, 125, 1);
    for (int i = 0; i < 3000; ++i)
        writeBytes(game.save_menu + "/data/" + std::to_string(i), "x");
    page->initIfNeed();
    toasts();

    // The writer waits for the first file of "data" to go, then saves beside it: the folder's
    // names were read before, so the new one is not removed and the folder stays.
    const std::string save = game.save_menu + "/new.sav";
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Watches the data folder for deletions; the first deletion event is the writer's cue.
    ASSERT_GE(::inotify_add_watch(watch, (game.save_menu + "/data").c_str(), IN_DELETE), 0);
    std::atomic<bool> stop{false};
    std::atomic<bool> saved{false};
    std::thread writer([&] {
        pollfd pfd{watch, POLLIN, 0};
        while (!stop.load()) {
            // Any readable event means a deletion started. The event itself is not read; the
            // writer saves once and returns.
            if (::poll(&pfd, 1, 20) > 0) {
                std::ofstream out(save, std::ios::binary);
                saved = static_cast<bool>(out << "save");
                return;
            }
        }
    });
    auto yes = onModalAccept();
    QTest::mouseClick(tileOf(game.id)->findChild<QToolButton *>("btnRemove"), Qt::LeftButton);
    // The click returns only after the removal ended, so the writer has either saved or is now
    // told to stop.
    stop = true;
    writer.join();
    ::close(watch);
    EXPECT_TRUE(*yes);
    // When no deletion event reached the writer in time, the partly removed folder never happened,
    // so the test is skipped.
    if (!saved.load())
        GTEST_SKIP() << "the removal ended before the writer could save";
    spin(20);
    // Unlike the locked case, the message lacks "still in the library". game.nes is gone, so the
    // row and tile are removed while new.sav stays.
    EXPECT_EQ(toasts(), std::vector<std::string>{"删除失败，有文件无法删除：" + game.save_menu});
    EXPECT_TRUE(std::filesystem::exists(save));
    EXPECT_FALSE(std::filesystem::exists(game.save_menu + "/game.nes"));
    db::Game row;
    EXPECT_TRUE(DbUtil::getById(game.id, row).missing()) << "the row of a game no longer whole goes";
    EXPECT_TRUE(shown().empty());
}

TEST_F(MyGameWidgetTest, AReadOnlyLibrarySaysEveryWriteFailedAndKeepsTheFiles)
{
    db::Game network = installed(1000001, "Contra", 1, 125, 1);
    db::Game local = installed(7, "Zelda", 2, 125, 2);
    writeBytes(m_tmp.file("roms/metroid.nes"), "rom");
    page->initIfNeed();
    toasts();
    const std::string library = DbUtil::filePath();
    // Makes the library file unwritable, or skips with the reason. Every write below must fail
    // with the same suffix naming the file.
    tenrik::test::LockedFile locked(library);
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    const std::string failed = "：游戏库文件无法写入（" + library + "）";

    // Delete: the row cannot go, so the files stay and so does the tile.
    deleteConfirmed(network.id);
    // The row could not be deleted, so the files and tile stay. Name order descending gives Zelda,
    // Contra.
    EXPECT_EQ(toasts(), std::vector<std::string>{"删除失败" + failed});
    EXPECT_TRUE(std::filesystem::exists(network.save_menu + "/game.nes"));
    clickOrder("btnOrderByName");
    EXPECT_EQ(shown(), (Names{"Zelda", "Contra"}));

    // Rename: the tile keeps the stored name.
    auto rename = onModal([](QDialog *d) {
        d->findChild<QLineEdit *>()->setText("新名字");
        d->accept();
    });
    QTest::mouseClick(tileOf(local.id)->findChild<QToolButton *>("btnRename"), Qt::LeftButton);
    EXPECT_TRUE(*rename);
    EXPECT_EQ(toasts(), std::vector<std::string>{"修改失败" + failed});
    // The failed rename leaves the tile showing the stored name.
    EXPECT_EQ(tileOf(local.id)->nameLabel()->text(), "Zelda");

    // Import: nothing is copied, no success.
    clickOrigin("btnLocal");
    auto ran = onModal([&](QDialog *d) {
        d->findChild<QListWidget *>()->setCurrentRow(6); // FC
        d->accept();
        onModal([&](QDialog *files) {
            files->findChild<QLineEdit *>("fileNameEdit")->setText(QString::fromStdString(m_tmp.file("roms/metroid.nes")));
            files->accept();
        });
    });
    page->importButton()->click();
    EXPECT_TRUE(*ran);
    EXPECT_EQ(toasts(), std::vector<std::string>{"导入失败" + failed});
    // The next local number after 7 would be 8. No folder is made, and the source file is left in
    // place.
    EXPECT_FALSE(std::filesystem::exists(romFile("LocalGame/FC/0000008")));
    EXPECT_TRUE(std::filesystem::exists(m_tmp.file("roms/metroid.nes")));
    EXPECT_EQ(shown(), (Names{"Zelda"}));
}

TEST_F(MyGameWidgetTest, ADamagedLibrarySaysTheImportFailed)
{
    writeBytes(m_tmp.file("roms/metroid.nes"), "rom");
    page->initIfNeed();
    toasts();
    const std::string sound = DbUtil::filePath();
    const std::string damaged = m_tmp.file("damaged/tenrik.db");
    // 16384 bytes of one repeated byte, which is not a valid library file.
    const std::string garbage(16384, '\x5a');
    writeBytes(damaged, garbage);
    // Points the library at the damaged file for this import only.
    DbUtil::initStorage(StrUtil::utf8ToWide(damaged));
    clickOrigin("btnLocal");
    auto ran = onModal([&](QDialog *d) {
        d->findChild<QListWidget *>()->setCurrentRow(6); // FC
        d->accept();
        onModal([&](QDialog *files) {
            files->findChild<QLineEdit *>("fileNameEdit")->setText(QString::fromStdString(m_tmp.file("roms/metroid.nes")));
            files->accept();
        });
    });
    page->importButton()->click();
    const auto said = toasts();
    // Pointed back at the sound library right after the messages are read, so what follows runs
    // against it again.
    DbUtil::initStorage(StrUtil::utf8ToWide(sound));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(said, std::vector<std::string>{"导入失败：游戏库文件已损坏（" + damaged + "）"});
    EXPECT_EQ(readBytes(damaged), garbage) << "the damaged file is kept as it is";
    // The import stops before anything is copied, so not even the LocalGame folder exists.
    EXPECT_FALSE(std::filesystem::exists(romFile("LocalGame")));
}

// The scan button with a library file that is damaged, then read-only: the player is told, as
// an import would tell, and the new game folder stays where it is. With the file sound again the
// same scan takes the game in without a word.
TEST_F(MyGameWidgetTest, AScanThatCannotWriteTheLibrarySaysSoAndMovesNothing)
{
    installed(3, "Zelda", 2, 125, 3);
    // A new local folder with an unnumbered name; a successful scan moves it into a numbered
    // folder.
    const std::string found = romFile("LocalGame/FC/新游戏/metroid.nes");
    writeBytes(found, "rom");
    page->initIfNeed();
    toasts();
    auto scan = [&] { QTest::mouseClick(child<QPushButton>("btnScan"), Qt::LeftButton); };

    const std::string sound = DbUtil::filePath();
    const std::string damaged = m_tmp.file("damaged/tenrik.db");
    const std::string garbage(16384, '\x5a');
    writeBytes(damaged, garbage);
    // The first scan runs against the damaged file. It reports the damage, keeps the file byte for
    // byte, and leaves the found folder in place.
    DbUtil::initStorage(StrUtil::utf8ToWide(damaged));
    scan();
    const auto saidDamaged = toasts();
    DbUtil::initStorage(StrUtil::utf8ToWide(sound));
    EXPECT_EQ(saidDamaged, std::vector<std::string>{"扫描失败：游戏库文件已损坏（" + damaged + "）"});
    EXPECT_EQ(readBytes(damaged), garbage) << "the damaged file is kept as it is";
    EXPECT_TRUE(std::filesystem::exists(found));

    {
        tenrik::test::LockedFile locked(sound);
        if (!locked.refused().empty())
            GTEST_SKIP() << locked.refused();
        scan();
        EXPECT_EQ(toasts(), std::vector<std::string>{"扫描失败：游戏库文件无法写入（" + sound + "）"});
        EXPECT_TRUE(std::filesystem::exists(found));
        // The scan would have used 0000004, one above id 3, but nothing is moved and only Zelda
        // shows.
        EXPECT_FALSE(std::filesystem::exists(romFile("LocalGame/FC/0000004")));
        EXPECT_EQ(shown(), (Names{"Zelda"}));
    }

    // With the file sound and writable, the same scan shows no message, moves the game to 0000004
    // and lists "metroid" above Zelda.
    scan();
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(std::filesystem::exists(romFile("LocalGame/FC/0000004/metroid.nes")));
    EXPECT_EQ(shown(), (Names{"metroid", "Zelda"}));
}
