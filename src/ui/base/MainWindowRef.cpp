#include "ui/base/MainWindowRef.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> &pointer()
{
    static QPointer<QWidget> p;
    return p;
}
} // namespace

QWidget *MainWindowRef::get()
{
    return pointer().data();
}

void MainWindowRef::set(QWidget *window)
{
    pointer() = window;
}
