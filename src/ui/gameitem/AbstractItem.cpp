/*
 * Builds the parts that game tiles share and keeps each tile's button, cover and name in step with
 * its record. setDbGame copies the record, then updateButton sets the button's caption and target,
 * and the cover is fetched asynchronously and drawn only if the label still exists.
 * setProgressButton connects the button's clickHandled signal, so that a click on an unbound
 * button reaches GameActions. SignalMgr's gameRemoved signal makes every tile read its caption
 * again. The name is elided once, on the first show, at the label's width at that moment.
 */
#include "ui/gameitem/AbstractItem.h"

#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/Game.h"
#include "records/Game.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/MainWindowRef.h"
#include "ui/base/SignalMgr.h"
#include "ui/gameinfo/TkUtilGameInfo.h"
#include "ui/gameitem/GameActions.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/DownloadItemMgr.h"
#include "web/ServiceUrls.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The longest part of a name a tile measures and shows (elided to its width).
constexpr int kShownNameLength = 200;
} // namespace

AbstractItem::AbstractItem(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_StyledBackground);
    // With no SignalMgr instance the tile never recomputes its caption when a game leaves the
    // library.
    if (SignalMgr *hub = SignalMgr::instance())
        connect(hub, &SignalMgr::gameRemoved, this, &AbstractItem::onGameRemoved);
}

AbstractItem::~AbstractItem() = default;

QVBoxLayout *AbstractItem::tileColumn(QWidget *tile)
{
    auto *layout = new QVBoxLayout(tile);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

QtFcLabel *AbstractItem::coverLabel(QWidget *parent, int height)
{
    auto *cover = new QtFcLabel(parent);
    cover->setObjectName(QStringLiteral("lbl"));
    if (height > 0)
        cover->setFixedHeight(height);
    return cover;
}

QLabel *AbstractItem::makeNameLabel(QWidget *parent, int pointSize)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblName"));
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    return label;
}

ProgressButton *AbstractItem::downloadButton(QWidget *parent, const QString &caption)
{
    auto *button = new ProgressButton(parent);
    button->setObjectName(QStringLiteral("btnDownload"));
    QFont font = button->font();
    font.setPointSize(11);
    button->setFont(font);
    button->setFlat(false);
    button->setText(caption);
    return button;
}

QWidget *AbstractItem::nameRow(QWidget *parent, QLabel *&name, ProgressButton *&button, const QString &caption)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("wigName"));
    row->setFixedHeight(48);
    auto *layout = new QHBoxLayout(row);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(2);
    layout->setContentsMargins(8, 0, 8, 0);
    name = makeNameLabel(row, 11);
    layout->addWidget(name, 1);
    button = downloadButton(row, caption);
    layout->addWidget(button);
    return row;
}

std::string AbstractItem::coverUrl(const std::string &icon)
{
    // Only a leading "/" counts, checked after the empty test: "/img/a.png" becomes IMG_URL
    // followed by "/img/a.png", while an empty text or one starting with any other character comes
    // back unchanged.
    if (!icon.empty() && icon.front() == '/')
        return IMG_URL + icon;
    return icon;
}

void AbstractItem::setProgressButton(ProgressButton *button)
{
    // Only the old button's connections to this tile are dropped, so a replaced button can no
    // longer start the get-or-launch flow.
    if (m_button)
        disconnect(m_button, nullptr, this, nullptr);
    m_button = button;
    if (!m_button)
        return;
    m_button->setAttribute(Qt::WA_MouseTracking);
    // Paused, Resumed, TakenBack and Ignored clicks were already handled by the button itself;
    // only an Unbound click falls to the tile.
    connect(m_button, &ProgressButton::clickHandled, this, [this](ProgressButton::Click what) {
        if (what == ProgressButton::Click::Unbound)
            onButtonUnbound();
    });
    // If a record is already set, the caption appears at once; otherwise setDbGame sets it later.
    updateButton();
}

void AbstractItem::updateButton()
{
    if (!m_button || !m_game)
        return;
    m_button->showGameAction(AppUtil2::isLaunchable(*m_game));
    // Aims the button at this game (item type 1), so status signals for the game's downloads bind
    // it; the id is narrowed to 32 bits.
    m_button->targetId = static_cast<int32_t>(m_game->id);
    m_button->itemType = 1;
}

void AbstractItem::setDbGame(const db::Game &game)
{
    // Any earlier record is replaced; the tile owns its copy.
    m_game = std::make_unique<db::Game>(game);
    updateButton();
    QtFcLabel *cover = iconWidget();
    if (!cover)
        return;
    // The load may finish after the cover or the tile is destroyed; the guarded pointer then turns
    // the callback into a no-op.
    QPointer<QtFcLabel> target(cover);
    DownloadItemMgr::load(coverUrl(m_game->icon))->into([target](QString path) {
        if (!target)
            return;
        target->picture = QPixmap(path);
        // Cleared so the next paint shapes the new picture; QtFcLabel reuses a non-null shaped
        // picture.
        target->shapedPicture = QPixmap();
        target->update();
    });
    cover->setAttribute(Qt::WA_MouseTracking);
}

void AbstractItem::setCatalogueGame(const apifox::Game &game)
{
    db::Game row;
    // A record that converts gets the full library form; the fallback below keeps only name, icon
    // and size.
    if (DbUtil::toDbGame(game, row)) {
        setDbGame(row);
        return;
    }
    row.name = game.gamename;
    row.icon = game.icon;
    row.size = game.size;
    row.type = 0; // neither a catalogue game that could be opened nor a local one
    setDbGame(row);
    // A record without a usable id has nothing that could be fetched, so its button is hidden.
    if (m_button)
        m_button->hide();
}

void AbstractItem::addTags(const QStringList &tags)
{
    if (QtFcLabel *cover = iconWidget())
        cover->tags << tags;
}

void AbstractItem::onButtonUnbound()
{
    if (!m_button || !m_game)
        return;
    GameActions::launchOrDownload(*m_game, m_button);
}

void AbstractItem::onGameRemoved(uint64_t)
{
    // Every tile reads its own game's state again; the removed one falls back to "获取".
    if (m_button && m_game)
        m_button->showGameAction(AppUtil2::isLaunchable(*m_game));
}

void AbstractItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Only type 1 records open details, so fallback records of type 0 never do.
    if (event->button() == Qt::LeftButton && m_game && m_game->type == 1) {
        // Opened from the event loop: the details wait for the catalogue and run modally, and
        // this tile may be gone by then (a list refilled meanwhile).
        const auto id = static_cast<uint64_t>(m_game->id);
        // Only the id is captured, never this, because the tile may be destroyed before the queued
        // call runs. The main window (or the application) is the context object, so the call is
        // dropped if that object is destroyed first.
        QTimer::singleShot(0, MainWindowRef::get() ? static_cast<QObject *>(MainWindowRef::get()) : QCoreApplication::instance(),
                           [id] { TkUtil::showGameInfo(id, MainWindowRef::get()); });
    }
    QWidget::mouseReleaseEvent(event);
}

void AbstractItem::showEvent(QShowEvent *event)
{
    QLabel *label = nameLabel();
    // The flag makes elision happen on the first show only; a later resize does not elide again.
    // For example, a 300-character name is cut to 200, set as the tooltip, then elided to the
    // label's width.
    if (m_elidePending && label) {
        m_elidePending = false;
        // No tile shows more than a few dozen characters: a name of kilobytes (a service gone
        // wrong) is cut before it is measured, which costs in proportion to its length.
        const QString name = (m_game ? QString::fromStdString(m_game->name) : label->text()).left(kShownNameLength);
        const QFontMetrics metrics(label->font());
        label->setToolTip(name);
        label->setText(metrics.elidedText(name, Qt::ElideRight, label->width(), Qt::TextSingleLine));
    }
    QWidget::showEvent(event);
}
