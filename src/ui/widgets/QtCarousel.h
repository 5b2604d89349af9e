#pragma once
// Pictures shown one after another: the current one in front, optionally its neighbours beside
// it, page indicators, two round arrows, automatic advance on a timer that pauses while the
// mouse is over the widget, and navigation by keys, arrows and indicators. Reports the current
// item (changed) and clicked items (clicked) with their data. The owner sets the options below
// before setItems. The current index always stays inside the list (or -1, none). GUI thread.
#include "ui/widgets/BannerItem.h"

#include <QColor>
#include <QList>
#include <QSize>
#include <QTimer>
#include <QWidget>

class QtCarousel : public QWidget
{
    Q_OBJECT
public:
    explicit QtCarousel(QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    // -1 for none. Before items are set any index from -1 is kept as the start (the first
    // advance moves on from it); with items it is limited to the list.
    void setCurrentIndex(int index);
    const QList<BannerItem> &items() const { return m_items; }
    bool isTimerActive() const { return m_timer.isActive(); }
    int timerInterval() const { return m_timer.interval(); }

    // Geometry used by painting and by the mouse (widget coordinates).
    QRect pictureArea() const;
    QRect indicatorRect(int i) const;
    QRect leftArrowRect() const;
    QRect rightArrowRect() const;

    // Options.
    QSize itemSize{-1, -1};               // layout mode 2: size of each picture
    int maxVisible = -1;                  // layout mode 2: at most maxVisible / 2 neighbours a side
    int indicatorHoverSelection = 0;      // 0: hovering an indicator selects its item
    bool autoPlay = true;
    int interval = 5000;                  // ms between automatic advances
    int indicatorPosition = 1;            // 1: over the pictures; 0: in a 16-pixel strip below
    int arrowMode = 1;                    // 0: always; 1: while hovered; 2: never (not clickable)
    int arrowPosition = 1;                // 1: over the pictures; 0: outside (64 pixels a side)
    int layoutMode = 0;                   // 0: three cards; 1: single picture; 2: gallery
    int spacing = 16;                     // layout mode 2: gap between items
    int radius = 0;                       // corner rounding of each picture
    bool loop = true;                     // automatic advance wraps to the first item
    bool pauseOnHover = true;
    float sideOpacity = 1.0f;             // when not 1, items but the current one are darkened
    Qt::Alignment alignment = Qt::AlignJustify;
    QColor indicatorColor = Qt::white;

public slots:
    void setItems(QList<BannerItem> items);
    void clear();
    void onTimeout();

signals:
    void clicked(int index, QVariant v);
    void changed(int index, QVariant v);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void previous();
    void next();
    void select(int index);
    void restartAfterNavigation();
    // Gives rects to the items shown and answers the drawing order.
    QList<int> layoutItems();
    void drawPictures(QPainter &painter);
    void drawIndicators(QPainter &painter);
    void drawArrows(QPainter &painter);
    static bool inCircle(const QRect &circle, const QPoint &pos);
    bool arrowsShown() const;
    // 1 over the left arrow, 2 over the right one, 0 elsewhere or without clickable arrows.
    int hoveredArrow(const QPoint &pos) const;

    QList<BannerItem> m_items;
    QTimer m_timer;
    int m_current = -1;
    bool m_hovered = false;
    QPoint m_mousePos{-1, -1};
};
