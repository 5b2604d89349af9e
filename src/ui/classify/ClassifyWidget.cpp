/*
 * The catalogue browse page. initData fetches the filter groups, stores them under a mutex and
 * emits httpSuccessful, whose slot fills the four combos. A combo change, the search button,
 * Enter, a page change or a picked suggestion each lead to search, which fetches one page in a
 * background job under a wait overlay and fills the list in slices. Typing starts a timer whose
 * timeout fetches name suggestions; Backspace in an empty field shows the history instead. Serial
 * counters drop replies that a newer search or fetch has overtaken.
 */
#include "ui/classify/ClassifyWidget.h"

#include "app/BackgroundJob.h"
#include "app/Config.h"
#include "app/EmulatorType.h"
#include "common/QtFormat.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/WaitOverlay.h"
#include "records/CatalogueNumber.h"
#include "ui/gameitem/GameItem.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/widgets/QtPagination.h"
#include "ui/widgets/SlicedFill.h"
#include "web/TKHttp.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCompleter>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace {
// A page asks for and shows at most 40 games; the pagination gets the same size, so its page count
// matches the pages asked for.
constexpr int kPageSize = 40;
// Searches kept in the history; the oldest falls off when a sixth is added.
constexpr int kHistorySize = 5;
// Each keystroke restarts the timer, so names are fetched only for text left unchanged for 400 ms.
constexpr int kSuggestionDelayMs = 400;
// What the page takes of a reply at most, whatever it holds: the page it asked for, the filter
// entries a catalogue has, the suggestions a completer can show.
constexpr std::size_t kGroups = 100;
// At most this many names from a suggestion reply go to the completer.
constexpr int kSuggestions = 50;
// Tiles built per event-loop turn: 40 games take 7 turns.
constexpr int kTilesPerTurn = 6;

template <class T>
void keepFirst(std::vector<T> &list, std::size_t n, const char *what)
{
    if (list.size() <= n)
        return;
    SPDLOG_WARN("browse {} cut to {} of {}", what, n, list.size());
    list.resize(n);
}

// The languages the filter offers, as the catalogue names them.
bool knownLanguage(const std::string &name)
{
    // initData drops language groups with any other name, so only these four can be picked.
    return name == "简体中文" || name == "繁体中文" || name == "日文" || name == "英文";
}

QString translatedAll()
{
    // The word is translated in this page's context, and the result is looked up again in the TK
    // context, where the catalogue's group names are translated too.
    return QCoreApplication::translate("TK", QCoreApplication::translate("ClassifyWidget", "全部").toUtf8().constData());
}

// What a background search hands back: the result code, the game list and the message for an error
// box.
struct SearchReply
{
    int code = 0;
    apifox::GameList list;
    std::string msg;
};
} // namespace

// Pointers to the widgets buildForm creates. All of them are children of this page, so the
// destructor deletes only this struct.
struct ClassifyWidget::Form
{
    QFrame *frmClassify;
    QLabel *label;
    QComboBox *cbCategory;
    QLabel *label_2;
    QComboBox *cbLanguage;
    QLabel *label_5;
    QComboBox *cbOrder;
    QLabel *label_4;
    QComboBox *cbEmulator;
    QLabel *label_3;
    QLineEdit *edtKeyword;
    QPushButton *btnReset;
    QPushButton *btnSearch;
    QListWidget *lstClassfy;
    QtPagination *pagination;
};

// Starts with an empty group list, so onHttpSuccessful has something to copy before initData has
// stored a reply.
ClassifyWidget::ClassifyWidget() : ui(new Form), m_classifyData(std::make_unique<apifox::GameList>())
{
    buildForm();

    // The filter sees focus loss and Backspace in the keyword field.
    ui->edtKeyword->installEventFilter(this);
    ui->edtKeyword->addAction(QIcon(QStringLiteral(":/icon/ic_search_dark.svg")), QLineEdit::LeadingPosition);
    m_suggestions = new QStringListModel(this);
    m_completer = new QCompleter(m_suggestions, this);
    m_completer->setMaxVisibleItems(10);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    // Matches anywhere in a name, ignoring case, so a word from the middle of a title still keeps
    // that title in the popup.
    m_completer->setFilterMode(Qt::MatchContains);
    ui->edtKeyword->setCompleter(m_completer);
    m_keywordTimer = new QTimer(this);
    // Single shot and restarted by on_edtKeyword_textChanged, so a run of keystrokes gives one
    // timeout.
    m_keywordTimer->setSingleShot(true);

    connect(ui->pagination, &QtPagination::currentChanged, this, &ClassifyWidget::onPageChanged);
    for (QComboBox *combo : {ui->cbEmulator, ui->cbOrder, ui->cbLanguage, ui->cbCategory})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { search(1); });
    connect(this, &ClassifyWidget::httpSuccessful, this, &ClassifyWidget::onHttpSuccessful);
    connect(m_keywordTimer, &QTimer::timeout, this, &ClassifyWidget::onTimeout);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            &ClassifyWidget::onCompleterActivated);
    // Enter goes through the search button, so it resets the page just as a click does.
    connect(ui->edtKeyword, &QLineEdit::returnPressed, ui->btnSearch, &QPushButton::click);
    // Connects on_btnSearch_clicked, on_btnReset_clicked and on_edtKeyword_textChanged by object
    // name; it has to run after buildForm has named the widgets.
    QMetaObject::connectSlotsByName(this);
}

ClassifyWidget::~ClassifyWidget()
{
    delete ui;
}

void ClassifyWidget::buildForm()
{
    setObjectName(QStringLiteral("ClassifyWidget"));
    resize(778, 639);
    auto *verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setSpacing(9);
    verticalLayout_2->setContentsMargins(9, 9, 9, 9);

    ui->frmClassify = new QFrame(this);
    ui->frmClassify->setObjectName(QStringLiteral("frmClassify"));
    ui->frmClassify->setFrameShape(QFrame::StyledPanel);
    ui->frmClassify->setFrameShadow(QFrame::Raised);
    ui->frmClassify->setContentsMargins(23, 0, 23, 0);
    auto *verticalLayout = new QVBoxLayout(ui->frmClassify);
    verticalLayout->setSpacing(8);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto *horizontalLayout_2 = new QHBoxLayout;
    // Adds a label-and-combo pair to the filter row, with the label as the combo's buddy so its
    // mnemonic focuses the combo.
    auto addFilter = [&](QLabel *&label, const char *labelName, QComboBox *&combo, const char *comboName) {
        label = new QLabel(ui->frmClassify);
        label->setObjectName(QLatin1String(labelName));
        combo = new QComboBox(ui->frmClassify);
        combo->setObjectName(QLatin1String(comboName));
        combo->setMinimumWidth(150);
        label->setBuddy(combo);
        horizontalLayout_2->addWidget(label);
        horizontalLayout_2->addWidget(combo);
    };
    addFilter(ui->label, "label", ui->cbCategory, "cbCategory");
    addFilter(ui->label_2, "label_2", ui->cbLanguage, "cbLanguage");
    addFilter(ui->label_5, "label_5", ui->cbOrder, "cbOrder");
    addFilter(ui->label_4, "label_4", ui->cbEmulator, "cbEmulator");
    horizontalLayout_2->addStretch();
    verticalLayout->addLayout(horizontalLayout_2);

    auto *horizontalLayout_3 = new QHBoxLayout;
    ui->label_3 = new QLabel(ui->frmClassify);
    ui->label_3->setObjectName(QStringLiteral("label_3"));
    horizontalLayout_3->addWidget(ui->label_3);
    ui->edtKeyword = new QLineEdit(ui->frmClassify);
    ui->edtKeyword->setObjectName(QStringLiteral("edtKeyword"));
    ui->edtKeyword->setFocusPolicy(Qt::StrongFocus);
    ui->edtKeyword->setClearButtonEnabled(true);
    ui->edtKeyword->setMinimumWidth(360);
    ui->label_3->setBuddy(ui->edtKeyword);
    horizontalLayout_3->addWidget(ui->edtKeyword);
    ui->btnReset = new QPushButton(ui->frmClassify);
    ui->btnReset->setObjectName(QStringLiteral("btnReset"));
    horizontalLayout_3->addWidget(ui->btnReset);
    ui->btnSearch = new QPushButton(ui->frmClassify);
    ui->btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // Made the default button, so Enter in the page activates the search.
    ui->btnSearch->setAutoDefault(true);
    ui->btnSearch->setDefault(true);
    horizontalLayout_3->addWidget(ui->btnSearch);
    horizontalLayout_3->addStretch();
    verticalLayout->addLayout(horizontalLayout_3);
    verticalLayout_2->addWidget(ui->frmClassify);

    ui->lstClassfy = new QListWidget(this);
    ui->lstClassfy->setObjectName(QStringLiteral("lstClassfy"));
    // Icon mode with static movement and Adjust resizing: tiles flow in rows, re-wrap when the
    // page is resized, and cannot be dragged.
    ui->lstClassfy->setViewMode(QListView::IconMode);
    ui->lstClassfy->setMovement(QListView::Static);
    ui->lstClassfy->setResizeMode(QListView::Adjust);
    ui->lstClassfy->setSpacing(8);
    ui->lstClassfy->setFocusPolicy(Qt::NoFocus);
    ui->lstClassfy->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->lstClassfy->setDropIndicatorShown(false);
    ui->lstClassfy->setContentsMargins(23, 0, 23, 0);
    verticalLayout_2->addWidget(ui->lstClassfy, 1);

    auto *frame_2 = new QFrame(this);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    frame_2->setFrameShape(QFrame::StyledPanel);
    frame_2->setFrameShadow(QFrame::Raised);
    auto *horizontalLayout = new QHBoxLayout(frame_2);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addStretch();
    ui->pagination = new QtPagination(frame_2);
    ui->pagination->setObjectName(QStringLiteral("pagination"));
    horizontalLayout->addWidget(ui->pagination);
    verticalLayout_2->addWidget(frame_2);

    setTabOrder(ui->edtKeyword, ui->cbCategory);
    setTabOrder(ui->cbCategory, ui->cbLanguage);
    setTabOrder(ui->cbLanguage, ui->cbEmulator);
    setTabOrder(ui->cbEmulator, ui->lstClassfy);
    setTabOrder(ui->lstClassfy, ui->btnReset);
    setTabOrder(ui->btnReset, ui->btnSearch);
    // Texts are set last, once every widget they name exists.
    retranslateUi();
}

void ClassifyWidget::retranslateUi()
{
    setWindowTitle(tr("ClassifyWidget"));
    ui->label->setText(tr("分类"));
    ui->label_2->setText(tr("语言"));
    ui->label_5->setText(tr("排序"));
    ui->label_4->setText(tr("模拟器"));
    ui->label_3->setText(tr("关键字"));
    ui->btnReset->setText(tr("重置"));
    ui->btnSearch->setText(tr("搜索"));
    ui->edtKeyword->setPlaceholderText(tr("请输入关键字（按Backspace弹出搜索历史）"));
}

void ClassifyWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

int ClassifyWidget::initData(std::shared_ptr<std::string> msg)
{
    // A null holder gets a fresh one, so TKHttp always has somewhere to write its message.
    if (!msg)
        msg = std::make_shared<std::string>();
    // Filled into a new list and swapped in only on success, so a failed request keeps the
    // previous groups.
    auto data = std::make_unique<apifox::GameList>();
    const int code = TKHttp::getClassifyItemData(*data, msg);
    if (code != TKHttp::RESULT_OK) {
        SPDLOG_WARN("classifyItemData failed. {}", code);
        return code;
    }
    SPDLOG_INFO("classifyItemData ok. group.size：{}， emu.size: {}", data->categorygroup.size(),
                data->emulatorgroup.size());
    auto &languages = data->languagegroup;
    // Unknown names are removed before the cap, so the cap counts only the languages that are
    // kept.
    languages.erase(std::remove_if(languages.begin(), languages.end(),
                                   [](const apifox::GroupItem &g) { return !knownLanguage(g.name); }),
                    languages.end());
    keepFirst(data->categorygroup, kGroups, "categories");
    keepFirst(languages, kGroups, "languages");
    // Only the groups are used; the games of this reply are not shown.
    data->gamelist.clear();
    {
        std::lock_guard lock(m_classifyMutex);
        // The lock covers only the swap; onHttpSuccessful takes the same lock to copy the list.
        m_classifyData = std::move(data);
    }
    // The connection is automatic: emitted from another thread, the slot runs later on the page's
    // thread; emitted from the page's own thread, it runs at once.
    emit httpSuccessful();
    return TKHttp::RESULT_OK;
}

void ClassifyWidget::onHttpSuccessful()
{
    // A full copy is taken under the lock, so the combos are filled without holding it.
    apifox::GameList data;
    {
        std::lock_guard lock(m_classifyMutex);
        data = *m_classifyData;
    }
    const QList<QComboBox *> combos = {ui->cbEmulator, ui->cbCategory, ui->cbLanguage, ui->cbOrder};
    for (QComboBox *combo : combos) {
        // Signals stay blocked while the combos are cleared and refilled; otherwise each index
        // change would start a search.
        combo->blockSignals(true);
        combo->clear();
    }

    auto fillGroups = [](QComboBox *combo, const std::vector<apifox::GroupItem> &groups) {
        // The first entry carries "0" as its data, which search sends as it is.
        combo->addItem(translatedAll(), QStringLiteral("0"));
        for (const auto &group : groups)
            combo->addItem(QCoreApplication::translate("TK", group.name.c_str()), QString::fromStdString(group.id));
    };
    fillGroups(ui->cbCategory, data.categorygroup);
    fillGroups(ui->cbLanguage, data.languagegroup);
    // Marked with QT_TR_NOOP so the texts are extracted; below they are translated in this page's
    // context and then again in TK's, as translatedAll does.
    const std::pair<const char *, const char *> orders[] = {
        {QT_TR_NOOP("推荐"), "0"}, {QT_TR_NOOP("最新"), "1"}, {QT_TR_NOOP("最热"), "2"}};
    for (const auto &[text, value] : orders)
        ui->cbOrder->addItem(QCoreApplication::translate("TK", tr(text).toUtf8().constData()), QLatin1String(value));
    // The emulator combo stores ints, with 0 for all; search reads the data with toString, so the
    // type number is sent as decimal text.
    ui->cbEmulator->addItem(tr("全部"), 0);
    for (const auto &entry : emulatorTypeNames()) {
        if (entry.type != EmulatorType::ALLEMULATOR)
            ui->cbEmulator->addItem(QString::fromLatin1(entry.name.data(), static_cast<int>(entry.name.size())),
                                    static_cast<int>(entry.type));
    }

    // Each filter starts on its first entry.
    for (QComboBox *combo : {ui->cbOrder, ui->cbLanguage, ui->cbEmulator, ui->cbCategory})
        combo->setCurrentIndex(0);
    ui->edtKeyword->clear();
    for (QComboBox *combo : combos)
        combo->blockSignals(false);
}

void ClassifyWidget::on_btnSearch_clicked()
{
    // Setting m_lastPage to -1 makes onPageChanged search again even for a page number it has
    // already seen.
    m_lastPage = -1;
    ui->pagination->current = 1;
    ui->pagination->updatePages();
    search(1);
}

void ClassifyWidget::onPageChanged(int page)
{
    // Repeated signals for the same page are ignored; on_btnSearch_clicked resets m_lastPage.
    if (page == m_lastPage)
        return;
    m_lastPage = page;
    search(page);
}

void ClassifyWidget::on_btnReset_clicked()
{
    // One search for the cleared filters: a search per changed combo would make several, and
    // with only the keyword set none, leaving the keyword's games in the grid.
    for (QComboBox *combo : {ui->cbOrder, ui->cbLanguage, ui->cbEmulator, ui->cbCategory}) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(0);
    }
    ui->edtKeyword->clear();
    on_btnSearch_clicked();
}

void ClassifyWidget::search(int page)
{
    // The player has said what to look for: suggestions for the text typed before would open
    // under the field over the results.
    dropSuggestions();
    const std::string category = ui->cbCategory->currentData().toString().toStdString();
    const std::string platform = ui->cbEmulator->currentData().toString().toStdString();
    const std::string language = ui->cbLanguage->currentData().toString().toStdString();
    const QString keyword = ui->edtKeyword->text().trimmed();
    // The history is stored joined with "|".
    if (keyword.contains(QLatin1Char('|')))
        return;
    if (!keyword.isEmpty()) {
        // Move to front: a repeated keyword is removed first, so the history never holds it twice,
        // then the list is cut to five. Searching a, b, a leaves a, b.
        QStringList &history = Config::instance().SearchHistories;
        history.removeAll(keyword);
        history.prepend(keyword);
        while (history.size() > kHistorySize)
            history.removeLast();
        // Kept at once, so a search survives however the program ends.
        Config::save(Config::Change::PlayerChoice);
    }
    const int order = ui->cbOrder->currentData().toInt();

    // A search started while this one waits raises the serial, and this one's reply is then
    // dropped without touching the grid.
    const int serial = ++m_searchSerial;
    std::optional<SearchReply> reply;
    {
        // The overlay lives only for this block, so it is gone before an error box or the new
        // tiles appear.
        WaitOverlay overlay(WaitOverlay::windowOf(this));
        // The job captures copies of every input (filters, page, order and the keyword as UTF-8),
        // so it reads no widget while it runs.
        reply = BackgroundJob::wait(this, [=, key = keyword.toStdString()] {
            SearchReply r;
            auto msg = std::make_shared<std::string>();
            r.code = TKHttp::getGameList(r.list, page, category, platform, order, language, key, msg);
            r.msg = *msg;
            // A page shows the games it asked for, never more.
            keepFirst(r.list.gamelist, static_cast<std::size_t>(kPageSize), "games");
            return r;
        });
    }
    // Both an empty result and an overtaken search leave the page as it is.
    if (!reply || serial != m_searchSerial)
        return;
    if (reply->code != TKHttp::RESULT_OK) {
        AppUtil2::error(QString::fromStdString(reply->msg));
        return;
    }
    // A count that is no number reads as no games to page through; the games still show.
    const int64_t total = CatalogueNumber::readOr(reply->list.count.value_or(std::string()), 0);
    ui->pagination->pageSize = kPageSize;
    // Clamped to the int range, so a negative or very large count still fits the pagination's int.
    ui->pagination->total = static_cast<int>(std::clamp<int64_t>(total, 0, INT32_MAX));
    ui->pagination->updatePages();
    showGames(reply->list);
}

void ClassifyWidget::showGames(const apifox::GameList &list)
{
    ui->lstClassfy->clear();
    // At most 40 games are shown whatever the reply holds; they are copied into a shared vector
    // because the fill callback runs after this call returns.
    const std::size_t shown = std::min(list.gamelist.size(), static_cast<std::size_t>(kPageSize));
    auto games = std::make_shared<const std::vector<apifox::Game>>(list.gamelist.begin(),
                                                                   list.gamelist.begin() + static_cast<std::ptrdiff_t>(shown));
    // A few tiles a turn of the event loop, the window answering meanwhile; a new search
    // replaces what is left of this one.
    SlicedFill::start(ui->lstClassfy, static_cast<int>(shown), kTilesPerTurn, [this, games](int index) {
        const apifox::Game &game = (*games)[static_cast<std::size_t>(index)];
        auto *item = new QListWidgetItem;
        auto *tile = new GameItem;
        // Tiles on this page take 70x70 pictures and no shaped picture.
        tile->iconWidget()->pictureSize = QSize(70, 70);
        tile->iconWidget()->shapedPicture = QPixmap();
        tile->addTags({QString::fromStdString(game.emulatorshortname), QString::fromStdString(game.size) + "M"});
        tile->setCatalogueGame(game);
        // The item is sized to the tile before it is added, so the icon-mode grid gives each cell
        // the tile's size.
        item->setSizeHint(tile->size());
        ui->lstClassfy->addItem(item);
        ui->lstClassfy->setItemWidget(item, tile);
    });
}

void ClassifyWidget::on_edtKeyword_textChanged(const QString &text)
{
    // Clearing the field cancels a pending suggestion fetch; any other change restarts the 400 ms
    // wait.
    if (text.isEmpty())
        m_keywordTimer->stop();
    else
        m_keywordTimer->start(kSuggestionDelayMs);
}

void ClassifyWidget::onTimeout()
{
    const QString text = ui->edtKeyword->text();
    // The field may have been cleared since the timer started.
    if (text.isEmpty())
        return;
    // Each fetch gets its own serial; its reply is used only if no later fetch or search has
    // raised the serial since.
    const int serial = ++m_suggestionSerial;
    BackgroundJob::run(
        this,
        [keyword = text.toStdString()] {
            QStringList names;
            const bool ok = TKHttp::getGameNames(keyword, names);
            return std::make_pair(ok, names.mid(0, kSuggestions));
        },
        [this, text, serial](std::pair<bool, QStringList> result) {
            // Suggestions for a text the user has since changed or searched for are of no use.
            if (!result.first || serial != m_suggestionSerial || ui->edtKeyword->text() != text)
                return;
            // Back to filtered popup mode, which the history popup switches to unfiltered.
            m_completer->setCompletionMode(QCompleter::PopupCompletion);
            m_suggestions->setStringList(result.second);
            // With the typed text as the prefix and MatchContains, the popup lists the fetched
            // names that contain it.
            m_completer->setCompletionPrefix(text);
            m_completer->complete();
        });
}

void ClassifyWidget::onCompleterActivated(const QString &)
{
    m_keywordTimer->stop();
    // Emptying the model keeps the old suggestions from reopening after the search.
    m_suggestions->setStringList({});
    search(1);
}

void ClassifyWidget::dropSuggestions()
{
    m_keywordTimer->stop();
    // Raising the serial discards any suggestion reply still on its way.
    ++m_suggestionSerial;
    m_completer->popup()->hide();
}

bool ClassifyWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edtKeyword) {
        if (event->type() == QEvent::FocusOut) {
            // Leaving the field stops a pending wait; a fetch already sent is not cancelled here.
            m_keywordTimer->stop();
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Backspace in an empty field lists the whole search history unfiltered, most recent
            // first, with no prefix; the key is then consumed.
            if (key->key() == Qt::Key_Backspace && ui->edtKeyword->text().isEmpty()) {
                m_suggestions->setStringList(Config::instance().SearchHistories);
                m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
                m_completer->setCompletionPrefix(QString());
                m_completer->complete();
                return true;
            }
        }
    }
    // Other events and objects go to the base filter, which lets them through.
    return QWidget::eventFilter(watched, event);
}
