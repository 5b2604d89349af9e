#pragma once
// The row of page buttons under a paged list: previous, the page numbers with "..." gaps when
// there are more pages than positions, next. The owner sets the options below (total, page
// size, current page), calls updatePages, and reloads its list on currentChanged. A click on a
// "..." jumps pagerCount - 2 pages. GUI thread.
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

class QtPagination : public QWidget
{
    Q_OBJECT
public:
    explicit QtPagination(QWidget *parent = nullptr);

    // Rebuilds the page buttons for the options' current values.
    void updatePages();

    // ceil(total / pageSize); 0 without a page size.
    int pages() const;
    // 1: all pages shown; 2: near the start; 3: in the middle; 4: near the end.
    int mode() const;
    // Page buttons the current mode needs (previous and next not counted).
    int pageButtonCount() const;
    // The page buttons in layout order.
    QList<QToolButton *> pageButtons() const;
    QToolButton *prevButton() const { return m_prev; }
    QToolButton *nextButton() const { return m_next; }

    QSize sizeHint() const override;

    // Options, read by updatePages.
    bool isSmall = false;      // 24-pixel buttons instead of 32
    bool isFlat = false;       // when false the buttons are auto-raise
    int pageSize = 10;
    QString prevText = QStringLiteral("<");
    QString nextText = QStringLiteral(">");
    QString prevIcon;          // when set, the previous button shows only this icon
    QString nextIcon;
    int total = 0;
    int pagerCount = 7;        // page positions shown when not all pages fit
    int current = 1;           // counted from 1
    bool autoHide = false;     // hide the bar when it has at most one page button

    // Dynamic property of page buttons: 0 a number, -1 a left "...", +1 a right "...".
    static constexpr const char *PROP_BIG_STEP = "PROP_BIG_STEP";

signals:
    void sizeChanged();
    void currentChanged(int page);
    void changed(int page);
    void prevClicked(int page);
    void nextClicked(int page);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int buttonSize() const { return isSmall ? 24 : 32; }
    void onPageButtonClicked(QToolButton *button);
    void onPrev();
    void onNext();
    void refreshGapTexts(const QPoint &pos);
    void styleEndButton(QToolButton *button, const QString &text, const QString &icon);

    QHBoxLayout *m_layout;
    QToolButton *m_prev;
    QToolButton *m_next;
    QToolButton *m_leftGap = nullptr;
    QToolButton *m_rightGap = nullptr;
};
