#pragma once
// Reads a carousel as a player sees it: which page dot is lit and what colour the picture has at a
// point, from a rendering of the widget. GUI thread.
#include "ui/widgets/QtCarousel.h"

#include <QImage>

#include <algorithm>

namespace tenrik::test {

// The index of the one dot drawn at full strength (the others are faint over the picture); -1
// when none stands out.
inline int litDot(QtCarousel *carousel)
{
    const QImage image = carousel->grab().toImage();
    int lit = -1;
    int best = -1;
    int second = -1;
    for (int i = 0; i < carousel->items().size(); ++i) {
        const QColor c = image.pixelColor(QRectF(carousel->indicatorRect(i)).center().toPoint());
        const int whiteness = std::min({c.red(), c.green(), c.blue()});
        if (whiteness > best) {
            second = best;
            best = whiteness;
            lit = i;
        } else {
            second = std::max(second, whiteness);
        }
    }
    return best - second > 60 ? lit : -1;
}

inline QColor colourAt(QtCarousel *carousel, QPoint at)
{
    return carousel->grab().toImage().pixelColor(at);
}

} // namespace tenrik::test
