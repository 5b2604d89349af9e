/*
 * Builds the game details dialog in code and fills it from its own copy of the apifox::Game. Its
 * icon and screenshots load through DownloadItemMgr. The constructor calls buildForm before
 * fillView, because fillView writes into the widgets that buildForm creates; retranslateUi
 * rewrites only the texts that follow the language. Each screenshot download reports back by its
 * index into m_screenshots, and the carousel gets its items only after every slot has arrived.
 * Clicking a screenshot opens PictureDialog with full-size pictures read back from the downloaded
 * files, and an Unbound start click goes to GameActions.
 */
#include "ui/gameinfo/GameInfoDialog.h"

#include "db/DbUtil.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/TkUtilGui.h"
#include "records/CatalogueNumber.h"
#include "ui/gameitem/CatalogueWords.h"
#include "ui/gameitem/GameActions.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtStarRating.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/picture/PictureDialog.h"
#include "ui/widgets/QtCarousel.h"
#include "web/ServiceUrls.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

namespace {
// Item sizes for landscape and portrait screenshots. kIndicatorStrip is the extra carousel height
// added to the item height.
constexpr QSize kLandscape(180, 120);
constexpr QSize kPortrait(120, 180);
constexpr int kIndicatorStrip = 16;
// Screenshots a game's details fetch and show at most (the strip shows three at a time).
constexpr std::size_t kMaxScreenshots = 10;
} // namespace

// Pointers to the widgets buildForm creates. The widgets belong to their Qt parents, so the
// destructor deletes only this struct.
struct GameInfoDialog::Form
{
    QWidget *wigTitleBar;
    QLabel *lblIco;
    QLabel *lblGameName;
    QLabel *lblON;
    QLabel *lblOriginalName;
    QLabel *lblLanguage;
    QLabel *lblEmuType;
    QLabel *lblSize;
    QLabel *lblCategory;
    QtStarRating *rating;
    ProgressButton *btnStart;
    QLabel *lbl;
    QTextEdit *edtDesc;
    QLabel *label;
    QtCarousel *wigBanner;
};

GameInfoDialog::GameInfoDialog(const apifox::Game &game, QWidget *parent)
    : BaseDialog(parent), ui(new Form), m_game(game)
{
    // Must run first: fillView, initTitleBar and the connects below all dereference ui's pointers,
    // which are unset until buildForm fills them.
    buildForm();
    setWindowTitle(tr("游戏信息"));
    fillView();
    initTitleBar(ui->wigTitleBar);
    connect(ui->wigBanner, &QtCarousel::clicked, this, &GameInfoDialog::onCarouselClicked);
    // Only Unbound clicks reach the dialog; every other Click value is ignored here.
    connect(ui->btnStart, &ProgressButton::clickHandled, this, [this](ProgressButton::Click what) {
        if (what == ProgressButton::Click::Unbound)
            onStartUnbound();
    });
    // Connects any slot named on_<objectName>_<signal> to the child with that object name,
    // matching against the names buildForm sets.
    QMetaObject::connectSlotsByName(this);
}

GameInfoDialog::~GameInfoDialog()
{
    delete ui;
}

void GameInfoDialog::buildForm()
{
    setObjectName(QStringLiteral("GameInfoDialog"));
    resize(729, 608);
    // Outer column: the title bar on top, then the central widget, which gets stretch 1 further
    // down and so takes the extra height.
    auto *verticalLayout_3 = new QVBoxLayout(this);
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    ui->wigTitleBar = new QWidget(this);
    ui->wigTitleBar->setObjectName(QStringLiteral("wigTitleBar"));
    verticalLayout_3->addWidget(ui->wigTitleBar);

    auto *centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    auto *verticalLayout_4 = new QVBoxLayout(centralWidget);
    verticalLayout_4->setSpacing(16);
    verticalLayout_4->setContentsMargins(16, 16, 16, 16);

    auto *widInfo = new QWidget(centralWidget);
    widInfo->setObjectName(QStringLiteral("widInfo"));
    // Fixed at 100 pixels, the icon's height, so the row never grows with the dialog.
    widInfo->setFixedHeight(100);
    auto *horizontalLayout_3 = new QHBoxLayout(widInfo);
    horizontalLayout_3->setSpacing(20);
    horizontalLayout_3->setContentsMargins(0, 0, 44, 12);

    ui->lblIco = new QLabel(widInfo);
    ui->lblIco->setObjectName(QStringLiteral("lblIco"));
    ui->lblIco->setFixedSize(100, 100);
    ui->lblIco->setScaledContents(true);
    horizontalLayout_3->addWidget(ui->lblIco);

    auto *verticalLayout = new QVBoxLayout;
    verticalLayout->setSpacing(8);
    // Stretches above and below centre the name and detail lines vertically in the 100-pixel row.
    verticalLayout->addStretch();
    ui->lblGameName = new QLabel(widInfo);
    ui->lblGameName->setObjectName(QStringLiteral("lblGameName"));
    verticalLayout->addWidget(ui->lblGameName);
    auto *horizontalLayout = new QHBoxLayout;
    ui->lblON = new QLabel(widInfo);
    ui->lblON->setObjectName(QStringLiteral("lblON"));
    horizontalLayout->addWidget(ui->lblON);
    ui->lblOriginalName = new QLabel(widInfo);
    ui->lblOriginalName->setObjectName(QStringLiteral("lblOriginalName"));
    ui->lblOriginalName->setWordWrap(true);
    // Stretch 1 gives the wrapping original name the rest of the row after its label.
    horizontalLayout->addWidget(ui->lblOriginalName, 1);
    verticalLayout->addLayout(horizontalLayout);
    auto *horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setSpacing(10);
    // Creates the four detail labels in row order (language, platform, size, category) through
    // pointers to the Form members, so each member is set before its object name is given below.
    for (QLabel **label : {&ui->lblLanguage, &ui->lblEmuType, &ui->lblSize, &ui->lblCategory}) {
        *label = new QLabel(widInfo);
        (*label)->setWordWrap(true);
        horizontalLayout_2->addWidget(*label);
    }
    ui->lblLanguage->setObjectName(QStringLiteral("lblLanguage"));
    ui->lblEmuType->setObjectName(QStringLiteral("lblEmuType"));
    ui->lblSize->setObjectName(QStringLiteral("lblSize"));
    ui->lblCategory->setObjectName(QStringLiteral("lblCategory"));
    ui->rating = new QtStarRating(widInfo);
    ui->rating->setObjectName(QStringLiteral("rating"));
    ui->rating->setMinimumWidth(80);
    horizontalLayout_2->addWidget(ui->rating);
    // The trailing stretch keeps the labels and the rating packed to the left.
    horizontalLayout_2->addStretch();
    verticalLayout->addLayout(horizontalLayout_2);
    verticalLayout->addStretch();
    horizontalLayout_3->addLayout(verticalLayout, 1);

    ui->btnStart = new ProgressButton(widInfo);
    ui->btnStart->setObjectName(QStringLiteral("btnStart"));
    ui->btnStart->setFixedWidth(80);
    ui->btnStart->setMinimumHeight(30);
    ui->btnStart->setAutoDefault(false);
    horizontalLayout_3->addWidget(ui->btnStart, 0, Qt::AlignVCenter);
    verticalLayout_4->addWidget(widInfo);

    // Both section headings share this copy of the dialog font, 12 pt bold.
    QFont heading = font();
    heading.setPointSize(12);
    heading.setBold(true);
    ui->lbl = new QLabel(centralWidget);
    ui->lbl->setObjectName(QStringLiteral("lbl"));
    ui->lbl->setFont(heading);
    verticalLayout_4->addWidget(ui->lbl);
    ui->edtDesc = new QTextEdit(centralWidget);
    ui->edtDesc->setObjectName(QStringLiteral("edtDesc"));
    ui->edtDesc->setReadOnly(true);
    ui->edtDesc->setAcceptRichText(false);
    ui->edtDesc->setUndoRedoEnabled(false);
    verticalLayout_4->addWidget(ui->edtDesc);
    ui->label = new QLabel(centralWidget);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setFont(heading);
    verticalLayout_4->addWidget(ui->label);
    ui->wigBanner = new QtCarousel(centralWidget);
    ui->wigBanner->setObjectName(QStringLiteral("wigBanner"));
    ui->wigBanner->setFixedHeight(136);
    verticalLayout_4->addWidget(ui->wigBanner);

    verticalLayout_3->addWidget(centralWidget, 1);
    ui->lblGameName->setText(tr("名称"));
    ui->btnStart->setText(tr("启动"));
    // Runs before fillView, and still works: m_game is already copied in the constructor's
    // initialiser list, so the category and language can be read from it.
    retranslateUi();
}

void GameInfoDialog::retranslateUi()
{
    setWindowTitle(tr("游戏信息"));
    ui->lblON->setText(tr("原名："));
    ui->lbl->setText(tr("游戏介绍"));
    ui->label->setText(tr("游戏截图"));
    // The catalogue's words follow the language too; the game's own texts stay.
    ui->lblCategory->setText(CatalogueWords::display(m_game.categoryshortname));
    ui->lblLanguage->setText(apifox::Game::translatedLanguage(m_game));
}

void GameInfoDialog::fillView()
{
    // The QPointer lets the callback skip a label that was destroyed before its icon arrived.
    QPointer<QLabel> icon(ui->lblIco);
    DownloadItemMgr::load(IMG_URL + m_game.icon)->into([icon](QString path) {
        if (!icon)
            return;
        const QPixmap cropped = TkUtil::cropPixmap(icon->size(), QPixmap(path));
        icon->setPixmap(AppUtil2::roundPixmap(cropped, icon->size(), 8));
    });

    // A "gameid" that is no number leaves the button aimed at nothing (0).
    const auto gameId = CatalogueNumber::readOr(m_game.gameid, 0);
    ui->btnStart->showGameAction(AppUtil2::isLaunchable(static_cast<uint64_t>(gameId)));
    ui->btnStart->targetId = static_cast<int32_t>(gameId);
    ui->btnStart->itemType = 1;

    ui->lblGameName->setText(QString::fromStdString(m_game.gamename));
    // Missing optional fields show as empty text.
    ui->lblOriginalName->setText(QString::fromStdString(m_game.orgname.value_or(std::string())));
    // The size is shown as given, with an M suffix: "512" becomes "512M".
    ui->lblSize->setText(QString::fromStdString(m_game.size) + QStringLiteral("M"));
    ui->lblEmuType->setText(QString::fromStdString(m_game.emulatorshortname));
    ui->lblCategory->setText(CatalogueWords::display(m_game.categoryshortname));
    ui->lblLanguage->setText(apifox::Game::translatedLanguage(m_game));
    ui->edtDesc->setPlainText(QString::fromStdString(m_game.description.value_or(std::string())));

    QtCarousel *banner = ui->wigBanner;
    banner->layoutMode = 2;
    banner->alignment = Qt::AlignCenter;
    banner->arrowPosition = 0;
    banner->arrowMode = 0;
    // Up to three screenshots are visible at once, and the strip does not advance by itself.
    banner->maxVisible = 3;
    banner->indicatorPosition = 0;
    banner->autoPlay = false;

    // A missing or non-numeric rating gives 0 stars.
    const int stars = m_game.rating ? static_cast<int>(CatalogueNumber::readOr(*m_game.rating, 0)) : 0;
    ui->rating->setStarCount(stars);
    ui->btnStart->setFocus();

    // Until the first screenshot decides the orientation, the strip is sized for landscape: 120 +
    // 16 = 136, the same height buildForm fixed.
    banner->itemSize = kLandscape;
    banner->setFixedHeight(kLandscape.height() + kIndicatorStrip);

    // Only the first kMaxScreenshots paths are kept: a game with 14 screenshots downloads 10.
    std::vector<std::string> paths = m_game.allscreens.value_or(std::vector<std::string>());
    if (paths.size() > kMaxScreenshots)
        paths.resize(kMaxScreenshots);
    const auto count = static_cast<qsizetype>(paths.size());
    // One empty slot and one false flag per path, so callbacks can fill the slots by index in any
    // order. With no paths, the carousel never receives items.
    m_screenshots = QList<BannerItem>(count);
    m_screenshotArrived = QList<bool>(count, false);
    m_screenshotsArrived = 0;
    // Each callback carries a guarded dialog pointer and its own index, so a download that
    // finishes after the dialog is gone does nothing.
    QPointer<GameInfoDialog> self(this);
    for (qsizetype i = 0; i < count; ++i) {
        const int index = static_cast<int>(i);
        DownloadItemMgr::load(IMG_URL + paths[static_cast<std::size_t>(i)])->into([self, index](QString local) {
            if (self)
                self->onScreenshot(local, index);
        });
    }
}

void GameInfoDialog::onScreenshot(const QString &path, int index)
{
    QtCarousel *banner = ui->wigBanner;
    std::lock_guard lock(m_screenshotMutex);
    // A callback with an index outside the slots changes nothing.
    if (index < 0 || index >= m_screenshots.size())
        return;
    const QPixmap picture(path);
    if (!m_screenshotSize.isValid()) {
        // The first picture to arrive decides the orientation of the whole strip.
        m_screenshotSize = picture.width() < picture.height() ? kPortrait : kLandscape;
        banner->itemSize = m_screenshotSize;
        banner->setFixedHeight(m_screenshotSize.height() + kIndicatorStrip);
    }
    // Every later picture, whatever its own shape, is cropped to this one size.
    const QPixmap cropped = TkUtil::cropPixmap(m_screenshotSize, picture);
    BannerItem item;
    item.picture = AppUtil2::roundPixmap(cropped, m_screenshotSize, 8);
    // The local file path is kept so that a click can reload the full-size picture.
    item.data = path;
    // Pictures arrive in whatever order their downloads end; the strip keeps the catalogue's.
    m_screenshots[index] = item;
    // The flag keeps a slot reported twice from being counted twice. Otherwise the count could
    // reach the total while some slot is still empty.
    if (!m_screenshotArrived[index]) {
        m_screenshotArrived[index] = true;
        ++m_screenshotsArrived;
    }
    // The carousel is filled in one step once every slot has arrived: with 3 screenshots, the
    // first two arrivals change nothing visible and the third shows all three.
    if (m_screenshotsArrived == m_screenshots.size())
        banner->setItems(m_screenshots);
}

void GameInfoDialog::onStartUnbound()
{
    db::Game game;
    // If the game cannot be converted, the action stops with a warning and the button is left
    // unchanged.
    if (!DbUtil::toDbGame(m_game, game)) {
        SPDLOG_WARN("game info without a usable id. gameid {}", m_game.gameid);
        return;
    }
    GameActions::launchOrDownload(game, ui->btnStart);
}

void GameInfoDialog::onCarouselClicked(int index, QVariant)
{
    // Builds the viewer's items from the files kept in each slot's data, not from the rounded
    // thumbnails, in the same order as the strip.
    QList<BannerItem> full;
    for (const BannerItem &shot : m_screenshots) {
        BannerItem item;
        item.picture = QPixmap(shot.data.toString());
        full.append(item);
    }
    // Runs modally on the stack and is destroyed when exec returns.
    PictureDialog dialog(QString::fromStdString(m_game.gamename), full, index, this);
    dialog.exec();
}
