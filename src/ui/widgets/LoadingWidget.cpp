#include "ui/widgets/LoadingWidget.h"

#include "app/TkUtil.h"
#include "platform/CrashHandler.h"
#include "ui_LoadingWidget.h"

#include <QEventLoop>
#include <QLayout>
#include <QPointer>
#include <QSvgWidget>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <mutex>

namespace {

// Hand-over between the pool job and the waiting GUI thread. The job delivers only while the
// GUI side still waits; after that it drops its result.
struct RunState
{
    std::mutex mutex;
    bool waiting = true;
    QEventLoop *loop = nullptr;
    std::pair<int, QString> result{0, QString()};
};

} // namespace

LoadingWidget::LoadingWidget(QWidget *content, QWidget *parent)
    : QWidget(parent), ui(new Ui::LoadingWidget), m_content(content)
{
    ui->setupUi(this);
    layout()->setAlignment(Qt::AlignCenter);
    connect(ui->btnTry1, &QPushButton::clicked, this, &LoadingWidget::retry);
    connect(ui->btnTry2, &QPushButton::clicked, this, &LoadingWidget::retry);

    auto *spinner = new QSvgWidget(QStringLiteral(":/loading.svg"), ui->wigLoading);
    spinner->setObjectName("svgLoading");
    spinner->setFixedSize(50, 50);
    if (QLayoutItem *old = ui->verticalLayout->replaceWidget(ui->lblGif, spinner)) {
        delete old;
        delete ui->lblGif;
        ui->lblGif = nullptr;
    }
    ui->verticalLayout->setAlignment(spinner, Qt::AlignCenter);
    lower();
}

LoadingWidget::~LoadingWidget()
{
    delete ui;
}

void LoadingWidget::showLoading(CbTask callback)
{
    if (!m_content)
        return;
    m_loaded.exchange(false);
    m_task = std::move(callback);
    QTimer::singleShot(0, this, &LoadingWidget::run);
}

void LoadingWidget::retry()
{
    if (!m_content)
        return;
    m_loaded.exchange(false);
    QTimer::singleShot(0, this, &LoadingWidget::run);
}

static void swapInLayout(QWidget *parent, QWidget *from, QWidget *to)
{
    if (!parent || !parent->layout())
        return;
    if (QLayoutItem *old = parent->layout()->replaceWidget(from, to, Qt::FindChildrenRecursively))
        delete old;
}

void LoadingWidget::run()
{
    if (!m_loaded.load() && m_content) {
        setLoadingState(QString());
        setFixedSize(m_content->size());
        m_content->hide();
        swapInLayout(m_content->parentWidget(), m_content, this);
        raise();
    }

    // The job gets its own copy of the task: a retry runs the same task, and a job still
    // running at shutdown never reaches a destroyed overlay.
    auto state = std::make_shared<RunState>();
    QEventLoop loop;
    state->loop = &loop;
    CbTask task = m_task;
    TkUtil::threadPool()->start([state, task] {
        // The start-up task runs here: a stack overflow in it must still write the dump.
        platform::CrashHandler::protectThread();
        std::pair<int, QString> r{0, QString()};
        if (task)
            r = task();
        std::lock_guard lock(state->mutex);
        if (!state->waiting)
            return;
        state->result = std::move(r);
        QMetaObject::invokeMethod(state->loop, "quit", Qt::QueuedConnection);
    });
    QPointer<LoadingWidget> self(this);
    loop.exec();
    std::pair<int, QString> result;
    {
        std::lock_guard lock(state->mutex);
        state->waiting = false;
        state->loop = nullptr;
        result = state->result;
    }
    if (!self || m_loaded.load())
        return;

    if (result.first == 200) {
        m_loaded.exchange(true);
        if (m_content && parentWidget()) {
            m_content->show();
            swapInLayout(parentWidget(), this, m_content);
            m_content->raise();
            hide();
        }
    } else if (result.first == 272) {
        setFailureState(tr("离线"));
    } else {
        setFailureState(result.second);
    }
}

void LoadingWidget::setLoadingState(QString text)
{
    if (text.isEmpty())
        text = tr("加载中");
    ui->lblLoading->setText(text);
    ui->stack->setCurrentWidget(ui->wigLoading);
    ui->stack->setStyleSheet("#stack { background-color: transparent;}");
    show();
}

void LoadingWidget::setFailureState(QString text)
{
    if (text.isEmpty())
        text = tr("加载失败");
    ui->lblTimerout->setText(text);
    ui->stack->setCurrentWidget(ui->wigTimeout);
}

void LoadingWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
