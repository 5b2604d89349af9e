#pragma once
// A label that scrolls its plain text sideways, re-entering from the right, while the text is
// wider than the label and a roll was asked for (startRoll). Rich text and pictures never roll.
// A roll asked for while the text fits starts when a resize makes the label narrower. GUI thread.
#include <QLabel>

class QtMarqueeLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QtMarqueeLabel(QWidget *parent = nullptr);
    ~QtMarqueeLabel() override;

    bool isRolling() const { return m_rolling; }
    int offset() const { return m_offset; }
    int speed() const { return m_speed; }

public slots:
    // The timer interval in ms; applies from the next start.
    void setSpeed(int speed);
    void startRoll();
    void stopRoll();
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void checkRoll();
    void killRollTimer();

    int m_timerId = -1;
    int m_textWidth = 0;
    int m_speed = 30;
    int m_offset = 0;
    QString m_leadText;
    int m_leadWidth = 0;
    bool m_rolling = false;
    // startRoll was called for plain text and stopRoll was not: the roll runs whenever the
    // text does not fit.
    bool m_rollRequested = false;
};
