#pragma once
// A list widget whose mouse wheel scrolls sideways, for one-row lists laid out left to right.
// GUI thread.
#include <QListWidget>

class QtListWidget2 : public QListWidget
{
    Q_OBJECT
public:
    explicit QtListWidget2(QWidget *parent = nullptr);

    bool horizontalWheel = true;

protected:
    void wheelEvent(QWheelEvent *event) override;
};
