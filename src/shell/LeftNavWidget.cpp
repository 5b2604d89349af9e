/*
 * Builds the left navigation bar from its form and keeps its look in step with its state. The four
 * item buttons get ids equal to the page indexes; each click swaps every icon between its plain
 * and checked form and then emits itemChanged with the id. The download item's badge follows
 * DownloadMgr::itemsChanged. The fold state is not stored here but read back from the buttons'
 * style: it is restored from Config once the event loop runs, toggled by tbFold and saved at each
 * toggle.
 */
#include "shell/LeftNavWidget.h"
#include "ui_LeftNavWidget.h"

#include "app/Config.h"
#include "app/TkUtil.h"
#include "download/DownloadMgr.h"

#include <QButtonGroup>
#include <QEvent>
#include <QTimer>

namespace {

// Icon bases in item id order; the checked item shows "<base>_checked.svg", the others
// "<base>.svg".
const QStringList &iconBases()
{
    // Built once on first use; the list index is the item id, so its order must match the Item
    // enum, and a button whose id has no entry here keeps whatever icon it has.
    static const QStringList bases = {
        QStringLiteral(":/icon/ic_choiceness"),
        QStringLiteral(":/icon/ic_classify"),
        QStringLiteral(":/icon/ic_mygame"),
        QStringLiteral(":/icon/ic_download2"),
    };
    return bases;
}

// Compared with Config::Theme to pick the badge number colour; any other theme value gets the grey
// one.
constexpr int kLightTheme = 1;

} // namespace

LeftNavWidget::LeftNavWidget(QWidget *parent) : QWidget(parent), ui(new Ui::LeftNavWidget)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    initView();
    // Without a download manager the badge keeps its initial count.
    if (DownloadMgr *mgr = DownloadMgr::instance())
        connect(mgr, &DownloadMgr::itemsChanged, this, &LeftNavWidget::onDownloadItemsChanged);
    connect(ui->bgItem, &QButtonGroup::buttonClicked, this, &LeftNavWidget::onBgItemButtonClicked);
}

LeftNavWidget::~LeftNavWidget()
{
    delete ui;
}

void LeftNavWidget::initView()
{
    applyTexts();
    ui->lblIco->setPixmap(QPixmap(QStringLiteral(":/icon/tenrik.png")));
    // Applied once the event loop runs, after the window has laid itself out.
    QTimer::singleShot(0, this, [this] { setFolded(Config::instance().LeftNavFolded); });

    for (QAbstractButton *button : ui->bgItem->buttons())
        button->setIconSize(QSize(70, 40));
    // The ids must be set before updateIcons, which looks them up; a button added to the group
    // without an id gets a negative one and updateIcons would skip it.
    ui->bgItem->setId(ui->btnChoiceness, ItemFeatured);
    ui->bgItem->setId(ui->btnClassify, ItemClassify);
    ui->bgItem->setId(ui->btnMyGame, ItemMyGame);
    ui->bgItem->setId(ui->btnDownloadMgr, ItemDownloadMgr);
    // If the form checks no button, checkedId is -1 and every icon gets its plain form.
    updateIcons(ui->bgItem->checkedId());

    // The count is a bare number at the item's top right corner.
    ui->btnDownloadMgr->fillColor = Qt::transparent;
    ui->btnDownloadMgr->badgeSize = QSize(24, 24);
    ui->btnDownloadMgr->numberColor =
        QColor(Config::instance().Theme == kLightTheme ? QStringLiteral("#35384D") : QStringLiteral("#9B9B9B"));
    ui->tbFold->setIcon(QIcon(QStringLiteral(":/icon/ic_fold.svg")));
}

void LeftNavWidget::applyTexts()
{
    ui->lblTitle->setText(QCoreApplication::translate("TK", "Tenrik模拟器"));
    ui->lblVersion->setText(QStringLiteral("v%1").arg(QLatin1String(TkUtil::VERSION)));
}

QButtonGroup *LeftNavWidget::itemGroup() const
{
    return ui->bgItem;
}

void LeftNavWidget::clickItem(int id)
{
    // An id with no button does nothing; click() emits buttonClicked, so icons and itemChanged
    // follow just as for a user's click.
    if (QAbstractButton *button = ui->bgItem->button(id))
        button->click();
}

int LeftNavWidget::downloadCount() const
{
    return ui->btnDownloadMgr->count;
}

void LeftNavWidget::onBgItemButtonClicked(QAbstractButton *btn)
{
    const int id = ui->bgItem->id(btn);
    updateIcons(id);
    emit itemChanged(id);
}

void LeftNavWidget::updateIcons(int checkedId)
{
    for (QAbstractButton *button : ui->bgItem->buttons()) {
        const int id = ui->bgItem->id(button);
        // Skips buttons with a negative id or an id past the icon list.
        if (id < 0 || id >= iconBases().size())
            continue;
        const QString suffix = id == checkedId ? QStringLiteral("_checked.svg") : QStringLiteral(".svg");
        button->setIcon(QIcon(iconBases().at(id) + suffix));
    }
}

void LeftNavWidget::onDownloadItemsChanged(size_t num)
{
    // The size_t count is narrowed to int for the badge; update() repaints it.
    ui->btnDownloadMgr->count = static_cast<int>(num);
    ui->btnDownloadMgr->update();
}

bool LeftNavWidget::isFolded() const
{
    // Until the deferred setFolded runs, this reports the style the form set.
    return ui->btnClassify->toolButtonStyle() != Qt::ToolButtonTextBesideIcon;
}

void LeftNavWidget::on_tbFold_clicked()
{
    const bool fold = !isFolded();
    setFolded(fold);
    // Saved so the next start's deferred setFolded restores the same state.
    Config::instance().LeftNavFolded = fold;
    Config::save(Config::Change::PlayerChoice);
}

void LeftNavWidget::setFolded(bool folded)
{
    const Qt::ToolButtonStyle style = folded ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    for (QAbstractButton *button : ui->bgItem->buttons()) {
        if (auto *tool = qobject_cast<QToolButton *>(button))
            tool->setToolButtonStyle(style);
    }
    ui->lblTitle->setVisible(!folded);
    ui->lblVersion->setVisible(!folded);
    // Folded gives ":/icon/ic_unfold.svg", unfolded ":/icon/ic_fold.svg".
    ui->tbFold->setIcon(QIcon(QStringLiteral(":/icon/ic_%1fold.svg").arg(folded ? QStringLiteral("un") : QString())));
    // The minimum and maximum are pinned to the same value, 100 when folded and 200 otherwise, so
    // the layout cannot stretch or squeeze the bar.
    const int width = folded ? kFoldedWidth : kUnfoldedWidth;
    setMinimumWidth(width);
    setMaximumWidth(width);
    setFixedWidth(width);
}

void LeftNavWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi resets the form's texts, so applyTexts must come after it to put back the
        // title and the version string.
        ui->retranslateUi(this);
        applyTexts();
    }
}
