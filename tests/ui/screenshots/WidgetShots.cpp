// The shared widgets side by side on a dialog surface: progress buttons, pagination, red-dot
// buttons, a marquee label and the featured page's gallery carousel.
#include "ShotRegistry.h"
#include "ui/widgets/QProgressButton.h"
#include "ui/widgets/QtCarousel.h"
#include "ui/widgets/QtMarqueeLabel.h"
#include "ui/widgets/QtPagination.h"
#include "ui/widgets/QtToolButtonRedDot.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

using namespace tenrik::shots;

namespace {

const Registrar gallery("widgets-gallery", [](ShotContext &c) {
    QWidget panel;
    panel.setObjectName("centralWidget"); // the dialogs' surface colour
    // A plain QWidget paints its style sheet background only with this attribute.
    panel.setAttribute(Qt::WA_StyledBackground);
    panel.resize(760, 460);
    auto *column = new QVBoxLayout(&panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto *carousel = new QtCarousel(&panel);
    // autoPlay is off, so the carousel stays on index 0, which the ready test checks.
    carousel->layoutMode = 2;
    carousel->itemSize = QSize(300, 150);
    carousel->indicatorPosition = 0;
    carousel->sideOpacity = 0.3f;
    carousel->radius = 8;
    carousel->autoPlay = false;
    carousel->arrowMode = 0;
    // White indicators in the dark theme and a fixed blue otherwise.
    carousel->indicatorColor = c.theme == QLatin1String("dark") ? QColor(Qt::white) : QColor("#409eff");
    // The item height of 150 plus 16 pixels.
    carousel->setFixedHeight(150 + 16);
    QList<BannerItem> banners;
    const char *titles[][2] = {{"魂斗罗", "Contra"}, {"超级马里奥兄弟3", "Super Mario Bros. 3"}, {"洛克人2", "Mega Man 2"},
                               {"塞尔达传说", "The Legend of Zelda"}};
    for (int i = 0; i < 4; ++i) {
        BannerItem item;
        // Hues 20, 90, 160 and 230, with titles in the shot's language.
        item.picture = QPixmap::fromImage(coverPicture(c.text(titles[i][0], titles[i][1]), QSize(600, 300), 20 + 70 * i));
        banners << item;
    }
    carousel->setItems(banners);
    column->addWidget(carousel);

    auto *buttons = new QHBoxLayout;
    const float values[] = {0, 35, 70, 100};
    for (float v : values) {
        auto *b = new QProgressButton(&panel);
        // For example, 100 shows Launch, 35 shows "35%", and 0 shows Get.
        b->setText(v >= 100 ? c.text("启动", "Launch") : v > 0 ? QString("%1%").arg(v) : c.text("获取", "Get"));
        b->setFixedSize(96, 32);
        b->setProgress(v);
        buttons->addWidget(b);
    }
    // The badge counts 2 and 12 show a one-digit and a two-digit red dot.
    for (int count : {2, 12}) {
        auto *dot = new QtToolButtonRedDot(&panel);
        dot->setIcon(QIcon(":/icon/ic_gamepad.svg"));
        dot->setIconSize(QSize(24, 24));
        dot->setFixedSize(40, 36);
        dot->count = count;
        buttons->addWidget(dot);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto *marquee = new QtMarqueeLabel(&panel);
    marquee->setText(c.text("公告：新增街机游戏合集，支持双人同屏对战与手柄震动，欢迎体验！",
                            "News: a new arcade collection with two-player battles and gamepad rumble is here!"));
    marquee->setFixedWidth(360);
    marquee->setProperty("shotMayClip", true); // it scrolls text wider than itself
    // Started so the text scrolls; the ready test waits until the offset passes 20, so the shot
    // shows it mid-scroll.
    marquee->startRoll();
    column->addWidget(marquee);

    auto *pages = new QtPagination(&panel);
    // 800 items at 40 per page give 20 pages, with page 10 current.
    pages->total = 800;
    pages->pageSize = 40;
    pages->current = 10;
    pages->updatePages();
    column->addWidget(pages, 0, Qt::AlignHCenter);
    auto *small = new QtPagination(&panel);
    // The small style uses the widget's default page size for its 50 items.
    small->isSmall = true;
    small->total = 50;
    small->current = 2;
    small->updatePages();
    column->addWidget(small, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return grabWidget(panel, [&] { return carousel->currentIndex() == 0 && marquee->offset() > 20; });
});

} // namespace
