/*
 * Takes the content widget's place in its parent's layout and shows a spinner while a CbTask runs
 * through BackgroundJob::wait. On 200 it swaps the content back; on any other code it shows the
 * failure page with a message. showLoading stores the task and schedules run, and both retry
 * buttons schedule run again with the same stored task. m_loaded marks a finished success, and a
 * result that arrives after it is ignored.
 */
#include "ui/widgets/LoadingWidget.h"

#include "app/BackgroundJob.h"
#include "app/ThreadCheck.h"
#include "ui_LoadingWidget.h"

#include <QLayout>
#include <QSvgWidget>
#include <QTimer>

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
    // The form's placeholder label is replaced by the SVG spinner, and the returned layout item is
    // deleted together with the label. lblGif is then nulled so nothing uses it later; this
    // happens only if the label was found in that layout.
    if (QLayoutItem *old = ui->verticalLayout->replaceWidget(ui->lblGif, spinner)) {
        delete old;
        delete ui->lblGif;
        ui->lblGif = nullptr;
    }
    ui->verticalLayout->setAlignment(spinner, Qt::AlignCenter);
    // The overlay starts below its siblings; run raises it only while it covers the content.
    lower();
}

LoadingWidget::~LoadingWidget()
{
    delete ui;
}

void LoadingWidget::showLoading(CbTask callback)
{
    TK_ASSERT_GUI_THREAD();
    // Without a content widget there is nothing to stand in for, so the task is neither stored nor
    // run.
    if (!m_content)
        return;
    m_loaded.exchange(false);
    m_task = std::move(callback);
    // A zero timer queues run, which waits for the job, so it starts from the event loop and not
    // inside the caller's slot.
    QTimer::singleShot(0, this, &LoadingWidget::run);
}

void LoadingWidget::retry()
{
    if (!m_content)
        return;
    m_loaded.exchange(false);
    QTimer::singleShot(0, this, &LoadingWidget::run);
}

// Replaces from by to anywhere under parent's layout, nested layouts included, and deletes only
// the returned layout item, never a widget. It does nothing when parent has no layout or from is
// not found.
static void swapInLayout(QWidget *parent, QWidget *from, QWidget *to)
{
    if (!parent || !parent->layout())
        return;
    if (QLayoutItem *old = parent->layout()->replaceWidget(from, to, Qt::FindChildrenRecursively))
        delete old;
}

void LoadingWidget::run()
{
    TK_ASSERT_GUI_THREAD();
    if (!m_loaded.load() && m_content) {
        setLoadingState(QString());
        // The overlay takes the content's current size, so the page keeps its dimensions while
        // loading.
        setFixedSize(m_content->size());
        m_content->hide();
        swapInLayout(m_content->parentWidget(), m_content, this);
        raise();
    }

    // The job gets its own copy of the task: a retry runs the same task, and a job still
    // running when the overlay goes away (or the wait is left) drops its result.
    CbTask task = m_task;
    const auto result = BackgroundJob::wait(this, [task] {
        return task ? task() : std::pair<int, QString>{0, QString()};
    });
    // If a success was recorded while this run waited, this result is dropped so it cannot put a
    // failure page over the shown content.
    if (!result || m_loaded.load())
        return;

    if (result->first == 200) {
        m_loaded.exchange(true);
        if (m_content && parentWidget()) {
            m_content->show();
            swapInLayout(parentWidget(), this, m_content);
            m_content->raise();
            hide();
        }
    } else if (result->first == 272) {
        // 272 shows "离线"; any other code shows the task's message, or "加载失败" when that is empty.
        setFailureState(tr("离线"));
    } else {
        setFailureState(result->second);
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
    // The form's texts are rebuilt when the language changes.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
