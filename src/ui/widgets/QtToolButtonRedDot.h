#pragma once
// A tool button with a round badge showing a count over one of its corners (top right by
// default); no badge while the count is 0 or less. The owner sets the fields and calls update.
// GUI thread.
#include <QColor>
#include <QSize>
#include <QToolButton>

class QtToolButtonRedDot : public QToolButton
{
    Q_OBJECT
public:
    explicit QtToolButtonRedDot(QWidget *parent = nullptr);

    // Where the badge is drawn; empty while there is no badge.
    QRect badgeRect() const;

    int count = 0;
    QSize badgeSize{-1, -1};   // when either side is negative: a square of 3 * height / 7
    int alignment = Qt::AlignRight | Qt::AlignTop;
    int margin = 2;            // from the edges, for the edge alignments
    QColor fillColor = Qt::red;
    QColor numberColor = Qt::white;

protected:
    void paintEvent(QPaintEvent *event) override;
};
