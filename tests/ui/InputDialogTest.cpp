// The input dialog in text and list mode and the tip dialog, run modally and driven with real
// clicks and keys.
#include "DialogEnv.h"
#include "ModalDriver.h"
#include "ui/input/InputDialog.h"
#include "ui/input/TipDialog.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using tenrik::test::onModal;

namespace {

// Adds nothing to DialogTest; every test below uses its m_window as the parent of the dialogs it
// opens.
class InputDialogTest : public tenrik::test::DialogTest
{
};

// Clicks at the centre of the widget. A null widget fails the test but returns only from this
// helper, so the calling step goes on.
void click(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Returns an empty string when the dialog has no lblTitle label, so a missing title shows as a
// mismatch instead of a crash.
QString stripTitle(QDialog *d)
{
    auto *title = d->findChild<QLabel *>("lblTitle");
    return title ? title->text() : QString();
}

} // namespace

TEST_F(InputDialogTest, GetTextReturnsWhatWasTyped)
{
    QString title, prompt, selected;
    // The step is handed over before getText is called, because getText blocks until the dialog
    // closes; ran tells afterwards whether the step ran at all.
    auto ran = onModal([&](QDialog *d) {
        title = stripTitle(d);
        prompt = d->findChild<QLabel *>("lblTip")->text();
        auto *edit = d->findChild<QLineEdit *>();
        // Read before any typing, so it holds the pre-selected starting text.
        selected = edit->selectedText();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        EXPECT_TRUE(edit->hasFocus());
        // The old text is selected: typing replaces it, blanks kept. Chinese arrives from the
        // input method as committed text.
        QTest::keyClicks(edit, "  ");
        QInputMethodEvent ime;
        ime.setCommitString("魂斗罗");
        QApplication::sendEvent(edit, &ime);
        QTest::keyClicks(edit, " 2 ");
        click(d->findChild<QPushButton *>("btnOk"));
    });
    const QString text = InputDialog::getText(&m_window, QString(), "游戏名称", "超级马里奥");
    EXPECT_TRUE(*ran);
    EXPECT_EQ(text, "  魂斗罗 2 ");
    EXPECT_EQ(title, "提示") << "an empty title becomes the notice title";
    EXPECT_EQ(prompt, "游戏名称");
    EXPECT_EQ(selected, "超级马里奥");

    // Nothing is typed here, so the pre-filled text comes back unchanged.
    onModal([&](QDialog *d) {
        title = stripTitle(d);
        QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Return);
    });
    EXPECT_EQ(InputDialog::getText(&m_window, "游戏ID", "ID", "1000123"), "1000123") << "Enter accepts";
    EXPECT_EQ(title, "游戏ID");
}

TEST_F(InputDialogTest, GetTextAnythingButOkIsEmpty)
{
    // Each way of closing is paired with a name that labels its failures. OK on an emptied field
    // also gives an empty string, so callers cannot tell it from a cancel.
    const std::vector<std::pair<const char *, std::function<void(QDialog *)>>> ways = {
        {"cancel", [](QDialog *d) { click(d->findChild<QPushButton *>("btnCancel")); }},
        {"escape", [](QDialog *d) { QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Escape); }},
        {"title bar close", [](QDialog *d) { click(d->findChild<QToolButton *>("btnClose")); }},
        {"ok on an empty field",
         [](QDialog *d) {
             d->findChild<QLineEdit *>()->clear();
             click(d->findChild<QPushButton *>("btnOk"));
         }},
    };
    for (const auto &[name, step] : ways) {
        // Each pass registers a fresh step for the fresh dialog opened by its own getText call.
        auto ran = onModal(step);
        EXPECT_EQ(InputDialog::getText(&m_window, "重命名", "名称", "旧名字"), QString()) << name;
        EXPECT_TRUE(*ran) << name;
    }
}

TEST_F(InputDialogTest, ListModeAnswersTheChosenRow)
{
    InputDialog dialog("选择光盘", &m_window);
    dialog.setLabelText("请选择要启动的光盘");
    dialog.setItems({"Disc 1.cue", "Disc 2.cue", "Disc 3.cue"});
    // The pointer is kept so later checks can show that this same widget is refilled.
    auto *list = dialog.findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dialog.currentRow(), 0) << "the first entry is selected";

    onModal([&](QDialog *d) {
        EXPECT_GE(d->width(), list->sizeHint().width() / 2) << "sized to its contents at the first show";
        // Item clicks go to the viewport at the third row's rectangle, which selects row 2.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        click(d->findChild<QPushButton *>("btnOk"));
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.currentRow(), 2);

    // A second list replaces the first in the same widget.
    dialog.setItems({"FC"});
    // One list widget, and the old pointer now counts one item: the list is refilled, not
    // replaced.
    EXPECT_EQ(dialog.findChildren<QListWidget *>().size(), 1);
    EXPECT_EQ(list->count(), 1);
    onModal([&](QDialog *d) { click(d->findChild<QPushButton *>("btnOk")); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.currentRow(), 0);

    // A dialog that never got items reports -1.
    InputDialog textOnly("t", &m_window);
    EXPECT_EQ(textOnly.currentRow(), -1) << "no list";
}

TEST_F(InputDialogTest, TipDialogBoxIsReadAfterAnyClose)
{
    const QString message = "PC游戏需要安装运行库后才能启动，首次启动时会自动下载并安装所需的运行库，请耐心等待。";
    struct Case
    {
        const char *name;
        bool tick;
        bool viaTitleBar;
        int result;
    };
    // Both close buttons are named btnClose but differ in type. The body's QPushButton gives
    // Accepted, and the title bar's QToolButton gives Rejected.
    const Case cases[] = {
        {"close button, ticked", true, false, QDialog::Accepted},
        {"close button, not ticked", false, false, QDialog::Accepted},
        {"title bar, ticked", true, true, QDialog::Rejected},
    };
    for (const Case &c : cases) {
        TipDialog dialog(message, &m_window);
        EXPECT_EQ(dialog.windowTitle(), "提示");
        EXPECT_EQ(dialog.findChild<QLabel *>("lblMessage")->text(), message);
        EXPECT_GE(dialog.width(), 420) << "the message keeps its minimum width";
        onModal([&](QDialog *d) {
            auto *box = d->findChild<QCheckBox *>("cbNoTip");
            EXPECT_EQ(box->text(), "不再提示");
            if (c.tick)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            // The cast gives both branches of the conditional a common type.
            click(c.viaTitleBar ? static_cast<QWidget *>(d->findChild<QToolButton *>("btnClose"))
                                : d->findChild<QPushButton *>("btnClose"));
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.name;
        // The box is still read after exec returns, whichever button closed the dialog.
        EXPECT_EQ(dialog.isNoTipChecked(), c.tick) << c.name;
    }
}
