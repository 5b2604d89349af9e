/*
 * Fetches the featured page and the banner list, then shows them: a weekly hot list, a tabbed rank
 * list, a recommended list, new arrivals and a banner carousel. initData can run off the GUI
 * thread. It cuts each reply to what the page shows, swaps both replies into m_page and m_carousel
 * under m_dataMutex, and emits httpSuccessful. Qt's automatic connection then runs
 * onHttpSuccessful on the widget's thread, which copies the data and fills the lists a few tiles
 * per event-loop turn. Banner pictures arrive through callbacks into m_banners, guarded by
 * m_bannerMutex; m_bannerGeneration drops pictures of an earlier reply. Banner clicks read back
 * the record's JSON, and the rank tabs refill lstHot from the stored copy.
 */
#include "ui/featured/FeaturedWidget.h"

#include "app/Config.h"
#include "common/QtFormat.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/DesktopOpen.h"
#include "ui/gameinfo/TkUtilGameInfo.h"
#include "records/CatalogueNumber.h"
#include "records/JsonReader.h"
#include "ui/gameitem/GameItem.h"
#include "ui/gameitem/NewItem.h"
#include "ui/gameitem/QtStarRating.h"
#include "ui/gameitem/WeekItem.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/widgets/QtCarousel.h"
#include "ui/widgets/QtListWidget2.h"
#include "ui/widgets/SlicedFill.h"
#include "web/ServiceUrls.h"
#include "web/TKHttp.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace {
// One size serves three places: the carousel's itemSize, the size banner pictures are rounded to,
// and the carousel's fixed height. The constructor adds 16 to the height, giving 216, the same
// height buildForm sets.
constexpr QSize kBannerSize(560, 200);
constexpr int kBannerRadius = 8;
// What the page shows of a reply at most: each list two rows of tiles at the widest window, a
// few banners. A reply holding more (a service gone wrong) must not cost the window its answers.
constexpr std::size_t kListGames = 20;
constexpr std::size_t kBanners = 10;
// The number of tiles SlicedFill adds per event-loop turn. A full list of kListGames (20) takes 7
// turns: six turns of 3 tiles and one of 2.
constexpr int kTilesPerTurn = 3;
// What the log shows of a banner's data or of why it cannot be read.
constexpr std::size_t kLoggedBytes = 64 * 1024;

// Keeps the first n entries and logs the cut only when there is one. For example, 25 games with n
// = 20 logs "featured list cut to 20 of 25" and drops the last 5; lists of n or fewer entries are
// left as they are.
template <class T>
void keepFirst(std::vector<T> &list, std::size_t n, const char *what)
{
    if (list.size() <= n)
        return;
    SPDLOG_WARN("featured {} cut to {} of {}", what, n, list.size());
    list.resize(n);
}
} // namespace

// Plain pointers into the widget tree that buildForm creates. The Qt parents own the widgets; the
// destructor deletes only this struct.
struct FeaturedWidget::Form
{
    QScrollArea *scrollFeatured;
    QtCarousel *wigBanner;
    QLabel *lblWeekHotIco;
    QLabel *lblWeekHot;
    QtListWidget2 *lstWeek;
    QLabel *lblBkQr;
    QLabel *lblQr;
    QLabel *lblQrText;
    QLabel *lblQrText_2;
    QButtonGroup *buttonGroup;
    QToolButton *btnTotalRank;
    QToolButton *btnGrappleRank;
    QToolButton *btnShootRank;
    QToolButton *btnRaceCarRank;
    QToolButton *btnMovementRank;
    QtListWidget2 *lstHot;
    QLabel *lblRecommendIco;
    QLabel *lblTK;
    QtListWidget2 *lstTK;
    QLabel *lblNewIco;
    QLabel *lblNew;
    QListWidget *lstNew;
};

namespace {

// The settings every list of the page shares: an icon view without frame, focus, editing or
// movement, and no horizontal scroll bar.
void setUpList(QListWidget *list, QSize grid)
{
    list->setViewMode(QListView::IconMode);
    list->setFrameShape(QFrame::NoFrame);
    list->setFocusPolicy(Qt::NoFocus);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMovement(QListView::Static);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    list->setGridSize(grid);
}

// A 32×32 label whose SVG is rendered at device pixel ratio 2.0 and then scaled into the label, so
// it stays sharp on high-density screens.
QLabel *iconLabel(QWidget *parent, const char *name, const char *picture)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(32, 32);
    label->setScaledContents(true);
    label->setPixmap(QIcon(QLatin1String(picture)).pixmap(QSize(32, 32), 2.0));
    return label;
}

} // namespace

// m_page and m_carousel start as empty objects, not null. onHotClicked and onHttpSuccessful
// dereference them, and a rank tab can be clicked before any reply has arrived.
FeaturedWidget::FeaturedWidget(QWidget *parent)
    : QWidget(parent), ui(new Form), m_page(std::make_unique<apifox::FeaturedPage>()),
      m_carousel(std::make_unique<apifox::CarouselList>())
{
    buildForm();

    QtCarousel *banner = ui->wigBanner;
    banner->indicatorPosition = 0;
    banner->sideOpacity = 0.3f;
    banner->layoutMode = 2;
    banner->itemSize = kBannerSize;
    banner->setFixedHeight(kBannerSize.height() + 16);
    banner->radius = kBannerRadius;
    // The indicator colour depends only on whether Config's Theme equals 1; every other value
    // gives white.
    banner->indicatorColor = QColor(Config::instance().Theme == 1 ? "#6B75CA" : "#ffffff");

    // All five tabs share one slot, which finds the checked button itself. The group is exclusive,
    // so after a click exactly one tab is checked.
    for (QToolButton *button : {ui->btnGrappleRank, ui->btnMovementRank, ui->btnShootRank, ui->btnTotalRank,
                                ui->btnRaceCarRank})
        connect(button, &QToolButton::clicked, this, &FeaturedWidget::onHotClicked);
    connect(this, &FeaturedWidget::httpSuccessful, this, &FeaturedWidget::onHttpSuccessful);
    connect(banner, &QtCarousel::clicked, this, &FeaturedWidget::onBannerItemClicked);
}

// Deletes only the Form struct. The widgets it points to go with this widget's child tree.
FeaturedWidget::~FeaturedWidget()
{
    delete ui;
}

// Builds the page by hand and ends with retranslateUi, so every text is set before the page is
// first shown.
void FeaturedWidget::buildForm()
{
    setObjectName(QStringLiteral("FeaturedWidget"));
    resize(883, 604);
    auto *verticalLayout_5 = new QVBoxLayout(this);
    verticalLayout_5->setContentsMargins(9, 9, 9, 9);

    ui->scrollFeatured = new QScrollArea(this);
    ui->scrollFeatured->setObjectName(QStringLiteral("scrollFeatured"));
    ui->scrollFeatured->setFrameShape(QFrame::NoFrame);
    ui->scrollFeatured->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollFeatured->setWidgetResizable(true);
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // In the scroll area before it is filled: moving a filled tree would style each child again.
    ui->scrollFeatured->setWidget(contents);
    auto *verticalLayout_8 = new QVBoxLayout(contents);
    verticalLayout_8->setContentsMargins(23, 0, 23, 0);

    ui->wigBanner = new QtCarousel(contents);
    ui->wigBanner->setObjectName(QStringLiteral("wigBanner"));
    ui->wigBanner->setFixedHeight(216);
    verticalLayout_8->addWidget(ui->wigBanner);

    // Weekly hot list beside the QR panel.
    auto *horizontalLayout_6 = new QHBoxLayout;
    horizontalLayout_6->setSpacing(0);
    auto *widget = new QWidget(contents);
    widget->setObjectName(QStringLiteral("widget"));
    auto *verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setSpacing(12);
    verticalLayout->setContentsMargins(0, 0, 0, 2);
    auto *widget_2 = new QWidget(widget);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto *horizontalLayout_3 = new QHBoxLayout(widget_2);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    ui->lblWeekHotIco = iconLabel(widget_2, "lblWeekHotIco", ":/icon/ic_hot.svg");
    horizontalLayout_3->addWidget(ui->lblWeekHotIco);
    ui->lblWeekHot = new QLabel(widget_2);
    ui->lblWeekHot->setObjectName(QStringLiteral("lblWeekHot"));
    horizontalLayout_3->addWidget(ui->lblWeekHot, 1);
    verticalLayout->addWidget(widget_2);
    ui->lstWeek = new QtListWidget2(widget);
    ui->lstWeek->setObjectName(QStringLiteral("lstWeek"));
    setUpList(ui->lstWeek, QSize(174, 208));
    // One grid row of 208 with no vertical scroll bar: the week list is exactly one row of
    // 174-wide cells tall.
    ui->lstWeek->setFixedHeight(208);
    ui->lstWeek->setFlow(QListView::LeftToRight);
    ui->lstWeek->setWrapping(true);
    ui->lstWeek->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->lstWeek->setAutoScroll(false);
    ui->lstWeek->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    ui->lstWeek->setItemAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout->addWidget(ui->lstWeek);
    horizontalLayout_6->addWidget(widget, 1);

    auto *widget_3 = new QWidget(contents);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    // The QR panel is laid out by absolute geometry inside a fixed 272×250 box. The 146-pixel code
    // at (64,20) overlaps the top of the 272×208 background placed at y 40, and the two captions
    // sit at y 180 and y 206.
    widget_3->setFixedSize(272, 250);
    ui->lblBkQr = new QLabel(widget_3);
    ui->lblBkQr->setObjectName(QStringLiteral("lblBkQr"));
    ui->lblBkQr->setGeometry(0, 40, 272, 208);
    ui->lblBkQr->setFixedSize(272, 208);
    ui->lblBkQr->setScaledContents(true);
    ui->lblBkQr->setPixmap(QPixmap(QStringLiteral(":/icon/bg_qr.png")));
    ui->lblBkQr->setAlignment(Qt::AlignCenter);
    ui->lblQr = new QLabel(widget_3);
    ui->lblQr->setObjectName(QStringLiteral("lblQr"));
    ui->lblQr->setGeometry(64, 20, 146, 146);
    ui->lblQr->setFixedSize(146, 146);
    ui->lblQr->setScaledContents(true);
    ui->lblQrText = new QLabel(widget_3);
    ui->lblQrText->setObjectName(QStringLiteral("lblQrText"));
    ui->lblQrText->setGeometry(5, 180, 261, 31);
    ui->lblQrText->setAlignment(Qt::AlignCenter);
    ui->lblQrText_2 = new QLabel(widget_3);
    ui->lblQrText_2->setObjectName(QStringLiteral("lblQrText_2"));
    ui->lblQrText_2->setGeometry(4, 206, 261, 31);
    ui->lblQrText_2->setAlignment(Qt::AlignCenter);
    // Aligned to the bottom so the QR panel lines up with the bottom edge of the week list beside
    // it.
    horizontalLayout_6->addWidget(widget_3, 0, Qt::AlignBottom);
    verticalLayout_8->addLayout(horizontalLayout_6);

    // Rank lists with their tabs, the recommended list, the new arrivals.
    auto *horizontalLayout_8 = new QHBoxLayout;
    horizontalLayout_8->setSpacing(0);
    auto *verticalLayout_4 = new QVBoxLayout;
    auto *verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setSpacing(12);
    auto *frmTab = new QFrame(contents);
    frmTab->setObjectName(QStringLiteral("frmTab"));
    auto *horizontalLayout_5 = new QHBoxLayout(frmTab);
    horizontalLayout_5->setSpacing(16);
    horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
    ui->buttonGroup = new QButtonGroup(this);
    ui->buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    ui->buttonGroup->setExclusive(true);
    const std::pair<QToolButton **, const char *> tabs[] = {
        {&ui->btnTotalRank, "btnTotalRank"},     {&ui->btnGrappleRank, "btnGrappleRank"},
        {&ui->btnShootRank, "btnShootRank"},     {&ui->btnRaceCarRank, "btnRaceCarRank"},
        {&ui->btnMovementRank, "btnMovementRank"}};
    for (const auto &[button, name] : tabs) {
        *button = new QToolButton(frmTab);
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setCheckable(true);
        ui->buttonGroup->addButton(*button);
        horizontalLayout_5->addWidget(*button);
    }
    // The total tab starts checked, which matches onHttpSuccessful filling lstHot with
    // game_list_totalhot. Clicking any tab changes what lstHot shows.
    ui->btnTotalRank->setChecked(true);
    horizontalLayout_5->addStretch();
    verticalLayout_2->addWidget(frmTab);
    ui->lstHot = new QtListWidget2(contents);
    ui->lstHot->setObjectName(QStringLiteral("lstHot"));
    setUpList(ui->lstHot, QSize(290, 224));
    // 448 is two rows of the 224-high grid cells; the same holds for lstTK below.
    ui->lstHot->setFixedHeight(448);
    ui->lstHot->setWrapping(true);
    ui->lstHot->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->lstHot->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    ui->lstHot->setItemAlignment(Qt::AlignLeft | Qt::AlignTop);
    verticalLayout_2->addWidget(ui->lstHot);
    verticalLayout_4->addLayout(verticalLayout_2);

    auto *verticalLayout_3 = new QVBoxLayout;
    verticalLayout_3->setSpacing(12);
    auto *horizontalLayout_4 = new QHBoxLayout;
    ui->lblRecommendIco = iconLabel(contents, "lblRecommendIco", ":/icon/ic_recommended.svg");
    horizontalLayout_4->addWidget(ui->lblRecommendIco);
    ui->lblTK = new QLabel(contents);
    ui->lblTK->setObjectName(QStringLiteral("lblTK"));
    horizontalLayout_4->addWidget(ui->lblTK, 1);
    verticalLayout_3->addLayout(horizontalLayout_4);
    ui->lstTK = new QtListWidget2(contents);
    ui->lstTK->setObjectName(QStringLiteral("lstTK"));
    setUpList(ui->lstTK, QSize(290, 224));
    ui->lstTK->setFixedHeight(448);
    ui->lstTK->setWrapping(true);
    ui->lstTK->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->lstTK->setAutoScroll(false);
    ui->lstTK->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    ui->lstTK->setItemAlignment(Qt::AlignLeft | Qt::AlignTop);
    verticalLayout_3->addWidget(ui->lstTK);
    verticalLayout_4->addLayout(verticalLayout_3);
    horizontalLayout_8->addLayout(verticalLayout_4, 1);

    auto *verticalLayout_7 = new QVBoxLayout;
    verticalLayout_7->setSpacing(12);
    auto *horizontalLayout_7 = new QHBoxLayout;
    ui->lblNewIco = iconLabel(contents, "lblNewIco", ":/icon/ic_listing.svg");
    horizontalLayout_7->addWidget(ui->lblNewIco);
    ui->lblNew = new QLabel(contents);
    ui->lblNew->setObjectName(QStringLiteral("lblNew"));
    horizontalLayout_7->addWidget(ui->lblNew, 1);
    verticalLayout_7->addLayout(horizontalLayout_7);
    // A plain QListWidget, unlike the other three lists. It has a fixed 272 width and 70-high
    // cells and takes the remaining height (stretch 1).
    ui->lstNew = new QListWidget(contents);
    ui->lstNew->setObjectName(QStringLiteral("lstNew"));
    setUpList(ui->lstNew, QSize(272, 70));
    ui->lstNew->setFixedWidth(272);
    ui->lstNew->setSpacing(0);
    ui->lstNew->setAutoScroll(false);
    ui->lstNew->setItemAlignment(Qt::AlignLeft | Qt::AlignTop);
    verticalLayout_7->addWidget(ui->lstNew, 1);
    horizontalLayout_8->addLayout(verticalLayout_7);
    verticalLayout_8->addLayout(horizontalLayout_8);
    verticalLayout_8->addStretch();

    verticalLayout_5->addWidget(ui->scrollFeatured);
    retranslateUi();
}

void FeaturedWidget::retranslateUi()
{
    setWindowTitle(tr("FeaturedWidget"));
    ui->lblWeekHot->setText(tr("本周热榜"));
    ui->lblQrText->setText(tr("购买手柄"));
    ui->lblQrText_2->setText(tr("打开微信扫一扫"));
    ui->btnTotalRank->setText(tr("总热榜"));
    ui->btnGrappleRank->setText(tr("格斗热榜"));
    ui->btnShootRank->setText(tr("射击热榜"));
    ui->btnRaceCarRank->setText(tr("赛车热榜"));
    ui->btnMovementRank->setText(tr("动作热榜"));
    ui->lblTK->setText(tr("Tenrik推荐"));
    ui->lblNew->setText(tr("最新上架"));
}

// Lets the base class handle the event first, then rewrites every text when the language changes.
void FeaturedWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

// With a null msg, a local string receives the error text. The ad list is fetched only after the
// featured page succeeds. On either failure the player sees msg, the code is returned, the stored
// data stays as it was and no signal is emitted.
int FeaturedWidget::initData(std::shared_ptr<std::string> msg)
{
    SPDLOG_INFO("init featured");
    if (!msg)
        msg = std::make_shared<std::string>();
    auto page = std::make_unique<apifox::FeaturedPage>();
    auto carousel = std::make_unique<apifox::CarouselList>();
    int code = TKHttp::getFeatured(*page, msg);
    if (code == TKHttp::RESULT_OK)
        code = TKHttp::getAdList(*carousel, msg);
    if (code != TKHttp::RESULT_OK) {
        AppUtil2::error(QString::fromStdString(*msg));
        return code;
    }
    // Cut here, on the pool thread: the GUI thread copies and fills only what it shows.
    for (auto *games : {&page->game_list_hot, &page->game_list_totalhot, &page->game_list_fight,
                        &page->game_list_shoot, &page->game_list_racing, &page->game_list_action,
                        &page->game_list_recommend, &page->game_list_new}) {
        // Absent lists stay absent; fillList then leaves the matching widget empty.
        if (*games)
            keepFirst(**games, kListGames, "list");
    }
    keepFirst(carousel->data, kBanners, "banners");
    {
        // Both pointers are swapped in one locked step, so a reader never pairs a new page with an
        // old carousel. The objects are built outside the lock, which keeps it held only briefly.
        std::lock_guard lock(m_dataMutex);
        m_page = std::move(page);
        m_carousel = std::move(carousel);
    }
    emit httpSuccessful();
    return TKHttp::RESULT_OK;
}

// Copies both replies under the lock. The lists are filled from the copies, so a new initData
// running meanwhile cannot change them mid-fill.
void FeaturedWidget::onHttpSuccessful()
{
    apifox::FeaturedPage page;
    apifox::CarouselList carousel;
    {
        std::lock_guard lock(m_dataMutex);
        page = *m_page;
        carousel = *m_carousel;
    }

    ui->wigBanner->clear();
    {
        std::lock_guard lock(m_bannerMutex);
        m_banners.clear();
    }
    // Bumping the generation after clearing means that pictures requested for an earlier reply are
    // ignored when their callbacks arrive late.
    const int generation = ++m_bannerGeneration;
    // The carousel is set only when all pictures have arrived. With 3 records, the third callback
    // calls setItems; with none, the carousel stays cleared.
    const int expected = static_cast<int>(carousel.data.size());
    // The loader's callback can run after this widget is gone; the QPointer turns that case into
    // nothing.
    QPointer<FeaturedWidget> self(this);
    for (const apifox::CarouselItem &record : carousel.data) {
        DownloadItemMgr::load(record.img_url)->into([self, record, expected, generation](QString path) {
            if (self)
                self->onBannerPicture(path, record, expected, generation);
        });
    }

    fillList(ui->lstWeek, page.game_list_hot);
    fillList(ui->lstHot, page.game_list_totalhot);
    fillList(ui->lstTK, page.game_list_recommend);
    fillList(ui->lstNew, page.game_list_new);
}

// Banners are appended in the order their pictures arrive, which need not be the order of the
// records in the reply.
void FeaturedWidget::onBannerPicture(const QString &path, const apifox::CarouselItem &record, int expected,
                                     int generation)
{
    if (generation != m_bannerGeneration)
        return;
    const QPixmap picture = AppUtil2::roundPixmap(QPixmap(path), kBannerSize, kBannerRadius);
    std::lock_guard lock(m_bannerMutex);
    BannerItem item;
    item.picture = picture;
    // The record is stored as JSON text in the item's data. onBannerItemClicked parses it back
    // when that banner is clicked.
    item.data = QString::fromStdString(nlohmann::json(record).dump());
    m_banners.append(item);
    if (m_banners.size() == expected)
        ui->wigBanner->setItems(m_banners);
}

// Clears the list first, so an absent list leaves the widget empty. The games are copied into a
// shared pointer because the slices run on later turns, after the caller's local copy is gone.
void FeaturedWidget::fillList(QListWidget *list, const std::optional<std::vector<apifox::Game>> &games)
{
    list->clear();
    if (!games)
        return;
    // A few tiles a turn of the event loop: the four lists fill side by side, the window answering.
    const auto shown = std::make_shared<const std::vector<apifox::Game>>(*games);
    SlicedFill::start(list, static_cast<int>(shown->size()), kTilesPerTurn, [this, list, shown](int index) {
        const apifox::Game &game = (*shown)[static_cast<std::size_t>(index)];
        auto *item = new QListWidgetItem;
        AbstractItem *tile;
        // The tile type follows the list: WeekItem for the week list, NewItem with stars for new
        // arrivals, and GameItem for the rank and recommended lists.
        if (list == ui->lstWeek) {
            tile = new WeekItem;
        } else if (list == ui->lstNew) {
            auto *entry = new NewItem;
            // "4.5" shows four stars; a rating without leading digits shows none.
            const std::string rating = game.rating.value_or(std::string());
            entry->rating()->setStarCount(static_cast<int>(CatalogueNumber::readOr(rating, 0)));
            tile = entry;
        } else {
            tile = new GameItem;
        }
        tile->addTags({QString::fromStdString(game.emulatorshortname)});
        // The item takes its size hint from the tile's own size before the tile is placed into the
        // list.
        item->setSizeHint(tile->size());
        tile->setCatalogueGame(game);
        list->addItem(item);
        list->setItemWidget(item, tile);
    });
}

// Copies the stored page under the lock and refills lstHot from the list of whichever tab is
// checked. Buttons are matched by pointer, so the table's order does not matter.
void FeaturedWidget::onHotClicked()
{
    apifox::FeaturedPage page;
    {
        std::lock_guard lock(m_dataMutex);
        page = *m_page;
    }
    const std::pair<QToolButton *, const std::optional<std::vector<apifox::Game>> *> tabs[] = {
        {ui->btnGrappleRank, &page.game_list_fight},   {ui->btnMovementRank, &page.game_list_action},
        {ui->btnShootRank, &page.game_list_shoot},     {ui->btnTotalRank, &page.game_list_totalhot},
        {ui->btnRaceCarRank, &page.game_list_racing}};
    for (const auto &[button, games] : tabs) {
        if (button->isChecked()) {
            fillList(ui->lstHot, *games);
            return;
        }
    }
}

// Empty data is ignored. Parsing uses the reply limits, and a failure logs excerpts of both the
// text and the error. turn_type 1 opens the game details, 2 opens a web address, and any other
// value does nothing.
void FeaturedWidget::onBannerItemClicked(int, QVariant data)
{
    const std::string text = data.toString().toStdString();
    if (text.empty())
        return;
    apifox::CarouselItem record;
    try {
        JsonReader::parse(text, JsonReader::replyLimits()).get_to(record);
    } catch (const std::exception &e) {
        SPDLOG_WARN("banner data unreadable. {} {}", JsonReader::excerpt(text, kLoggedBytes),
                    JsonReader::excerpt(e.what(), kLoggedBytes));
        return;
    }
    if (record.turn_type == 1) {
        if (!record.game_id) {
            SPDLOG_WARN("gameId field missed. {}", text);
            return;
        }
        // From the event loop: the details run modally, and the carousel that reports the
        // click is still inside its mouse handler.
        const auto id = static_cast<uint64_t>(*record.game_id);
        QTimer::singleShot(0, this, [this, id] { TkUtil::showGameInfo(id, window()); });
    } else if (record.turn_type == 2) {
        if (!record.turn_url) {
            SPDLOG_WARN("turnUrl field missed. {}", text);
            return;
        }
        // Addresses from the service open in the browser only when they are web pages. From the
        // event loop, as above: a message that no browser took it runs modally.
        const QUrl url(QString::fromStdString(*record.turn_url));
        QTimer::singleShot(0, this, [this, url] { DesktopOpen::webPage(url, window()); });
    }
}

// Loads the QR picture from the client address and rounds it to the label's size with radius 16.
// The QPointer covers a label destroyed before the download ends.
void FeaturedWidget::initQr()
{
    QPointer<QLabel> label(ui->lblQr);
    DownloadItemMgr::load(CLIENT_URL + "/images/tksbnew.jpg")->into([label](QString path) {
        if (label)
            label->setPixmap(AppUtil2::roundPixmap(QPixmap(path), label->size(), 16));
    });
}
