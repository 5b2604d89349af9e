/*
 * Wires the form's three buttons to the controlled window and keeps the maximise button's icon and
 * tooltip in step with that window's state. An application-wide event filter catches each
 * WindowStateChange, and the close button's own filter swaps its hover icon. The controlled window
 * is the parent's top-level window, or this widget's own when it has none.
 */
#include "ui/base/TitleBarCtrlWidget.h"

#include "ui_TitleBarCtrlWidget.h"

#include <QApplication>
#include <QEvent>

TitleBarCtrlWidget::TitleBarCtrlWidget(QWidget *parent) : QWidget(parent), ui(new Ui::TitleBarCtrlWidget)
{
    ui->setupUi(this);
    // State changes are sent to the window, not to this strip: watch them all.
    qApp->installEventFilter(this);
    ui->btnClose->installEventFilter(this);
    ui->btnMin->setIcon(QIcon(":/icon/ic_min.svg"));
    ui->btnClose->setIcon(QIcon(":/icon/ic_close.svg"));
    ui->btnMax->setIcon(QIcon(":/icon/ic_max.svg"));
}

TitleBarCtrlWidget::~TitleBarCtrlWidget()
{
    delete ui;
}

QWidget *TitleBarCtrlWidget::controlledWindow() const
{
    QWidget *p = parentWidget();
    return p ? p->window() : const_cast<TitleBarCtrlWidget *>(this)->window();
}

void TitleBarCtrlWidget::on_btnClose_clicked()
{
    controlledWindow()->close();
}

void TitleBarCtrlWidget::on_btnMax_clicked()
{
    QWidget *w = controlledWindow();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

void TitleBarCtrlWidget::on_btnMin_clicked()
{
    controlledWindow()->showMinimized();
}

void TitleBarCtrlWidget::updateMaxButton()
{
    if (controlledWindow()->isMaximized()) {
        ui->btnMax->setToolTip(tr("恢复"));
        ui->btnMax->setIcon(QIcon(":/icon/ic_restore.svg"));
    } else {
        ui->btnMax->setToolTip(tr("最大化"));
        ui->btnMax->setIcon(QIcon(":/icon/ic_max.svg"));
    }
}

bool TitleBarCtrlWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
        // A state change of any window in the application lands here, not only the controlled
        // one's, so the button is re-read from the controlled window each time.
        updateMaxButton();
        break;
    case QEvent::Enter:
        // A disabled close button keeps the plain icon on hover.
        if (watched == ui->btnClose && ui->btnClose->isEnabled())
            ui->btnClose->setIcon(QIcon(":/icon/ic_close_hover.svg"));
        break;
    case QEvent::Leave:
        if (watched == ui->btnClose)
            ui->btnClose->setIcon(QIcon(":/icon/ic_close.svg"));
        break;
    default:
        break;
    }
    // Never swallows an event: the base filter returns false, so every watched object still
    // receives it.
    return QWidget::eventFilter(watched, event);
}

void TitleBarCtrlWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The maximise tooltip and icon depend on the window's state, which the form's
        // retranslateUi does not know; setting them again restores the right ones.
        updateMaxButton();
    }
}
