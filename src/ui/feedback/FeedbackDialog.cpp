/*
 * Builds the feedback dialog's form in code, caps the description, keeps the picked pictures in
 * m_attachments and sends the report. Every add or remove changes m_attachments first, then
 * showAttachments redraws all slots from that list. On OK the entered fields are copied into a
 * Report and send runs on a pool thread through BackgroundJob::wait while a spinner shows. send
 * uploads the log archive, then the screenshots, then posts the report, and stops at the first
 * upload that fails. The step in its outcome lets the OK handler tell an upload refusal from a
 * report failure.
 */
#include "ui/feedback/FeedbackDialog.h"

#include "app/BackgroundJob.h"
#include "app/Log.h"
#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "download/ZipUtil.h"
#include "records/UploadResp.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/FileChooser.h"
#include "ui/base/DialogFrame.h"
#include "ui/widgets/LoadingWidget2.h"
#include "web/TKHttp.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include <optional>

namespace {

// What the report sent, or the step that stopped it.
struct SendOutcome
{
    // Report means the send reached the report post and code is that post's result; the other two
    // steps mean that upload failed, and code and msg are its own.
    enum Step { Report, LogUpload, ScreenshotUpload } step = Report;
    int code = 0;
    std::string msg;
};

// Only standard strings, so the pool job gets its own copy and never touches a widget.
struct Report
{
    std::string desc;
    std::vector<std::wstring> screenshots;
    std::string qq;
    std::string mobile;
};

// The log tail zipped and uploaded, the screenshots uploaded, then the report itself. Runs on
// a pool thread; touches no widget.
SendOutcome send(const Report &report)
{
    // Every path that reaches the report post leaves step at Report.
    SendOutcome out;
    // All three requests share one message buffer, so the text returned is the failing or last
    // call's.
    auto msg = std::make_shared<std::string>();
    std::string attach;
    const std::wstring logFile = getLogFilePath();
    // An empty path means no copy was made; the report is still sent, just without a log link.
    const std::wstring copy = TkUtil::cropFile(logFile);
    if (!copy.empty() && FileUtil::exists(copy)) {
        const std::wstring archive = FileUtil::getParentPath(copy) + L"/" + FileUtil::getBaseName(copy) + L".zip";
        // An archive left from an earlier send is deleted before compressing.
        if (FileUtil::exists(archive))
            FileUtil::remove(archive);
        if (ZipUtil::compress({copy}, archive)) {
            std::vector<apifox::UploadResp> uploaded;
            const int code = TKHttp::upload({archive}, uploaded, msg);
            // A failed log upload ends the whole send: no screenshots are uploaded and no report
            // is posted.
            if (code != TKHttp::RESULT_OK)
                return {SendOutcome::LogUpload, code, *msg};
            // With no entry or no data in the response, attach stays empty and the report carries
            // no log link.
            if (!uploaded.empty() && uploaded.front().data)
                attach = uploaded.front().data->fullurl;
            SPDLOG_DEBUG("attach url {}", attach);
        } else {
            // A compression failure is not fatal; the report goes on without the log.
            SPDLOG_WARN("zip compress fail.");
        }
    } else {
        SPDLOG_WARN("log file not exist. {}", StrUtil::wideToUtf8(copy.empty() ? logFile : copy));
    }

    std::vector<apifox::UploadResp> images;
    // With no screenshots, no upload request is made and images stays empty.
    if (!report.screenshots.empty()) {
        const int code = TKHttp::upload(report.screenshots, images, msg);
        if (code != TKHttp::RESULT_OK)
            return {SendOutcome::ScreenshotUpload, code, *msg};
    }
    // The post's result comes back as it is, success or not; on_btnOk_clicked decides what to
    // show.
    out.code = TKHttp::feedback(report.desc, images, attach, report.qq, report.mobile, msg);
    out.msg = *msg;
    // The cropped copy is deleted only here, once the report has been posted.
    if (!copy.empty())
        FileUtil::remove(copy);
    return out;
}

} // namespace

// Plain pointers to the form's widgets; Qt parents own them, and this struct only keeps them
// reachable.
struct FeedbackDialog::Form
{
    QWidget *wigTitleBar = nullptr;
    QWidget *centralWidget = nullptr;
    QLabel *lblDesc = nullptr;
    QTextEdit *edtDesc = nullptr;
    QWidget *wigAttachments = nullptr;
    QLabel *lblContact = nullptr;
    QLineEdit *edtPhone = nullptr;
    QLineEdit *edtQQ = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *descCounter = nullptr;
    // One picture slot per possible attachment; slot i shows m_attachments[i].
    QLabel *items[kMaxAttachments] = {};
    // The add tile; a press on it reaches onItemAdded through eventFilter.
    QWidget *updater = nullptr;
    QLabel *attachmentCounter = nullptr;
};

FeedbackDialog::FeedbackDialog(QWidget *parent) : BaseDialog(parent), ui(std::make_unique<Form>())
{
    // The default picker opens the open-file dialog in FileChooser::startFolder; a test may
    // replace pickFiles before any click.
    pickFiles = [](QWidget *owner, const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileNames(owner, caption, FileChooser::startFolder(), filter);
    };
    buildForm();
    setWindowTitle(tr("意见反馈"));
    initTitleBar(ui->wigTitleBar);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connects on_edtDesc_textChanged and on_btnOk_clicked through the object names set in
    // buildForm, so it must run after buildForm and those names must not change.
    QMetaObject::connectSlotsByName(this);
}

FeedbackDialog::~FeedbackDialog() = default;

void FeedbackDialog::buildForm()
{
    setObjectName(QStringLiteral("FeedbackDialog"));
    resize(457, 461);
    const DialogFrame frame = DialogFrame::build(this, "verticalLayout");
    ui->wigTitleBar = frame.titleBar;
    ui->centralWidget = frame.centralWidget;

    auto *verticalLayout_2 = new QVBoxLayout(ui->centralWidget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(16, 16, 16, 16);
    ui->lblDesc = new QLabel(ui->centralWidget);
    ui->lblDesc->setObjectName(QStringLiteral("lblDesc"));
    verticalLayout_2->addWidget(ui->lblDesc);
    ui->edtDesc = new QTextEdit(ui->centralWidget);
    ui->edtDesc->setObjectName(QStringLiteral("edtDesc"));
    ui->edtDesc->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui->edtDesc->setUndoRedoEnabled(false);
    // Plain text only: the description is sent as text and its limit counts characters.
    ui->edtDesc->setAcceptRichText(false);
    verticalLayout_2->addWidget(ui->edtDesc, 1);
    ui->wigAttachments = new QWidget(ui->centralWidget);
    ui->wigAttachments->setObjectName(QStringLiteral("wigAttachments"));
    ui->wigAttachments->setMinimumHeight(116);
    verticalLayout_2->addWidget(ui->wigAttachments);
    ui->lblContact = new QLabel(ui->centralWidget);
    ui->lblContact->setObjectName(QStringLiteral("lblContact"));
    verticalLayout_2->addWidget(ui->lblContact);
    ui->edtPhone = new QLineEdit(ui->centralWidget);
    ui->edtPhone->setObjectName(QStringLiteral("edtPhone"));
    verticalLayout_2->addWidget(ui->edtPhone);
    ui->edtQQ = new QLineEdit(ui->centralWidget);
    ui->edtQQ->setObjectName(QStringLiteral("edtQQ"));
    verticalLayout_2->addWidget(ui->edtQQ);
    auto *horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 20, 0, 0);
    horizontalLayout_2->addStretch(1);
    ui->btnOk = new QPushButton(ui->centralWidget);
    ui->btnOk->setObjectName(QStringLiteral("btnOk"));
    ui->btnOk->setAutoDefault(false);
    horizontalLayout_2->addWidget(ui->btnOk);
    ui->btnCancel = new QPushButton(ui->centralWidget);
    ui->btnCancel->setObjectName(QStringLiteral("btnCancel"));
    ui->btnCancel->setAutoDefault(false);
    horizontalLayout_2->addWidget(ui->btnCancel);
    verticalLayout_2->addLayout(horizontalLayout_2);

    // The description counter sits in the text box's lower right corner.
    ui->descCounter = new QLabel(QStringLiteral("0/%1").arg(kDescLimit), ui->edtDesc);
    ui->descCounter->setObjectName(QStringLiteral("lblDescCounter"));
    ui->descCounter->setFixedSize(100, 20);
    ui->descCounter->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    auto *counterLayout = new QHBoxLayout(ui->edtDesc);
    counterLayout->setContentsMargins(0, 0, 0, 0);
    counterLayout->addWidget(ui->descCounter, 0, Qt::AlignRight | Qt::AlignBottom);

    // QQ takes 5 to 11 digits and mobile exactly 11; both fields may be left empty.
    ui->edtQQ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{5,11}")), this));
    ui->edtPhone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{11}")), this));

    auto *row = new QHBoxLayout(ui->wigAttachments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    for (int i = 0; i < kMaxAttachments; ++i) {
        auto *slot = new QLabel(ui->wigAttachments);
        slot->setObjectName(QStringLiteral("lblItem%1").arg(i + 1));
        slot->setFixedSize(100, 100);
        slot->setScaledContents(true);
        // Slots start hidden; showAttachments shows only the filled ones.
        slot->hide();
        auto *corner = new QHBoxLayout(slot);
        corner->setContentsMargins(0, 2, 2, 0);
        auto *remove = new QToolButton(slot);
        remove->setObjectName(QStringLiteral("tbRemove%1").arg(i + 1));
        remove->setIconSize(QSize(18, 18));
        remove->setIcon(QIcon(QStringLiteral(":/icon/ic_remove_dark.svg")));
        corner->addWidget(remove, 0, Qt::AlignRight | Qt::AlignTop);
        // Index i is captured once; because showAttachments packs the list from the front, slot i
        // always shows the i-th attachment, which the button then removes.
        connect(remove, &QToolButton::clicked, this, [this, slot, i] { onItemRemoved(slot, i); });
        ui->items[i] = slot;
        row->addWidget(slot, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    ui->updater = new QWidget(ui->wigAttachments);
    ui->updater->setObjectName(QStringLiteral("updater"));
    ui->updater->setAttribute(Qt::WA_StyledBackground);
    ui->updater->setFixedSize(100, 100);
    ui->updater->setCursor(Qt::PointingHandCursor);
    // A plain widget has no clicked signal, so eventFilter watches it for presses.
    ui->updater->installEventFilter(this);
    auto *tile = new QVBoxLayout(ui->updater);
    auto *lblAdd = new QLabel(ui->updater);
    lblAdd->setObjectName(QStringLiteral("lblAdd"));
    // Drawn at its shown size: a vector picture stretched as a bitmap blurs.
    lblAdd->setFixedSize(60, 60);
    lblAdd->setAlignment(Qt::AlignCenter);
    // Rendered at the screen's pixel ratio so the icon stays sharp on scaled displays.
    lblAdd->setPixmap(QIcon(QStringLiteral(":/icon/ic_add_24px.svg")).pixmap(QSize(40, 40), devicePixelRatioF()));
    tile->addWidget(lblAdd, 1, Qt::AlignCenter);
    ui->attachmentCounter = new QLabel(QStringLiteral("0/%1").arg(kMaxAttachments), ui->updater);
    ui->attachmentCounter->setObjectName(QStringLiteral("lblAttachmentCounter"));
    ui->attachmentCounter->setAlignment(Qt::AlignCenter);
    tile->addWidget(ui->attachmentCounter, 0, Qt::AlignCenter);
    row->addWidget(ui->updater, 1, Qt::AlignLeft | Qt::AlignVCenter);

    retranslateUi();
}

void FeedbackDialog::retranslateUi()
{
    setWindowTitle(tr("意见反馈"));
    ui->lblDesc->setText(tr("描述"));
    ui->edtDesc->setPlaceholderText(tr("请输入问题描述，可点击正文按钮提交截图，方便我们排查问题"));
    ui->lblContact->setText(tr("联系方式"));
    ui->edtPhone->setPlaceholderText(tr("手机号码（非必填）"));
    ui->edtQQ->setPlaceholderText(tr("QQ号码（非必填）"));
    ui->btnOk->setText(tr("确定"));
    ui->btnCancel->setText(tr("取消"));
}

bool FeedbackDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The press is still passed on after the picker has run.
    if (watched == ui->updater && event->type() == QEvent::MouseButtonPress)
        onItemAdded();
    return BaseDialog::eventFilter(watched, event);
}

void FeedbackDialog::on_edtDesc_textChanged()
{
    QString text = ui->edtDesc->toPlainText();
    if (text.size() > kDescLimit) {
        int cut = kDescLimit;
        // Never half of a character outside the basic plane.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
        // Without the blocker, setPlainText would call this slot again.
        const QSignalBlocker blocker(ui->edtDesc);
        ui->edtDesc->setPlainText(text);
        ui->edtDesc->moveCursor(QTextCursor::End);
    }
    // The count is in UTF-16 units, so a character outside the basic plane counts as two.
    ui->descCounter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kDescLimit));
}

void FeedbackDialog::onItemAdded()
{
    // All slots full: the picker is not opened.
    if (m_attachments.size() >= kMaxAttachments)
        return;
    const QStringList chosen = pickFiles(this, tr("选择图片"), tr("图片文件 (%1)").arg(QStringLiteral("*.png *.bmp *.jpg")));
    // Example: with 1 attached and 3 chosen, room is 2 and only the first two are looked at; a
    // chosen file that is too large or already attached still uses up one of those places.
    const int room = kMaxAttachments - static_cast<int>(m_attachments.size());
    for (int i = 0; i < chosen.size() && i < room; ++i) {
        const QString &path = chosen.at(i);
        if (QFileInfo(path).size() > kMaxPictureBytes) {
            SPDLOG_WARN("file too large. file {}", path);
            continue;
        }
        if (m_attachments.contains(path))
            continue;
        m_attachments.append(path);
    }
    showAttachments();
}

void FeedbackDialog::onItemRemoved(QLabel *, int index)
{
    // An index past the end of the list only triggers a redraw.
    if (index >= 0 && index < m_attachments.size())
        m_attachments.removeAt(index);
    showAttachments();
}

void FeedbackDialog::showAttachments()
{
    for (int i = 0; i < kMaxAttachments; ++i) {
        QLabel *slot = ui->items[i];
        if (i >= m_attachments.size()) {
            slot->hide();
            // Cleared as well as hidden, so a removed picture does not linger in the slot.
            slot->clear();
            continue;
        }
        // Filled without distortion: the middle of the picture at the slot's proportions.
        QPixmap pixmap(m_attachments.at(i));
        // An unreadable file leaves the slot empty but stays in the attachment list.
        if (!pixmap.isNull()) {
            // Example: a 400x200 picture in a 100x100 slot scales to 200x100, then a 100x100
            // square is copied from x=50, y=0.
            pixmap = pixmap.scaled(slot->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            pixmap = pixmap.copy((pixmap.width() - slot->width()) / 2, (pixmap.height() - slot->height()) / 2,
                                 slot->width(), slot->height());
        }
        slot->setPixmap(pixmap);
        slot->setProperty("path", m_attachments.at(i));
        slot->show();
    }
    ui->attachmentCounter->setText(QStringLiteral("%1/%2").arg(m_attachments.size()).arg(kMaxAttachments));
}

void FeedbackDialog::on_btnOk_clicked()
{
    // Widgets are read here and the spinner is shown, so this must run on the GUI thread.
    TK_ASSERT_GUI_THREAD();
    // A second click while the report is on its way (the window keeps handling events).
    if (m_sending)
        return;
    const QString desc = ui->edtDesc->toPlainText();
    if (desc.isEmpty()) {
        AppUtil2::warning(tr("请输入描述内容"), this);
        ui->edtDesc->setFocus();
        return;
    }
    // The spinner is owned by this scope, so it goes away on every return below.
    const std::unique_ptr<LoadingWidget2> spinner = LoadingWidget2::popup(this, tr("反馈中"));
    // Lets the spinner paint before the fields are read and the wait begins.
    QCoreApplication::processEvents();

    Report report;
    report.desc = desc.toStdString();
    for (const QString &path : m_attachments)
        report.screenshots.push_back(path.toStdWString());
    report.qq = ui->edtQQ->text().toStdString();
    report.mobile = ui->edtPhone->text().toStdString();
    // On the pool while the dialog waits, so the window keeps painting.
    m_sending = true;
    // The report is captured by value, so the pool job never reads the dialog.
    const std::optional<SendOutcome> result = BackgroundJob::wait(this, [report] { return send(report); });
    m_sending = false;
    if (!result)
        return; // the program is quitting
    const SendOutcome &outcome = *result;

    // A refused upload shows the server's message as a warning; the dialog stays open with
    // everything entered.
    if (outcome.step != SendOutcome::Report) {
        AppUtil2::warning(QString::fromStdString(outcome.msg), this);
        return;
    }
    if (outcome.code == TKHttp::RESULT_OK) {
        AppUtil2::success(tr("反馈成功"));
        // The dialog closes only when the report itself succeeded.
        close();
        return;
    }
    AppUtil2::error(tr("反馈失败(%1)").arg(QString::fromStdString(outcome.msg)), this);
}
