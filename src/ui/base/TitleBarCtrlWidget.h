#pragma once
// The minimise, maximise and close buttons of a title strip. Each acts on the top-level window
// of the strip's parent; the maximise button follows that window's state. GUI thread.
#include <QWidget>

namespace Ui {
class TitleBarCtrlWidget;
}

class TitleBarCtrlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBarCtrlWidget(QWidget *parent = nullptr);
    ~TitleBarCtrlWidget() override;

    Ui::TitleBarCtrlWidget *ui;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void on_btnClose_clicked();
    void on_btnMax_clicked();
    void on_btnMin_clicked();

private:
    QWidget *controlledWindow() const;
    void updateMaxButton();
};
