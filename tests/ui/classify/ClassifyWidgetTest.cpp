// The browse page against the test service: the filter groups, the request each search sends,
// the keyword history, the suggestions 400 ms after typing, Backspace's history, paging, failed
// and odd replies, and no picture asked twice.
#include "PageEnv.h"
#include "SessionSettings.h"
#include "support/LockedFile.h"
#include "support/LogCapture.h"

#include "common/FileUtil.h"
#include "ui/classify/ClassifyWidget.h"
#include "ui/gameitem/GameItem.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/widgets/QtPagination.h"
#include "ui/widgets/SlicedFill.h"
#include "db/Game.h"
#include "support/DemoService.h"
#include "web/TKHttp.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringListModel>
#include <QKeyEvent>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <QSet>

#include <functional>
#include <future>
#include <map>

using namespace tenrik::test;
using nlohmann::json;

namespace {

// Fixture that serves 87 catalogue games from the test service: 85 numbered ones, odd i on
// emulator 125 with platform FC and even i on 121 with SFC, plus two whose names share their first
// characters. A language group of six entries is patched into every gameList reply, then the page
// is built and shown at 1100 x 800.
class ClassifyWidgetTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        std::vector<json> games;
        for (int i = 0; i < 85; ++i)
            games.push_back(catalogueGame(1000001 + i, "游戏" + std::to_string(i), i % 2 ? "125" : "121",
                                          i % 2 ? "FC" : "SFC"));
        games.push_back(catalogueGame(1000100, "魂斗罗"));
        games.push_back(catalogueGame(1000101, "魂斗罗2"));
        service.setGames(games);
        Fault groups;
        // Six languages in a fixed order; the page is expected to keep only codes 1 to 4, in the
        // order received.
        groups.patch = {{"languagegroup", json::array({fixtures::groupItem("1", "简体中文", 3), fixtures::groupItem("5", "韩文", 1),
                                                       fixtures::groupItem("2", "英文", 2), fixtures::groupItem("3", "日文", 2),
                                                       fixtures::groupItem("4", "繁体中文", 2), fixtures::groupItem("6", "法文", 1)})}};
        service.setFault(endpoint::gameList, groups);
        page = std::make_unique<ClassifyWidget>();
        page->resize(1100, 800);
        page->show();
    }
    void TearDown() override
    {
        // The page goes first, before the base fixture's TearDown, so it is destroyed while the
        // environment it uses still exists.
        page.reset();
        PageTest::TearDown();
    }

    int loadFilters()
    {
        // initData runs on a pool thread through onPool and its return code comes back; the tests
        // expect 1 when the groups arrive.
        return onPool([this] { return page->initData(std::make_shared<std::string>()); });
    }
    template <class T>
    T *child(const char *name) const { return page->findChild<T *>(QLatin1String(name)); }
    QComboBox *combo(const char *name) const { return child<QComboBox>(name); }
    QLineEdit *keyword() const { return child<QLineEdit>("edtKeyword"); }
    QListWidget *grid() const { return child<QListWidget>("lstClassfy"); }
    QtPagination *pager() const { return child<QtPagination>("pagination"); }
    // The tiles of the grid once the page has made them all (a few each turn of the event loop).
    int tiles() const
    {
        // SlicedFill adds tiles over several turns of the event loop, so count() is read only once
        // it has stopped.
        waitUntil([&] { return !SlicedFill::running(grid()); });
        return grid()->count();
    }
    // Only gameList requests with pagesize 40 count as searches; the filter-group request that
    // loadFilters sends is left out, so a page that has only loaded its filters shows no searches.
    std::vector<RecordedRequest> searches() const
    {
        std::vector<RecordedRequest> found;
        for (const auto &r : service.requests(endpoint::gameList))
            if (r.field("pagesize") == "40")
                found.push_back(r);
        return found;
    }
    RecordedRequest lastSearch() const
    {
        const auto all = searches();
        // Returns a default RecordedRequest when nothing was searched, so callers need no empty
        // check.
        return all.empty() ? RecordedRequest() : all.back();
    }
    QStringList comboTexts(QComboBox *c) const
    {
        QStringList texts;
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
        return texts;
    }
    QStringList history() const { return Config::instance().SearchHistories; }
    // Typed key by key, with a pause after each (QTest::keyClicks knows only ASCII).
    void type(const QString &text, int pauseMs)
    {
        // Each character goes as a press and a release carrying its text, then the event loop
        // spins for pauseMs so the page's timers can run between keys.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(keyword(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(keyword(), &release);
            spin(pauseMs);
        }
    }
    // setText changes the text without key events, then the Search button starts the search.
    void searchFor(const QString &text)
    {
        keyword()->setText(text);
        child<QPushButton>("btnSearch")->click();
    }

    std::unique_ptr<ClassifyWidget> page;
};

} // namespace

TEST_F(ClassifyWidgetTest, FilterGroupsFillTheCombosWithoutSearching)
{
    // The filter groups fill the combos, and filling them starts no search.
    ASSERT_EQ(loadFilters(), 1);
    EXPECT_EQ(comboTexts(combo("cbCategory")), (QStringList{"全部", "全部", "动作", "射击"}));
    EXPECT_EQ(combo("cbCategory")->itemData(2).toString(), "1");
    EXPECT_EQ(comboTexts(combo("cbLanguage")), (QStringList{"全部", "简体中文", "英文", "日文", "繁体中文"}))
        << "only the four known languages, in the order received";
    EXPECT_EQ(comboTexts(combo("cbOrder")), (QStringList{"推荐", "最新", "最热"}));
    QComboBox *platforms = combo("cbEmulator");
    // 19 platform entries: entry 7 is FC with 125 as its data, and entry 0 has data 0.
    ASSERT_EQ(platforms->count(), 19);
    EXPECT_EQ(platforms->itemText(7), "FC");
    EXPECT_EQ(platforms->itemData(7).toInt(), 125);
    EXPECT_EQ(platforms->itemData(0).toInt(), 0);
    EXPECT_TRUE(searches().empty()) << "filling the combos starts no search";
}

TEST_F(ClassifyWidgetTest, EachFilterAndTheOrderReachTheRequest)
{
    ASSERT_EQ(loadFilters(), 1);
    // Reset with no filter chosen sends no filter fields at all, orders by recommend and asks page
    // 1; 40 of the 87 games fill the grid.
    page->on_btnReset_clicked();
    RecordedRequest r = lastSearch();
    EXPECT_FALSE(r.hasField("categoryid"));
    EXPECT_FALSE(r.hasField("emulatorid"));
    EXPECT_FALSE(r.hasField("language"));
    EXPECT_FALSE(r.hasField("keyword"));
    EXPECT_EQ(r.field("orderby"), "recommend");
    EXPECT_EQ(r.field("page"), "1");
    EXPECT_EQ(tiles(), 40);

    const size_t before = searches().size();
    combo("cbEmulator")->setCurrentIndex(7);
    combo("cbCategory")->setCurrentIndex(2);
    combo("cbLanguage")->setCurrentIndex(2);
    combo("cbOrder")->setCurrentIndex(1);
    // Four combo changes give four searches, each for page 1.
    EXPECT_EQ(searches().size(), before + 4) << "each change searches page 1";
    r = lastSearch();
    EXPECT_EQ(r.field("emulatorid"), "125");
    EXPECT_EQ(r.field("categoryid"), "1");
    EXPECT_EQ(r.field("language"), "2");
    // Order entries 0, 1 and 2 send recommend, new and hot.
    EXPECT_EQ(r.field("orderby"), "new");
    combo("cbOrder")->setCurrentIndex(2);
    EXPECT_EQ(lastSearch().field("orderby"), "hot");

    // The tiles: cover drawn at 70 x 70, the platform and size as tags.
    combo("cbCategory")->setCurrentIndex(0);
    auto *tile = qobject_cast<GameItem *>(grid()->itemWidget(grid()->item(0)));
    ASSERT_TRUE(tile);
    // The cover is drawn at 70 x 70, the tags are the platform and the size, and each grid item is
    // 272 x 216.
    EXPECT_EQ(tile->iconWidget()->pictureSize, QSize(70, 70));
    EXPECT_EQ(tile->iconWidget()->tags, (QStringList{"FC", "0.25M"}));
    EXPECT_EQ(grid()->item(0)->sizeHint(), QSize(272, 216));

    // Reset: every combo back to its first entry, then one search for all of them.
    FileUtil::clearDir(TkUtil::cacheDir); // answers from the response cache send no request
    const size_t beforeReset = searches().size();
    page->on_btnReset_clicked();
    // Reset changes several combos but sends exactly one search.
    EXPECT_EQ(searches().size(), beforeReset + 1) << "one search, not one per changed combo";
    EXPECT_FALSE(lastSearch().hasField("emulatorid"));
    EXPECT_EQ(lastSearch().field("orderby"), "recommend");
}

// For each narrowing the grid shows the 2 matching games; Reset then clears the keyword and the
// platform, and the grid shows 40 of all 87 again, on page 1.
TEST_F(ClassifyWidgetTest, ResetShowsTheWholeCatalogueAgain)
{
    ASSERT_EQ(loadFilters(), 1);
    page->on_btnReset_clicked();
    ASSERT_EQ(tiles(), 40);
    struct Case
    {
        const char *what;
        std::function<void()> narrow;
    };
    const Case cases[] = {
        {"a keyword alone", [&] { searchFor("魂斗罗"); }},
        {"a keyword and a platform", [&] {
             combo("cbEmulator")->setCurrentIndex(7);
             searchFor("魂斗罗");
         }},
    };
    for (const Case &c : cases) {
        c.narrow();
        ASSERT_EQ(tiles(), 2) << c.what;
        FileUtil::clearDir(TkUtil::cacheDir); // answers from the response cache send no request
        // A mouse click on the Reset button, not a call to the slot, so the button's connection is
        // covered too.
        QTest::mouseClick(child<QPushButton>("btnReset"), Qt::LeftButton);
        EXPECT_TRUE(keyword()->text().isEmpty()) << c.what;
        EXPECT_EQ(combo("cbEmulator")->currentIndex(), 0) << c.what;
        EXPECT_EQ(tiles(), 40) << c.what << ": the grid shows what the cleared filters find";
        EXPECT_FALSE(lastSearch().hasField("keyword")) << c.what;
        EXPECT_EQ(lastSearch().field("page"), "1") << c.what;
        EXPECT_EQ(pager()->total, 87) << c.what;
    }
}

// Before initData the combos hold no filter values, so the search sends the filter fields present
// but empty, with the order as recommend.
TEST_F(ClassifyWidgetTest, BeforeTheFiltersArriveASearchSendsEmptyFilters)
{
    page->search(1);
    const RecordedRequest r = lastSearch();
    EXPECT_TRUE(r.hasField("categoryid"));
    EXPECT_EQ(r.field("categoryid"), "");
    EXPECT_EQ(r.field("emulatorid"), "");
    EXPECT_EQ(r.field("language"), "");
    EXPECT_EQ(r.field("orderby"), "recommend");
}

TEST_F(ClassifyWidgetTest, KeywordsAreTrimmedAndKeptAsAHistoryOfFive)
{
    ASSERT_EQ(loadFilters(), 1);
    // Spaces around the keyword are cut before it is sent.
    searchFor("  魂斗罗  ");
    EXPECT_EQ(lastSearch().field("keyword"), "魂斗罗");
    EXPECT_EQ(tiles(), 2);
    searchFor("魂斗罗");
    // The same keyword searched twice is kept once.
    EXPECT_EQ(history(), QStringList{"魂斗罗"});
    for (const char *k : {"a", "b", "c", "d", "e"})
        searchFor(k);
    // Five more keywords push the first one out: the history holds five, newest first.
    EXPECT_EQ(history(), (QStringList{"e", "d", "c", "b", "a"}));
    // An empty search adds nothing to the history and sends no keyword field.
    searchFor("");
    EXPECT_EQ(history().size(), 5);
    EXPECT_FALSE(lastSearch().hasField("keyword"));

    const size_t before = searches().size();
    // A keyword with '|' sends nothing and is not kept; in the settings file '|' separates the
    // history entries.
    searchFor("魂|斗罗");
    EXPECT_EQ(searches().size(), before) << "a keyword with a bar sends nothing";
    EXPECT_EQ(history().front(), "e");
}

// A typed search is in the settings file at once, whatever ends the program later. With the
// file out of reach the player is told once over the window, naming it, and the search runs.
TEST_F(ClassifyWidgetTest, ATypedSearchIsKeptAtOnceAndAFileThatRefusesItIsToldOnce)
{
    SessionSettings session;
    // The settings file path from the session is read back as bytes after each search.
    const std::filesystem::path file = session.settings().filePath;
    ASSERT_EQ(loadFilters(), 1);
    // Typed key by key and ended with Return, the way a player enters a search.
    auto typeAndEnter = [&](const QString &text) {
        keyword()->clear();
        keyword()->setFocus();
        type(text, 0);
        QTest::keyClick(keyword(), Qt::Key_Return);
    };

    typeAndEnter(QStringLiteral("魂斗罗"));
    EXPECT_EQ(tiles(), 2);
    // The history line is in the file right after the search, with CRLF line ends.
    EXPECT_NE(readBytes(file).find("\r\nSearchHistories=魂斗罗\r\n"), std::string::npos) << readBytes(file);
    EXPECT_TRUE(toasts().empty());

    const std::string before = readBytes(file);
    {
        // While locked, the file cannot be written; the test skips where the lock itself is
        // refused.
        LockedFile locked(file);
        if (!locked.refused().empty())
            GTEST_SKIP() << "the settings file cannot be locked here: " << locked.refused();
        typeAndEnter(QStringLiteral("游戏1"));
        EXPECT_EQ(lastSearch().field("keyword"), "游戏1") << "the search runs all the same";
        // The first refused write shows one message, and the message names the file's path.
        EXPECT_EQ(toasts(), std::vector<std::string>{"设置无法保存，重启后本次的更改可能丢失：" + file.string()});
        typeAndEnter(QStringLiteral("游戏2"));
        EXPECT_EQ(lastSearch().field("keyword"), "游戏2");
        EXPECT_TRUE(toasts().empty()) << "told once in the session";
        // The file keeps the bytes it had before the lock.
        EXPECT_EQ(readBytes(file), before);
    }
    typeAndEnter(QStringLiteral("游戏3"));
    // Once the lock is gone, the next write holds all four entries, so the searches made while
    // locked were kept in memory.
    EXPECT_NE(readBytes(file).find("\r\nSearchHistories=游戏3|游戏2|游戏1|魂斗罗\r\n"), std::string::npos)
        << readBytes(file);
    EXPECT_TRUE(toasts().empty());
}

// Keys 100 ms apart stay under the 400 ms pause, so no suggestion request goes out until typing
// stops; then one request for the typed text brings back both matching names.
TEST_F(ClassifyWidgetTest, SuggestionsFollowTheLastKeystrokeBy400ms)
{
    ASSERT_EQ(loadFilters(), 1);
    keyword()->setFocus();
    type("魂斗", 100);
    EXPECT_EQ(service.count(endpoint::searchForKey), 0u) << "nothing while typing";
    ASSERT_TRUE(waitUntil([&] { return service.count(endpoint::searchForKey) == 1; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QCompleter *>()->popup()->isVisible(); }));
    auto *model = qobject_cast<QStringListModel *>(page->findChild<QCompleter *>()->model());
    EXPECT_EQ(model->stringList(), (QStringList{"魂斗罗", "魂斗罗2"}));
    EXPECT_EQ(service.requests(endpoint::searchForKey).back().field("keyword"), "魂斗");
    page->findChild<QCompleter *>()->popup()->hide();

    // Cleared or left before the pause ends: no request.
    QTest::keyClicks(keyword(), "x");
    // Cleared before the 400 ms are up: 600 ms later there is still no request.
    keyword()->clear();
    spin(600);
    QTest::keyClicks(keyword(), "y");
    // Moving the focus away before the pause ends also cancels the request.
    child<QComboBox>("cbOrder")->setFocus();
    spin(600);
    EXPECT_EQ(service.count(endpoint::searchForKey), 1u);
}

// Choosing a suggestion or a history entry searches for it at once, from page 1, and the
// choice asks for no further suggestions.
TEST_F(ClassifyWidgetTest, ChoosingASuggestionOrAHistoryEntrySearchesForItFromPageOne)
{
    ASSERT_EQ(loadFilters(), 1);
    child<QPushButton>("btnSearch")->click();
    // Page 3 is listed first, so that a search that goes back to page 1 can be seen.
    emit pager()->currentChanged(3);
    ASSERT_EQ(lastSearch().field("page"), "3");
    QCompleter *completer = page->findChild<QCompleter *>();
    auto *model = qobject_cast<QStringListModel *>(completer->model());
    auto choose = [&](int row) {
        // The row is made current in the popup and Return picks it, as a player would.
        completer->popup()->setCurrentIndex(completer->popup()->model()->index(row, 0));
        QTest::keyClick(completer->popup(), Qt::Key_Return);
    };

    keyword()->setFocus();
    type("魂斗", 100);
    ASSERT_TRUE(waitUntil([&] { return completer->popup()->isVisible(); }, 15000));
    const std::size_t before = searches().size();
    choose(1);
    ASSERT_EQ(searches().size(), before + 1);
    EXPECT_EQ(lastSearch().field("keyword"), "魂斗罗2");
    EXPECT_EQ(lastSearch().field("page"), "1");
    // Picking empties the suggestion model, and setting the chosen text starts no suggestion
    // request, even 600 ms later.
    EXPECT_TRUE(model->stringList().isEmpty()) << "the suggestions are used up";
    spin(600);
    EXPECT_EQ(service.count(endpoint::searchForKey), 1u) << "the chosen text asks for no suggestions";

    // A history kept from an earlier run (a search asked again may come from the cache).
    Config::instance().SearchHistories = {"游戏2", "魂斗罗"};
    keyword()->clear();
    keyword()->setFocus();
    // Backspace in the empty field shows the history as the suggestions.
    QTest::keyClick(keyword(), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return completer->popup()->isVisible(); }));
    ASSERT_EQ(model->stringList(), (QStringList{"游戏2", "魂斗罗"}));
    const std::size_t shown = searches().size();
    choose(1);
    ASSERT_EQ(searches().size(), shown + 1);
    EXPECT_EQ(lastSearch().field("keyword"), "魂斗罗");
    EXPECT_EQ(lastSearch().field("page"), "1");
    EXPECT_TRUE(model->stringList().isEmpty());
    // The chosen entry moves to the front and is not kept twice.
    EXPECT_EQ(history(), (QStringList{"魂斗罗", "游戏2"}));
}

// After a search no suggestion popup stays or comes up under the field: whether the player
// presses Enter while the suggestions show, right after typing (their request still to come),
// after typing on over the shown suggestions, or picks one of them.
TEST_F(ClassifyWidgetTest, NoSuggestionPopupAfterASearch)
{
    ASSERT_EQ(loadFilters(), 1);
    QCompleter *completer = page->findChild<QCompleter *>();
    // Each case searches for a keyword of its own: a search asked again may come from the cache.
    // Keys go where a player's go: to the popup while it shows (it hands them on to the field).
    const auto press = [&](Qt::Key key) {
        // Keys go to the active popup when one shows, otherwise to the field.
        QWidget *to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : keyword();
        QTest::keyClick(to, key);
    };
    const auto typeOn = [&](const QString &text) {
        for (const QChar ch : text) {
            QWidget *to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : keyword();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(to, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(to, &release);
            spin(30);
        }
    };
    // Waits up to 15 seconds for the suggestion popup.
    const auto suggestionsShown = [&] { return waitUntil([&] { return completer->popup()->isVisible(); }, 15000); };
    struct Case
    {
        const char *what;
        std::function<void()> act;
        const char *searched;
    };
    // Each case names the keyword it should search for: Down twice reaches the second suggestion,
    // while Enter on typed text searches for the text as typed.
    const Case cases[] = {
        {"Enter over the suggestions", [&] { typeOn("魂斗"); ASSERT_TRUE(suggestionsShown()); press(Qt::Key_Return); }, "魂斗"},
        {"Enter right after typing", [&] { typeOn("游戏1"); press(Qt::Key_Return); }, "游戏1"},
        {"typed on over the suggestions, then Enter",
         [&] { typeOn("魂"); ASSERT_TRUE(suggestionsShown()); typeOn("斗罗"); press(Qt::Key_Return); }, "魂斗罗"},
        {"a suggestion picked",
         [&] {
             typeOn("魂斗");
             ASSERT_TRUE(suggestionsShown());
             press(Qt::Key_Down);
             press(Qt::Key_Down);
             press(Qt::Key_Return);
         },
         "魂斗罗2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keyword()->clear();
        keyword()->setFocus();
        const std::size_t before = searches().size();
        c.act();
        // Each case gives exactly one search.
        ASSERT_EQ(searches().size(), before + 1);
        EXPECT_EQ(lastSearch().field("keyword"), c.searched);
        EXPECT_FALSE(completer->popup()->isVisible());
        // Longer than the pause before suggestions and their request.
        spin(900);
        EXPECT_FALSE(completer->popup()->isVisible());
        EXPECT_TRUE(waitUntil([&] { return !SlicedFill::running(grid()); }));
        EXPECT_GT(grid()->count(), 0) << "the results are there, uncovered";
        // Hidden before the next case, so a popup left over from one case cannot pass for
        // another's.
        completer->popup()->hide();
    }
}

// With the filter request failing, the combos keep what they had, the failure code is logged and
// no search starts.
TEST_F(ClassifyWidgetTest, FailedFilterGroupsOrSuggestionsLeaveThePageAsItWas)
{
    // Never loaded before, so no earlier reply stands in for the failed one.
    const QStringList categories = comboTexts(combo("cbCategory"));
    const QStringList platforms = comboTexts(combo("cbEmulator"));
    const QStringList orders = comboTexts(combo("cbOrder"));
    Fault down;
    // result 0 with a message makes the reply a failure.
    down.result = 0;
    down.msg = "服务繁忙";
    service.setFault(endpoint::gameList, down);
    LogCapture log;
    const int code = loadFilters();
    EXPECT_NE(code, TKHttp::RESULT_OK);
    EXPECT_TRUE(log.contains("classifyItemData failed. " + std::to_string(code))) << log.text();
    EXPECT_EQ(comboTexts(combo("cbCategory")), categories);
    EXPECT_EQ(comboTexts(combo("cbEmulator")), platforms);
    EXPECT_EQ(comboTexts(combo("cbOrder")), orders);
    EXPECT_TRUE(searches().empty());

    // Suggestions that fail to come show nothing, and say nothing.
    service.setFault(endpoint::searchForKey, down);
    // Takes the messages gathered so far, so the check below sees only those that come from the
    // suggestions.
    toasts();
    keyword()->setFocus();
    type("魂斗", 50);
    ASSERT_TRUE(waitUntil([&] { return service.count(endpoint::searchForKey) == 1; }, 15000));
    // 300 ms more after the reply gives a popup time to show if one were coming.
    spin(300);
    QCompleter *completer = page->findChild<QCompleter *>();
    EXPECT_FALSE(completer->popup()->isVisible());
    EXPECT_TRUE(qobject_cast<QStringListModel *>(completer->model())->stringList().isEmpty());
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ClassifyWidgetTest, BackspaceInTheEmptyFieldShowsTheHistory)
{
    ASSERT_EQ(loadFilters(), 1);
    // Six searches leave five in the history; Backspace in the empty field lists them newest
    // first, in an unfiltered popup.
    for (const char *k : {"a", "b", "c", "d", "e", "f"})
        searchFor(k);
    keyword()->clear();
    keyword()->setFocus();
    QTest::keyClick(keyword(), Qt::Key_Backspace);
    QCompleter *completer = page->findChild<QCompleter *>();
    ASSERT_TRUE(waitUntil([&] { return completer->popup()->isVisible(); }));
    EXPECT_EQ(qobject_cast<QStringListModel *>(completer->model())->stringList(),
              (QStringList{"f", "e", "d", "c", "b"}));
    EXPECT_EQ(completer->completionMode(), QCompleter::UnfilteredPopupCompletion);
    completer->popup()->hide();

    // With text in the field, Backspace deletes one character and does nothing else.
    keyword()->setText("ab");
    keyword()->setFocus();
    QTest::keyClick(keyword(), Qt::Key_Backspace);
    EXPECT_EQ(keyword()->text(), "a") << "a field with text deletes as usual";
}

TEST_F(ClassifyWidgetTest, PagingAsksEachPageOnce)
{
    ASSERT_EQ(loadFilters(), 1);
    child<QPushButton>("btnSearch")->click();
    // 87 games at 40 a page make 3 pages, and page 3 holds 87 - 80 = 7 tiles.
    EXPECT_EQ(pager()->pages(), 3) << "87 games, 40 a page";
    emit pager()->currentChanged(3);
    EXPECT_EQ(lastSearch().field("page"), "3");
    EXPECT_EQ(tiles(), 7);
    const size_t before = searches().size();
    // Asking the same page again sends no request.
    emit pager()->currentChanged(3);
    EXPECT_EQ(searches().size(), before) << "the same page again is ignored";

    combo("cbOrder")->setCurrentIndex(1);
    EXPECT_EQ(lastSearch().field("page"), "1") << "a filter change lists page 1";
    emit pager()->currentChanged(3);
    // After the filter change to page 1, the pager's page 3 is still the last page it asked for,
    // so emitting 3 again sends nothing: one search more in total, the filter's.
    EXPECT_EQ(searches().size(), before + 1) << "page 3 is still the last page asked through the pager";
}

TEST_F(ClassifyWidgetTest, OddOrFailedRepliesNeverEndTheProgram)
{
    ASSERT_EQ(loadFilters(), 1);
    child<QPushButton>("btnSearch")->click();
    ASSERT_EQ(tiles(), 40);
    // count as null or as a word: total becomes 0 while the games still show. A different keyword
    // each time keeps the response cache out of the way.
    for (const json &count : {json(nullptr), json("很多")}) {
        Fault f;
        f.patch = {{"count", count}};
        service.setFault(endpoint::gameList, f);
        searchFor(count.is_null() ? "游戏1" : "游戏2");
        EXPECT_EQ(pager()->total, 0);
        EXPECT_GT(tiles(), 0) << "the reply's games still show";
    }

    Fault down;
    down.result = 0;
    down.msg = "服务繁忙";
    service.setFault(endpoint::gameList, down);
    toasts();
    // A failed search shows the reply's msg once and leaves the grid as it was.
    const int shown = tiles();
    searchFor("游戏3");
    EXPECT_EQ(toasts(), std::vector<std::string>{"服务繁忙"});
    EXPECT_EQ(tiles(), shown);
}

TEST_F(ClassifyWidgetTest, ASecondVisitAsksForNoPicture)
{
    ASSERT_EQ(loadFilters(), 1);
    child<QPushButton>("btnSearch")->click();
    // True once every tile's cover picture has loaded.
    auto coversIn = [&] {
        for (int i = 0; i < tiles(); ++i)
            if (qobject_cast<GameItem *>(grid()->itemWidget(grid()->item(i)))->iconWidget()->picture.isNull())
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(coversIn, 10000));
    std::string asked;
    for (const auto &r : service.requests())
        asked += r.method + " " + r.path + "\n";
    // All requests minus the searches and the one filter request leave 40: one picture per tile.
    EXPECT_EQ(service.requests().size() - searches().size() - 1, 40u) << "one picture per tile; asked:\n" << asked;
    // After clearing, the same search again asks for no picture with GET: the covers come from the
    // image cache.
    service.clearRequests();
    child<QPushButton>("btnSearch")->click();
    ASSERT_TRUE(waitUntil(coversIn, 10000));
    for (const auto &r : service.requests())
        EXPECT_NE(r.method, "GET") << r.path;
}

// A reply that ignores the page size (or the filters' and suggestions' sense of measure): the
// page shows the forty games it asked for, a hundred categories and fifty suggestions.
TEST_F(ClassifyWidgetTest, RepliesLongerThanAskedForShowWhatThePageAskedFor)
{
    // 600 games, 300 categories and a count of 5000 in every gameList reply, and 400 names in
    // every suggestion reply.
    json games = json::array();
    for (int i = 0; i < 600; ++i)
        games.push_back(fixtures::minimalGame(1000001 + i));
    json categories = json::array();
    for (int i = 0; i < 300; ++i)
        categories.push_back(fixtures::groupItem(std::to_string(i + 1), "分类" + std::to_string(i), 1));
    Fault many;
    many.patch = {{"gamelist", games}, {"categorygroup", categories}, {"count", "5000"}};
    service.setFault(endpoint::gameList, many);
    json names = json::array();
    for (int i = 0; i < 400; ++i)
        names.push_back("魂斗罗" + std::to_string(i));
    Fault suggestions;
    suggestions.patch = {{"data", names}};
    service.setFault(endpoint::searchForKey, suggestions);

    ASSERT_EQ(loadFilters(), 1);
    // Categories stop at 100, plus the all entry.
    EXPECT_EQ(combo("cbCategory")->count(), 1 + 100);
    searchFor(QString());
    EXPECT_EQ(tiles(), 40);
    // Item 39 holds id 1000040, that is 1000001 + 39, so the first 40 games of the reply are shown
    // in order.
    EXPECT_EQ(qobject_cast<AbstractItem *>(grid()->itemWidget(grid()->item(39)))->dbGame()->id, 1000040);
    EXPECT_EQ(pager()->total, 5000) << "the pages the catalogue names stay";

    keyword()->setFocus();
    type("魂斗", 50);
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QCompleter *>()->popup()->isVisible(); }));
    auto *model = qobject_cast<QStringListModel *>(page->findChild<QCompleter *>()->model());
    // Suggestions stop at 50, starting from the reply's first.
    EXPECT_EQ(model->stringList().size(), 50);
    EXPECT_EQ(model->stringList().front(), "魂斗罗0");
}

namespace {

// The browse page against the demo catalogue service that the run command starts.
class ClassifyDemoTest : public ClassifyWidgetTest
{
protected:
    void SetUp() override
    {
        // The demo service is started after the base SetUp, and the three service URLs are pointed
        // at it so that searches and pictures go there.
        ClassifyWidgetTest::SetUp();
        ASSERT_TRUE(demo.start()) << "the demo catalogue service does not start";
        CLIENT_URL = IMG_URL = PC_URL = demo.url().toStdString();
    }

    DemoService demo;
};

// Sorted names of the tiles that hold a game, so they compare with a sorted list whatever the grid
// order.
QStringList tileNames(QListWidget *grid)
{
    QStringList names;
    for (int i = 0; i < grid->count(); ++i)
        if (auto *tile = qobject_cast<GameItem *>(grid->itemWidget(grid->item(i))); tile && tile->dbGame())
            names << QString::fromStdString(tile->dbGame()->name);
    names.sort();
    return names;
}

} // namespace

// On the demo catalogue both filters start with the all entry, offer no text twice and give no
// entry after the first the id 0.
TEST_F(ClassifyDemoTest, TheFiltersOfferEveryChoiceOnce)
{
    ASSERT_EQ(loadFilters(), 1);
    for (const char *name : {"cbCategory", "cbLanguage"}) {
        QComboBox *filter = combo(name);
        ASSERT_GT(filter->count(), 1) << name;
        EXPECT_EQ(filter->itemText(0), "全部") << name;
        const QStringList texts = comboTexts(filter);
        EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size())
            << name << " offers " << texts.join(' ').toStdString();
        for (int i = 1; i < filter->count(); ++i)
            EXPECT_NE(filter->itemData(i).toString(), "0") << name << " " << texts[i].toStdString();
    }
}

TEST_F(ClassifyDemoTest, EveryLanguageOfTheDemoGamesCanBeChosenAndFindsThem)
{
    // What the demo games speak, as the catalogue lists them.
    const auto all = onPool([] {
        apifox::GameList list;
        TKHttp::getGameList(list, 1, "0", "0", 0, "0", "", std::make_shared<std::string>());
        return list;
    });
    ASSERT_FALSE(all.gamelist.empty());
    std::map<QString, QStringList> speakers;
    // Each game's language field is split at '|' and the game is listed under each language.
    for (const apifox::Game &game : all.gamelist)
        for (const QString &language : QString::fromStdString(game.language.value_or("")).split('|', Qt::SkipEmptyParts))
            speakers[language] << QString::fromStdString(game.gamename);

    ASSERT_EQ(loadFilters(), 1);
    QComboBox *languages = combo("cbLanguage");
    for (auto &[language, games] : speakers) {
        // Each language must be offered at index 1 or later, since index 0 is the all entry.
        const int at = languages->findText(language);
        ASSERT_GE(at, 1) << language.toStdString() << " is not offered; offered: "
                         << comboTexts(languages).join(' ').toStdString();
        languages->setCurrentIndex(at);
        // Waits until the grid count equals the number of games in that language, then the names
        // must match exactly.
        ASSERT_TRUE(waitUntil([&] { return grid()->count() == games.size(); }, 10000)) << language.toStdString();
        games.sort();
        EXPECT_EQ(tileNames(grid()), games) << language.toStdString();
    }
}
