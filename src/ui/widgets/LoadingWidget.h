#pragma once
// Stands in for a content widget while a task runs on the program's pool: a spinner while it
// runs, the content back on success (200), a failure page with a retry button otherwise
// (272 reads "offline"). GUI thread; the task itself runs on a pool thread.
#include <QWidget>
#include <atomic>
#include <functional>
#include <utility>

namespace Ui {
class LoadingWidget;
}

// A job for LoadingWidget: answers a result code and a message; must not touch widgets.
using CbTask = std::function<std::pair<int, QString>()>;

class LoadingWidget : public QWidget
{
    Q_OBJECT
public:
    LoadingWidget(QWidget *content, QWidget *parent);
    ~LoadingWidget() override;

public slots:
    void showLoading(CbTask callback);

protected:
    void changeEvent(QEvent *event) override;

private:
    void run();
    void retry();
    void setLoadingState(QString text);
    void setFailureState(QString text);

    Ui::LoadingWidget *ui;
    std::atomic<bool> m_loaded{false};
    QWidget *m_content = nullptr;
    CbTask m_task;
};
