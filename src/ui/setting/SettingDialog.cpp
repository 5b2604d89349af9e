/*
 * Builds the settings dialog's widgets in code, fills them from Config and writes them back
 * through saveIni, which runs on every close and whenever the emulator, module or licence page
 * button is clicked. buildForm gives each widget an object name so that
 * QMetaObject::connectSlotsByName can wire the on_<name>_<signal> slots; that is why the
 * constructor connects only after the form is built and filled. The emulator and module lists are
 * read on the pool through BackgroundJob::wait, then made a few rows per event-loop turn by
 * SlicedFill, each list once. Download status signals find a row by its task id and refresh it.
 * Language and theme changes go through askRestart, which saves, closes and ends the program with
 * kRestartCode.
 */
#include "ui/setting/SettingDialog.h"

#include "app/BackgroundJob.h"
#include "app/Config.h"
#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/ModuleUtil.h"
#include "download/TaskStatus.h"
#include "emulator/DownloadFolder.h"
#include "platform/Autostart.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/DesktopOpen.h"
#include "ui/base/DialogFrame.h"
#include "ui/base/FileChooser.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/setting/EmuItemWidget.h"
#include "ui/setting/ModuleItemWidget.h"
#include "ui/update/TkUtilUpdate.h"
#include "ui/widgets/MessageBox2.h"
#include "ui/widgets/SlicedFill.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

// Plain pointers to the widgets buildForm creates; each widget is owned by its Qt parent, so Form
// only refers to them and frees nothing.
struct SettingDialog::Form
{
    QWidget *wigTitleBar = nullptr;
    QWidget *centralWidget = nullptr;
    QWidget *wigLeft = nullptr;
    QPushButton *btnRoutine = nullptr;
    QPushButton *btnEmu = nullptr;
    QPushButton *btnModule = nullptr;
    QPushButton *btnLicense = nullptr;
    QButtonGroup *buttonGroup = nullptr;
    QStackedWidget *stack = nullptr;
    QWidget *pageRoutine = nullptr;
    QWidget *pageLicense = nullptr;
    QWidget *pageEmu = nullptr;
    QWidget *pageModule = nullptr;
    QLabel *lblSubTitle1 = nullptr;
    QLabel *lblSubTitle2 = nullptr;
    QLabel *lblSubTitle3 = nullptr;
    QLabel *lblSubTitle4_2 = nullptr;
    QLabel *lblSubTitle4 = nullptr;
    QLabel *lblSubTitle5 = nullptr;
    QLabel *lblSubTitle4_3 = nullptr;
    QCheckBox *chkStartup = nullptr;
    QRadioButton *rbTray = nullptr;
    QRadioButton *rbExitApp = nullptr;
    QRadioButton *rbAuto = nullptr;
    QRadioButton *rbGamepad = nullptr;
    QRadioButton *rbKeyboard = nullptr;
    QRadioButton *rbCN = nullptr;
    QRadioButton *rbEN = nullptr;
    QRadioButton *rbTW = nullptr;
    QLineEdit *edtPath = nullptr;
    QPushButton *btnPathChange = nullptr;
    QPushButton *btnPathOpen = nullptr;
    QRadioButton *rbUpdateStartup = nullptr;
    QRadioButton *rbUpdateManual = nullptr;
    QPushButton *btnUpdate = nullptr;
    QRadioButton *rbThemeAuto = nullptr;
    QRadioButton *rbThemeLight = nullptr;
    QRadioButton *rbThemeDark = nullptr;
    QButtonGroup *buttonGroup_2 = nullptr;
    QButtonGroup *buttonGroup_3 = nullptr;
    QButtonGroup *bgLanguage = nullptr;
    QButtonGroup *buttonGroup_4 = nullptr;
    QButtonGroup *bgTheme = nullptr;
    QTextEdit *edtLicense = nullptr;
    QListWidget *lstEmu = nullptr;
    QListWidget *lstModule = nullptr;
};

namespace {

// Stack indexes, in the order buildForm adds the pages: routine first, licence second, then
// emulators and modules.
enum Page { PageRoutine = 0, PageLicense = 1, PageEmu = 2, PageModule = 3 };

// Rows a list of the dialog shows at most: what the service offers many times over, few enough
// to be made at once without holding up the window.
constexpr std::size_t kMaxRows = 100;
// Rows made in one turn of the event loop (each a styled card of ten widgets).
constexpr int kRowsPerTurn = 6;

// The theme the program runs in: the settings' value when a settings dialog first opens, before
// any dialog stored another one (a theme is applied only at start-up).
int runningTheme()
{
    // A function-local static, read from Config on the first call only. Later calls return that
    // value even after saveIni has stored another theme.
    static const int theme = Config::instance().Theme;
    return theme;
}

// The object name is what connectSlotsByName matches against the on_<name>_<signal> slots, so a
// renamed widget silently loses its slot.
template <class W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// One page holding only a list: the layout has no margins, and rows are 9 pixels apart and
// centred.
QListWidget *listPage(QWidget *page, const char *layoutName, const char *listName)
{
    auto *layout = named(new QVBoxLayout(page), layoutName);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = named(new QListWidget(page), listName);
    list->setSpacing(9);
    list->setItemAlignment(Qt::AlignCenter);
    layout->addWidget(list);
    return list;
}

} // namespace

// The member order matters. runningTheme is first called here, before saveIni can overwrite
// Config::Theme, so it keeps the theme the program started with. Slots are connected by name only
// after buildForm has named every widget and button group.
SettingDialog::SettingDialog(QWidget *parent) : BaseDialog(parent), ui(std::make_unique<Form>())
{
    pickFolder = [this] {
        return QFileDialog::getExistingDirectory(nullptr, QString(), FileChooser::startFolder(ui->edtPath->text()),
                                                 QFileDialog::ShowDirsOnly);
    };
    // exitProgram is kept as a member so askRestart can end the program through it.
    exitProgram = [](int code) { QCoreApplication::exit(code); };
    runningTheme();
    buildForm();
    setWindowTitle(tr("设置"));
    initTitleBar(ui->wigTitleBar);
    initView();
    // initView runs before this, so checking the radio buttons and clicking the first page button
    // while filling the form reach none of the named slots.
    QMetaObject::connectSlotsByName(this);
    if (DownloadMgr *mgr = DownloadMgr::instance())
        connect(mgr, &DownloadMgr::taskStatusChanged, this, &SettingDialog::onTaskStatusChanged);
    // Both lists are filled shortly after the dialog appears.
    QTimer::singleShot(100, this, [this] {
        // Both calls are guarded by their Inited flags, so a later page switch does not build the
        // lists again.
        initEmuViewIfNeed();
        initModuleViewIfNeed();
    });
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::buildForm()
{
    setObjectName(QStringLiteral("SettingDialog"));
    // The start size is 821 by 638. The left column is fixed at 150 wide and the stack takes the
    // rest.
    resize(821, 638);
    const DialogFrame frame = DialogFrame::build(this, "verticalLayout_10");
    ui->wigTitleBar = frame.titleBar;
    ui->centralWidget = frame.centralWidget;
    auto *horizontalLayout_6 = named(new QHBoxLayout(ui->centralWidget), "horizontalLayout_6");
    horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_6->setSpacing(0);

    ui->wigLeft = named(new QWidget(ui->centralWidget), "wigLeft");
    ui->wigLeft->setAttribute(Qt::WA_StyledBackground);
    ui->wigLeft->setFixedWidth(150);
    auto *verticalLayout = named(new QVBoxLayout(ui->wigLeft), "verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);
    // The group is exclusive, so exactly one of the four page buttons stays checked.
    ui->buttonGroup = named(new QButtonGroup(this), "buttonGroup");
    ui->buttonGroup->setExclusive(true);
    // Each page button is checkable and 60 high, and its autoDefault is off so Enter in the dialog
    // does not press it. The buttons are stacked top-down in the order they are made, with a
    // stretch added after them.
    auto pageButton = [&](const char *name) {
        auto *b = named(new QPushButton(ui->wigLeft), name);
        b->setCheckable(true);
        b->setFixedHeight(60);
        b->setIconSize(QSize(24, 24));
        b->setAutoDefault(false);
        ui->buttonGroup->addButton(b);
        verticalLayout->addWidget(b);
        return b;
    };
    ui->btnRoutine = pageButton("btnRoutine");
    ui->btnEmu = pageButton("btnEmu");
    ui->btnModule = pageButton("btnModule");
    ui->btnLicense = pageButton("btnLicense");
    ui->btnRoutine->setChecked(true);
    verticalLayout->addStretch(1);
    horizontalLayout_6->addWidget(ui->wigLeft);

    ui->stack = named(new QStackedWidget(ui->centralWidget), "stack");
    horizontalLayout_6->addWidget(ui->stack, 1);
    ui->pageRoutine = named(new QWidget, "pageRoutine");
    ui->pageLicense = named(new QWidget, "pageLicense");
    ui->pageEmu = named(new QWidget, "pageEmu");
    ui->pageModule = named(new QWidget, "pageModule");
    ui->stack->addWidget(ui->pageRoutine);
    ui->stack->addWidget(ui->pageLicense);
    ui->stack->addWidget(ui->pageEmu);
    ui->stack->addWidget(ui->pageModule);

    // The general page: seven groups of a bold sub-title over a row of controls.
    auto *verticalLayout_9 = named(new QVBoxLayout(ui->pageRoutine), "verticalLayout_9");
    verticalLayout_9->setSpacing(16);
    verticalLayout_9->setContentsMargins(50, 32, 50, 32);
    QWidget *page = ui->pageRoutine;
    // Adds a bold sub-title over one horizontal row, both appended to the page's column. When
    // `buttons` is given, it also makes an exclusive, named QButtonGroup parented to the dialog.
    // The name is what lets on_bgLanguage_idClicked and on_bgTheme_idClicked connect. The title
    // and row are returned for the caller to fill.
    auto group = [&](const char *titleName, QButtonGroup **buttons, const char *groupName) {
        auto *box = new QVBoxLayout;
        box->setSpacing(8);
        auto *title = named(new QLabel(page), titleName);
        box->addWidget(title);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        box->addLayout(row);
        verticalLayout_9->addLayout(box);
        if (buttons) {
            *buttons = named(new QButtonGroup(this), groupName);
            (*buttons)->setExclusive(true);
        }
        return std::make_pair(title, row);
    };
    // Each radio joins both the row and the group. A width of 0 sets no minimum, so the last
    // button of a row stays as wide as its caption needs.
    auto radio = [&](QHBoxLayout *row, QButtonGroup *g, const char *name, int width = 0) {
        auto *r = named(new QRadioButton(page), name);
        // A column width, not a limit: longer captions (English) must not be clipped.
        if (width)
            r->setMinimumWidth(width);
        g->addButton(r);
        row->addWidget(r);
        return r;
    };
    // Start-up group: a lone check box, so no button group.
    auto [t1, row1] = group("lblSubTitle1", nullptr, nullptr);
    ui->lblSubTitle1 = t1;
    ui->chkStartup = named(new QCheckBox(page), "chkStartup");
    ui->chkStartup->setMinimumWidth(130);
    row1->addWidget(ui->chkStartup);
    row1->addStretch(1);

    auto [t2, row2] = group("lblSubTitle2", &ui->buttonGroup_2, "buttonGroup_2");
    ui->lblSubTitle2 = t2;
    ui->rbTray = radio(row2, ui->buttonGroup_2, "rbTray", 130);
    ui->rbExitApp = radio(row2, ui->buttonGroup_2, "rbExitApp");
    row2->addStretch(1);

    auto [t3, row3] = group("lblSubTitle3", &ui->buttonGroup_3, "buttonGroup_3");
    ui->lblSubTitle3 = t3;
    ui->rbAuto = radio(row3, ui->buttonGroup_3, "rbAuto", 130);
    ui->rbGamepad = radio(row3, ui->buttonGroup_3, "rbGamepad", 130);
    ui->rbKeyboard = radio(row3, ui->buttonGroup_3, "rbKeyboard");
    row3->addStretch(1);

    auto [t4, row4] = group("lblSubTitle4_2", &ui->bgLanguage, "bgLanguage");
    ui->lblSubTitle4_2 = t4;
    ui->rbCN = radio(row4, ui->bgLanguage, "rbCN", 130);
    ui->rbEN = radio(row4, ui->bgLanguage, "rbEN", 130);
    ui->rbTW = radio(row4, ui->bgLanguage, "rbTW");
    // The language names are written in their own language, never translated.
    ui->rbCN->setText(QStringLiteral("简体中文"));
    ui->rbEN->setText(QStringLiteral("English"));
    ui->rbTW->setText(QStringLiteral("繁體中文"));
    row4->addStretch(1);

    // Download-folder group: a read-only path field with no focus that can only be changed through
    // the folder chooser, plus change and open buttons.
    auto [t5, row5] = group("lblSubTitle4", nullptr, nullptr);
    ui->lblSubTitle4 = t5;
    ui->edtPath = named(new QLineEdit(page), "edtPath");
    ui->edtPath->setReadOnly(true);
    ui->edtPath->setFocusPolicy(Qt::NoFocus);
    row5->addWidget(ui->edtPath, 1);
    ui->btnPathChange = named(new QPushButton(page), "btnPathChange");
    ui->btnPathChange->setAutoDefault(false);
    row5->addWidget(ui->btnPathChange);
    ui->btnPathOpen = named(new QPushButton(page), "btnPathOpen");
    ui->btnPathOpen->setAutoDefault(false);
    row5->addWidget(ui->btnPathOpen);

    auto [t6, row6] = group("lblSubTitle5", &ui->buttonGroup_4, "buttonGroup_4");
    ui->lblSubTitle5 = t6;
    ui->rbUpdateStartup = radio(row6, ui->buttonGroup_4, "rbUpdateStartup", 130);
    ui->rbUpdateManual = radio(row6, ui->buttonGroup_4, "rbUpdateManual");
    row6->addStretch(1);
    // The check-now button sits after the stretch, at the row's right end.
    ui->btnUpdate = named(new QPushButton(page), "btnUpdate");
    ui->btnUpdate->setAutoDefault(false);
    row6->addWidget(ui->btnUpdate);

    auto [t7, row7] = group("lblSubTitle4_3", &ui->bgTheme, "bgTheme");
    ui->lblSubTitle4_3 = t7;
    ui->rbThemeAuto = radio(row7, ui->bgTheme, "rbThemeAuto", 130);
    ui->rbThemeLight = radio(row7, ui->bgTheme, "rbThemeLight", 130);
    ui->rbThemeDark = radio(row7, ui->bgTheme, "rbThemeDark");
    row7->addStretch(1);
    verticalLayout_9->addStretch(1);

    auto *verticalLayout_12 = named(new QVBoxLayout(ui->pageLicense), "verticalLayout_12");
    verticalLayout_12->setContentsMargins(0, 0, 0, 0);
    ui->edtLicense = named(new QTextEdit(ui->pageLicense), "edtLicense");
    ui->edtLicense->setFrameShape(QFrame::NoFrame);
    ui->edtLicense->setReadOnly(true);
    ui->edtLicense->setUndoRedoEnabled(false);
    ui->edtLicense->setFocusPolicy(Qt::NoFocus);
    verticalLayout_12->addWidget(ui->edtLicense);

    ui->lstEmu = listPage(ui->pageEmu, "verticalLayout_3", "lstEmu");
    ui->lstModule = listPage(ui->pageModule, "verticalLayout_4", "lstModule");

    // Gives every widget its caption now; the language-name radios keep the fixed text set above,
    // because retranslateUi never touches them.
    retranslateUi();
}

// Sets only translatable captions. The language radios are left alone, and the dialog's own window
// title is set here as well as in the constructor.
void SettingDialog::retranslateUi()
{
    setWindowTitle(tr("设置"));
    ui->btnRoutine->setText(tr("常规设置"));
    ui->btnEmu->setText(tr("模拟器设置"));
    ui->btnModule->setText(tr("必备组件"));
    ui->btnLicense->setText(tr("开源许可"));
    ui->lblSubTitle1->setText(tr("启动设置"));
    ui->chkStartup->setText(tr("开机自启动"));
    ui->lblSubTitle2->setText(tr("关闭应用时"));
    ui->rbTray->setText(tr("最小化到托盘"));
    ui->rbExitApp->setText(tr("退出应用"));
    ui->lblSubTitle3->setText(tr("游戏操作"));
    ui->rbAuto->setText(tr("自动"));
    ui->rbGamepad->setText(tr("游戏手柄"));
    ui->rbKeyboard->setText(tr("键盘"));
    ui->lblSubTitle4_2->setText(tr("语言"));
    ui->lblSubTitle4->setText(tr("下载路径"));
    ui->btnPathChange->setText(tr("更改"));
    ui->btnPathOpen->setText(tr("打开"));
    ui->lblSubTitle5->setText(tr("更新"));
    ui->rbUpdateStartup->setText(tr("启动时检查"));
    ui->rbUpdateManual->setText(tr("手动更新"));
    ui->btnUpdate->setText(tr("立即检查"));
    ui->lblSubTitle4_3->setText(tr("主题"));
    ui->rbThemeAuto->setText(tr("跟随系统"));
    ui->rbThemeLight->setText(tr("浅色"));
    ui->rbThemeDark->setText(tr("深色"));
}

void SettingDialog::initView()
{
    ui->btnRoutine->setIcon(QIcon(QStringLiteral(":/icon/ic_setting2.svg")));
    ui->btnEmu->setIcon(QIcon(QStringLiteral(":/icon/ic_gamepad.svg")));
    ui->btnModule->setIcon(QIcon(QStringLiteral(":/icon/ic_module.svg")));
    ui->btnLicense->setIcon(QIcon(QStringLiteral(":/icon/ic_license.svg")));

    const Config &config = Config::instance();
    // What the session will really do, not what was last asked for.
    ui->chkStartup->setChecked(platform::Autostart::isEnabled(kAutostartName));
    ui->rbTray->setChecked(config.IsTray);
    ui->rbExitApp->setChecked(!config.IsTray);
    // ControlMode 0 is automatic and 1 is gamepad; any other value shows as keyboard. saveIni
    // writes keyboard back as 2.
    ui->rbAuto->setChecked(config.ControlMode == 0);
    ui->rbGamepad->setChecked(config.ControlMode == 1);
    ui->rbKeyboard->setChecked(config.ControlMode != 0 && config.ControlMode != 1);
    ui->edtPath->setText(QString::fromStdWString(config.RomPath));
    ui->rbUpdateStartup->setChecked(config.CheckUpdate);
    ui->rbUpdateManual->setChecked(!config.CheckUpdate);

    // Button ids are the stored language values, 1 to 3, so checkedId can be written straight into
    // NextLang. A Lang with no matching button leaves the group unchecked, and then saveIni keeps
    // NextLang as it is.
    ui->bgLanguage->setId(ui->rbCN, 1);
    ui->bgLanguage->setId(ui->rbEN, 2);
    ui->bgLanguage->setId(ui->rbTW, 3);
    // The language the program runs in, whatever the next start will load.
    if (QAbstractButton *b = ui->bgLanguage->button(config.Lang))
        b->setChecked(true);
    // Theme ids 0 to 2 match Config::Theme. The box shows the stored value, which after a save
    // without a restart may differ from runningTheme.
    ui->bgTheme->setId(ui->rbThemeAuto, 0);
    ui->bgTheme->setId(ui->rbThemeLight, 1);
    ui->bgTheme->setId(ui->rbThemeDark, 2);
    if (QAbstractButton *b = ui->bgTheme->button(config.Theme))
        b->setChecked(true);
    // Traditional Chinese is not offered.
    ui->rbTW->hide();

    ui->edtLicense->document()->setDocumentMargin(16);
    // A missing or unreadable licence resource leaves the page empty, with no message.
    QFile license(QStringLiteral(":/files/license.md"));
    if (license.open(QIODevice::ReadOnly | QIODevice::Text))
        ui->edtLicense->setPlainText(QString::fromUtf8(license.readAll()));

    ui->btnRoutine->click();
}

// Runs on the GUI thread only. Each call rewrites every general option, the settings file and the
// autostart entry, even when nothing changed.
bool SettingDialog::saveIni(bool closing)
{
    TK_ASSERT_GUI_THREAD();
    Config &config = Config::instance();
    config.Startup = ui->chkStartup->isChecked();
    config.IsTray = ui->rbTray->isChecked();
    // Pool threads read it through the settings' snapshot: changed under its lock.
    Config::setControlMode(ui->rbAuto->isChecked() ? 0 : (ui->rbGamepad->isChecked() ? 1 : 2));
    config.CheckUpdate = ui->rbUpdateStartup->isChecked();
    // checkedId is -1 when no language is checked; then NextLang keeps its value. Lang itself is
    // never written here, so it stays the running language.
    if (ui->bgLanguage->checkedId() > 0)
        config.NextLang = ui->bgLanguage->checkedId();
    if (ui->bgTheme->checkedId() >= 0)
        config.Theme = ui->bgTheme->checkedId();

    // The download folder is taken only when it exists or can be made and the local-import
    // folders can be written inside it; otherwise the last usable one stays.
    const std::wstring stored = config.RomPath;
    // The field is trimmed and normalised before comparing. If the result equals the stored path,
    // DownloadFolder::prepare is not called and pathOk stays true.
    const std::wstring wanted = FileUtil::normalizeSeparators(ui->edtPath->text().trimmed().toStdWString());
    bool pathOk = true;
    if (wanted != stored) {
        db::Fault libraryFault = db::Fault::None;
        // Only Usable stores the folder. Every other outcome shows its message over this dialog,
        // sets pathOk false and puts the stored path back in the field, so a second save or close
        // finds nothing changed and succeeds.
        switch (DownloadFolder::prepare(wanted, true, &libraryFault)) {
        case DownloadFolder::Fit::Usable:
            Config::setRomPath(wanted);
            break;
        case DownloadFolder::Fit::Missing:
            // Its drive away: taking it would put new games on the disk beneath the mount point.
            AppUtil2::error(DownloadFolder::missingText(wanted), this);
            pathOk = false;
            break;
        case DownloadFolder::Fit::Unknown:
            // Not there or empty, and the library could not say whether its games are there.
            AppUtil2::libraryFailed(tr("更改下载路径失败"), libraryFault, this);
            pathOk = false;
            break;
        case DownloadFolder::Fit::Unusable:
            SPDLOG_ERROR("mkdir {} fail", StrUtil::wideToUtf8(wanted));
            AppUtil2::error(tr("无效下载路径，请重新设置"), this);
            pathOk = false;
            break;
        case DownloadFolder::Fit::Unwritable:
            AppUtil2::error(tr("下载路径无权限写入，请选择其它路径"), this);
            pathOk = false;
            break;
        }
        if (!pathOk)
            ui->edtPath->setText(QString::fromStdWString(stored));
    }
    // A toast over a dialog that is closing is never seen.
    m_settingsWritten = Config::save(Config::Change::PlayerChoice, closing && pathOk ? nullptr : this);

    std::string error;
    // The autostart entry is set or removed on every save. A failure is only logged and does not
    // change the return value.
    if (config.Startup) {
        const std::string program = QCoreApplication::applicationFilePath().toStdString();
        if (platform::Autostart::enable(kAutostartName, program, error))
            SPDLOG_INFO("set startup success");
        else
            SPDLOG_WARN("set startup fail. {} {}", program, error);
    } else if (!platform::Autostart::disable(kAutostartName, error)) {
        SPDLOG_WARN("remove startup fail. {}", error);
    }
    return pathOk;
}

void SettingDialog::explainUnusableFolder()
{
    // Captured by value now, so the message names the folder stored at the time of the call even
    // if the field changes before the timer fires.
    const QString folder = QString::fromStdWString(Config::instance().RomPath);
    // From the dialog's own event loop, once it is up: a toast over a hidden dialog is never seen.
    QTimer::singleShot(0, this, [this, folder] {
        ui->edtPath->setFocus(Qt::OtherFocusReason);
        AppUtil2::warning(DownloadFolder::unusableText(folder.toStdWString()), this);
    });
}

void SettingDialog::done(int result)
{
    // A refused download folder keeps the dialog open, where its message shows: the field is
    // back at the folder in use and closing again keeps that one.
    if (!saveIni(true)) {
        ui->edtPath->setFocus(Qt::OtherFocusReason);
        ui->edtPath->selectAll();
        return;
    }
    BaseDialog::done(result);
}

void SettingDialog::on_btnRoutine_clicked()
{
    // Going back to the general page saves nothing; the other three page buttons save first.
    ui->stack->setCurrentIndex(PageRoutine);
}

void SettingDialog::on_btnEmu_clicked()
{
    // The result is ignored: a refused folder still switches the page, with the field already set
    // back to the stored path.
    saveIni();
    ui->stack->setCurrentIndex(PageEmu);
}

void SettingDialog::on_btnModule_clicked()
{
    saveIni();
    ui->stack->setCurrentIndex(PageModule);
}

void SettingDialog::on_btnLicense_clicked()
{
    saveIni();
    ui->stack->setCurrentIndex(PageLicense);
}

void SettingDialog::on_btnPathChange_clicked()
{
    // A cancelled chooser returns an empty string and leaves the field unchanged. A chosen folder
    // is only shown here; it is checked and stored at the next saveIni.
    const QString folder = pickFolder();
    if (!folder.isEmpty())
        ui->edtPath->setText(QString::fromStdWString(FileUtil::normalizeSeparators(folder.toStdWString())));
}

void SettingDialog::on_btnPathOpen_clicked()
{
    DesktopOpen::folder(ui->edtPath->text(), this);
}

void SettingDialog::on_btnUpdate_clicked()
{
    TkUtil::needUpdate(true, this);
}

void SettingDialog::on_stack_currentChanged(int index)
{
    // The page a row list is on fills it the first time it is shown, if the start-up timer has not
    // done so already.
    if (index == PageEmu)
        initEmuViewIfNeed();
    else if (index == PageModule)
        initModuleViewIfNeed();
}

void SettingDialog::initEmuViewIfNeed()
{
    if (emuViewInited)
        return;
    // Set before the wait, because BackgroundJob::wait keeps the window answering. A page switch
    // or the start-up timer during the wait then returns at once instead of starting a second
    // read.
    emuViewInited = true;
    SPDLOG_INFO("init emu");
    // The rows and their missing modules (registry reads, a few milliseconds each) come from the
    // pool while the window keeps answering.
    struct Rows
    {
        db::Result read = db::Result::ofMissing();
        std::vector<db::Emulator> rows;
    };
    // Everything in this lambda runs off the GUI thread and touches no widget. It hands back the
    // read result and the rows together.
    const auto read = BackgroundJob::wait(this, [] {
        Rows out;
        out.read = DbUtil::getAll(out.rows);
        if (!out.read.found())
            return out;
        // Example: 130 rows are cut to the first 100 and logged; the rest are never shown.
        if (out.rows.size() > kMaxRows) {
            SPDLOG_WARN("emulator rows cut to {} of {}", kMaxRows, out.rows.size());
            out.rows.resize(kMaxRows);
        }
        // installed is cleared only in this copy of each row, so the row offers a download that
        // brings its missing modules. The library row is not written.
        for (db::Emulator &row : out.rows) {
            std::vector<apifox::ModuleItem> missing;
            if (!ModuleUtil::getMissingDependencies(row, missing))
                continue;
            std::vector<std::string> names;
            for (const apifox::ModuleItem &m : missing)
                names.push_back(m.name);
            SPDLOG_INFO("[{}] missing component。[{}]", row.name, fmt::join(names, ","));
            // Offered for download, which brings the missing modules along; the library keeps its row.
            row.installed = false;
        }
        return out;
    });
    if (!read)
        return; // the dialog is gone, or the program is ending
    // On a failed read the flag is cleared so the next showing retries, and the message is shown
    // over this dialog. "Not found" without a failure keeps the flag set and leaves the list
    // empty.
    if (read->read.failed()) {
        // Not "no emulators": the page says the library could not be read, and asks again when
        // shown next.
        emuViewInited = false;
        AppUtil2::libraryFailed(tr("加载失败"), read->read.fault(), this);
        return;
    }
    if (!read->read.found()) {
        SPDLOG_WARN("get all emulator fail");
        return;
    }
    ui->lstEmu->clear();
    // Shared so the row-making lambda, called over many event-loop turns, reads one copy of the
    // rows. At six rows a turn, 100 rows take 17 turns.
    const auto rows = std::make_shared<const std::vector<db::Emulator>>(std::move(read->rows));
    SlicedFill::start(ui->lstEmu, static_cast<int>(rows->size()), kRowsPerTurn, [this, rows](int index) {
        auto *widget = new EmuItemWidget((*rows)[static_cast<std::size_t>(index)], this);
        widget->adjustSize();
        widget->setFixedHeight(100);
        // The size hint's height matches the widget's fixed 100, so each list item fits its card
        // exactly.
        auto *item = new QListWidgetItem(ui->lstEmu);
        item->setSizeHint(QSize(580, 100));
        ui->lstEmu->setItemWidget(item, widget);
    });
}

void SettingDialog::initModuleViewIfNeed()
{
    if (moduleViewInited)
        return;
    // Set before the wait for the same reason as in the emulator list. This list has no failure
    // path, so it is filled at most once.
    moduleViewInited = true;
    SPDLOG_INFO("init module");
    std::vector<std::shared_ptr<RuntimeModule>> modules = ModuleUtil::modules();
    if (modules.size() > kMaxRows) {
        SPDLOG_WARN("module rows cut to {} of {}", kMaxRows, modules.size());
        modules.resize(kMaxRows);
    }
    // The install checks read the registry: on the pool, the window answering meanwhile.
    const auto installed = BackgroundJob::wait(this, [modules] {
        std::vector<char> found;
        for (const std::shared_ptr<RuntimeModule> &module : modules)
            found.push_back(ModuleUtil::isModuleInstalled(module->record()) ? 1 : 0);
        return found;
    });
    if (!installed)
        return; // the dialog is gone, or the program is ending
    ui->lstModule->clear();
    const auto found = std::make_shared<const std::vector<char>>(std::move(*installed));
    SlicedFill::start(ui->lstModule, static_cast<int>(modules.size()), kRowsPerTurn, [this, modules, found](int index) {
        const std::shared_ptr<RuntimeModule> &module = modules[static_cast<std::size_t>(index)];
        const bool isInstalled = (*found)[static_cast<std::size_t>(index)] != 0;
        // The list's own state, which the download page and the launch checks read as well.
        module->setStatus(isInstalled ? ModuleUtil::INSTALLED : ModuleUtil::NOT_INSTALLED);
        apifox::ModuleItem record = module->record();
        record.status = isInstalled ? 1 : 0;
        auto *widget = new ModuleItemWidget(record, this);
        // The widget's own signal drives its own slot; onTaskStatusChanged emits it when the row's
        // install task finishes.
        connect(widget, &ModuleItemWidget::installFinished, widget, &ModuleItemWidget::onInstallFinished);
        widget->setFixedHeight(100);
        auto *item = new QListWidgetItem(ui->lstModule);
        item->setSizeHint(QSize(580, 100));
        ui->lstModule->setItemWidget(item, widget);
    });
}

void SettingDialog::onTaskStatusChanged(DownloadInfo info)
{
    // Searches only rows already made. A status for a row that SlicedFill has not built yet is
    // dropped, and the row is made later from the earlier snapshot.
    for (int i = 0; i < ui->lstEmu->count(); ++i) {
        auto *row = qobject_cast<EmuItemWidget *>(ui->lstEmu->itemWidget(ui->lstEmu->item(i)));
        if (!row || row->downloadButton()->taskId != static_cast<uint64_t>(info.taskId))
            continue;
        // On FINISHED the emulator is read again by id so the row shows the library's new state.
        // If the read finds nothing, the row keeps its old data but still refreshes its status.
        if (info.status == FINISHED) {
            db::Emulator stored;
            if (DbUtil::getById(row->emulator().id, stored).found())
                row->setEmulator(stored);
            row->updateStatus();
        }
        // Returns at the first row with the task id, whatever the status, so the module list is
        // searched only when no emulator row matches.
        return;
    }
    for (int i = 0; i < ui->lstModule->count(); ++i) {
        auto *row = qobject_cast<ModuleItemWidget *>(ui->lstModule->itemWidget(ui->lstModule->item(i)));
        if (!row || row->installButton()->taskId != static_cast<uint64_t>(info.taskId))
            continue;
        if (info.status == FINISHED)
            emit row->installFinished();
        return;
    }
}

void SettingDialog::askRestart(const QString &text)
{
    const QMessageBox::StandardButton answer = MessageBox2::showMessageBox(
        this, tr("提示"), text, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer != QMessageBox::Ok)
        return;
    // Not restarted with a download folder that was just refused: its message is shown here.
    if (!saveIni())
        return;
    // The next start reads the change from the file: without it the restart would bring back
    // what runs now, and the dialog would take the failure's message away with it.
    if (!m_settingsWritten) {
        SPDLOG_WARN("restart skipped: the settings were not saved");
        return;
    }
    // done saves once more with closing set; the folder is already stored by then, so it is not
    // checked again. The program then ends through exitProgram.
    done(0);
    exitProgram(kRestartCode);
}

void SettingDialog::on_bgLanguage_idClicked(int id)
{
    // Compared with Lang, the running language, not NextLang, so picking the current language
    // again asks nothing.
    if (id == Config::instance().Lang)
        return;
    askRestart(tr("更改语言需重新打开软件后才生效，是否立即重新打开？"));
}

void SettingDialog::on_bgTheme_idClicked(int id)
{
    // Compared with the theme captured at start-up, because saveIni may already have overwritten
    // Config::Theme with an earlier pick.
    if (id == runningTheme())
        return;
    askRestart(tr("更改主题需重新打开软件后才生效，是否立即重新打开？"));
}
