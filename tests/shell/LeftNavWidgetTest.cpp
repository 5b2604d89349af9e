// The left navigation: items report their page, icons follow the current item, the download
// badge follows the queue, and folding is applied from and saved to the settings.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "ui/ThemeFiles.h"

#include "app/Config.h"
#include "download/DownloadMgr.h"
#include "shell/LeftNavWidget.h"
#include "ui/widgets/QtToolButtonRedDot.h"

#include <QButtonGroup>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include <thread>

namespace {

// Renders an icon at a fixed 40x40 size, so icons are compared by their pixels rather than by
// QIcon identity.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(40, 40)).toImage();
}

// Puts the expected resource file through the same rendering, so both sides of a comparison have
// matching size and format.
QImage fileImage(const QString &path)
{
    return iconImage(QIcon(path));
}

class LeftNavTest : public ::testing::Test
{
protected:
    // Creates the download manager before any LeftNavWidget is built; the badge test later emits
    // through its instance.
    void SetUp() override
    {
        guitest::ensureEnvironment();
        ASSERT_TRUE(tenrik::test::useTheme("night"));
        DownloadMgr::create();
        Config::instance().LeftNavFolded = false;
        Config::instance().Theme = 1;
    }
    // Puts back the two settings the tests change, so a fold or theme set in one test does not
    // carry into the next.
    void TearDown() override
    {
        Config::instance().LeftNavFolded = false;
        Config::instance().Theme = 1;
    }
    // Finds a child by object name; Qt returns null when none matches, and the tests dereference
    // the result without checking.
    template <class T>
    static T *child(LeftNavWidget &nav, const char *name)
    {
        return nav.findChild<T *>(QLatin1String(name));
    }
};

} // namespace

TEST_F(LeftNavTest, ItemsReportTheirPageEvenWhenClickedAgainAndOnlyTheCurrentOneShowsChecked)
{
    LeftNavWidget nav;
    QSignalSpy changed(&nav, &LeftNavWidget::itemChanged);
    const char *names[] = {"btnChoiceness", "btnClassify", "btnMyGame", "btnDownloadMgr"};
    const char *bases[] = {":/icon/ic_choiceness", ":/icon/ic_classify", ":/icon/ic_mygame", ":/icon/ic_download2"};
    // Button 3 is clicked twice in a row, which checks that clicking the current item again still
    // emits its index; takeLast reads the newest emission.
    for (int clicked : {2, 0, 3, 3, 1}) {
        child<QToolButton>(nav, names[clicked])->click();
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_EQ(changed.takeLast().at(0).toInt(), clicked);
        for (int i = 0; i < 4; ++i) {
            auto *button = child<QToolButton>(nav, names[i]);
            EXPECT_EQ(button->isChecked(), i == clicked) << names[i];
            // For example, after clicking 2, button 2 expects ":/icon/ic_mygame_checked.svg" and
            // button 0 expects ":/icon/ic_choiceness.svg".
            const QString expected = QString::fromLatin1(bases[i]) + (i == clicked ? "_checked.svg" : ".svg");
            EXPECT_EQ(iconImage(button->icon()), fileImage(expected)) << names[i] << " after " << clicked;
        }
    }
    EXPECT_EQ(nav.itemGroup()->id(child<QToolButton>(nav, "btnDownloadMgr")), 3);
}

TEST_F(LeftNavTest, TitleVersionAndBadgeColourByTheme)
{
    // Theme is set before the widget is built, so the badge colours come from the theme in force
    // at construction.
    for (int theme : {1, 2}) {
        Config::instance().Theme = theme;
        LeftNavWidget nav;
        EXPECT_EQ(child<QLabel>(nav, "lblVersion")->text(), QStringLiteral("v1.0.6"));
        EXPECT_EQ(child<QLabel>(nav, "lblTitle")->text(), QCoreApplication::translate("TK", "Tenrik模拟器"));
        auto *badge = child<QtToolButtonRedDot>(nav, "btnDownloadMgr");
        EXPECT_EQ(badge->numberColor, QColor(theme == 1 ? "#35384D" : "#9B9B9B"));
        EXPECT_EQ(badge->fillColor, QColor(Qt::transparent));
        EXPECT_EQ(badge->badgeSize, QSize(24, 24));
    }
}

TEST_F(LeftNavTest, DownloadBadgeFollowsTheQueueFromTheWorkerThread)
{
    LeftNavWidget nav;
    auto *badge = child<QtToolButtonRedDot>(nav, "btnDownloadMgr");
    // The emission comes from another thread, so the count is polled while the event loop runs
    // instead of being checked at once.
    std::thread([] { emit DownloadMgr::instance()->itemsChanged(12); }).join();
    ASSERT_TRUE(guitest::spinUntil([&] { return badge->count == 12; }));
    EXPECT_FALSE(badge->badgeRect().isEmpty());
    // Emitted on the test thread, so the badge is checked right away; a count of 0 leaves the
    // badge with an empty rectangle.
    emit DownloadMgr::instance()->itemsChanged(0);
    EXPECT_EQ(badge->count, 0);
    EXPECT_TRUE(badge->badgeRect().isEmpty());
}

TEST_F(LeftNavTest, FoldingIsTakenFromTheSettingsOnceTheLoopRunsAndTheFoldButtonSavesIt)
{
    Config::instance().LeftNavFolded = true;
    LeftNavWidget nav;
    nav.show();
    // The saved fold is applied only once the event loop runs, so the test waits for it.
    ASSERT_TRUE(guitest::spinUntil([&] { return nav.isFolded(); }));
    EXPECT_EQ(nav.width(), 100);
    EXPECT_FALSE(child<QLabel>(nav, "lblTitle")->isVisible());
    EXPECT_FALSE(child<QLabel>(nav, "lblVersion")->isVisible());
    for (QAbstractButton *b : nav.itemGroup()->buttons())
        EXPECT_EQ(static_cast<QToolButton *>(b)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    auto *fold = child<QToolButton>(nav, "tbFold");
    // While folded, the fold button shows the unfold icon, and the reverse after unfolding.
    EXPECT_EQ(iconImage(fold->icon()), fileImage(":/icon/ic_unfold.svg"));

    fold->click();
    EXPECT_FALSE(nav.isFolded());
    EXPECT_EQ(nav.width(), 200);
    EXPECT_TRUE(child<QLabel>(nav, "lblTitle")->isVisible());
    EXPECT_EQ(iconImage(fold->icon()), fileImage(":/icon/ic_fold.svg"));
    EXPECT_FALSE(Config::instance().LeftNavFolded);
    // The settings file on disk is read back, which proves the click saved the value rather than
    // only changing it in memory.
    EXPECT_NE(tenrik::test::readBytes(guitest::home().file("app/tenrik.cfg")).find("LeftNavFolded=0"),
              std::string::npos);

    fold->click();
    EXPECT_TRUE(nav.isFolded());
    EXPECT_NE(tenrik::test::readBytes(guitest::home().file("app/tenrik.cfg")).find("LeftNavFolded=1"),
              std::string::npos);
}
