#include "ui/setting/EmuItemWidget.h"

#include "app/BackgroundJob.h"
#include "app/EmulatorType.h"
#include "app/ThreadCheck.h"
#include "common/FileUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "emulator/EmulatorUtil.h"
#include "ui/base/DesktopOpen.h"
#include "ui/base/SignalMgr.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/setting/RowCard.h"
#include "ui/widgets/MessageBox2.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include <mutex>

namespace {

// An emulator item's id in the download queue is its platform code plus this.
constexpr int64_t kEmulatorItemBase = 1000;
constexpr int32_t kEmulatorItemType = 2;

EmuItemWidget::Runner &runner()
{
    static EmuItemWidget::Runner r;
    return r;
}

} // namespace

struct EmuItemWidget::Form
{
    QFrame *frmCard = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblVersion = nullptr;
    QToolButton *tbReset = nullptr;
    QToolButton *tbRemove = nullptr;
    QToolButton *tbOpen = nullptr;
    QToolButton *tbSetting = nullptr;
    ProgressButton *btnDownload = nullptr;
    QLabel *lblDesc = nullptr;
};

EmuItemWidget::EmuItemWidget(const db::Emulator &emulator, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Form>()), m_emulator(emulator)
{
    buildForm();
    retranslateUi();
    QMetaObject::connectSlotsByName(this);
    // A click on a waiting download takes it back and queues it again at once.
    connect(ui->btnDownload, &ProgressButton::clickHandled, this, [this](ProgressButton::Click what) {
        if (what == ProgressButton::Click::Unbound || what == ProgressButton::Click::TakenBack)
            onDownloadClicked();
    });
    RowCard::tellFailures(ui->btnDownload, this, [this](const QString &reason) {
        return tr("模拟器 %1 下载失败：%2").arg(QString::fromStdString(m_emulator.name), reason);
    });
    initView();
}

EmuItemWidget::~EmuItemWidget() = default;

void EmuItemWidget::setRunner(Runner r)
{
    runner() = std::move(r);
}

ProgressButton *EmuItemWidget::downloadButton() const
{
    return ui->btnDownload;
}

void EmuItemWidget::buildForm()
{
    setObjectName(QStringLiteral("EmuItemWidget"));
    resize(380, 104);
    QVBoxLayout *verticalLayout = nullptr;
    ui->frmCard = RowCard::build(this, verticalLayout);
    auto *horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto label = [this](const char *name) {
        auto *l = new QLabel(ui->frmCard);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    ui->lblName = label("lblName");
    ui->lblStatus = label("lblStatus");
    ui->lblVersion = label("lblVersion");
    horizontalLayout_2->addWidget(ui->lblName);
    horizontalLayout_2->addWidget(ui->lblStatus);
    horizontalLayout_2->addWidget(ui->lblVersion);
    horizontalLayout_2->addStretch(1);
    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(8);
    auto tool = [&](const char *name) {
        auto *b = new QToolButton(ui->frmCard);
        b->setObjectName(QLatin1String(name));
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        horizontalLayout->addWidget(b);
        return b;
    };
    ui->tbReset = tool("tbReset");
    ui->tbRemove = tool("tbRemove");
    ui->tbOpen = tool("tbOpen");
    ui->tbSetting = tool("tbSetting");
    ui->btnDownload = new ProgressButton(ui->frmCard);
    ui->btnDownload->setObjectName(QStringLiteral("btnDownload"));
    ui->btnDownload->setFixedWidth(60);
    horizontalLayout->addWidget(ui->btnDownload);
    horizontalLayout_2->addLayout(horizontalLayout);
    verticalLayout->addLayout(horizontalLayout_2);

    ui->lblDesc = label("lblDesc");
    ui->lblDesc->setWordWrap(true);
    verticalLayout->addWidget(ui->lblDesc, 1);
}

void EmuItemWidget::retranslateUi()
{
    ui->tbReset->setToolTip(tr("重置配置"));
    ui->tbRemove->setToolTip(tr("卸载"));
    ui->tbOpen->setToolTip(tr("打开文件夹"));
    ui->tbSetting->setToolTip(tr("设置"));
}

void EmuItemWidget::initView()
{
    std::string platform = emulatorTypeName(m_emulator.emu_type);
    if (platform.empty())
        platform = "UNKNOW";
    ui->lblName->setText(QString::fromStdString(fmt::format("{}({})", m_emulator.name, platform)));
    ui->lblVersion->setText(QStringLiteral("v") + QString::fromStdString(m_emulator.version));
    ui->lblDesc->setText(QCoreApplication::translate("TK", m_emulator.desc.c_str()));
    ui->tbOpen->setIcon(QIcon(QStringLiteral(":/icon/ic_open.svg")));
    ui->tbRemove->setIcon(QIcon(QStringLiteral(":/icon/ic_remove.svg")));
    ui->tbReset->setIcon(QIcon(QStringLiteral(":/icon/ic_redo.svg")));
    ui->tbSetting->setIcon(QIcon(QStringLiteral(":/icon/ic_setting.svg")));
    updateStatus();
}

void EmuItemWidget::updateStatus()
{
    const bool installed = m_emulator.installed;
    RowCard::showInstalled(ui->lblStatus, installed, tr("已安装"), tr("未安装"));
    for (QToolButton *b : {ui->tbReset, ui->tbRemove, ui->tbOpen, ui->tbSetting})
        b->setVisible(installed);
    ui->btnDownload->setVisible(!installed);
    // The values the first item of this emulator's task carries: the button follows (and
    // adopts) any queued download of this emulator, also one the launch flow started.
    ui->btnDownload->targetId = static_cast<int32_t>(m_emulator.id);
    ui->btnDownload->itemType = kEmulatorItemType;
    if (ui->btnDownload->taskId == 0)
        ui->btnDownload->setText(installed ? QString() : tr("下载"));
}

bool EmuItemWidget::confirm(const QString &text)
{
    return MessageBox2::showMessageBox(this, tr("提示"), text, QMessageBox::Warning,
                                       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
           == QMessageBox::Ok;
}

void EmuItemWidget::onDownloadClicked()
{
    TK_ASSERT_GUI_THREAD();
    SPDLOG_INFO("download emulator {}...", m_emulator.name);
    // This row's own package, fetched only when the library can record it, as the launch's
    // fetch; a row the library lost meanwhile is fetched as the page shows it (its end writes
    // the row again).
    db::Emulator row = m_emulator;
    const db::Result read = EmulatorUtil::readRowToFetch(m_emulator.id, row);
    if (read.failed()) {
        AppUtil2::libraryFailed(tr("下载失败"), read.fault(), window());
        return;
    }
    ui->btnDownload->start(DownloadMgr::createEmulatorTask(row));
}

void EmuItemWidget::on_tbReset_clicked()
{
    if (!confirm(tr("确认重置配置？")))
        return;
    const std::wstring dir = EmulatorUtil::packageDir(static_cast<int>(m_emulator.emu_type), m_emulator.name);
    if (dir.empty()) {
        SPDLOG_WARN("reset refused, no folder of its own. emu {}", m_emulator.name);
        return;
    }
    // The integration makes them again from the package's defaults at the next run.
    FileUtil::remove(dir + L"/UserGamePadCfg");
    FileUtil::remove(dir + L"/UserKeyBoardCfg");
    SPDLOG_INFO("reset emu config. {}", m_emulator.name);
}

void EmuItemWidget::on_tbRemove_clicked()
{
    if (!confirm(tr("确认删除模拟器【%1】?").arg(QString::fromStdString(m_emulator.name))))
        return;
    // The row first: files removed under a row that still says installed would be launched.
    db::Emulator stored = m_emulator;
    db::Result done = DbUtil::getById(m_emulator.id, stored);
    if (!done.failed()) {
        stored.installed = false;
        done = DbUtil::replace(stored);
    }
    if (!done.ok()) {
        AppUtil2::libraryFailed(tr("删除失败"), done.fault(), window());
        return;
    }
    m_emulator = stored;

    // Only a folder of the package's own is emptied: a name that would point at the platform's
    // folder, or above it, would take other packages (or the whole program folder) along.
    const std::wstring dir = EmulatorUtil::packageDir(static_cast<int>(m_emulator.emu_type), m_emulator.name);
    if (dir.empty())
        SPDLOG_WARN("uninstall keeps the files, no folder of its own. emu {}", m_emulator.name);
    else
        FileUtil::clearDir(dir);
    updateStatus();

    const auto itemId = static_cast<int32_t>(m_emulator.emu_type + kEmulatorItemBase);
    if (const DownloadTaskItemPtr item = DownloadMgr::findItem(itemId, static_cast<int32_t>(m_emulator.id))) {
        DownloadMgr *mgr = DownloadMgr::instance();
        std::unique_lock<std::recursive_mutex> lock;
        if (mgr)
            lock = std::unique_lock<std::recursive_mutex>(mgr->mutex);
        item->finished = false;
    }
    SPDLOG_INFO("emu removed. {}", m_emulator.name);
    if (SignalMgr *hub = SignalMgr::instance())
        emit hub->emulatorRemoved(static_cast<uint64_t>(m_emulator.id));
}

void EmuItemWidget::on_tbOpen_clicked()
{
    const std::wstring dir = EmulatorUtil::packageDir(static_cast<int>(m_emulator.emu_type), m_emulator.name);
    if (dir.empty())
        return;
    DesktopOpen::folder(QString::fromStdWString(dir), window());
}

void EmuItemWidget::on_tbSetting_clicked()
{
    TK_ASSERT_GUI_THREAD();
    // One run per row at a time; the emulator layer refuses a run beside a game as well.
    if (m_running)
        return;
    m_running = true;
    const db::Emulator row = m_emulator;
    const Runner run = runner() ? runner() : Runner(&EmulatorUtil::runEmulator);
    // The window keeps answering while the emulator runs; the row may go with its dialog.
    const QPointer<EmuItemWidget> self(this);
    BackgroundJob::wait(this, [run, row] { return run(row); });
    if (self)
        m_running = false;
}

void EmuItemWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        initView();
    }
    QWidget::changeEvent(event);
}
