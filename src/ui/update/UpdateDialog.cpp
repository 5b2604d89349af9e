#include "ui/update/UpdateDialog.h"

#include "app/BackgroundJob.h"
#include "app/Config.h"
#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/PlainFileName.h"
#include "download/TaskStatus.h"
#include "platform/Process.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/DialogFrame.h"
#include "ui/gameitem/ProgressButton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace {

const char *const kTaskIdProperty = "TASK_ID";

bool isZip(const std::wstring &fileName)
{
    return StrUtil::toUpperW(FileUtil::getExtension(fileName)) == L"ZIP";
}

} // namespace

struct UpdateDialog::Form
{
    QWidget *wigTitleBar = nullptr;
    QWidget *centralWidget = nullptr;
    QTextEdit *edtContent = nullptr;
    QCheckBox *cbSkipVersion = nullptr;
    ProgressButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};

UpdateDialog::UpdateDialog(apifox::UpdateInfo info, QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Form>()), m_info(std::move(info))
{
    exitProgram = [](int code) { QCoreApplication::exit(code); };
    buildForm();
    retranslateUi();
    initTitleBar(ui->wigTitleBar);
    // Plain or rich text, as the notes are written.
    ui->edtContent->setText(QString::fromStdString(m_info.description));
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);
    // Only a click the button left unhandled starts a download: one that took the waiting
    // download back leaves it at that.
    connect(ui->btnOk, &ProgressButton::clickHandled, this, [this](ProgressButton::Click what) {
        if (what == ProgressButton::Click::Unbound)
            onUpdateClicked();
    });
    if (DownloadMgr *mgr = DownloadMgr::instance())
        connect(mgr, &DownloadMgr::taskStatusChanged, this, &UpdateDialog::onTaskStatusChanged);
}

UpdateDialog::~UpdateDialog()
{
    // An unfinished update download goes with the dialog; a finished installer stays. Its
    // removal is announced at once, to a dialog that no longer listens.
    if (DownloadMgr *mgr = DownloadMgr::instance())
        disconnect(mgr, nullptr, this, nullptr);
    DownloadMgr::remove(boundTaskId());
}

int UpdateDialog::run(const apifox::UpdateInfo &info, QWidget *parent)
{
    UpdateDialog dialog(info, parent);
    return dialog.exec();
}

void UpdateDialog::buildForm()
{
    setObjectName(QStringLiteral("UpdateDialog"));
    resize(450, 354);
    setMinimumWidth(450);
    const DialogFrame frame = DialogFrame::build(this, "verticalLayout");
    ui->wigTitleBar = frame.titleBar;
    ui->centralWidget = frame.centralWidget;

    auto *verticalLayout_2 = new QVBoxLayout(ui->centralWidget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(16);
    verticalLayout_2->setContentsMargins(16, 16, 16, 16);
    ui->edtContent = new QTextEdit(ui->centralWidget);
    ui->edtContent->setObjectName(QStringLiteral("edtContent"));
    ui->edtContent->setReadOnly(true);
    ui->edtContent->setFocusPolicy(Qt::NoFocus);
    ui->edtContent->setUndoRedoEnabled(false);
    ui->edtContent->setAcceptRichText(true);
    verticalLayout_2->addWidget(ui->edtContent, 1);

    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(0, 20, 0, 0);
    ui->cbSkipVersion = new QCheckBox(ui->centralWidget);
    ui->cbSkipVersion->setObjectName(QStringLiteral("cbSkipVersion"));
    horizontalLayout->addWidget(ui->cbSkipVersion);
    horizontalLayout->addStretch(1);
    ui->btnOk = new ProgressButton(ui->centralWidget);
    ui->btnOk->setObjectName(QStringLiteral("btnOk"));
    ui->btnOk->setAutoDefault(false);
    // As wide as its neighbour: it carries the download's progress.
    ui->btnOk->setMinimumWidth(80);
    horizontalLayout->addWidget(ui->btnOk);
    ui->btnCancel = new QPushButton(ui->centralWidget);
    ui->btnCancel->setObjectName(QStringLiteral("btnCancel"));
    ui->btnCancel->setAutoDefault(false);
    horizontalLayout->addWidget(ui->btnCancel);
    verticalLayout_2->addLayout(horizontalLayout);
}

void UpdateDialog::retranslateUi()
{
    setWindowTitle(tr("发现新版本"));
    ui->cbSkipVersion->setText(tr("当前版本不再提示更新"));
    // The button's own caption while it follows a download.
    if (ui->btnOk->taskId == 0 && boundTaskId() == 0)
        ui->btnOk->setText(tr("更新"));
    ui->btnCancel->setText(tr("取消"));
}

int UpdateDialog::boundTaskId() const
{
    return ui->btnOk->property(kTaskIdProperty).toInt();
}

std::wstring UpdateDialog::saveDir(bool unzip)
{
    return unzip ? TkUtil::tmpDir + L"/update" : TkUtil::tmpDir;
}

void UpdateDialog::onUpdateClicked()
{
    TK_ASSERT_GUI_THREAD();
    // One download per dialog.
    if (boundTaskId() > 0)
        return;
    // The name the installer is saved under: the address's last path piece, without its query,
    // never a name that leaves the folder.
    const std::wstring fileName =
        plainFileName(QUrl(QString::fromStdString(m_info.downloadurl)).path(QUrl::FullyDecoded).toStdWString());
    if (fileName.empty()) {
        SPDLOG_ERROR("update url without a file name. {}", m_info.downloadurl);
        AppUtil2::error(tr("更新地址无效"), this);
        return;
    }
    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = StrUtil::utf8ToWide(fmt::format("{}v{}", tr("Tenrik模拟器").toStdString(), m_info.version));

    // The address as the service gave it: an https address stays https, and is fetched over TLS
    // with the server's certificate verified.
    const std::wstring url = StrUtil::utf8ToWide(m_info.downloadurl);
    auto item = std::make_shared<tagDownloadTaskItem>();
    item->id = 1;
    item->multiFile = false;
    tagDownloadTaskItemUrl source;
    source.url = url;
    item->urls.push_back(source);
    item->fileName = fileName;
    item->unzip = isZip(item->fileName);
    item->saveDir = saveDir(item->unzip);
    item->itemType = ITEM_INSTALLER;
    item->targetId = 0;
    task->items.push_back(item);
    m_unzip = item->unzip;

    ui->btnOk->targetId = item->targetId;
    ui->btnOk->itemType = ITEM_INSTALLER;
    if (!ui->btnOk->start(task)) {
        AppUtil2::error(tr("更新下载未能开始"), this);
        return;
    }
    ui->btnOk->setProperty(kTaskIdProperty, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(task->id)));
    SPDLOG_INFO("update download. version {}, url {}", m_info.version, m_info.downloadurl);
}

std::wstring UpdateDialog::installerOf(const DownloadInfo &info, bool unzip, std::string &why)
{
    if (!unzip) {
        const std::wstring file = info.currentFile;
        if (file.empty() || !FileUtil::exists(file)) {
            why = "the downloaded installer is missing";
            return {};
        }
        const uint64_t size = FileUtil::getFileSize(file);
        if (size == 0 || (info.totalSize > 0 && size != static_cast<uint64_t>(info.totalSize))) {
            why = fmt::format("the downloaded installer is incomplete ({} of {} bytes)", size, info.totalSize);
            return {};
        }
        return file;
    }
    // An archive: the one Windows program it holds at its top.
    const std::wstring dir = saveDir(true);
    std::vector<std::wstring> programs;
    for (const std::wstring &file : FileUtil::listFiles(dir)) {
        if (platform::Process::isWindowsExecutable(StrUtil::wideToUtf8(file)))
            programs.push_back(file);
    }
    if (programs.size() != 1) {
        why = programs.empty() ? "the update package holds no installer"
                               : "the update package holds more than one program";
        return {};
    }
    return programs.front();
}

void UpdateDialog::onTaskStatusChanged(DownloadInfo info)
{
    if (boundTaskId() != info.taskId)
        return;
    if (info.status == REMOVED) {
        // Taken back by a click on "就绪", or removed elsewhere: let go of it like a failed one,
        // so that the next "更新" starts a new download.
        SPDLOG_INFO("update download taken back. task {}", info.taskId);
        ui->btnOk->setProperty(kTaskIdProperty, QVariant());
        ui->btnOk->setText(tr("更新"));
        return;
    }
    if (info.status == FAILED) {
        // The user sees why and may try again: the failed task leaves the queue (the button has
        // already let go of it) and the next click starts a new one. The reason alone, as the
        // download page shows it: a longer text would not fit over this dialog.
        const QString reason = info.reason.empty() ? QCoreApplication::translate("DownloadMgr", "下载失败")
                                                   : QString::fromStdWString(info.reason);
        SPDLOG_ERROR("update download failed. {}", reason.toStdString());
        ui->btnOk->setProperty(kTaskIdProperty, QVariant());
        DownloadMgr::remove(static_cast<int32_t>(info.taskId));
        ui->btnOk->setText(tr("更新"));
        AppUtil2::error(reason, this);
        return;
    }
    if (info.status != FINISHED)
        return;
    std::string why;
    const std::wstring installer = installerOf(info, m_unzip, why);
    if (!installer.empty()) {
        const std::string path = StrUtil::wideToUtf8(installer);
        const std::string dir = StrUtil::wideToUtf8(FileUtil::getParentPath(installer));
        // Off the GUI thread: a Windows installer may first wait for the Wine prefix to be made.
        const QPointer<UpdateDialog> self(this);
        const std::function<void(int)> exit = exitProgram;
        const auto started = BackgroundJob::wait(nullptr, [path, dir] {
            const bool ok = platform::Process::startDetached(path, {}, dir);
            return std::make_pair(ok, platform::Process::lastError());
        });
        if (!started)
            return;
        if (started->first) {
            SPDLOG_INFO("installer started. {}", path);
            // The installer replaces this program: it ends even if the dialog went meanwhile.
            exit(0);
            return;
        }
        if (!self)
            return;
        why = started->second;
    }
    // The program keeps running: the user sees why and may try again later.
    SPDLOG_ERROR("installer not started. {}", why);
    AppUtil2::error(tr("安装程序未能启动：%1").arg(QString::fromStdString(why)), this);
}

void UpdateDialog::on_cbSkipVersion_clicked()
{
    Config::instance().SkipVersion = ui->cbSkipVersion->isChecked() ? StrUtil::utf8ToWide(m_info.version) : std::wstring();
    Config::save(Config::Change::PlayerChoice, this);
}
