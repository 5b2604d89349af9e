/*
 * Tests the download source dialog built from a download-address reply and a game record. It
 * covers the static sharer and source wording, the card's labels and default button, the icon
 * fetched from the test service once across two openings, a failed icon fetch, the disclaimer link
 * by language (or shown in a copyable box when no browser can open it), and the two ways to
 * refuse. The fixture builds both inputs, and its DialogTest base supplies the window, service,
 * config and opened-address list the tests read. onModal drives dialogs while exec() blocks.
 */
#include "CopyableBox.h"
// The download source dialog: the reply's names cleaned and worded, the game's card with its
// icon through the image cache, the disclaimer by language, and its two answers.
#include "DialogEnv.h"
#include "ModalDriver.h"
#include "ui/source/SourceDialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

using tenrik::test::onModal;
using tenrik::test::waitUntil;

namespace {

class SourceDialogTest : public tenrik::test::DialogTest
{
protected:
    // Only the two fields the dialog words are filled; everything else keeps its default.
    apifox::DownloadUrl reply(const std::string &share, const std::string &address)
    {
        apifox::DownloadUrl r;
        r.source_data.share_name = share;
        r.source_data.address = address;
        return r;
    }
    // The default icon path is the one the service counts; the size is a bare number, which the
    // card shows with its unit added.
    db::Game game(const std::string &icon = "/icons/1000123.png")
    {
        db::Game g;
        g.id = 1000123;
        g.name = "超级马里奥兄弟3";
        g.size = "1024";
        g.icon = icon;
        return g;
    }
    // Looks the label up by object name on each call, so it reads what the dialog shows at that
    // moment.
    QString text(QDialog &d, const char *name) { return d.findChild<QLabel *>(name)->text(); }
};

} // namespace

TEST(SourceDialogText, SharerAndSourceAreCleanedAndWorded)
{
    struct Case
    {
        std::string in;
        QString out;
    };
    // As the cases show: a bare name gets the 来自…的分享 wrapper; a wrapper already present is kept
    // once, never doubled; spaces anywhere are dropped; a 的分享 inside the name moves to the end;
    // and an empty name still gets the wrapper.
    const Case sharers[] = {
        {"来自张三的分享", "来自张三的分享"},
        {"张三", "来自张三的分享"},
        {"", "来自的分享"},
        {"来自来自张三的分享", "来自张三的分享"},
        {"  来自 李四  的分享 ", "来自李四的分享"},
        {"游戏的分享达人", "来自游戏达人的分享"},
    };
    for (const Case &c : sharers)
        EXPECT_EQ(SourceDialog::sharerText(c.in), c.out) << c.in;
    // Surrounding spaces are trimmed, and a 来源 prefix is dropped while its colon, full or half
    // width, stays in the sentence; an empty source leaves nothing between the sentence's two
    // parts.
    const Case sources[] = {
        {"来源：百度网盘", "本次搜索结果由：百度网盘提供"},
        {"来源: pan.example.com", "本次搜索结果由: pan.example.com提供"},
        {" 天翼云盘 ", "本次搜索结果由天翼云盘提供"},
        {"", "本次搜索结果由提供"},
    };
    for (const Case &c : sources)
        EXPECT_EQ(SourceDialog::sourceText(c.in), c.out) << c.in;
}

TEST_F(SourceDialogTest, ShowsTheCardAndItsIconFromTheCache)
{
    // Two openings, with the request count checked after each: it is 1 both times, so the second
    // icon comes from the cache.
    for (int opening = 1; opening <= 2; ++opening) {
        SourceDialog dialog(reply("来自小明的分享", "来源：百度网盘"), game(), &m_window);
        EXPECT_EQ(dialog.windowTitle(), "搜索结果");
        EXPECT_EQ(text(dialog, "lblName"), "超级马里奥兄弟3");
        EXPECT_EQ(text(dialog, "lblSize"), "大小：1024M") << "the size text as it came";
        EXPECT_EQ(text(dialog, "lblSharer"), "来自小明的分享");
        EXPECT_EQ(text(dialog, "lblSharerUrl"), "本次搜索结果由：百度网盘提供");
        auto *ok = dialog.findChild<QPushButton *>("btnOk");
        EXPECT_EQ(ok->text(), "下载");
        EXPECT_TRUE(ok->isDefault());
        auto *icon = dialog.findChild<QLabel *>("lblIco");
        dialog.show();
        // The icon arrives only after show() and the event loop, so the test waits for a pixmap
        // before checking its 200 by 200 size.
        ASSERT_TRUE(waitUntil([&] { return !icon->pixmap().isNull(); })) << opening;
        EXPECT_EQ(icon->pixmap().size(), QSize(200, 200));
        EXPECT_EQ(m_service.count("/icons/1000123.png"), 1u) << "opening " << opening;
    }
}

TEST_F(SourceDialogTest, FailedIconLeavesTheRestOfTheCard)
{
    tenrik::test::Fault missing;
    missing.httpStatus = 404;
    // The service answers this path with 404, and waiting for exactly one request shows the fetch
    // was made before the label is checked.
    m_service.setFault("/icons/404.png", missing);
    SourceDialog dialog(reply("", "来源：夸克"), game("/icons/404.png"), &m_window);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return m_service.count("/icons/404.png") == 1; }));
    // A short spin, so any late result of the failed fetch would have been applied before the
    // label is read.
    tenrik::test::spin(200);
    EXPECT_TRUE(dialog.findChild<QLabel *>("lblIco")->pixmap().isNull());
    EXPECT_EQ(text(dialog, "lblSharer"), "来自的分享");
    EXPECT_EQ(text(dialog, "lblName"), "超级马里奥兄弟3");
}

TEST_F(SourceDialogTest, DisclaimerByLanguageKeepsTheDialogOpen)
{
    struct Case
    {
        int lang;
        const char *url;
    };
    const Case cases[] = {
        {1, "https://www.tenrik.net/m/dutynew.html"},
        {2, "https://www.tenrik.net/m/dutynew_en.html"},
        {0, "https://www.tenrik.net/m/dutynew.html"},
    };
    for (const Case &c : cases) {
        // Lang 0 gets the same page as Lang 1, and 2 the English one; the opened list is cleared
        // so each case sees only its own address.
        m_config.Lang = c.lang;
        m_urls.opened.clear();
        SourceDialog dialog(reply("张三", "来源：百度"), game(), &m_window);
        bool openAfterLink = false;
        // Runs once the dialog is modal: it clicks the link, notes that the dialog is still
        // visible, then clicks OK, so exec() returns Accepted.
        onModal([&](QDialog *d) {
            auto *link = d->findChild<QPushButton *>("btnStatement");
            EXPECT_EQ(link->text(), "《免责声明》");
            QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
            openAfterLink = d->isVisible();
            auto *ok = d->findChild<QPushButton *>("btnOk");
            QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted) << c.lang;
        EXPECT_TRUE(openAfterLink);
        ASSERT_EQ(m_urls.opened.size(), 1) << c.lang;
        EXPECT_EQ(m_urls.opened.first().toString(), c.url);
    }
}

// With no browser to open it, the disclaimer's address is told in text the player can copy, over
// the source dialog, which stays.
TEST_F(SourceDialogTest, DisclaimerWithoutABrowserTellsTheAddressInCopyableText)
{
    // Both schemes lose their handlers and a NoDesktopOpener is held for the whole test, so no
    // browser can take the link.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    tenrik::test::NoDesktopOpener none;
    m_config.Lang = 1;
    SourceDialog dialog(reply("张三", "来源：百度"), game(), &m_window);
    tenrik::test::BoxCopy box;
    QWidget *boxParent = nullptr;
    bool openAfterBox = false;
    onModal([&](QDialog *d) {
        // A nested onModal catches the box that opens inside the dialog's own modal loop; told is
        // read through a pointer, so the wait sees it turn true.
        auto told = onModal([&](QDialog *b) {
            boxParent = b->parentWidget();
            box = tenrik::test::copyFromBox(b);
        });
        auto *link = d->findChild<QPushButton *>("btnStatement");
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        EXPECT_TRUE(tenrik::test::waitUntil([&] { return *told; }, 10000));
        openAfterBox = d->isVisible();
        // Rejected only after the box has been handled, so the dialog's visibility was taken while
        // the box was up.
        d->reject();
    });
    dialog.exec();
    const QString address = QStringLiteral("https://www.tenrik.net/m/dutynew.html");
    EXPECT_TRUE(box.plain);
    // The expected text goes through the same translation context and is filled with the same
    // address, so the check holds in either language.
    EXPECT_EQ(box.text, QCoreApplication::translate("DesktopOpen", "系统未能打开浏览器，请手动访问：\n%1").arg(address));
    EXPECT_TRUE(box.copied.contains(address)) << box.copied.toStdString();
    EXPECT_EQ(boxParent, &dialog) << "over the dialog the player looks at";
    EXPECT_TRUE(openAfterBox);
}

TEST_F(SourceDialogTest, CancelAndCloseReject)
{
    // Both names reject the dialog; each is looked up as a plain QWidget, so either kind of widget
    // will do.
    for (const char *button : {"btnCancel", "btnClose"}) {
        SourceDialog dialog(reply("张三", "来源：百度"), game(), &m_window);
        onModal([&](QDialog *d) {
            QWidget *w = d->findChild<QWidget *>(button);
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected) << button;
    }
}

TEST_F(SourceDialogTest, EnglishTexts)
{
    QTranslator english;
    // The English catalogue is installed for this test alone and removed at its end.
    ASSERT_TRUE(english.load(":/i18n/tk_en.qm"));
    QCoreApplication::installTranslator(&english);
    SourceDialog dialog(reply("来自Ann的分享", "来源：Example Drive"), game(), &m_window);
    EXPECT_EQ(dialog.windowTitle(), "Search result");
    EXPECT_EQ(text(dialog, "lblSharer"), "Shared by Ann");
    EXPECT_EQ(text(dialog, "lblSize"), "Size: 1024 MB");
    // The full-width colon from the source survives into the English wording.
    EXPECT_EQ(text(dialog, "lblSharerUrl"), "This result is provided by ：Example Drive");
    EXPECT_EQ(dialog.findChild<QPushButton *>("btnOk")->text(), "Download");
    EXPECT_EQ(dialog.findChild<QPushButton *>("btnStatement")->text(), "Disclaimer");
    QCoreApplication::removeTranslator(&english);
}
