#pragma once
// What a player can take from a message box: its body text selected with the keyboard and
// copied (Ctrl+A, Ctrl+C on the text) through the real clipboard. GUI thread.
#include "ui/widgets/MessageBox2.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <vector>

namespace tenrik::test {

// No opener can be found while it lives: no program on the search path, no browser or desktop
// named by the environment. (The offscreen platform opens nothing anyway; this keeps a machine
// with xdg-open from opening a real window in the test.)
class NoDesktopOpener
{
public:
    NoDesktopOpener()
    {
        for (const char *name : kNames) {
            m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qunsetenv(name);
        }
        qputenv("PATH", "/nonexistent-tenrik-test");
    }
    ~NoDesktopOpener()
    {
        for (const Saved &s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    NoDesktopOpener(const NoDesktopOpener &) = delete;
    NoDesktopOpener &operator=(const NoDesktopOpener &) = delete;

private:
    static constexpr const char *kNames[] = {"PATH", "BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP",
                                             "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"};
    struct Saved
    {
        const char *name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

struct BoxCopy
{
    QString text;   // the body as shown
    QString copied; // what the clipboard holds after select-all and copy on the body
    bool plain = false;
};

inline BoxCopy copyFromBox(QDialog *dialog)
{
    BoxCopy out;
    auto *box = dialog ? dialog->findChild<QMessageBox *>() : nullptr;
    if (!qobject_cast<MessageBox2 *>(dialog) || !box)
        return out;
    out.text = box->text();
    out.plain = box->textFormat() == Qt::PlainText;
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return out;
    QGuiApplication::clipboard()->clear();
    label->setFocus();
    QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    out.copied = QGuiApplication::clipboard()->text();
    return out;
}

} // namespace tenrik::test
