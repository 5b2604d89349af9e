#include "ui/base/CaptionFit.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// The caption a label shows as one line of plain text; empty for anything else.
QString labelCaption(const QLabel &label)
{
    const QString text = label.text();
    if (label.wordWrap() || text.isEmpty() || !label.pixmap().isNull() || label.hasScaledContents()
        || Qt::mightBeRichText(text))
        return {};
    return text;
}

QString caption(const QWidget &widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(&widget))
        return labelCaption(*label);
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget))
        return button->text();
    return {};
}

} // namespace

int CaptionFit::needed(const QWidget &widget)
{
    const QString text = caption(widget);
    if (text.isEmpty())
        return 0;
    // The width the text is laid out in: when it exceeds the room even by a fraction of a
    // pixel, the painter clips the text at the room's edge. Lines broken by the text itself are
    // laid out one under the other: the widest counts.
    const QFontMetricsF metrics(widget.font());
    qreal widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return static_cast<int>(std::ceil(widest));
}

int CaptionFit::room(const QWidget &widget)
{
    const auto *label = qobject_cast<const QLabel *>(&widget);
    if (!label)
        return widget.width();
    const int margin = label->margin();
    int width = label->contentsRect().width() - 2 * margin;
    // A label with a frame (a style sheet's border or padding gives it one) and no indent of
    // its own is indented by half an "x" on its aligned side, as QLabel lays its text out.
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0 && (label->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        width -= indent;
    return width;
}

bool CaptionFit::clipped(const QWidget &widget)
{
    if (widget.property("shotMayClip").toBool())
        return false;
    const int width = needed(widget);
    return width > 0 && width > room(widget);
}
