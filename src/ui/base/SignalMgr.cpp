/*
 * Tracks the newest SignalMgr in a function-local QPointer. Each constructor takes it over; a
 * destructor clears it only while it still points at that object, so a newer instance survives.
 */
#include "ui/base/SignalMgr.h"

#include <QPointer>

namespace {
QPointer<SignalMgr> &current()
{
    static QPointer<SignalMgr> p;
    return p;
}
} // namespace

SignalMgr::SignalMgr(QObject *parent) : QObject(parent)
{
    current() = this;
}

SignalMgr::~SignalMgr()
{
    if (current() == this)
        current() = nullptr;
}

SignalMgr *SignalMgr::instance()
{
    return current().data();
}
