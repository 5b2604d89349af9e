// The user panel: the identity as user name and its copy, hiding on Escape, and each entry's
// dialog or page, with the contact request against the test service.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/TestService.h"
#include "ui/CopyableBox.h"
#include "ui/ModalDriver.h"
#include "ui/ThemeFiles.h"

#include "app/ComputerUtil.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "platform/WmiProvider.h"
#include "shell/UserInfoWidget.h"
#include "ui/about/AboutDialog.h"
#include "ui/about/ContactUsDialog.h"
#include "ui/base/MainWindowRef.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/picture/QrDialog.h"
#include "ui/widgets/LoadingWidget2.h"
#include "ui/widgets/QtToast.h"
#include "web/ServiceUrls.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>

using tenrik::test::Fault;
using tenrik::test::TestService;
namespace endpoint = tenrik::test::endpoint;

// Catches what would go to the browser.
class BrowserCatcher : public QObject
{
    Q_OBJECT
public:
    BrowserCatcher()
    {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    ~BrowserCatcher() override
    {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

namespace {

class UserPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        ASSERT_TRUE(tenrik::test::useTheme("night"));
        // A machine of its own: the host may show no identity (a fresh root has no machine id).
        using tenrik::test::writeBytes;
        const auto machine = guitest::home().path() / "panel-machine";
        writeBytes(machine / "sys/class/dmi/id/product_serial", "TK-PANEL-0001\n");
        writeBytes(machine / "sys/class/dmi/id/product_uuid", "4c4c4544-0033-3910-8051-b2c04f4b4d32\n");
        writeBytes(machine / "sys/block/sda/device/serial", "PANELDISK01\n");
        m_oldRoot = platform::WmiProvider::root();
        platform::WmiProvider::setRoot(machine.string());
        ComputerUtil::resetCache();
        FileUtil::clearDir(TkUtil::cacheDir);
        m_oldPc = PC_URL;
        m_oldClient = CLIENT_URL;
        PC_URL = CLIENT_URL = service.url();
        // The image cache of the QR picture lives in the test's temporary folder.
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(m_tmp.path().string()));
        DownloadItemMgr::init();
        window.resize(1000, 700);
        window.show();
        MainWindowRef::set(&window);
        panelPtr = std::make_unique<UserInfoWidget>(&window);
    }
    void TearDown() override
    {
        MainWindowRef::set(nullptr);
        PC_URL = m_oldPc;
        CLIENT_URL = m_oldClient;
        platform::WmiProvider::setRoot(m_oldRoot);
        ComputerUtil::resetCache();
        if (m_hadTmp)
            qputenv("TMPDIR", m_oldTmp);
        else
            qunsetenv("TMPDIR");
    }
    QToolButton *entry(const char *name) { return panel().findChild<QToolButton *>(QLatin1String(name)); }
    QStringList toastTexts()
    {
        QStringList texts;
        for (QtToast *t : window.findChildren<QtToast *>())
            texts << t->text();
        return texts;
    }
    // Clicks the entry and answers the class name of the modal dialog it opened (empty: none).
    QString modalOf(const char *name, QObject **seen = nullptr)
    {
        QString found;
        auto ran = tenrik::test::onModal([&](QDialog *dialog) {
            found = QString::fromLatin1(dialog->metaObject()->className());
            panelShownAtModal = panel().isVisible();
            if (seen)
                *seen = dialog;
            // The dialog belongs to the main window, not to the panel.
            EXPECT_EQ(dialog->parentWidget(), &window) << name;
        });
        entry(name)->click();
        guitest::spinUntil([&] { return *ran; }, 15000);
        return found;
    }

    bool panelShownAtModal = false; // whether the panel was open when the last dialog showed
    TestService service;
    QWidget window; // stands for the main window
    std::unique_ptr<UserInfoWidget> panelPtr;
    UserInfoWidget &panel() { return *panelPtr; }

private:
    tenrik::test::TempDir m_tmp;
    bool m_hadTmp = false;
    QByteArray m_oldTmp;
    std::string m_oldPc;
    std::string m_oldClient;
    std::string m_oldRoot;
};

} // namespace

TEST_F(UserPanelTest, ShowsTheIdentityWhoseClickCopiesItAndEscapeHides)
{
    EXPECT_TRUE(panel().isHidden());
    EXPECT_TRUE(panel().windowFlags() & Qt::FramelessWindowHint);
    panel().showInfo();
    auto *name = panel().findChild<QLabel *>("lblUsername");
    const QString identity = QString::fromStdString(ComputerUtil::getDeviceId3());
    ASSERT_FALSE(identity.isEmpty());
    EXPECT_EQ(name->text(), identity);
    EXPECT_FALSE(panel().findChild<QLabel *>("lblAvatar")->pixmap().isNull());

    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), identity);
    ASSERT_TRUE(guitest::spinUntil([&] { return !toastTexts().isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList{QCoreApplication::translate("UserInfoWidget", "复制用户名成功")});
    EXPECT_TRUE(panel().isVisible()) << "copying keeps the panel open";

    QTest::keyClick(&panel(), Qt::Key_Escape);
    EXPECT_TRUE(panel().isHidden());
}

TEST_F(UserPanelTest, LosingTheFocusHidesThePanel)
{
    window.show();
    panel().showInfo();
    QApplication::setActiveWindow(&panel());
    panel().setFocus();
    ASSERT_TRUE(guitest::spinUntil([&] { return panel().hasFocus(); }, 2000));
    // The user turns to another window.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(guitest::spinUntil([&] { return panel().isHidden(); }, 2000));
}

// Each entry's dialog opens with the panel closed: without a window manager to move the focus,
// the panel would otherwise stay over the dialog and after it.
TEST_F(UserPanelTest, EntriesOpenTheirDialogsOverTheMainWindow)
{
    const struct
    {
        const char *entry;
        const char *dialog;
    } cases[] = {
        {"btnAbout", "AboutDialog"},
        {"btnBuyHandShank", "QrDialog"},
        {"btnAboutQT", "QMessageBox"},
        {"btnSetting", "SettingDialog"},
        {"btnFeedback", "FeedbackDialog"},
    };
    for (const auto &c : cases) {
        panel().showInfo();
        panelShownAtModal = true;
        EXPECT_EQ(modalOf(c.entry), QLatin1String(c.dialog)) << c.entry;
        EXPECT_FALSE(panelShownAtModal) << c.entry;
        EXPECT_FALSE(panel().isVisible()) << c.entry;
    }
}

TEST_F(UserPanelTest, HelpOpensTheHelpCategoryPageInTheBrowser)
{
    BrowserCatcher browser;
    entry("btnHelp")->click();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first(), QUrl(QString::fromStdString(FAQ_URL) + "/category/7.html"));
    EXPECT_EQ(browser.opened.first().scheme(), QStringLiteral("http"));
}

TEST_F(UserPanelTest, ContactShowsTheServiceDataWhileTheSpinnerStaysBehindTheDialog)
{
    bool spinnerBehind = false;
    QString email;
    auto ran = tenrik::test::onModal([&](QDialog *dialog) {
        spinnerBehind = !window.findChildren<LoadingWidget2 *>().isEmpty();
        if (auto *label = dialog->findChild<QLabel *>("lblEmail"))
            email = label->text();
        EXPECT_STREQ(dialog->metaObject()->className(), "ContactUsDialog");
    });
    entry("btnContactUs")->click();
    ASSERT_TRUE(*ran);
    EXPECT_TRUE(spinnerBehind);
    EXPECT_FALSE(email.isEmpty());
    EXPECT_EQ(service.count(endpoint::contactUs), 1u);
    EXPECT_TRUE(window.findChildren<LoadingWidget2 *>().isEmpty()) << "the spinner goes with the dialog";
}

TEST_F(UserPanelTest, AFailedContactRequestIsAnErrorToastWithItsMessageAndNoDialog)
{
    Fault fault;
    fault.result = 7;
    fault.host = TestService::dataHost;
    service.setFault(endpoint::contactUs, fault);
    auto ran = tenrik::test::onModal([](QDialog *) {}, 1500);
    entry("btnContactUs")->click();
    EXPECT_FALSE(*ran);
    ASSERT_TRUE(guitest::spinUntil([&] { return !toastTexts().isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("未知异常[7]")});
    EXPECT_EQ(window.findChildren<QtToast *>().first()->type(), QtToast::Error);
    EXPECT_TRUE(window.findChildren<LoadingWidget2 *>().isEmpty());
}

#include "UserInfoWidgetTest.moc"

// With no browser to open it, help names the page's address over the main window in text the
// player can copy, and the panel does not stay open behind the message.
TEST_F(UserPanelTest, HelpWithoutABrowserTellsTheAddressAndClosesThePanel)
{
    panel().showInfo();
    ASSERT_TRUE(panel().isVisible());
    tenrik::test::NoDesktopOpener none;
    tenrik::test::BoxCopy box;
    bool panelShown = true;
    QWidget *boxParent = nullptr;
    auto ran = tenrik::test::onModal([&](QDialog *dialog) {
        panelShown = panel().isVisible();
        boxParent = dialog->parentWidget();
        box = tenrik::test::copyFromBox(dialog);
    });
    entry("btnHelp")->click();
    ASSERT_TRUE(*ran);
    const QString address = UserInfoWidget::helpUrl();
    EXPECT_TRUE(box.plain);
    EXPECT_EQ(box.text, QCoreApplication::translate("DesktopOpen", "系统未能打开浏览器，请手动访问：\n%1").arg(address));
    EXPECT_TRUE(box.copied.contains(address)) << box.copied.toStdString();
    EXPECT_EQ(boxParent, &window);
    EXPECT_FALSE(panelShown);
    EXPECT_FALSE(panel().isVisible());
}
