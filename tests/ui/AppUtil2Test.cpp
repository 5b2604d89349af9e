/*
 * Checks AppUtil2's toasts: shown at once on the GUI thread, queued when called from another
 * thread, sent to the window registered with MainWindowRef when the given parent is gone or is no
 * widget, and logged only for warnings and errors. It also covers the Reporter sink, the game
 * button's caption from the library, rounded pictures and guest registration against a
 * TestService. Every test first prepares the GUI environment, and each ends by unregistering its
 * main window, which is a local of that test.
 */
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"

#include "app/Config.h"
#include "app/Reporter.h"
#include "db/DbUtil.h"
#include "db/Game.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/MainWindowRef.h"
#include "ui/widgets/QtToast.h"
#include "support/TestService.h"
#include "web/ServiceUrls.h"
#include "web/TKHttp.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <optional>
#include <thread>

namespace {

// Searches the whole tree below the widget, not only its direct children.
QList<QtToast *> toastsOf(const QWidget &widget)
{
    return widget.findChildren<QtToast *>();
}

class AppUtil2Test : public ::testing::Test
{
protected:
    void SetUp() override { guitest::ensureEnvironment(); }
    // The main window of a test is a local that dies with it; clearing the reference keeps the
    // next test from sending toasts to a dead widget.
    void TearDown() override { MainWindowRef::set(nullptr); }
};

} // namespace

TEST_F(AppUtil2Test, ToastOnTheGuiThreadShowsOverItsParentAtOnce)
{
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    // On the GUI thread the toast exists as soon as the call returns, with no event processing.
    AppUtil2::success(QStringLiteral("saved"), &parent);
    const auto toasts = toastsOf(parent);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first()->text(), QStringLiteral("saved"));
    EXPECT_EQ(toasts.first()->type(), QtToast::Success);
}

TEST_F(AppUtil2Test, ToastFromAPoolThreadWithoutParentGoesToTheMainWindow)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    MainWindowRef::set(&window);
    LogCapture log;

    // join makes the call finish first, so an empty window right after it shows that the toast was
    // queued, not shown from the pool thread.
    std::thread([] { AppUtil2::error(QStringLiteral("failed {} {0}")); }).join();
    EXPECT_TRUE(toastsOf(window).isEmpty()) << "queued for the GUI thread";
    // spinUntil runs the event loop, which delivers the queued toast to the GUI thread.
    ASSERT_TRUE(guitest::spinUntil([&] { return !toastsOf(window).isEmpty(); }));
    EXPECT_EQ(toastsOf(window).first()->text(), QStringLiteral("failed {} {0}"));
    EXPECT_EQ(toastsOf(window).first()->type(), QtToast::Error);
    // Braces are text, not placeholders.
    EXPECT_TRUE(log.contains("E | failed {} {0}")) << log.text();
}

TEST_F(AppUtil2Test, ToastWhoseParentDiedBeforeItRanGoesToTheMainWindowOrOnlyToTheLog)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    MainWindowRef::set(&window);

    // Made on the heap so it can be deleted after the toast is queued but before the event loop
    // runs it.
    auto *parent = new QWidget;
    parent->show();
    std::thread([parent] { AppUtil2::warning(QStringLiteral("late"), parent); }).join();
    // The parent is gone when the queued toast runs, so the toast must go to the main window.
    delete parent;
    ASSERT_TRUE(guitest::spinUntil([&] { return !toastsOf(window).isEmpty(); }));
    EXPECT_EQ(toastsOf(window).first()->text(), QStringLiteral("late"));

    // Without a main window there is nothing to show it over.
    MainWindowRef::set(nullptr);
    LogCapture log;
    auto *other = new QWidget;
    std::thread([other] { AppUtil2::info(QStringLiteral("nowhere"), other); }).join();
    delete other;
    // The info that has nowhere to be shown is logged instead, although shown infos are not
    // logged.
    ASSERT_TRUE(guitest::spinUntil([&] { return log.contains("nowhere"); }));
    // Still only the earlier toast: the window is no longer registered.
    EXPECT_EQ(toastsOf(window).size(), 1);
}

TEST_F(AppUtil2Test, OnlyWarningsAndErrorsAreLogged)
{
    QWidget parent;
    parent.show();
    LogCapture log;
    AppUtil2::info(QStringLiteral("i-text"), &parent);
    AppUtil2::success(QStringLiteral("s-text"), &parent);
    AppUtil2::warning(QStringLiteral("w-text"), &parent);
    AppUtil2::error(QStringLiteral("e-text"), &parent);
    EXPECT_FALSE(log.contains("i-text"));
    EXPECT_FALSE(log.contains("s-text"));
    EXPECT_TRUE(log.contains("W | w-text"));
    EXPECT_TRUE(log.contains("E | e-text"));
    // All four are shown, though only two are logged.
    EXPECT_EQ(toastsOf(parent).size(), 4);
}

// The program's reporter sink: what the core reports becomes the same toast, logged once.
TEST_F(AppUtil2Test, ReportsOfTheCoreBecomeToastsOverTheirContext)
{
    // Reports from the core now pass through AppUtil2::showReport; setting an empty sink below
    // ends that for the tests that follow.
    Reporter::setSink(&AppUtil2::showReport);
    QWidget window;
    window.resize(800, 600);
    window.show();
    MainWindowRef::set(&window);
    QWidget dialog;
    dialog.resize(400, 300);
    dialog.show();
    LogCapture log;

    // A warning from a pool thread with a widget context is shown over that widget.
    std::thread([&dialog] { Reporter::warning(QStringLiteral("w-report"), &dialog); }).join();
    // With no context the error goes to the main window.
    std::thread([] { Reporter::error(QStringLiteral("e-report")); }).join();
    Reporter::info(QStringLiteral("i-report"), &dialog);
    QObject notAWidget;
    // A context that is no widget also falls back to the main window.
    Reporter::success(QStringLiteral("s-report"), &notAWidget);
    // Two toasts on each widget: the warning and the info on the dialog, the error and the success
    // on the window.
    ASSERT_TRUE(guitest::spinUntil([&] { return toastsOf(dialog).size() == 2 && toastsOf(window).size() == 2; }));
    Reporter::setSink({});

    const auto onDialog = toastsOf(dialog);
    const auto onWindow = toastsOf(window);
    auto typeOf = [](const QList<QtToast *> &toasts, const QString &text) {
        for (const QtToast *toast : toasts) {
            if (toast->text() == text)
                return toast->type();
        }
        // No toast with that text gives -1, which fails each type comparison below.
        return -1;
    };
    EXPECT_EQ(typeOf(onDialog, QStringLiteral("w-report")), QtToast::Warning);
    EXPECT_EQ(typeOf(onDialog, QStringLiteral("i-report")), QtToast::Info);
    EXPECT_EQ(typeOf(onWindow, QStringLiteral("e-report")), QtToast::Error);
    EXPECT_EQ(typeOf(onWindow, QStringLiteral("s-report")), QtToast::Success) << "a context that is no widget";
    const std::string text = log.text();
    EXPECT_NE(text.find("W | w-report"), std::string::npos) << text;
    // The first and last matches are the same place, so the line was logged once, not by both the
    // reporter and the sink.
    EXPECT_EQ(text.find("W | w-report"), text.rfind("W | w-report")) << "logged once";
    EXPECT_NE(text.find("E | e-report"), std::string::npos) << text;
    EXPECT_EQ(text.find("E | e-report"), text.rfind("E | e-report")) << "logged once";
    EXPECT_EQ(text.find("i-report"), std::string::npos);
}

TEST_F(AppUtil2Test, GameButtonCaptionFollowsTheLibrary)
{
    // An ASSERT inside this lambda ends only the lambda, not the test.
    const auto store = [](int64_t id, bool installed, int32_t type) {
        db::Game game;
        game.id = id;
        game.name = "g" + std::to_string(id);
        game.installed = installed;
        game.type = type;
        ASSERT_TRUE(DbUtil::replace(game).ok());
    };
    store(1000001, true, 1);
    store(1000002, false, 1);
    store(12, false, 2);
    const QString launch = QCoreApplication::translate("AppUtil2", "启动");
    const QString get = QCoreApplication::translate("AppUtil2", "获取");
    // Id 0 gets the launch caption.
    EXPECT_EQ(AppUtil2::getGameBtnText(0), launch);
    EXPECT_EQ(AppUtil2::getGameBtnText(1000001), launch);
    EXPECT_EQ(AppUtil2::getGameBtnText(1000002), get);
    // Type 2 is launchable even when not installed.
    EXPECT_EQ(AppUtil2::getGameBtnText(12), launch) << "a local import is always launchable";
    // An id with no record in the library gets the get caption.
    EXPECT_EQ(AppUtil2::getGameBtnText(4242424), get) << "not in the library";
}

TEST_F(AppUtil2Test, RoundPixmapDoublesTheSizeAndRoundsTheCorners)
{
    // A null source gives a null result.
    EXPECT_TRUE(AppUtil2::roundPixmap(QPixmap(), QSize(40, 40), 8).isNull());

    QPixmap source(100, 50);
    source.fill(Qt::red);
    // Twice the requested 40 by 40, so 80 by 80, and the radius doubles with it from 8 to 16.
    const QPixmap rounded = AppUtil2::roundPixmap(source, QSize(40, 40), 8);
    ASSERT_EQ(rounded.size(), QSize(80, 80));
    const QImage image = rounded.toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "corner cut away";
    EXPECT_EQ(qAlpha(image.pixel(79, 79)), 0);
    // The middle keeps the source's colour.
    EXPECT_EQ(image.pixelColor(40, 40), QColor(Qt::red));
    // Radius 16: a point 3 pixels in on the diagonal is outside the arc, the middle of an edge inside.
    EXPECT_EQ(qAlpha(image.pixel(3, 3)), 0);
    // The middle of the top edge lies between the arcs, so it stays fully opaque.
    EXPECT_EQ(image.pixelColor(40, 0).alpha(), 255);
}

TEST_F(AppUtil2Test, GuestRegistrationOnlyWithoutAStoredAccountAndItsResultAsTheStartupTaskSeesIt)
{
    tenrik::test::TestService service;
    // Pointed at the local service for this test and put back at the end.
    const std::string oldClient = CLIENT_URL;
    CLIENT_URL = service.url();
    // Loads the settings file again, to see what was really saved rather than what is in memory.
    const auto reread = [] {
        Config c;
        c.load();
        return c;
    };
    // Runs it where the start-up task does: on a pool thread, whose save of the settings the
    // GUI thread makes.
    const auto registerOnPool = [](std::shared_ptr<std::string> msg) {
        int code = -1;
        std::thread([&code, msg] { code = AppUtil2::registerUserIfNeed(msg); }).join();
        // Lets the GUI thread run the settings save that the pool thread queued, before the file
        // is reread.
        QCoreApplication::processEvents();
        return code;
    };
    // The service answers with an empty ticket.
    tenrik::test::Fault noTicket;
    noTicket.patch = {{"ticket", ""}};
    tenrik::test::Fault down;
    // The service answers with status 503.
    down.httpStatus = 503;
    const struct
    {
        const char *name;
        std::wstring uid, ticket;
        std::optional<tenrik::test::Fault> fault;
        int result;
        size_t requests;
        bool storedAccount; // a user id and ticket in the settings file afterwards
        const char *logLine;
    } cases[] = {
        {"registered already", L"7", L"ticket-7", {}, 1, 0, true, "I | user already registered. uid: 7"},
        {"a user id without a ticket", L"7", L"", {}, 1, 1, true, "I | user register success. uid: "},
        {"fresh", L"", L"", {}, 1, 1, true, "I | user register success. uid: "},
        {"a reply without a ticket", L"", L"", noTicket, 0, 1, false, "I | user register success. uid: "},
        {"the service is down", L"", L"", down, 503, 1, false, "E | user register fail"},
    };
    for (const auto &c : cases) {
        service.clearFaults();
        service.clearRequests();
        if (c.fault)
            service.setFault(tenrik::test::endpoint::registerUser, *c.fault);
        Config::setUid(c.uid);
        TKHttp::setTicket(c.ticket);
        // Writes this case's starting account to the settings file, so each case begins from its
        // own state.
        Config::save(Config::Change::ProgramRecord);
        LogCapture log;
        // Shared, so the pool thread can write the failure's message and the test can read it
        // after join.
        auto msg = std::make_shared<std::string>();
        // With a stored user id and ticket nothing is requested and the result is 1; a reply
        // without a ticket gives 0 and stores no account; 503 comes back as the result.
        EXPECT_EQ(registerOnPool(msg), c.result) << c.name;
        EXPECT_EQ(service.count(tenrik::test::endpoint::registerUser), c.requests) << c.name;
        EXPECT_TRUE(log.contains(c.logLine)) << c.name << "\n" << log.text();
        const Config stored = reread();
        EXPECT_EQ(!stored.Uid.empty() && !stored.Ticket.empty(), c.storedAccount) << c.name;
        if (c.result != 1 && c.result != 0) {
            EXPECT_FALSE(msg->empty()) << c.name << ": the failure's message reaches the caller";
        }
        if (c.requests == 1 && c.result == 1) {
            // A new registration stores the account the service returned, not the user id that was
            // there before.
            EXPECT_NE(stored.Uid, c.uid) << c.name << ": the service's new account is stored";
        }
    }
    // Restores the service address and saves an empty account, so the settings file ends without a
    // user.
    CLIENT_URL = oldClient;
    Config::setUid(L"");
    TKHttp::setTicket(L"");
    Config::save(Config::Change::ProgramRecord);
}
