#include "ui/base/BaseDialog.h"

#include "ui/base/TitleBarCtrlWidget.h"
#include "ui/frameless/FramelessHelper.h"
#include "ui_TitleBarCtrlWidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>

BaseDialog::BaseDialog(QWidget *parent) : QDialog(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    // Without a window frame the dialog draws its own edge (the theme's border rule) in a
    // one-pixel margin, so that it stands out from a window of the same colour below it.
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(1, 1, 1, 1);
}

void BaseDialog::initTitleBar(QWidget *titleBar)
{
    auto *layout = new QHBoxLayout(titleBar);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *icon = new QLabel(titleBar);
    icon->setObjectName("lblTitleIcon");
    icon->setScaledContents(true);
    layout->addWidget(icon, 0, Qt::AlignLeft | Qt::AlignVCenter);

    auto *title = new QLabel(windowTitle(), titleBar);
    title->setObjectName("lblTitle");
    layout->addWidget(title, 1, Qt::AlignLeft | Qt::AlignVCenter);

    m_titleBarCtrl = new TitleBarCtrlWidget(this);
    layout->addWidget(m_titleBarCtrl, 0, Qt::AlignRight | Qt::AlignTop);
    m_titleBarCtrl->ui->btnMax->hide();
    m_titleBarCtrl->ui->btnMin->hide();
    if (m_closeDisabled)
        m_titleBarCtrl->ui->btnClose->setEnabled(false);

    m_framelessHelper = new FramelessHelper(this);
    m_framelessHelper->setDraggableMargins(QMargins(3, 3, 3, 3));
    // Lay the form out first: before the first show the strip's height is still Qt's
    // placeholder, not the height it will have.
    if (QLayout *top = this->layout())
        top->activate();
    m_framelessHelper->setTitleBarHeight(titleBar->height());
    // The strip's final height is known only once the dialog is laid out for showing: follow it.
    titleBar->installEventFilter(this);
    m_titleBar = titleBar;

    m_framelessHelper->addClickableWidget(icon);
    m_framelessHelper->addClickableWidget(title);
    m_framelessHelper->addClickableWidget(m_titleBarCtrl);
    m_framelessHelper->addClickableWidget(m_titleBarCtrl->ui->btnClose);
    m_framelessHelper->addClickableWidget(m_titleBarCtrl->ui->btnMax);
    m_framelessHelper->addClickableWidget(m_titleBarCtrl->ui->btnMin);
}

bool BaseDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_titleBar && event->type() == QEvent::Resize && m_framelessHelper)
        m_framelessHelper->setTitleBarHeight(m_titleBar->height());
    return QDialog::eventFilter(watched, event);
}

void BaseDialog::showEvent(QShowEvent *event)
{
    if (m_centreOnFirstShow && parentWidget()) {
        m_centreOnFirstShow = false;
        QWidget *t = parentWidget()->window();
        move(t->x() + (t->width() - width()) / 2, t->y() + (t->height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

void BaseDialog::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

void BaseDialog::keyPressEvent(QKeyEvent *event)
{
    if (m_ignoreEscape && event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
