#include "shell/UserInfoWidget.h"
#include "ui_UserInfoWidget.h"

#include "app/BackgroundJob.h"
#include "app/ComputerUtil.h"
#include "common/QtFormat.h"
#include "records/ContactUs.h"
#include "ui/about/AboutDialog.h"
#include "ui/about/ContactUsDialog.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/DesktopOpen.h"
#include "ui/feedback/FeedbackDialog.h"
#include "ui/picture/QrDialog.h"
#include "ui/setting/SettingDialog.h"
#include "ui/widgets/LoadingWidget2.h"
#include "web/ServiceUrls.h"
#include "web/TKHttp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

UserInfoWidget::UserInfoWidget(QWidget *parent) : QFrame(parent), ui(new Ui::UserInfoWidget)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_window = parent ? parent->window() : nullptr;
    setAttribute(Qt::WA_MouseTracking);
    initView();
    ui->lblUsername->installEventFilter(this);
}

UserInfoWidget::~UserInfoWidget()
{
    delete ui;
}

void UserInfoWidget::initView()
{
    const QSize avatar = ui->lblAvatar->size();
    ui->lblAvatar->setPixmap(
        AppUtil2::roundPixmap(QPixmap(QStringLiteral(":/icon/tenrik_new.png")), avatar, avatar.height() / 2));
    struct Entry
    {
        QToolButton *button;
        const char *icon;
        void (UserInfoWidget::*run)();
    };
    const Entry entries[] = {
        {ui->btnSetting, ":/icon/ic_setting2.svg", &UserInfoWidget::runSettings},
        {ui->btnBuyHandShank, ":/icon/ic_gamepad.svg", &UserInfoWidget::runQr},
        {ui->btnFeedback, ":/icon/ic_feedback.svg", &UserInfoWidget::runFeedback},
        {ui->btnContactUs, ":/icon/ic_help.svg", &UserInfoWidget::runContact},
        {ui->btnAboutQT, ":/icon/ic_about_qt.svg", &UserInfoWidget::runAboutQt},
        {ui->btnAbout, ":/icon/ic_about.svg", &UserInfoWidget::runAbout},
        {ui->btnHelp, ":/icon/ic_help.svg", &UserInfoWidget::openHelp},
    };
    for (const Entry &entry : entries) {
        entry.button->setIcon(QIcon(QString::fromLatin1(entry.icon)));
        // An entry closes the panel before it acts: a dialog's focus would close it only where a
        // window manager moves the focus, and elsewhere the panel stayed over the dialog and
        // after it; a page opens in another window, and the panel goes as it does when a
        // browser takes the focus, also when no browser opens and the message shows instead.
        connect(entry.button, &QToolButton::clicked, this, [this, run = entry.run] {
            hide();
            (this->*run)();
        });
    }
}

void UserInfoWidget::showInfo()
{
    ui->lblUsername->setText(QString::fromStdString(ComputerUtil::getDeviceId3()));
    adjustSize();
    show();
    // Above the main window and active, with or without a window manager: showing the panel
    // again maps its window where it stood in the stack, so a main window raised since (woken
    // by a second start) would cover it for good; and the panel has to hold the focus to close
    // when it goes elsewhere.
    raise();
    activateWindow();
}

QString UserInfoWidget::helpUrl()
{
    return QString::fromStdString(FAQ_URL) + QStringLiteral("/category/7.html");
}

bool UserInfoWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lblUsername && event->type() == QEvent::MouseButtonPress) {
        QGuiApplication::clipboard()->setText(ui->lblUsername->text(), QClipboard::Clipboard);
        AppUtil2::info(tr("复制用户名成功"));
    }
    return QObject::eventFilter(watched, event);
}

void UserInfoWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        hide();
    QWidget::keyPressEvent(event);
}

void UserInfoWidget::focusOutEvent(QFocusEvent *event)
{
    hide();
    QWidget::focusOutEvent(event);
}

void UserInfoWidget::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void UserInfoWidget::runSettings()
{
    SettingDialog dialog(m_window);
    dialog.exec();
}

void UserInfoWidget::runQr()
{
    QrDialog dialog(m_window);
    dialog.exec();
}

void UserInfoWidget::runFeedback()
{
    FeedbackDialog dialog(m_window);
    dialog.exec();
}

void UserInfoWidget::runAbout()
{
    AboutDialog dialog(m_window);
    dialog.exec();
}

void UserInfoWidget::runAboutQt()
{
    QMessageBox::aboutQt(m_window, QString());
}

void UserInfoWidget::openHelp()
{
    DesktopOpen::webPage(QUrl(helpUrl()), m_window);
}

void UserInfoWidget::runContact()
{
    // The spinner stays over the window until the contact dialog has closed.
    const auto spinner = LoadingWidget2::popup(m_window, QString());
    QCoreApplication::processEvents();
    struct Reply
    {
        int code = 0;
        apifox::ContactUs contact;
        std::string msg;
    };
    // Waits on the pool, so the window and the spinner keep painting while the request runs.
    const auto reply = BackgroundJob::wait(this, [] {
        Reply r;
        auto msg = std::make_shared<std::string>();
        r.code = TKHttp::getContactUs(r.contact, msg);
        r.msg = *msg;
        return r;
    });
    if (!reply)
        return;
    if (reply->code == TKHttp::RESULT_OK) {
        ContactUsDialog dialog(reply->contact, m_window);
        dialog.exec();
    } else {
        AppUtil2::error(QString::fromStdString(reply->msg));
    }
}
