/*
 * Builds one module row as a card holding the name, the install state, the description and a
 * ProgressButton. The button is tied to this module's download tasks by targetId and item type 4.
 * initView fills the texts from the record and then calls setStatus to show the install state. A
 * click on an unbound or taken-back button calls onInstallClicked, which gives the new task to the
 * button. The failures of that task are reported through RowCard. A language change runs
 * retranslateUi and initView again.
 */
#include "ui/setting/ModuleItemWidget.h"

#include "app/ThreadCheck.h"
#include "download/ModuleUtil.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/setting/RowCard.h"
#include "ui/widgets/MessageBox2.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

namespace {

// The item type is written onto the button together with the module id, so the button follows any
// queued task of this module.
constexpr int32_t kModuleItemType = 4;
// These installers restart the system when they are done.
constexpr const char *kRestartingModule = "VS2015-2022";

} // namespace

struct ModuleItemWidget::Form
{
    QFrame *frmCard = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblStatus = nullptr;
    ProgressButton *btnInstall = nullptr;
    QLabel *lblDesc = nullptr;
};

ModuleItemWidget::ModuleItemWidget(const apifox::ModuleItem &module, QWidget *parent)
    : QWidget(parent), m_module(module), ui(std::make_unique<Form>())
{
    buildForm();
    retranslateUi();
    QMetaObject::connectSlotsByName(this);
    // A click on a waiting download takes it back and queues it again at once.
    connect(ui->btnInstall, &ProgressButton::clickHandled, this, [this](ProgressButton::Click what) {
        if (what == ProgressButton::Click::Unbound || what == ProgressButton::Click::TakenBack)
            onInstallClicked();
    });
    // The message names the module as the record holds it when the failure arrives.
    RowCard::tellFailures(ui->btnInstall, this, [this](const QString &reason) {
        return tr("模块 %1 下载失败：%2").arg(QString::fromStdString(m_module.name), reason);
    });
    initView();
}

ModuleItemWidget::~ModuleItemWidget() = default;

ProgressButton *ModuleItemWidget::installButton() const
{
    return ui->btnInstall;
}

void ModuleItemWidget::buildForm()
{
    setObjectName(QStringLiteral("ModuleItemWidget"));
    resize(367, 76);
    QVBoxLayout *verticalLayout = nullptr;
    ui->frmCard = RowCard::build(this, verticalLayout);
    verticalLayout->setSpacing(6);
    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(8);
    ui->lblName = new QLabel(ui->frmCard);
    ui->lblName->setObjectName(QStringLiteral("lblName"));
    ui->lblStatus = new QLabel(ui->frmCard);
    ui->lblStatus->setObjectName(QStringLiteral("lblStatus"));
    horizontalLayout->addWidget(ui->lblName);
    horizontalLayout->addWidget(ui->lblStatus);
    horizontalLayout->addStretch(1);
    ui->btnInstall = new ProgressButton(ui->frmCard);
    ui->btnInstall->setObjectName(QStringLiteral("btnInstall"));
    ui->btnInstall->setFixedWidth(60);
    horizontalLayout->addWidget(ui->btnInstall);
    verticalLayout->addLayout(horizontalLayout);
    ui->lblDesc = new QLabel(ui->frmCard);
    ui->lblDesc->setObjectName(QStringLiteral("lblDesc"));
    ui->lblDesc->setWordWrap(true);
    verticalLayout->addWidget(ui->lblDesc, 1);
}

void ModuleItemWidget::retranslateUi()
{
    ui->btnInstall->setText(tr("安装"));
}

void ModuleItemWidget::initView()
{
    ui->lblName->setText(QString::fromStdString(m_module.name));
    // The description is looked up in the "TK" translation context, so a text without a
    // translation is shown as stored.
    ui->lblDesc->setText(QCoreApplication::translate("TK", m_module.desc.c_str()));
    ui->btnInstall->setCaptions(tr("修复"), tr("下载"));
    ui->btnInstall->targetId = static_cast<int32_t>(m_module.id);
    ui->btnInstall->itemType = kModuleItemType;
    // A record without a status counts as 0, which means not installed.
    setStatus(static_cast<int>(m_module.status.value_or(0)));
}

void ModuleItemWidget::setStatus(int status)
{
    m_module.status = status;
    // Only status 1 disables the button and shows the installed text. Any other value, such as 2,
    // keeps the button enabled and shows "未安装".
    ui->btnInstall->setEnabled(status != 1);
    RowCard::showInstalled(ui->lblStatus, status == 1, tr("已安装"), tr("未安装"));
    // A bound button shows its task, a finished install its "修复".
    const bool justInstalled = ui->btnInstall->face() == ProgressButton::Face::Launch;
    if (ui->btnInstall->taskId == 0 && !justInstalled)
        ui->btnInstall->setText(tr("下载"));
}

void ModuleItemWidget::onInstallFinished()
{
    // Marking the row installed here also disables the button through setStatus.
    setStatus(1);
}

void ModuleItemWidget::onInstallClicked()
{
    TK_ASSERT_GUI_THREAD();
    // rfind with position 0 checks only whether the name begins with the prefix. "VS2015-2022 x64"
    // asks first, while "DirectX9" does not.
    if (m_module.name.rfind(kRestartingModule, 0) == 0) {
        const auto answer = MessageBox2::showMessageBox(this, tr("提示"), tr("安装时，将会重启系统，确认安装？"),
                                                        QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
                                                        QMessageBox::Cancel);
        // Any answer other than Ok queues nothing.
        if (answer != QMessageBox::Ok)
            return;
    }
    SPDLOG_INFO("download module {}...", m_module.name);
    // The button binds itself to the task it is given, so its progress and any failure show on
    // this row.
    ui->btnInstall->start(ModuleUtil::createDownloadTask(m_module));
}

void ModuleItemWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        initView();
    }
    // The base class still receives every event, including language changes.
    QWidget::changeEvent(event);
}
