// The about dialog's texts and the contact dialog: copy by button and by a click on the value
// with a toast each time, and the web site opened only when it is a web address.
#include "CopyableBox.h"
#include "DialogEnv.h"
#include "ModalDriver.h"
#include "app/TkUtil.h"
#include "ui/about/AboutDialog.h"
#include "ui/about/ContactUsDialog.h"
#include "ui/widgets/QtToast.h"

#include <QClipboard>
#include <QDate>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

using tenrik::test::waitUntil;

namespace {

// Builds on DialogTest, which supplies m_window (the parent of each dialog under test) and m_urls,
// whose opened list the website tests read; the helpers below look for toasts under m_window.
class AboutDialogTest : public tenrik::test::DialogTest
{
protected:
    // A contact with every field filled; each test changes one field of a copy, so a case differs
    // from the others in that field alone.
    apifox::ContactUs contact()
    {
        apifox::ContactUs c;
        c.email = "support@tenrik.net";
        c.qq = "800123456";
        c.qq_group = "123456789";
        c.website = "http://www.tenrik.net";
        return c;
    }
    // findChildren searches the whole tree, so a toast shown over a dialog parented to m_window is
    // found here too.
    QStringList toastTexts()
    {
        QStringList out;
        for (QtToast *t : m_window.findChildren<QtToast *>())
            out << t->text();
        return out;
    }
    // Deleting the toasts left by an earlier click lets the next check require exactly one toast,
    // the one from the click just made.
    void clearToasts() { qDeleteAll(m_window.findChildren<QtToast *>()); }
};

} // namespace

TEST_F(AboutDialogTest, AboutShowsVersionBuildAndThisYear)
{
    AboutDialog dialog(&m_window);
    EXPECT_EQ(dialog.windowTitle(), "关于");
    EXPECT_EQ(dialog.findChild<QLabel *>("lblVersion")->text(), "Tenrik模拟器 v1.0.6");
    const QString build = dialog.findChild<QLabel *>("lblBuild")->text();
    // The expected build line is rebuilt from TkUtil's id and time, so the test holds whenever the
    // binary was built.
    EXPECT_EQ(build, QString("内部版本号 %1 %2 构建").arg(QString::fromStdString(TkUtil::buildId()),
                                                        QString::fromStdString(TkUtil::buildTime())));
    EXPECT_TRUE(dialog.findChild<QLabel *>("lblCopyright")->text().contains(QString::number(QDate::currentDate().year())));
    EXPECT_FALSE(dialog.findChild<QLabel *>("lbl")->pixmap().isNull()) << "the program's icon";
    EXPECT_EQ(dialog.findChild<QLabel *>("lbl")->size(), QSize(64, 64));

    // Retranslating must set the same texts again, not leave them empty or changed.
    dialog.retranslateUi();
    EXPECT_EQ(dialog.windowTitle(), "关于");
    EXPECT_EQ(dialog.findChild<QLabel *>("lblVersion")->text(), "Tenrik模拟器 v1.0.6");
    // onModal handles the next modal dialog from inside exec, which would otherwise block the
    // test; the close button is clicked there.
    tenrik::test::onModal([](QDialog *d) {
        auto *close = d->findChild<QPushButton *>("btnClose");
        EXPECT_EQ(close->text(), "关闭");
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    });
    // The close button accepts the dialog rather than rejecting it.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST_F(AboutDialogTest, ContactCopiesByButtonAndByValue)
{
    ContactUsDialog dialog(contact(), &m_window);
    EXPECT_EQ(dialog.windowTitle(), "联系我们");
    dialog.show();
    EXPECT_EQ(dialog.findChild<QPushButton *>("btnWebSite")->text(), "http://www.tenrik.net");
    struct Row
    {
        const char *button;
        const char *label;
        const char *value;
    };
    // Each row pairs a copy button and the label showing its value with the text both must put on
    // the clipboard.
    const Row rows[] = {
        {"tbCopyQQGroup", "lblQQGroup", "123456789"},
        {"tbCopyQQ", "lblQQ", "800123456"},
        {"tbCopyEmail", "lblEmail", "support@tenrik.net"},
    };
    for (const Row &r : rows) {
        auto *button = dialog.findChild<QToolButton *>(r.button);
        EXPECT_FALSE(button->icon().isNull()) << r.button;
        // Both the copy button and the value label must copy the same text.
        for (QWidget *target : {static_cast<QWidget *>(button), static_cast<QWidget *>(dialog.findChild<QLabel *>(r.label))}) {
            // Seeding the clipboard with another text shows whether this click really wrote it,
            // not a value left from the previous row.
            QGuiApplication::clipboard()->setText("before");
            clearToasts();
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, target->height() / 2));
            EXPECT_EQ(QGuiApplication::clipboard()->text(), r.value) << target->objectName().toStdString();
            // The toast may appear after the click returns, hence the wait; exactly one
            // confirmation toast is required.
            ASSERT_TRUE(waitUntil([&] { return toastTexts() == QStringList{"复制成功"}; })) << target->objectName().toStdString();
        }
    }
    // A right click on a value copies nothing.
    QGuiApplication::clipboard()->setText("before");
    // Only a left click copies; the clipboard must keep its seeded text.
    QTest::mouseClick(dialog.findChild<QLabel *>("lblQQ"), Qt::RightButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    // An empty value copies an empty text and still confirms.
    apifox::ContactUs partial = contact();
    // Only the email is emptied, so its button copies an empty text while the other fields stay
    // filled.
    partial.email.clear();
    ContactUsDialog second(partial, &m_window);
    second.show();
    clearToasts();
    QTest::mouseClick(second.findChild<QToolButton *>("tbCopyEmail"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    ASSERT_TRUE(waitUntil([&] { return toastTexts() == QStringList{"复制成功"}; }));
}

TEST_F(AboutDialogTest, WebSiteOpensOnlyWebAddresses)
{
    struct Case
    {
        const char *website;
        bool opened;
    };
    // Only http and https addresses open, whatever their letter case; anything else, including an
    // empty address, opens nothing.
    const Case cases[] = {
        {"http://www.tenrik.net", true},
        {"https://www.tenrik.net/contact?from=client", true},
        {"HTTPS://WWW.TENRIK.NET", true},
        {"www.tenrik.net", false}, // no scheme: nothing is added to it
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://files.tenrik.net/", false},
        {"tenrik://launch", false},
        {"", false},
    };
    for (const Case &c : cases) {
        apifox::ContactUs data = contact();
        data.website = c.website;
        ContactUsDialog dialog(data, &m_window);
        dialog.show();
        // Cleared for each case, so the size check counts only this case's click.
        m_urls.opened.clear();
        auto *link = dialog.findChild<QPushButton *>("btnWebSite");
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
        // A web address opens exactly once; anything else is not opened.
        EXPECT_EQ(m_urls.opened.size(), c.opened ? 1 : 0) << c.website;
        if (c.opened && !m_urls.opened.isEmpty()) {
            // The address handed to the desktop is the given one unchanged, path and query
            // included.
            EXPECT_EQ(m_urls.opened.first(), QUrl(c.website));
        }
        // Opening or refusing a link never closes the contact dialog.
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    }
}

// With no browser, the contact dialog's website button tells the address in text the player can
// copy; the dialog stays.
TEST_F(AboutDialogTest, WebsiteWithoutABrowserTellsTheAddressInCopyableText)
{
    // With the http and https handlers removed and a NoDesktopOpener in scope, the open is
    // expected to fail, so the dialog falls back to its text box.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    tenrik::test::NoDesktopOpener none;
    apifox::ContactUs data = contact();
    data.website = "https://www.tenrik.net/contact";
    ContactUsDialog dialog(data, &m_window);
    dialog.show();
    tenrik::test::BoxCopy box;
    // told is read as a flag that turns true once the box has been handled; the handler keeps what
    // copyFromBox read from it.
    auto told = tenrik::test::onModal([&](QDialog *b) { box = tenrik::test::copyFromBox(b); });
    auto *link = dialog.findChild<QPushButton *>("btnWebSite");
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    // Waits up to 10 seconds, as the box comes only after the open has failed.
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return *told; }, 10000));
    EXPECT_TRUE(box.plain);
    // Built through translate in the DesktopOpen context, so the expected text matches whichever
    // language is installed.
    EXPECT_EQ(box.text, QCoreApplication::translate("DesktopOpen", "系统未能打开浏览器，请手动访问：\n%1")
                            .arg(QStringLiteral("https://www.tenrik.net/contact")));
    // The address alone must be among what the box lets the player copy.
    EXPECT_TRUE(box.copied.contains(QStringLiteral("https://www.tenrik.net/contact"))) << box.copied.toStdString();
    EXPECT_TRUE(dialog.isVisible());
}

// In English the opener's box is titled as every other notice of the program.
TEST_F(AboutDialogTest, InEnglishTheOpenersBoxIsANotice)
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    tenrik::test::NoDesktopOpener none;
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/tk_en.qm")));
    QCoreApplication::installTranslator(&english);
    ContactUsDialog dialog(contact(), &m_window);
    dialog.show();
    QString title;
    auto told = tenrik::test::onModal([&](QDialog *b) {
        title = b->windowTitle();
        b->reject();
    });
    auto *link = dialog.findChild<QPushButton *>("btnWebSite");
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    // The result is kept and the translator removed before any ASSERT, because a failed ASSERT
    // returns at once and would leave English installed for the tests that follow.
    const bool shown = tenrik::test::waitUntil([&] { return *told; }, 10000);
    // Read while English is installed, so the opener's box must carry the same title as the
    // program's other notices.
    const QString quitPrompt = QCoreApplication::translate("MainWindow", "提示");
    QCoreApplication::removeTranslator(&english);
    ASSERT_TRUE(shown);
    EXPECT_EQ(title, "Notice");
    EXPECT_EQ(title, quitPrompt);
}
