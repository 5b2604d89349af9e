// The loading overlays: the content swapped out while a task runs, and back or a failure page
// after it.
#include "UiWait.h"
#include "ui/widgets/LoadingWidget.h"
#include "ui/widgets/LoadingWidget2.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// A page with a header and the content below it, as in the main window.
struct Page
{
    // runs is atomic because the task body increments it off the GUI thread while the GUI thread
    // polls it.
    QWidget window;
    QLabel *header;
    QWidget *content;
    LoadingWidget *overlay;
    std::atomic<int> runs{0};

    Page()
    {
        window.resize(500, 400);
        auto *v = new QVBoxLayout(&window);
        header = new QLabel("header", &window);
        v->addWidget(header);
        content = new QWidget(&window);
        content->setObjectName("content");
        v->addWidget(content, 1);
        // While loading, the overlay takes the content's slot in the window's layout: index 1,
        // after the header.
        overlay = new LoadingWidget(content, &window);
        window.show();
        // Activating the layout gives the content its laid-out size before any test records it.
        window.layout()->activate();
    }

    QString page() const { return overlay->findChild<QStackedWidget *>("stack")->currentWidget()->objectName(); }
    QString failureText() const { return overlay->findChild<QLabel *>("lblTimerout")->text(); }
    // 0 is the header and 1 the content; -1 means the widget is out of the layout.
    int contentIndex() const { return window.layout()->indexOf(content); }
    int overlayIndex() const { return window.layout()->indexOf(overlay); }

    // Starts a task answering (code, message) and waits until it ran.
    void runTask(int code, QString message)
    {
        // The snapshot makes the wait succeed only on a run started by this call.
        const int before = runs.load();
        overlay->showLoading([this, code, message] {
            ++runs;
            return std::make_pair(code, message);
        });
        ASSERT_TRUE(tenrik::test::waitUntil([&] { return runs.load() > before; }));
        // runs is bumped before the task returns, so the extra spin lets the overlay handle the
        // result on the GUI thread.
        tenrik::test::spin(30);
    }
};

} // namespace

TEST(LoadingWidgetTest, SuccessPutsTheContentBack)
{
    Page p;
    const QSize contentSize = p.content->size();
    // While the task runs the overlay stands in the content's place.
    std::atomic<bool> release{false};
    bool swapped = false;
    QString loadingText;
    // Fires at 50 ms while the task is still spinning on release. It captures the mid-task layout,
    // then lets the task finish.
    QTimer::singleShot(50, [&] {
        swapped = p.overlayIndex() == 1 && p.contentIndex() == -1 && !p.content->isVisible() && p.overlay->isVisible();
        loadingText = p.overlay->findChild<QLabel *>("lblLoading")->text();
        EXPECT_EQ(p.overlay->size(), contentSize);
        release = true;
    });
    p.overlay->showLoading([&] {
        while (!release)
            QThread::msleep(2);
        ++p.runs;
        // Code 200 takes the success path; the message is not shown anywhere.
        return std::make_pair(200, QString("ignored"));
    });
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return p.runs.load() == 1; }));
    tenrik::test::spin(30);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(loadingText, "加载中");
    EXPECT_EQ(p.contentIndex(), 1) << "back at its old place";
    EXPECT_EQ(p.overlayIndex(), -1);
    EXPECT_TRUE(p.content->isVisible());
    EXPECT_FALSE(p.overlay->isVisible());
    p.window.layout()->activate();
    // Re-activating shows the content gets back the size it had before loading.
    EXPECT_EQ(p.content->size(), contentSize);
}

TEST(LoadingWidgetTest, FailureTextsByCode)
{
    struct Case
    {
        int code;
        const char *message;
        const char *shown;
    };
    // 272 shows 离线 whatever the message; 1000 shows its message as given; an empty message with
    // 900 falls back to 加载失败.
    const Case cases[] = {
        {272, "anything", "离线"},
        {1000, "网络错误(404)", "网络错误(404)"},
        {900, "", "加载失败"},
    };
    for (const Case &c : cases) {
        // A fresh page per case keeps one case's failure page from leaking into the next.
        Page p;
        p.runTask(c.code, c.message);
        EXPECT_EQ(p.page(), "wigTimeout") << c.code;
        EXPECT_EQ(p.failureText(), c.shown) << c.code;
        EXPECT_EQ(p.overlayIndex(), 1) << "the overlay stays in the content's place";
        EXPECT_FALSE(p.content->isVisible());
    }
}

TEST(LoadingWidgetTest, RetryRunsTheSameTaskAgain)
{
    Page p;
    std::atomic<int> calls{0};
    // The first call fails with 500 and a message; the retry succeeds.
    p.overlay->showLoading([&] {
        const int n = ++calls;
        return n == 1 ? std::make_pair(500, QString("服务器错误")) : std::make_pair(200, QString());
    });
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return p.page() == "wigTimeout" && p.failureText() == "服务器错误"; }));
    // The retry button reruns the same closure, which brings calls to 2.
    QTest::mouseClick(p.overlay->findChild<QPushButton *>("btnTry2"), Qt::LeftButton);
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return p.contentIndex() == 1; }));
    EXPECT_EQ(calls.load(), 2);
    EXPECT_TRUE(p.content->isVisible());
}

TEST(LoadingWidgetTest, NoContentDoesNothing)
{
    QWidget parent;
    // With no content to cover, showLoading never starts the task; after 100 ms calls is still 0.
    LoadingWidget overlay(nullptr, &parent);
    std::atomic<int> calls{0};
    overlay.showLoading([&] {
        ++calls;
        return std::make_pair(200, QString());
    });
    tenrik::test::spin(100);
    EXPECT_EQ(calls.load(), 0);
}

TEST(LoadingWidgetTest, OverlayDestroyedWhileItsTaskRuns)
{
    // The task outlives the page (as at shutdown): its result is dropped without touching the
    // destroyed overlay.
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    {
        Page p;
        // Both run inside the overlay's own wait, as the test's flow is blocked in it meanwhile.
        QTimer::singleShot(30, [&] { p.overlay->deleteLater(); });
        QTimer::singleShot(80, [&] { release = true; });
        p.overlay->showLoading([&] {
            while (!release)
                QThread::msleep(2);
            finished = true;
            return std::make_pair(200, QString());
        });
        ASSERT_TRUE(tenrik::test::waitUntil([&] { return finished.load(); }));
        // The spin gives the dropped result time to be delivered before Page is destroyed.
        tenrik::test::spin(30);
    }
    // The test passes as long as nothing crashed on the late result.
    SUCCEED();
}

TEST(LoadingWidget2Test, PopupCoversTheParentWithItsText)
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    {
        // popup returns an owning handle; leaving this block deletes the overlay, as the check
        // after the block shows. An empty text falls back to 加载中.
        auto overlay = LoadingWidget2::popup(&window, "");
        EXPECT_EQ(overlay->text(), "加载中");
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_EQ(overlay->size(), window.size());
        EXPECT_EQ(overlay->parentWidget(), &window);
        EXPECT_FALSE(overlay->isWindow());
    }
    EXPECT_TRUE(window.findChildren<LoadingWidget2 *>().isEmpty()) << "deleted with its owner";
    // A non-empty text is shown exactly as given.
    auto overlay = LoadingWidget2::popup(&window, "处理中 (1/3)");
    EXPECT_EQ(overlay->text(), "处理中 (1/3)");
}
