#pragma once
// A push button that fills its face as a progress bar while a value strictly between 0 and
// 100 is set, with its text on top; at 0, 100 or outside that range it is a plain push button.
// New values are painted once control returns to the event loop, each in order. GUI thread.
#include <QColor>
#include <QPushButton>

class QProgressButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QProgressButton(QWidget *parent = nullptr);

    // Emits progressChange when the value differs from the last one given.
    void setProgress(float progress);
    // The percentage painted now.
    float shownProgress() const { return m_progress; }

signals:
    void progressChange(float progress);

public slots:
    void onProgressChanged(float progress);

protected:
    void paintEvent(QPaintEvent *event) override;

    float m_progress = 0;
    // -1 so that any first value counts as a change.
    float m_targetProgress = -1;
    QColor m_trackColor{"#4A4A5C"};
    QColor m_progressColor{"#956BFF"};
};
