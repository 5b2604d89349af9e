#pragma once
// A row of up to N small stars (16 pixels apart) for a game's rating; -1 or 0 shows none.
// GUI thread.
#include <QWidget>

class QtStarRating : public QWidget
{
    Q_OBJECT
public:
    explicit QtStarRating(QWidget *parent = nullptr);

    int starCount() const { return m_starCount; }
    // Repaints when the count differs.
    void setStarCount(int count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_starCount = -1;
};
