/*
 * Shows a list of pictures, advancing through them on a single-shot timer that onTimeout re-arms
 * after each step, and by arrows, keys and indicators that go through select. Painting calls
 * layoutItems to give each shown item a rect and a drawing order, then draws pictures, indicators
 * and arrows. The rects left by the last paint are the ones mouse release and mouse move test for
 * clicks and for the cursor, so hits follow what was last drawn. Entering the widget stops the
 * timer, and leaving it starts the timer again.
 */
#include "ui/widgets/QtCarousel.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Pixel sizes: the arrow circle's diameter, the margin kept on each side when arrows sit outside
// the pictures, and the strip kept below them for indicators.
constexpr int kArrowDiameter = 36;
constexpr int kArrowOutside = 64;
constexpr int kIndicatorStrip = 16;

// Non-negative modulo for stepping left past 0. For example, wrap(-1, 5) gives (-1 + 5) % 5 = 4. n
// must be above 0.
int wrap(int i, int n)
{
    return ((i % n) + n) % n;
}
} // namespace

QtCarousel::QtCarousel(QWidget *parent) : QWidget(parent)
{
    // Each advance re-arms the timer itself, so not re-arming it ends automatic play.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QtCarousel::onTimeout);
    // Lets moves without a pressed button reach mouseMoveEvent, for arrow highlight, indicator
    // hover and the cursor.
    setMouseTracking(true);
}

void QtCarousel::setCurrentIndex(int index)
{
    // With 3 items, 7 becomes 2. With no items, 7 is kept as the start.
    if (index < -1)
        index = -1;
    if (!m_items.isEmpty() && index >= m_items.size())
        index = static_cast<int>(m_items.size()) - 1;
    // Emits no changed and leaves the timer alone.
    m_current = index;
    update();
}

void QtCarousel::setItems(QList<BannerItem> items)
{
    m_items = std::move(items);
    // An index beyond a shorter list starts over: the first advance selects the first item.
    if (m_current >= m_items.size())
        m_current = -1;
    // The first timeout comes in 10 ms and advances from m_current, so -1 shows item 0 and emits
    // changed for it.
    m_timer.start(10);
}

void QtCarousel::clear()
{
    // With m_current at -1, the next paint draws no pictures or indicators.
    m_timer.stop();
    m_items.clear();
    m_current = -1;
}

void QtCarousel::onTimeout()
{
    if (m_items.isEmpty())
        return;
    const int n = static_cast<int>(m_items.size());
    // From -1 this gives 0. With 3 items and current 2 it also gives 0, which is the wrap.
    const int next = (m_current + 1) % n;
    // Without loop, the wrap is refused: the index goes back to -1, changed is not emitted and the
    // timer is not re-armed.
    if (m_current != -1 && next == 0 && !loop) {
        m_current = -1;
        return;
    }
    m_current = next;
    emit changed(next, m_items[next].data);
    update();
    // One item is shown once and never re-armed.
    if (autoPlay && n > 1)
        m_timer.start(interval);
}

void QtCarousel::select(int index)
{
    // Callers pass an index inside the list.
    m_current = index;
    emit changed(index, m_items[index].data);
    update();
    // The next automatic advance waits a full interval after manual navigation.
    restartAfterNavigation();
}

void QtCarousel::restartAfterNavigation()
{
    if (autoPlay && m_items.size() > 1)
        m_timer.start(interval);
}

void QtCarousel::previous()
{
    if (m_items.isEmpty())
        return;
    const int last = static_cast<int>(m_items.size()) - 1;
    // With no current item, the step back lands on the last one.
    select(m_current <= 0 ? last : m_current - 1);
}

void QtCarousel::next()
{
    if (m_items.isEmpty())
        return;
    const int last = static_cast<int>(m_items.size()) - 1;
    // With no current item, -1 + 1 moves to the first one.
    select(m_current >= last ? 0 : m_current + 1);
}

QRect QtCarousel::pictureArea() const
{
    // With both options at 0 and an 800x300 widget, this is x 64, width 672, height 284. The top
    // stays at 0.
    QRect area = rect();
    if (arrowPosition == 0)
        area.adjust(kArrowOutside, 0, -kArrowOutside, 0);
    if (indicatorPosition == 0)
        area.adjust(0, 0, 0, -kIndicatorStrip);
    return area;
}

QRect QtCarousel::indicatorRect(int i) const
{
    const int n = static_cast<int>(m_items.size());
    // Each indicator is 16 wide on a pitch of 20, so the row spans 20n - 4. With width 400 and n
    // 5, the first starts at 152 and the last ends at 248, which centres the row. They sit 10
    // pixels above the bottom.
    return QRect((width() - 20 * n + 4) / 2 + 20 * i, height() - 10, 16, 4);
}

QRect QtCarousel::leftArrowRect() const
{
    // Centred on the picture area's height, 18 pixels from the left edge. The right arrow is 18
    // from the right edge, since 54 = 18 + 36.
    return QRect(18, (pictureArea().height() - kArrowDiameter) / 2, kArrowDiameter, kArrowDiameter);
}

QRect QtCarousel::rightArrowRect() const
{
    return QRect(width() - 54, (pictureArea().height() - kArrowDiameter) / 2, kArrowDiameter, kArrowDiameter);
}

bool QtCarousel::inCircle(const QRect &circle, const QPoint &pos)
{
    // Uses the circle inscribed in the rect, with the width as diameter, and compares squared
    // distances.
    const QPointF d = QPointF(pos) - QRectF(circle).center();
    const double r = circle.width() / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

bool QtCarousel::arrowsShown() const
{
    // Arrows are also drawn whenever the list is empty, whatever the mode.
    return (m_hovered && arrowMode == 1) || arrowMode == 0 || m_items.isEmpty();
}

QList<int> QtCarousel::layoutItems()
{
    // Items left out keep null rects, so drawing skips them and clicks never hit them.
    for (BannerItem &item : m_items)
        item.rect = QRect();
    QList<int> order;
    const int n = static_cast<int>(m_items.size());
    if (m_current < 0 || m_current >= n)
        return order;
    const QRect area = pictureArea();
    const int c = m_current;

    if (layoutMode == 1) {
        m_items[c].rect = area;
        order << c;
        return order;
    }
    const bool gallery = layoutMode == 2;
    // Both item sizes must be non-negative. The default of -1, -1 takes the three-card path.
    const bool sized = gallery && itemSize.width() >= 0 && itemSize.height() >= 0;
    if (!sized) {
        // Three cards (mode 0), or the gallery without an item size: the neighbours need a list
        // of at least three.
        if (n < 3)
            return order;
        const int w = area.width();
        const int h = area.height();
        // R is the middle half of the area. With width 800 and left 0, R starts at x 200 and is
        // 400 wide. Gallery neighbours then start at -216 and 616. Side cards start at 0 and 400,
        // inset 16 at the top and bottom. The current card goes last so it is drawn on top.
        const QRect R(area.left() + w / 4, area.top(), w / 2, h);
        const int prev = c == 0 ? n - 1 : c - 1;
        const int next = c == n - 1 ? 0 : c + 1;
        if (gallery) {
            m_items[prev].rect = R.translated(-(w / 2 + spacing), 0);
            m_items[next].rect = R.translated(w / 2 + spacing, 0);
        } else {
            m_items[prev].rect = R.translated(-w / 4, 0).adjusted(0, 16, 0, -16);
            m_items[next].rect = R.translated(w / 4, 0).adjusted(0, 16, 0, -16);
        }
        m_items[c].rect = R;
        order << prev << next << c;
        return order;
    }

    const int iw = itemSize.width();
    const int ih = itemSize.height();
    // Centred across the area, at top 0.
    const QRect R(area.center().x() - iw / 2, 0, iw, ih);
    // p is the number of neighbours per side: half the list, capped by maxVisible / 2.
    int p = n / 2;
    if (maxVisible != -1)
        p = std::min(p, maxVisible / 2);
    int k = 0;
    // Keeps slots whose left edge falls inside the area. With an 800-wide area, iw 200 and spacing
    // 16, R.left is 300. Slot 1 (515) and slot 2 (731) fit, slot 3 (947) does not, so k is 2.
    for (int j = 1; j <= p; ++j) {
        if (R.left() + j * (iw + spacing) - 1 > area.right())
            break;
        ++k;
    }
    int gap = spacing;
    // When every item fits, the gap widens to spread them across the width. For 800 wide, iw 200
    // and n 3, the gap is max(16, 100) = 100 and k is 1, so the pictures cover 0 to 800.
    if (alignment == Qt::AlignJustify && n > 1 && 2 * k + 1 >= n) {
        gap = std::max(spacing, (area.width() - iw * n) / (n - 1));
        k = (n - 1) / 2;
    }
    m_items[c].rect = R;
    order << c;
    // The current item comes first here, so the neighbours are drawn over it.
    for (int j = 1; j <= k; ++j) {
        const int right = wrap(c + j, n);
        const int left = wrap(c - j, n);
        m_items[right].rect = R.translated(j * (iw + gap), 0);
        order << right;
        // In an even list the item opposite the current one is the neighbour on both sides: it
        // stays on the right, so that the pictures read in their order from the current one.
        if (left == right)
            continue;
        m_items[left].rect = R.translated(-j * (iw + gap), 0);
        order << left;
    }
    return order;
}

void QtCarousel::drawPictures(QPainter &painter)
{
    // Layout runs on each paint, and the stored rects are what the mouse handlers test.
    const QList<int> order = layoutItems();
    const QRect area = pictureArea();
    for (int i : order) {
        const BannerItem &item = m_items[i];
        if (!item.rect.isValid())
            continue;
        painter.save();
        // Pictures reaching past the area, such as gallery neighbours, are cut at its edge.
        painter.setClipRect(area);
        painter.setOpacity(1.0);
        // Stretched to the rect without keeping the aspect ratio. A null picture still gets the
        // darkening.
        const QPixmap picture = item.picture.isNull()
                                    ? QPixmap()
                                    : item.picture.scaled(item.rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainterPath rounded;
        rounded.addRoundedRect(item.rect, radius, radius);
        if (radius > 0)
            painter.setClipPath(rounded, Qt::IntersectClip);
        if (!picture.isNull())
            painter.drawPixmap(item.rect.topLeft(), picture);
        // With sideOpacity 0.4, black at 40% is painted over each side picture.
        if (sideOpacity != 1.0f && i != m_current) {
            painter.setOpacity(sideOpacity);
            painter.fillPath(rounded, Qt::black);
        }
        painter.restore();
    }
}

void QtCarousel::drawIndicators(QPainter &painter)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(indicatorColor);
    for (int i = 0; i < m_items.size(); ++i) {
        // The current indicator is opaque, the others are at 20%.
        painter.setOpacity(i == m_current ? 1.0 : 0.2);
        painter.drawRoundedRect(indicatorRect(i), 2, 2);
    }
    painter.restore();
}

void QtCarousel::drawArrows(QPainter &painter)
{
    painter.save();
    // The circle darkens to 50% under the pointer. After leaving, m_mousePos is (-1, -1), which
    // matches no circle.
    for (const QRect &circle : {leftArrowRect(), rightArrowRect()}) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.setOpacity(inCircle(circle, m_mousePos) ? 0.5 : 0.15);
        painter.drawEllipse(circle);
    }
    painter.setOpacity(1.0);
    painter.setPen(QPen(Qt::white));
    // Chevrons are two lines from 2 pixels beside the centre to 4 above and 4 below. The right
    // arrow is mirrored.
    const QPoint l = QRectF(leftArrowRect()).center().toPoint();
    painter.drawLine(l + QPoint(-2, 0), l + QPoint(2, -4));
    painter.drawLine(l + QPoint(-2, 0), l + QPoint(2, 4));
    const QPoint r = QRectF(rightArrowRect()).center().toPoint();
    painter.drawLine(r + QPoint(2, 0), r + QPoint(-2, -4));
    painter.drawLine(r + QPoint(2, 0), r + QPoint(-2, 4));
    painter.restore();
}

void QtCarousel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (m_current >= 0 && m_current < m_items.size()) {
        drawPictures(painter);
        drawIndicators(painter);
    }
    if (arrowsShown())
        drawArrows(painter);
}

void QtCarousel::mousePressEvent(QMouseEvent *event)
{
    // Clicks act on release.
    QWidget::mousePressEvent(event);
}

void QtCarousel::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // In mode 2 the arrows take no clicks.
    if (arrowMode != 2) {
        if (inCircle(leftArrowRect(), pos)) {
            previous();
            // Ignored, so Qt may pass the release on to the parent widget.
            event->ignore();
            return;
        }
        if (inCircle(rightArrowRect(), pos)) {
            next();
            event->ignore();
            return;
        }
    }
    // Three-card rects overlap, since the previous card covers x 0 to 400 and the current 200 to
    // 600, so one click can emit clicked for two items.
    if (m_current >= 0 && m_current < m_items.size()) {
        // Copied: a slot may replace the items.
        const QList<BannerItem> items = m_items;
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].rect.contains(pos))
                emit clicked(i, items[i].data);
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void QtCarousel::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Taken before m_mousePos moves, to know whether an old highlight needs clearing.
    const int hoveredArrowBefore = hoveredArrow(m_mousePos);
    m_mousePos = pos;
    // Hovering an indicator selects its item, which emits changed and restarts the timer.
    if (indicatorHoverSelection == 0 && !m_items.isEmpty()) {
        for (int i = 0; i < m_items.size(); ++i) {
            if (indicatorRect(i).contains(pos)) {
                select(i);
                break;
            }
        }
    }
    const int arrow = hoveredArrow(pos);
    if (arrow != 0) {
        update();
    } else {
        // The highlight of an arrow just left goes.
        if (hoveredArrowBefore != 0)
            update();
        if (m_current != -1) {
            bool overItem = false;
            // Shows the pointing hand only if something listens to clicked.
            if (isSignalConnected(QMetaMethod::fromSignal(&QtCarousel::clicked))) {
                for (const BannerItem &item : m_items)
                    overItem = overItem || item.rect.contains(pos);
            }
            const Qt::CursorShape shape = overItem ? Qt::PointingHandCursor : Qt::ArrowCursor;
            if (cursor().shape() != shape)
                setCursor(shape);
        }
    }
    QWidget::mouseMoveEvent(event);
}

int QtCarousel::hoveredArrow(const QPoint &pos) const
{
    if (arrowMode == 2)
        return 0;
    if (inCircle(leftArrowRect(), pos))
        return 1;
    if (inCircle(rightArrowRect(), pos))
        return 2;
    return 0;
}

void QtCarousel::keyReleaseEvent(QKeyEvent *event)
{
    // Key events arrive only while the widget has focus.
    if (event->key() == Qt::Key_Left)
        previous();
    else if (event->key() == Qt::Key_Right)
        next();
    QWidget::keyReleaseEvent(event);
}

void QtCarousel::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    // Stopped only while an item is current.
    if (pauseOnHover && m_current != -1)
        m_timer.stop();
    update();
    QWidget::enterEvent(event);
}

void QtCarousel::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_mousePos = QPoint(-1, -1);
    // Restarts the timer even after a non-looping end, so the next timeout shows item 0 again.
    if (autoPlay && !m_timer.isActive())
        m_timer.start(interval);
    update();
    QWidget::leaveEvent(event);
}

bool QtCarousel::event(QEvent *event)
{
    return QWidget::event(event);
}
