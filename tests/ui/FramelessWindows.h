#pragma once
// Frameless test windows shared by the offscreen and the X tests. GUI thread.
#include "ui/frameless/FramelessHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace tenrik::test {

// A window with a 40-pixel title strip: [label | gap | button panel (with a button)], and a
// button in the client area below.
struct TitledWindow
{
    QWidget window;
    QWidget *strip;
    QLabel *label;
    QWidget *panel;
    QPushButton *panelButton;
    QPushButton *clientButton;
    FramelessHelper *helper;

    TitledWindow()
    {
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(400, 300);
        auto *v = new QVBoxLayout(&window);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        strip = new QWidget(&window);
        strip->setFixedHeight(40);
        auto *h = new QHBoxLayout(strip);
        h->setContentsMargins(0, 0, 0, 0);
        label = new QLabel("标题", strip);
        label->setFixedSize(80, 40);
        h->addWidget(label);
        h->addStretch(1);
        panel = new QWidget(strip);
        panel->setFixedSize(100, 40);
        panelButton = new QPushButton(panel);
        panelButton->setGeometry(50, 0, 50, 40);
        h->addWidget(panel);
        v->addWidget(strip);
        clientButton = new QPushButton("ok", &window);
        v->addWidget(clientButton);
        v->addStretch(1);
        helper = new FramelessHelper(&window);
        helper->setDraggableMargins(QMargins(3, 3, 3, 3));
        helper->setTitleBarHeight(40);
        helper->addClickableWidget(label);
        helper->addClickableWidget(panel);
        window.layout()->activate();
    }
};

} // namespace tenrik::test
