/*
 * The library page. It reads the installed games from the library and sorts them by update time or
 * by collated name into m_games. It adds one list row per game, whose Qt::UserRole holds that
 * game's index in m_games. Filtering only hides rows, and tiles (MyGameItem) are made lazily for
 * rows in view by a zero-interval single-shot timer. Name refresh, scans and imports run on the
 * pool through BackgroundJob::wait under a WaitOverlay: the job stores its counts in atomics, and
 * a GUI-thread timer copies them onto the overlay.
 */
#include "ui/mygame/MyGameWidget.h"

#include "app/BackgroundJob.h"
#include "app/Config.h"
#include "app/EmulatorType.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "emulator/GameUtil.h"
#include "emulator/LibraryScan.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/FileChooser.h"
#include "ui/base/SignalMgr.h"
#include "ui/base/WaitOverlay.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/input/InputDialog.h"
#include "ui/mygame/MyGameItem.h"

#include <QAction>
#include <QButtonGroup>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>

namespace {

// Each row's size hint; it matches the size a MyGameItem gives itself, so a tile fills its row.
constexpr QSize kTileSize(268, 216);
// How often, in milliseconds, the GUI thread copies the job's progress onto the overlay text.
constexpr int kProgressPollMs = 50;

// The import's platform choice: every platform but "all" and PC.
std::vector<EmulatorTypeName> importPlatforms()
{
    // The rows of the import dialog index into this vector, so the dialog's names are built from
    // this same call.
    std::vector<EmulatorTypeName> platforms;
    for (const auto &entry : emulatorTypeNames()) {
        if (entry.type != EmulatorType::ALLEMULATOR && entry.type != EmulatorType::PC)
            platforms.push_back(entry);
    }
    return platforms;
}

// Platforms whose games come as several files (discs, tracks).
bool takesSeveralFiles(EmulatorType type)
{
    // True picks a multi-file chooser in onBtnImportClicked; false picks a single-file one.
    switch (type) {
    case EmulatorType::PS:
    case EmulatorType::PSP:
    case EmulatorType::DC:
    case EmulatorType::WII:
    case EmulatorType::PS2:
        return true;
    default:
        return false;
    }
}

QString platformText(std::string_view name)
{
    // The length is passed explicitly, so the view need not end in a null character.
    return QString::fromLatin1(name.data(), static_cast<int>(name.size()));
}

} // namespace

// The widgets buildForm makes. Qt parents own the widgets, and only this struct itself is deleted
// in the destructor.
struct MyGameWidget::Form
{
    QFrame *frame;
    QButtonGroup *bgGameType;
    QToolButton *btnAll;
    QToolButton *btnInet;
    QToolButton *btnLocal;
    QButtonGroup *bgOrder;
    QPushButton *btnOrderByTime;
    QPushButton *btnOrderByName;
    QLabel *label;
    QComboBox *cbEmulator;
    QLineEdit *edtSearch;
    QPushButton *btnScan;
    QListWidget *lstMyGame;
};

// buildForm must run first, because every later step reaches the widgets through ui. Both order
// directions start out descending.
MyGameWidget::MyGameWidget() : ui(new Form)
{
    buildForm();
    m_orderDescending[ui->btnOrderByName] = true;
    m_orderDescending[ui->btnOrderByTime] = true;

    m_importButton = new QPushButton(this);
    m_importButton->setObjectName(QStringLiteral("btnImport"));
    m_importButton->setText(tr("导入游戏"));
    m_importButton->setStyleSheet(QStringLiteral("border: 1px solid #8760F3; margin: 16px 0px;"));
    // The layout is set on the list itself, so the import button floats over its bottom-right
    // corner instead of taking a row.
    auto *floating = new QHBoxLayout(ui->lstMyGame);
    floating->addWidget(m_importButton, 0, Qt::AlignRight | Qt::AlignBottom);

    // Data 0 stands for "全部" and means no platform filter in rowHidden. Every other entry carries
    // its platform's EmulatorType value, which is compared with game.emu_type.
    ui->cbEmulator->blockSignals(true);
    ui->cbEmulator->clear();
    ui->cbEmulator->addItem(tr("全部"), 0);
    for (const auto &entry : emulatorTypeNames()) {
        if (entry.type != EmulatorType::ALLEMULATOR)
            ui->cbEmulator->addItem(platformText(entry.name), static_cast<int>(entry.type));
    }
    ui->cbEmulator->blockSignals(false);

    // Ids 0 and 1 let setOrderButton find the other button as (id + 1) % 2.
    ui->bgOrder->setId(ui->btnOrderByTime, 0);
    ui->bgOrder->setId(ui->btnOrderByName, 1);
    setOrderButton(ui->btnOrderByTime);

    ui->edtSearch->addAction(QIcon(QStringLiteral(":/icon/ic_search_dark.svg")), QLineEdit::LeadingPosition);
    if (DownloadMgr *mgr = DownloadMgr::instance()) {
        // Rebuilt whichever origin is shown: the rows are the page's, the tab only hides some,
        // and "全部" or "网络" chosen later would otherwise lack the new game.
        connect(mgr, &DownloadMgr::dbGameFinished, this, [this](uint64_t) { refresh(); });
    }
    // Each keystroke only re-hides rows; the library is not read again.
    connect(ui->edtSearch, &QLineEdit::textChanged, this, &MyGameWidget::filter);
    connect(m_importButton, &QPushButton::clicked, this, &MyGameWidget::onBtnImportClicked);
    if (SignalMgr *hub = SignalMgr::instance())
        connect(hub, &SignalMgr::gameRemoved, this, &MyGameWidget::onGameRemoved);

    // Tiles are made for the rows in view: after a rebuild, a filter, a scroll or a resize.
    m_tileTimer = new QTimer(this);
    // With a single shot at interval 0, several triggers within one pass of the event loop
    // collapse into one ensureTiles run, which then sees the list's settled layout.
    m_tileTimer->setSingleShot(true);
    m_tileTimer->setInterval(0);
    connect(m_tileTimer, &QTimer::timeout, this, &MyGameWidget::ensureTiles);
    connect(ui->lstMyGame->verticalScrollBar(), &QScrollBar::valueChanged, this, &MyGameWidget::scheduleTiles);
    // Viewport resizes and shows reach eventFilter, which schedules tiles for the rows that become
    // visible.
    ui->lstMyGame->viewport()->installEventFilter(this);

    // This wires on_cbEmulator_currentIndexChanged, on_bgOrder_buttonClicked,
    // on_bgGameType_buttonClicked and on_btnScan_clicked by the object names set in buildForm. It
    // has to come after every child exists. The import button's slot does not follow the naming
    // pattern, so it is connected explicitly above.
    QMetaObject::connectSlotsByName(this);
}

MyGameWidget::~MyGameWidget()
{
    delete ui;
}

void MyGameWidget::buildForm()
{
    setObjectName(QStringLiteral("MyGameWidget"));
    resize(835, 591);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(9);
    verticalLayout->setContentsMargins(9, 9, 9, 9);

    ui->frame = new QFrame(this);
    ui->frame->setObjectName(QStringLiteral("frame"));
    ui->frame->setFrameShape(QFrame::StyledPanel);
    ui->frame->setFrameShadow(QFrame::Raised);
    auto *horizontalLayout_2 = new QHBoxLayout(ui->frame);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setSpacing(16);
    // A QButtonGroup is exclusive by default, so exactly one origin is checked; "全部" starts out
    // checked.
    ui->bgGameType = new QButtonGroup(this);
    ui->bgGameType->setObjectName(QStringLiteral("bgGameType"));
    auto makeOrigin = [&](QToolButton *&button, const char *name) {
        button = new QToolButton(ui->frame);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        button->setAutoRaise(false);
        ui->bgGameType->addButton(button);
        horizontalLayout->addWidget(button);
    };
    makeOrigin(ui->btnAll, "btnAll");
    makeOrigin(ui->btnInet, "btnInet");
    makeOrigin(ui->btnLocal, "btnLocal");
    ui->btnAll->setChecked(true);
    horizontalLayout_2->addLayout(horizontalLayout);
    horizontalLayout_2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setSpacing(4);
    horizontalLayout_3->setContentsMargins(0, 0, 16, 0);
    ui->bgOrder = new QButtonGroup(this);
    ui->bgOrder->setObjectName(QStringLiteral("bgOrder"));
    auto makeOrder = [&](QPushButton *&button, const char *name) {
        button = new QPushButton(ui->frame);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        ui->bgOrder->addButton(button);
        horizontalLayout_3->addWidget(button);
    };
    makeOrder(ui->btnOrderByTime, "btnOrderByTime");
    makeOrder(ui->btnOrderByName, "btnOrderByName");
    ui->btnOrderByTime->setChecked(true);
    horizontalLayout_2->addLayout(horizontalLayout_3);

    ui->label = new QLabel(ui->frame);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    horizontalLayout_2->addWidget(ui->label);
    ui->cbEmulator = new QComboBox(ui->frame);
    ui->cbEmulator->setObjectName(QStringLiteral("cbEmulator"));
    ui->cbEmulator->setMinimumWidth(100);
    ui->label->setBuddy(ui->cbEmulator);
    horizontalLayout_2->addWidget(ui->cbEmulator);
    ui->edtSearch = new QLineEdit(ui->frame);
    ui->edtSearch->setObjectName(QStringLiteral("edtSearch"));
    ui->edtSearch->setMinimumWidth(200);
    ui->edtSearch->setClearButtonEnabled(true);
    horizontalLayout_2->addWidget(ui->edtSearch);
    ui->btnScan = new QPushButton(ui->frame);
    ui->btnScan->setObjectName(QStringLiteral("btnScan"));
    horizontalLayout_2->addWidget(ui->btnScan);
    verticalLayout->addWidget(ui->frame);

    ui->lstMyGame = new QListWidget(this);
    ui->lstMyGame->setObjectName(QStringLiteral("lstMyGame"));
    // Static icon mode with Adjust reflows the tiles when the width changes. Uniform sizes spare
    // the view from measuring every row of a large library.
    ui->lstMyGame->setViewMode(QListView::IconMode);
    ui->lstMyGame->setMovement(QListView::Static);
    ui->lstMyGame->setResizeMode(QListView::Adjust);
    ui->lstMyGame->setSpacing(8);
    ui->lstMyGame->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->lstMyGame->setUniformItemSizes(true);
    verticalLayout->addWidget(ui->lstMyGame, 1);
    retranslateUi();
}

void MyGameWidget::retranslateUi()
{
    setWindowTitle(tr("MyGameWidget"));
    ui->btnAll->setText(tr("全部"));
    ui->btnInet->setText(tr("网络"));
    ui->btnLocal->setText(tr("本地"));
    ui->btnOrderByTime->setText(tr("按时间"));
    ui->btnOrderByName->setText(tr("按名称"));
    ui->label->setText(tr("模拟器"));
    ui->edtSearch->setPlaceholderText(tr("请输入关键字"));
    ui->btnScan->setText(tr("游戏资源扫描"));
    if (m_importButton)
        m_importButton->setText(tr("导入游戏"));
    // During buildForm's call the combo is still empty, so item 0 is only renamed once it exists.
    if (ui->cbEmulator->count() > 0)
        ui->cbEmulator->setItemText(0, tr("全部"));
}

void MyGameWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

QListWidget *MyGameWidget::list() const
{
    return ui->lstMyGame;
}

MyGameItem *MyGameWidget::tileAt(int row) const
{
    QListWidgetItem *item = ui->lstMyGame->item(row);
    // A row whose tile has not been made yet has no item widget and yields null.
    return item ? qobject_cast<MyGameItem *>(ui->lstMyGame->itemWidget(item)) : nullptr;
}

const db::Game *MyGameWidget::gameAt(int row) const
{
    QListWidgetItem *item = ui->lstMyGame->item(row);
    if (!item)
        return nullptr;
    // The index comes from refresh; the bounds check turns a stale or missing index into null
    // instead of a read past m_games.
    const auto index = static_cast<size_t>(item->data(Qt::UserRole).toULongLong());
    return index < m_games.size() ? &m_games[index] : nullptr;
}

void MyGameWidget::on_cbEmulator_currentIndexChanged(int)
{
    filter();
}

// Clicking the current order button flips its direction; clicking the other button keeps that
// button's remembered direction. For example, with time descending, a click on time gives time
// ascending, and a following click on name gives name descending with time's icon switched to the
// unchecked ascending variant.
void MyGameWidget::setOrderButton(QAbstractButton *btn)
{
    if (btn == m_lastOrderButton)
        m_orderDescending[btn] = !m_orderDescending.value(btn);
    const bool descending = m_orderDescending.value(btn);
    btn->setIcon(QIcon(descending ? QStringLiteral(":/icon/ic_descending_order_checked.svg")
                                  : QStringLiteral(":/icon/ic_ascending_order_checked.svg")));
    // Id 0 gives 1 and id 1 gives 0, so this is always the button not clicked.
    QAbstractButton *other = ui->bgOrder->button((ui->bgOrder->id(btn) + 1) % 2);
    if (other) {
        other->setIcon(QIcon(m_orderDescending.value(other) ? QStringLiteral(":/icon/ic_descending_order.svg")
                                                            : QStringLiteral(":/icon/ic_ascending_order.svg")));
    }
    m_lastOrderButton = btn;
}

void MyGameWidget::on_bgOrder_buttonClicked(QAbstractButton *btn)
{
    setOrderButton(btn);
    // The overlay stays up for the whole rebuild and goes when this function returns.
    WaitOverlay overlay(WaitOverlay::windowOf(this));
    refresh();
}

void MyGameWidget::on_bgGameType_buttonClicked(QAbstractButton *btn)
{
    // A click on the origin already shown changes nothing, so the list is not filtered again.
    if (btn == m_lastOriginButton)
        return;
    m_lastOriginButton = btn;
    filter();
}

// On a failed read it returns false and leaves the list as it was. On success it clears and
// rebuilds, and also returns true for an empty library, which leaves the list empty.
bool MyGameWidget::refresh(bool tellFailure)
{
    std::vector<db::Game> games;
    const db::Result read = DbUtil::getInstalledGames(games);
    if (read.failed()) {
        // Not an empty library: what was shown stays, and the player learns why it is not new.
        if (tellFailure)
            AppUtil2::libraryFailed(tr("加载失败"), read.fault(), this);
        return false;
    }
    QListWidget *list = ui->lstMyGame;
    // The rows are cleared before m_games, so no row is left holding an index into a vector that
    // no longer has it.
    list->clear();
    m_games.clear();
    if (!read.found())
        return true;

    QAbstractButton *orderButton = ui->bgOrder->checkedButton();
    const bool byName = orderButton == ui->btnOrderByName;
    // Without a checked button, the order falls back to ascending by time.
    const bool descending = orderButton && m_orderDescending.value(orderButton, false);
    // An index permutation is sorted, so the keys vector stays aligned with the original positions
    // of the games.
    std::vector<size_t> order(games.size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (byName) {
        QCollator collator;
        // Lang 1 collates as Chinese and 2 as English; any other value keeps QCollator's default
        // locale.
        const int32_t lang = Config::instance().Lang;
        if (lang == 1)
            collator.setLocale(QLocale(QLocale::Chinese, QLocale::AnyScript, QLocale::AnyTerritory));
        else if (lang == 2)
            collator.setLocale(QLocale(QLocale::English, QLocale::AnyScript, QLocale::AnyTerritory));
        collator.setCaseSensitivity(Qt::CaseSensitive);
        collator.setIgnorePunctuation(true);
        // Numeric mode compares digit runs by value, so "Game 2" sorts before "Game 10".
        collator.setNumericMode(true);
        // One key per name, so that sorting compares keys instead of collating texts again.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(games.size());
        for (const auto &game : games)
            keys.push_back(collator.sortKey(QString::fromStdString(game.name)));
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            // Descending order swaps the operands instead of negating the test, which keeps a
            // strict ordering for std::sort. Equal keys may come out in any order, because
            // std::sort is not stable.
            return descending ? keys[b].compare(keys[a]) < 0 : keys[a].compare(keys[b]) < 0;
        });
    } else {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return descending ? games[b].update_time < games[a].update_time
                              : games[a].update_time < games[b].update_time;
        });
    }
    m_games.reserve(games.size());
    // After this, m_games[i] is the game shown in row i, which is what the row's Qt::UserRole
    // records below.
    for (size_t index : order)
        m_games.push_back(std::move(games[index]));

    // Repaints are held off while every row is added, so the list is not redrawn once per row.
    list->setUpdatesEnabled(false);
    for (size_t i = 0; i < m_games.size(); ++i) {
        auto *item = new QListWidgetItem;
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
        item->setSizeHint(kTileSize);
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
    // The current search, platform and origin are applied to the new rows, and tiles are scheduled
    // for those in view.
    filter();
    return true;
}

// Platform 0 and origin 0 each mean no filter. The keyword is a case-sensitive substring of the
// name. For example, with keyword "Mario", platform 0 and origin 2, a game named "Super Mario"
// with type 1 is hidden, because its origin differs.
bool MyGameWidget::rowHidden(const db::Game &game, const QString &keyword, int platform, int origin) const
{
    if (!keyword.isEmpty() && !QString::fromStdString(game.name).contains(keyword, Qt::CaseSensitive))
        return true;
    if (platform != 0 && platform != game.emu_type)
        return true;
    return origin != 0 && origin != game.type;
}

void MyGameWidget::filter()
{
    // The import button shows only on the local origin.
    m_importButton->setVisible(ui->btnLocal->isChecked());
    const QString keyword = ui->edtSearch->text();
    const int platform = ui->cbEmulator->currentData().toInt();
    // Origin 1 is the network tab and 2 the local tab; ensureTiles labels game.type 1 the same
    // way.
    const int origin = ui->btnInet->isChecked() ? 1 : ui->btnLocal->isChecked() ? 2 : 0;
    QListWidget *list = ui->lstMyGame;
    for (int row = 0; row < list->count(); ++row) {
        // A row without a game in m_games keeps its current hidden state.
        if (const db::Game *game = gameAt(row))
            list->setRowHidden(row, rowHidden(*game, keyword, platform, origin));
    }
    scheduleTiles();
}

void MyGameWidget::scheduleTiles()
{
    m_tileTimer->start();
}

// It makes one tile per row that is unhidden, intersects the viewport and has no tile yet; a tile
// stays until its row is deleted. While the list is hidden it does nothing, and the viewport's
// Show event schedules it again.
void MyGameWidget::ensureTiles()
{
    QListWidget *list = ui->lstMyGame;
    if (!list->isVisible())
        return;
    const QRect view = list->viewport()->rect();
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        if (item->isHidden() || list->itemWidget(item))
            continue;
        if (!list->visualItemRect(item).intersects(view))
            continue;
        const db::Game *game = gameAt(row);
        if (!game)
            continue;
        auto *tile = new MyGameItem;
        tile->addTags({QString::fromStdString(emulatorTypeName(game->emu_type)),
                       game->type == 1 ? tr("网络") : tr("本地")});
        tile->setDbGame(*game);
        // Network games get no rename button.
        if (game->type == 1)
            tile->renameButton()->hide();
        list->setItemWidget(item, tile);
    }
}

bool MyGameWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Events are only observed here and never consumed; the base result decides.
    if (watched == ui->lstMyGame->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleTiles();
    return QWidget::eventFilter(watched, event);
}

// Only the first matching row is deleted. Its m_games entry stays, so every other row's stored
// index still points at its own game. Tiles are scheduled again because the rows below move up
// into view.
void MyGameWidget::onGameRemoved(uint64_t gameId)
{
    QListWidget *list = ui->lstMyGame;
    for (int row = 0; row < list->count(); ++row) {
        const db::Game *game = gameAt(row);
        if (game && static_cast<uint64_t>(game->id) == gameId) {
            delete list->takeItem(row);
            break;
        }
    }
    scheduleTiles();
}

// The job only counts and the GUI thread only displays, so no widget is touched off the GUI
// thread. The timer lives on this stack frame and fires while BackgroundJob::wait keeps the window
// answering. The shared counter keeps the progress callback valid for as long as the job holds it.
// The overlay keeps its own text until the first report sets known. The two counts are loaded
// separately, so a displayed pair may mix two reports for one poll.
template <class Work>
auto MyGameWidget::runWithProgress(WaitOverlay &overlay, Work work)
{
    // The job counts, the GUI thread shows: no widget is touched off the GUI thread.
    struct Counter
    {
        std::atomic<size_t> done{0};
        std::atomic<size_t> total{0};
        std::atomic<bool> known{false};
    };
    auto counter = std::make_shared<Counter>();
    QTimer poll;
    poll.setInterval(kProgressPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&overlay, counter] {
        if (counter->known.load())
            overlay.setText(MyGameWidget::tr("处理中 (%1/%2)").arg(counter->done.load()).arg(counter->total.load()));
    });
    poll.start();
    // The work is moved into the job. Its progress callback only stores the atomics, and the
    // result is passed through unchanged; callers test it for emptiness before use.
    return BackgroundJob::wait(this, [work = std::move(work), counter]() mutable {
        return work([counter](size_t done, size_t total) {
            counter->done.store(done);
            counter->total.store(total);
            counter->known.store(true);
        });
    });
}

// It runs only on the first call: names are refreshed once with progress, then the list is
// rebuilt. The scan button is disabled meanwhile. If the page is destroyed during the wait, ui is
// no longer touched.
void MyGameWidget::initIfNeed()
{
    if (!m_firstLoadPending)
        return;
    m_firstLoadPending = false;
    QPointer<MyGameWidget> self(this);
    WaitOverlay overlay(WaitOverlay::windowOf(this));
    ui->btnScan->setEnabled(false);
    const int32_t lang = Config::snapshot().Lang;
    const auto renamed = runWithProgress(overlay, [lang](const LibraryScan::Progress &progress) {
        return LibraryScan::refreshNames(lang, progress);
    });
    if (!self)
        return;
    ui->btnScan->setEnabled(true);
    // A result without a value from the job shows no rename failure.
    if (!refresh()) {
        // Told; asked again, names and all, when the page is shown next.
        m_firstLoadPending = true;
        return;
    }
    if (renamed && renamed->libraryFault != db::Fault::None)
        AppUtil2::libraryFailed(tr("更新游戏名称失败"), renamed->libraryFault, this);
}

// Settings are copied first, so the job reads only its own copy.
void MyGameWidget::on_btnScan_clicked()
{
    QPointer<MyGameWidget> self(this);
    WaitOverlay overlay(WaitOverlay::windowOf(this), tr("扫描中..."));
    const Config::Snapshot settings = Config::snapshot();
    const auto outcome = runWithProgress(overlay, [settings](const LibraryScan::Progress &progress) {
        return LibraryScan::scan(settings.RomPath, settings.Lang, progress);
    });
    if (!self || !outcome)
        return;
    // Any unstored entry counts as a failure, too. The message is shown once here, and refresh is
    // then told not to report a failed read a second time.
    const bool refused = outcome->libraryFault != db::Fault::None || outcome->unstored > 0;
    if (refused)
        AppUtil2::libraryFailed(tr("扫描失败"), outcome->libraryFault);
    refresh(!refused);
}

// The dialog lives in its own scope, so it is gone before the file chooser opens. The row is
// checked against the platform vector, because currentRow is -1 without a selection.
void MyGameWidget::onBtnImportClicked()
{
    const std::vector<EmulatorTypeName> platforms = importPlatforms();
    QStringList names;
    for (const auto &platform : platforms)
        names << platformText(platform.name);
    QPointer<MyGameWidget> self(this);
    int row = -1;
    {
        InputDialog dialog(tr("提示"), this);
        dialog.setLabelText(tr("请选择模拟器类型"));
        dialog.setItems(names);
        dialog.setFixedSize(285, 620);
        if (dialog.exec() != QDialog::Accepted || !self)
            return;
        row = dialog.currentRow();
    }
    if (row < 0 || row >= static_cast<int>(platforms.size()))
        return;
    const EmulatorType type = platforms[static_cast<size_t>(row)].type;

    QStringList chosen;
    // A cancelled single-file chooser yields an empty string, which the loop below drops.
    if (takesSeveralFiles(type))
        chosen = QFileDialog::getOpenFileNames(this, tr("选择文件"), FileChooser::startFolder());
    else
        chosen = QStringList{QFileDialog::getOpenFileName(this, tr("选择文件"), FileChooser::startFolder())};
    std::vector<std::wstring> paths;
    for (const QString &path : chosen) {
        if (!path.isEmpty())
            paths.push_back(path.toStdWString());
    }
    if (!self || paths.empty())
        return;

    WaitOverlay overlay(WaitOverlay::windowOf(this));
    // The files are copied on the pool (an image may be gigabytes), the row is stored here. The
    // overlay keeps the page's other actions out meanwhile, so no one else takes the id.
    const auto code = static_cast<int>(type);
    const std::wstring romPath = Config::snapshot().RomPath;
    struct Prepared
    {
        bool ok = false;
        db::Fault library = db::Fault::None; // the library could not take the row: nothing copied
        db::Game game;
    };
    // The job first checks that the library file is usable, so nothing is copied when the row
    // could not be stored. It then takes the next local id, and prepareLocalGame copies the files
    // and fills the game. Everything is captured by value.
    const auto prepared = BackgroundJob::wait(this, [paths, code, romPath] {
        Prepared out;
        // Nothing is copied for a library that cannot take the row.
        if (const DbUtil::FileState state = DbUtil::checkFile(); state != DbUtil::FileState::Usable) {
            out.library = db::orm::faultOfState(state);
            return out;
        }
        int64_t id = 0;
        if (const db::Result read = LibraryScan::nextLocalId(romPath, id); read.failed()) {
            out.library = read.fault();
            return out;
        }
        out.ok = GameUtil::prepareLocalGame(paths, code, static_cast<uint64_t>(id), out.game);
        return out;
    });
    // An empty result means the job's result never came back, so nothing is reported and the list
    // is not rebuilt.
    if (!prepared)
        return;
    // A row that could not be stored after the copy leaves the copy in the imported games'
    // folder, where the next scan takes it in.
    db::Fault refused = prepared->library;
    // The row is written on the GUI thread, and only when the copy succeeded and no library fault
    // came back. A failed copy without a fault shows no message and only rebuilds the list.
    if (refused == db::Fault::None && prepared->ok) {
        if (const db::Result written = DbUtil::replace(prepared->game); !written.ok())
            refused = written.fault();
    }
    if (refused != db::Fault::None)
        AppUtil2::libraryFailed(tr("导入失败"), refused);
    else if (prepared->ok)
        AppUtil2::success(tr("导入成功"));
    // After an import error has been shown, a failed read during the rebuild is not reported
    // again.
    refresh(refused == db::Fault::None);
}
