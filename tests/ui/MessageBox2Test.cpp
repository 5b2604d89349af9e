// The message box: its buttons, default button and answers.
#include "UiWait.h"
#include "ui/widgets/MessageBox2.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Scans the top-level widgets for the first visible MessageBox2, so a box that is hidden but not
// yet deleted is skipped; answers null while none is up.
MessageBox2 *openBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<MessageBox2 *>(w); b && b->isVisible())
            return b;
    return nullptr;
}

// Runs showMessageBox and, once the box is up, hands it to `act` (which must close it).
QMessageBox::StandardButton runBox(QWidget *parent, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton def,
                                   const std::function<void(MessageBox2 *, QMessageBox *)> &act)
{
    bool acted = false;
    // showMessageBox blocks in its own event loop until the box is answered, so the step can only
    // run from a timer that keeps firing inside that loop. The timer has no parent and is deleted
    // once the call returns, before the locals its lambda captures by reference go away.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&] {
        MessageBox2 *box = openBox();
        // acted keeps act to a single run even if later ticks still find the box visible.
        if (!box || acted)
            return;
        acted = true;
        // act receives both the frame and the QMessageBox inside it, found as a child, which is
        // what holds the buttons.
        act(box, box->findChild<QMessageBox *>());
    });
    poll->start();
    const QMessageBox::StandardButton r =
        MessageBox2::showMessageBox(parent, "删除游戏", "确定要删除这个游戏吗？", icon, buttons, def);
    delete poll;
    EXPECT_TRUE(acted);
    return r;
}

// Lists each button's standard-button code in hex, not its caption, sorted so the order the box
// lays the buttons out in does not matter; Ok (0x400) and Cancel (0x400000) give "400" then
// "400000".
QStringList buttonTexts(QMessageBox *m)
{
    QStringList t;
    for (QAbstractButton *b : m->buttons())
        t << QString::number(m->standardButton(b), 16);
    t.sort();
    return t;
}

} // namespace

TEST(MessageBox2Test, OkWithDefaultCancelShowsBothAndCancelIsDefault)
{
    QStringList shown;
    QMessageBox::StandardButton defaultSeen = QMessageBox::NoButton;
    // Only Ok is asked for, yet the default is Cancel: the box is expected to add a Cancel button
    // so that it can be the default.
    const auto r = runBox(nullptr, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Cancel,
                          [&](MessageBox2 *, QMessageBox *m) {
                              shown = buttonTexts(m);
                              defaultSeen = m->standardButton(m->defaultButton());
                              m->button(QMessageBox::Cancel)->click();
                          });
    EXPECT_EQ(shown, (QStringList{QString::number(QMessageBox::Ok, 16), QString::number(QMessageBox::Cancel, 16)}));
    EXPECT_EQ(defaultSeen, QMessageBox::Cancel);
    EXPECT_EQ(r, QMessageBox::Cancel);
}

TEST(MessageBox2Test, WithoutDefaultTheFirstAcceptButtonIsDefault)
{
    QMessageBox::StandardButton defaultSeen = QMessageBox::NoButton;
    const auto r = runBox(nullptr, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton,
                          [&](MessageBox2 *, QMessageBox *m) {
                              defaultSeen = m->standardButton(m->defaultButton());
                              // With autoDefault off on every push button, moving focus between
                              // buttons cannot change which one Enter triggers.
                              for (QAbstractButton *b : m->buttons())
                                  EXPECT_FALSE(static_cast<QPushButton *>(b)->autoDefault());
                              m->button(QMessageBox::Ok)->click();
                          });
    EXPECT_EQ(defaultSeen, QMessageBox::Ok);
    EXPECT_EQ(r, QMessageBox::Ok);
}

TEST(MessageBox2Test, EnterClicksTheDefaultButton)
{
    const auto r = runBox(nullptr, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Cancel,
                          [&](MessageBox2 *box, QMessageBox *) { QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return); });
    EXPECT_EQ(r, QMessageBox::Cancel);
}

TEST(MessageBox2Test, ClosingByTheTitleBarAnswersNoButton)
{
    QString title;
    const auto r = runBox(nullptr, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton,
                          [&](MessageBox2 *box, QMessageBox *) {
                              // The title label shows the title that runBox passes to
                              // showMessageBox.
                              title = box->findChild<QLabel *>("lblTitle")->text();
                              // The frame's own close button answers NoButton rather than any of
                              // the box's buttons.
                              box->findChild<QToolButton *>("btnClose")->click();
                          });
    EXPECT_EQ(r, QMessageBox::NoButton);
    EXPECT_EQ(title, "删除游戏");
}

TEST(MessageBox2Test, EscapeUsesTheEscapeButton)
{
    const auto r = runBox(nullptr, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton,
                          [&](MessageBox2 *box, QMessageBox *) { QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape); });
    // With Ok | Cancel and no default given, Escape picks Cancel as the escape button.
    EXPECT_EQ(r, QMessageBox::Cancel);
}

TEST(MessageBox2Test, EscapeWithoutEscapeButtonKeepsTheBoxOpen)
{
    // Ok | Apply has no button that Escape selects: like a standalone message box, Escape does
    // nothing, and the box is neither answered nor left as an empty frame.
    bool stillOpen = false;
    bool bodyShown = false;
    const auto r = runBox(nullptr, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Apply, QMessageBox::NoButton,
                          [&](MessageBox2 *box, QMessageBox *m) {
                              QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
                              stillOpen = box->isVisible();
                              bodyShown = m->isVisible();
                              // Escape left the box open, so the title bar closes it, which
                              // answers NoButton.
                              box->findChild<QToolButton *>("btnClose")->click();
                          });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(bodyShown);
    EXPECT_EQ(r, QMessageBox::NoButton);
}

TEST(MessageBox2Test, SizedToContentAndCentredOverTheParent)
{
    QWidget top;
    top.setGeometry(50, 60, 900, 700);
    top.show();
    QRect geometry;
    // The box is parented to the shown window top, so it is centred over that window.
    runBox(&top, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::NoButton, [&](MessageBox2 *box, QMessageBox *m) {
        geometry = QRect(box->pos(), box->size());
        // The frame must be at least as wide as the inner box asks for.
        EXPECT_GE(box->width(), m->sizeHint().width());
        m->button(QMessageBox::Ok)->click();
    });
    EXPECT_GT(geometry.width(), 157) << "grown from the form's size to its content";
    // Centring uses integer halving: a box 400 wide over this 900-wide window at x 50 would sit at
    // 50 + (900 - 400) / 2 = 300.
    EXPECT_EQ(geometry.x(), top.x() + (top.width() - geometry.width()) / 2);
    EXPECT_EQ(geometry.y(), top.y() + (top.height() - geometry.height()) / 2);
}
