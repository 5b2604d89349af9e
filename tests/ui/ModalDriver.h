#pragma once
// Drives a modal dialog run by exec: once a visible modal dialog appears, the given step runs
// on it from the event loop (clicks, keys, grabs); the step is expected to close it. GUI thread.
#include "UiWait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

namespace tenrik::test {

// Arms a poll that calls step(dialog) for the first visible modal dialog; call before the
// function that runs exec. A dialog left open after the step is rejected, so a failed step
// cannot hang the test. The returned flag tells whether the step ran.
// The poll ends with the test that armed it: its step refers to that test's locals, so it must
// never run in a later test, and the application owns it so that none is left at exit.
inline std::shared_ptr<bool> onModal(std::function<void(QDialog *)> step, int timeoutMs = 10000)
{
    auto ran = std::make_shared<bool>(false);
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(20);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const ::testing::TestInfo *armedBy = ::testing::UnitTest::GetInstance()->current_test_info();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ran, started, step = std::move(step), timeoutMs, armedBy] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (::testing::UnitTest::GetInstance()->current_test_info() != armedBy) {
            poll->stop();
            poll->deleteLater();
        } else if (dialog && dialog->isVisible()) {
            poll->stop();
            *ran = true;
            step(dialog);
            if (dialog->isVisible())
                dialog->reject();
            poll->deleteLater();
        } else if (started->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
    return ran;
}

// Accepts a box by its OK button (in either language, or Qt's own), as the player does; a
// dialog without one is accepted.
inline void acceptBox(QDialog *dialog)
{
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        if (b->text() == "OK" || b->text() == "确定" || b->text() == "&OK") {
            b->click();
            return;
        }
    }
    dialog->accept();
}

// onModal that accepts the box.
inline std::shared_ptr<bool> onModalAccept()
{
    return onModal(&acceptBox);
}

} // namespace tenrik::test
