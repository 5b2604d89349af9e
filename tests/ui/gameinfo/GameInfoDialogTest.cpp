// The game details: the record's fields, the screenshot strip in the orientation of the first
// picture to arrive and in the catalogue's order, the picture viewer on a click, the get/launch button, records with missing
// or odd fields, and the display's request with its failure.
#include "CarouselProbe.h"
#include "ModalDriver.h"
#include "PageEnv.h"

#include "records/Game.h"
#include "ui/gameinfo/GameInfoDialog.h"
#include "ui/gameinfo/TkUtilGameInfo.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtStarRating.h"
#include "ui/picture/PictureDialog.h"
#include "ui/widgets/LoadingWidget2.h"
#include "ui/widgets/QtCarousel.h"

#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>
#include <nlohmann/json.hpp>

using namespace tenrik::test;
using nlohmann::json;

namespace {

class GameInfoDialogTest : public PageTest
{
protected:
    // Parses a JSON catalogue entry into the record type the dialog takes, through the from_json
    // overload for apifox::Game.
    apifox::Game record(const json &j) const
    {
        apifox::Game g;
        from_json(j, g);
        return g;
    }
    // Registers n PNG screenshots at /shots/1.png … /shots/n.png on the test service, with the
    // first of size `first` and the rest of size `others`. Every screenshot after the first is
    // delayed by 150 × i ms, so the first always arrives first. For n = 4 the later ones come at
    // 300, 450 and 600 ms, and the dialog sees the first picture's shape before any other.
    json withScreens(int n, QSize first, QSize others)
    {
        json g = catalogueGame(1000001, "魂斗罗");
        json screens = json::array();
        for (int i = 1; i <= n; ++i) {
            const std::string path = "/shots/" + std::to_string(i) + ".png";
            // Each picture gets its own hue, 60 × i (60, 120, 180, …), so a test can tell them
            // apart by colour. TheViewerMarksThePictureClickedAndEachStep repeats the first two
            // hues in its colours array.
            service.addFile(path, encodedPicture(i == 1 ? first : others, "PNG", QColor::fromHsv(60 * i, 200, 200)));
            // The first picture carries no fault and is served at once.
            if (i != 1) {
                Fault later;
                later.delayMs = 150 * i;
                service.setFault(path, later);
            }
            screens.push_back(path);
        }
        // The list order here is the catalogue order the strip must keep, whatever the arrival
        // order.
        g["allscreens"] = screens;
        return g;
    }
    // findChild returns nullptr when no child has that type and object name. The tests dereference
    // the result directly, so they depend on the dialog's object names as written.
    template <class T>
    static T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }
};

} // namespace

TEST_F(GameInfoDialogTest, ShowsTheRecordAndAPortraitStripWhenThePortraitArrivesFirst)
{
    // A portrait first picture (90×160) and landscape others (320×200). The strip's shape must
    // follow the first.
    json j = withScreens(4, QSize(90, 160), QSize(320, 200));
    // The rating arrives as a string, and "3" must still yield three stars.
    j["rating"] = "3";
    GameInfoDialog dialog(record(j), &window);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "游戏信息");
    EXPECT_EQ(child<QLabel>(dialog, "lblGameName")->text(), "魂斗罗");
    EXPECT_EQ(child<QLabel>(dialog, "lblOriginalName")->text(), "Game 1000001");
    EXPECT_EQ(child<QLabel>(dialog, "lblSize")->text(), "0.25M");
    EXPECT_EQ(child<QLabel>(dialog, "lblEmuType")->text(), "FC");
    EXPECT_EQ(child<QLabel>(dialog, "lblLanguage")->text(), "中文|英文");
    EXPECT_EQ(child<QTextEdit>(dialog, "edtDesc")->toPlainText(), "游戏 1000001 的介绍");
    EXPECT_EQ(child<QtStarRating>(dialog, "rating")->starCount(), 3);
    auto *start = child<ProgressButton>(dialog, "btnStart");
    EXPECT_EQ(start->targetId, 1000001);
    EXPECT_EQ(start->itemType, 1);
    EXPECT_EQ(start->text(), "获取");

    QtCarousel *strip = child<QtCarousel>(dialog, "wigBanner");
    // Before any picture the strip is 136 high, the same height the landscape strip has in the
    // next test.
    EXPECT_EQ(strip->height(), 136);
    // After 100 ms only the undelayed first picture can be in; the others come at 300 ms or later.
    // An empty strip therefore shows it waits for all of them.
    spin(100);
    EXPECT_TRUE(strip->items().isEmpty()) << "the strip waits for every screenshot";
    ASSERT_TRUE(waitUntil([&] { return strip->items().size() == 4; }));
    // A portrait first picture gives 120×180 items, and a landscape one gives 180×120. The strip
    // height is the item height plus 16: 180 + 16 = 196 here, and 120 + 16 = 136 in the landscape
    // case.
    EXPECT_EQ(dialog.screenshotSize(), QSize(120, 180));
    EXPECT_EQ(strip->itemSize, QSize(120, 180));
    EXPECT_EQ(strip->height(), 196);
    EXPECT_EQ(strip->layoutMode, 2);
    EXPECT_EQ(strip->maxVisible, 3);
    EXPECT_FALSE(strip->autoPlay);
}

TEST_F(GameInfoDialogTest, AClickedScreenshotOpensTheViewerAtItsIndexWithFullPictures)
{
    GameInfoDialog dialog(record(withScreens(3, QSize(320, 200), QSize(320, 200))), &window);
    dialog.show();
    QtCarousel *strip = child<QtCarousel>(dialog, "wigBanner");
    ASSERT_TRUE(waitUntil([&] { return strip->items().size() == 3; }));
    EXPECT_EQ(dialog.screenshotSize(), QSize(180, 120));
    EXPECT_EQ(strip->height(), 136);

    // The sentinel -5 cannot be a carousel index, so a handler that never ran shows up in the
    // later check.
    int current = -5;
    QList<QSize> sizes;
    QString title;
    // onModal installs a handler for the next modal dialog and returns a flag that is set once the
    // handler ran; the test reads it through *ran.
    auto ran = onModal([&](QDialog *d) {
        auto *viewer = qobject_cast<PictureDialog *>(d);
        // A modal of another type is left alone, and the flag check below then fails.
        if (!viewer)
            return;
        title = viewer->windowTitle();
        auto *pictures = viewer->findChild<QtCarousel *>();
        // The viewer's carousel reports -1 until it has picked a picture, so the index is read
        // only once it is valid.
        waitUntil([&] { return pictures->currentIndex() >= 0; });
        current = pictures->currentIndex();
        for (const BannerItem &item : pictures->items())
            sizes << item.picture.size();
        // Rejecting ends the modal loop, which lets the emit below return.
        d->reject();
    });
    // Emits the strip's clicked signal with item 2 and its data instead of clicking with the
    // mouse. The viewer runs modally inside this call, so ran is checked right after.
    emit strip->clicked(2, strip->items()[2].data);
    ASSERT_TRUE(*ran);
    EXPECT_EQ(title, "魂斗罗");
    EXPECT_EQ(current, 2);
    // The viewer holds the pictures at their full 320×200, not the strip's 180×120 items.
    EXPECT_EQ(sizes, (QList<QSize>{QSize(320, 200), QSize(320, 200), QSize(320, 200)}));
}

// As a player does it: a click on the leftmost screenshot of a game with two, then steps in the
// viewer. The strip reads in the list's order, and the viewer's lit dot marks the picture shown.
TEST_F(GameInfoDialogTest, TheViewerMarksThePictureClickedAndEachStep)
{
    GameInfoDialog dialog(record(withScreens(2, QSize(320, 200), QSize(320, 200))), &window);
    dialog.show();
    QtCarousel *strip = child<QtCarousel>(dialog, "wigBanner");
    // Waiting for current index 0 as well as the count makes sure the strip has settled before its
    // rects are read.
    ASSERT_TRUE(waitUntil([&] { return strip->items().size() == 2 && strip->currentIndex() == 0; }));
    // These equal the hues withScreens gives pictures 1 and 2, at saturation and value 200.
    const QColor colours[] = {QColor::fromHsv(60, 200, 200), QColor::fromHsv(120, 200, 200)};
    // Renders the strip once so the item rects read next reflect a painted layout; they are
    // asserted non-null before use.
    strip->grab();
    QList<QRect> shown;
    for (const BannerItem &item : strip->items())
        shown << item.rect;
    ASSERT_FALSE(shown[0].isNull());
    ASSERT_FALSE(shown[1].isNull());
    EXPECT_LT(shown[0].left(), shown[1].left()) << "the first screenshot stands left of the second";
    // Picks whichever rect is further left, so the click still lands on the leftmost picture even
    // if the order check above failed.
    const QRect leftmost = shown[0].left() < shown[1].left() ? shown[0] : shown[1];

    // The sentinels -1 and -2 differ from every valid index, so an unset value cannot pass.
    int opened = -1;
    int dotAtOpening = -2;
    QStringList steps;
    auto ran = onModal([&](QDialog *d) {
        auto *pictures = d->findChild<QtCarousel *>();
        ASSERT_NE(pictures, nullptr);
        ASSERT_TRUE(waitUntil([&] { return pictures->currentIndex() >= 0; }));
        opened = pictures->currentIndex();
        // litDot reads which position dot the viewer lights.
        dotAtOpening = litDot(pictures);
        const QPoint middle(pictures->width() / 2, pictures->height() / 2 + 40);
        // Which picture is drawn (by its colour) and which dot is lit, after each step.
        const auto look = [&](const char *step) {
            // The picture is scaled smoothly: its colour within a few steps.
            const QColor c = colourAt(pictures, middle);
            const auto near = [&](const QColor &k) {
                // The absolute channel differences are summed; under 24 counts as the same colour.
                // For example, off by 7 in each of three channels sums to 21 and matches.
                return std::abs(c.red() - k.red()) + std::abs(c.green() - k.green()) + std::abs(c.blue() - k.blue()) < 24;
            };
            // -1 marks a colour that matches neither picture.
            const int drawn = near(colours[0]) ? 0 : near(colours[1]) ? 1 : -1;
            steps << QStringLiteral("%1: picture %2 dot %3").arg(QLatin1String(step)).arg(drawn).arg(litDot(pictures));
        };
        look("opened");
        // In the viewer, Right steps to the next picture and Left to the previous one.
        QTest::keyClick(pictures, Qt::Key_Right);
        look("next");
        QTest::keyClick(pictures, Qt::Key_Left);
        look("previous");
        QTest::keyClick(pictures, Qt::Key_Right);
        look("next again");
        d->reject();
    });
    // A real mouse click at the centre of the leftmost picture, unlike the emitted signal of the
    // previous test.
    QTest::mouseClick(strip, Qt::LeftButton, {}, leftmost.center());
    ASSERT_TRUE(*ran);
    EXPECT_EQ(opened, 0) << "the leftmost screenshot is the first";
    EXPECT_EQ(dotAtOpening, 0);
    // Each step must show the drawn picture and the lit dot in agreement.
    EXPECT_EQ(steps, (QStringList{"opened: picture 0 dot 0", "next: picture 1 dot 1", "previous: picture 0 dot 0",
                                  "next again: picture 1 dot 1"}));
}

// Pictures finish downloading in any order; the strip keeps the catalogue's. Here the first one
// comes last, after the others have long arrived.
TEST_F(GameInfoDialogTest, TheStripKeepsTheCataloguesOrderWhenTheFirstPictureArrivesLast)
{
    json g = catalogueGame(1000001, "森林物语");
    json screens = json::array();
    QList<QColor> colours;
    for (int i = 1; i <= 3; ++i) {
        const std::string path = "/order/" + std::to_string(i) + ".png";
        // Hues 100, 200 and 300 keep the three pictures apart by colour.
        colours << QColor::fromHsv(100 * i, 220, 220);
        service.addFile(path, encodedPicture(QSize(320, 200), "PNG", colours.back()));
        screens.push_back(path);
    }
    Fault slow;
    slow.delayMs = 700;
    // Only the first picture is delayed, by 700 ms, so it arrives after the other two.
    service.setFault("/order/1.png", slow);
    g["allscreens"] = screens;

    GameInfoDialog dialog(record(g), &window);
    dialog.show();
    QtCarousel *strip = child<QtCarousel>(dialog, "wigBanner");
    // The timeout is raised to 10000 ms to allow for the 700 ms delay.
    ASSERT_TRUE(waitUntil([&] { return strip->items().size() == 3; }, 10000));
    // The middle of each shaped picture, compared within a few steps of smooth scaling.
    QStringList shown;
    for (const BannerItem &item : strip->items()) {
        const QImage image = item.picture.toImage();
        const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
        int which = -1;
        // Maps the item's centre colour to the 1-based catalogue position. -1 remains when nothing
        // matches, and a later match overwrites an earlier one.
        for (int k = 0; k < colours.size(); ++k) {
            const QColor &want = colours[k];
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 24)
                which = k + 1;
        }
        shown << QString::number(which);
    }
    // "1", "2", "3" proves the strip orders by catalogue position, not by arrival.
    EXPECT_EQ(shown, (QStringList{"1", "2", "3"}));

    // The viewer opened from the first place shows the first picture too.
    QColor opened;
    auto ran = onModal([&](QDialog *d) {
        auto *pictures = d->findChild<QtCarousel *>();
        ASSERT_NE(pictures, nullptr);
        ASSERT_TRUE(waitUntil([&] { return pictures->currentIndex() >= 0; }));
        const QImage first = pictures->items()[0].picture.toImage();
        opened = first.pixelColor(first.width() / 2, first.height() / 2);
        d->reject();
    });
    emit strip->clicked(0, strip->items()[0].data);
    ASSERT_TRUE(*ran);
    // This is an exact RGB comparison, unlike the tolerant one used on the strip's pictures.
    EXPECT_EQ(opened.rgb(), colours[0].rgb());
}

TEST_F(GameInfoDialogTest, TheButtonOfAnInstalledGameLaunchesThroughTheFlow)
{
    // Stores the game in the library as installed, so the dialog's button must read as a launch.
    db::Game installed = libraryGame(1000001, "魂斗罗", 1, 125, romFile("FC/1000001"), 1);
    EXPECT_TRUE(DbUtil::replace(installed).ok());
    GameInfoDialog dialog(record(catalogueGame(1000001, "魂斗罗")), &window);
    dialog.show();
    auto *start = child<ProgressButton>(dialog, "btnStart");
    EXPECT_EQ(start->text(), "启动");
    // The button must have focus, or be the dialog's focus widget.
    EXPECT_TRUE(start->hasFocus() || dialog.focusWidget() == start);
    QTest::mouseClick(start, Qt::LeftButton);
    // The fixture records each call into the get-or-launch flow in launchOrDownloadCalls.
    ASSERT_EQ(launchOrDownloadCalls.size(), 1u);
    EXPECT_EQ(launchOrDownloadCalls[0].id, 1000001);
    EXPECT_EQ(launchOrDownloadCalls[0].save_menu, "") << "the flow takes the stored folder";
    // lastButton is the button handed to the flow, so the flow can drive it.
    EXPECT_EQ(lastButton, start);
}

TEST_F(GameInfoDialogTest, MissingOrOddFieldsShowEmpty)
{
    // A minimal record with a gameid that does not parse as a number.
    json j = fixtures::minimalGame(1000001);
    j["gameid"] = "not a number";
    GameInfoDialog dialog(record(j), &window);
    dialog.show();
    EXPECT_EQ(child<QLabel>(dialog, "lblOriginalName")->text(), "");
    EXPECT_EQ(child<QTextEdit>(dialog, "edtDesc")->toPlainText(), "");
    EXPECT_EQ(child<QtStarRating>(dialog, "rating")->starCount(), 0);
    // The id that fails to parse leaves the button's target at 0.
    EXPECT_EQ(child<ProgressButton>(dialog, "btnStart")->targetId, 0);
    // 100 ms gives any screenshot fetch time to show up before the strip is checked for emptiness.
    spin(100);
    EXPECT_TRUE(child<QtCarousel>(dialog, "wigBanner")->items().isEmpty());
    QTest::mouseClick(child<ProgressButton>(dialog, "btnStart"), Qt::LeftButton);
    EXPECT_TRUE(launchOrDownloadCalls.empty()) << "nothing to get for a game without an id";
}

TEST_F(GameInfoDialogTest, TheCategoryReadsAsAWordWithOrWithoutATranslator)
{
    // The service names the category by its short code. Without a translator (a system
    // language the program has no translation for) the Chinese word shows, never the code.
    struct Case
    {
        const char *qm; // nullptr: no translator at all
        const char *code;
        const char *category;
        const char *language;
    };
    const Case cases[] = {
        {nullptr, "act", "动作", "中文|日文"},
        {nullptr, "STG", "射击", "中文|日文"},
        {":/i18n/tk_zh_CN.qm", "rpg", "角色扮演", "中文|日文"},
        {":/i18n/tk_en.qm", "act", "Action", "Chinese|Japanese"},
        // A code the program does not know is shown as it came.
        {":/i18n/tk_en.qm", "xyz", "xyz", "Chinese|Japanese"},
    };
    // Each case gets a fresh translator, removed at the end of its iteration, so no case inherits
    // the previous one's language.
    for (const Case &c : cases) {
        QTranslator translator;
        if (c.qm) {
            ASSERT_TRUE(translator.load(QString::fromLatin1(c.qm)));
            QCoreApplication::installTranslator(&translator);
        }
        json j = catalogueGame(1000001, "魂斗罗");
        j["categoryshortname"] = c.code;
        // The language list comes in Chinese with a "|" separator. With the English translator
        // both words change and the separator stays.
        j["language"] = "中文|日文";
        // The dialog is not shown: the labels must already be filled at construction.
        GameInfoDialog dialog(record(j), &window);
        EXPECT_EQ(child<QLabel>(dialog, "lblCategory")->text(), QString::fromUtf8(c.category)) << c.code;
        EXPECT_EQ(child<QLabel>(dialog, "lblLanguage")->text(), QString::fromUtf8(c.language)) << c.code;
        // This also runs for cases that installed nothing; Qt's removeTranslator then just returns
        // false.
        QCoreApplication::removeTranslator(&translator);
    }
}

TEST_F(GameInfoDialogTest, ShowGameInfoFetchesTheRecordOrReportsTheFailure)
{
    service.setGames({catalogueGame(1000001, "魂斗罗")});
    std::string shown;
    bool spinnerDuring = false;
    auto ran = onModal([&](QDialog *d) {
        if (auto *info = qobject_cast<GameInfoDialog *>(d))
            shown = info->game().gamename;
        d->reject();
    });
    // Delaying the record endpoint by 200 ms keeps the spinner up when the 100 ms timer samples
    // it.
    Fault slow;
    slow.delayMs = 200;
    service.setFault(endpoint::gameInfo, slow);
    // The timer records whether a LoadingWidget2 exists halfway through the delayed request.
    QTimer::singleShot(100, [&] { spinnerDuring = window.findChild<LoadingWidget2 *>() != nullptr; });
    // The checks right after need showGameInfo to return only once the dialog has been shown and
    // closed.
    TkUtil::showGameInfo(1000001, &window);
    EXPECT_TRUE(*ran);
    EXPECT_EQ(shown, "魂斗罗");
    EXPECT_TRUE(spinnerDuring);
    EXPECT_EQ(window.findChild<LoadingWidget2 *>(), nullptr) << "the spinner is gone";

    // Called once and its result dropped, so the later comparison sees only toasts from the
    // failing request.
    toasts();
    Fault missing;
    // result 0 marks the request as failed, and its msg is the text the toast must show.
    missing.result = 0;
    missing.msg = "游戏不存在";
    service.setFault(endpoint::gameInfo, missing);
    // The handler waits 500 ms for a dialog, and the spin of 600 ms outlasts that window.
    auto none = onModal([](QDialog *d) { d->reject(); }, 500);
    TkUtil::showGameInfo(1000002, &window);
    spin(600);
    EXPECT_FALSE(*none) << "no dialog for a failed request";
    EXPECT_EQ(toasts(), std::vector<std::string>{"游戏不存在"});
    EXPECT_EQ(window.findChild<LoadingWidget2 *>(), nullptr);
}

TEST_F(GameInfoDialogTest, ASecondOpeningAsksForNoPicture)
{
    // The same record is shown twice.
    const apifox::Game game = record(withScreens(2, QSize(320, 200), QSize(320, 200)));
    for (int visit = 0; visit < 2; ++visit) {
        // Requests are cleared before the second visit, so everything that visit needs must come
        // from what the first one fetched.
        if (visit == 1)
            service.clearRequests();
        GameInfoDialog dialog(game, &window);
        dialog.show();
        QtCarousel *strip = child<QtCarousel>(dialog, "wigBanner");
        ASSERT_TRUE(waitUntil([&] { return strip->items().size() == 2; }));
        // Waiting for the icon too lets every request of the first visit finish before the log is
        // cleared.
        ASSERT_TRUE(waitUntil([&] { return !child<QLabel>(dialog, "lblIco")->pixmap().isNull(); }));
    }
    EXPECT_TRUE(service.requests().empty());
}

// A record naming more screenshots than a strip of three can sensibly page through: the first ten
// are fetched and shown, no more.
TEST_F(GameInfoDialogTest, TheStripFetchesAtMostTenScreenshots)
{
    json g = catalogueGame(1000001, "魂斗罗");
    json screens = json::array();
    for (int i = 1; i <= 40; ++i) {
        const std::string path = "/many/" + std::to_string(i) + ".png";
        // Forty screenshots of one colour; only the count matters here.
        service.addFile(path, encodedPicture(QSize(320, 200), "PNG", Qt::darkCyan));
        screens.push_back(path);
    }
    g["allscreens"] = screens;
    GameInfoDialog dialog(record(g), &window);
    dialog.show();
    QtCarousel *strip = child<QtCarousel>(dialog, "wigBanner");
    ASSERT_TRUE(waitUntil([&] { return strip->items().size() == 10; }));
    // A further 200 ms gives any eleventh picture time to arrive before the count is checked
    // again.
    spin(200);
    EXPECT_EQ(strip->items().size(), 10);
    size_t asked = 0;
    for (const auto &r : service.requests())
        asked += r.path.rfind("/many/", 0) == 0 ? 1 : 0;
    EXPECT_EQ(asked, 10u);
}
