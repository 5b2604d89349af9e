/*
 * Keeps the main window in a function-local QPointer, which Qt resets to null when that window is
 * destroyed, so get() never hands out a dangling pointer.
 */
#include "ui/base/MainWindowRef.h"

#include "app/ThreadCheck.h"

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
    TK_ASSERT_GUI_THREAD();
    pointer() = window;
}
