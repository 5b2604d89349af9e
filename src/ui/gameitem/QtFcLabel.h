#pragma once
// A game's cover: the picture cropped to the label (or drawn centred at a given size with round
// corners), the label's corners rounded (the top two, or all four), and tag chips along the
// bottom edge. The owner sets the public fields and calls update; whoever replaces the picture
// or the picture size resets the shaped picture to null. GUI thread.
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QtFcLabel : public QWidget
{
    Q_OBJECT
public:
    explicit QtFcLabel(QWidget *parent = nullptr);

    // Texts drawn as chips, left to right.
    QStringList tags;
    // Valid: the cover is drawn centred at this size with corners of radius 8; invalid: the
    // cover fills the label.
    QSize pictureSize{-1, -1};
    // False: only the top corners of the label are rounded.
    bool roundAllCorners = false;
    QPixmap picture;
    // The cover as drawn; made on the next paint when null.
    QPixmap shapedPicture;

    // The chip rectangles of the tags for the label's current height and font (label coordinates).
    QList<QRect> tagRects() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont tagFont() const;
};
