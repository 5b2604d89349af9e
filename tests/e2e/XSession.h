#pragma once
// An X server of the test's own (Xvfb on a display it picks itself with -displayfd) with a
// notification area (tenrik_test_trayhost), and real input on it through xdotool: pointer moves,
// clicks and keys arrive at the program as a user's would. Test thread.
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>

namespace tenrik::e2e {

class XSession
{
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // Starts the server and the tray; false with why() when one of them does not come up.
    bool start(int width = 1600, int height = 1000);
    const QString &why() const { return m_why; }
    // ":N" of the server.
    const QString &display() const { return m_display; }
    // The environment with this display and the X platform, for the programs started on it.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // Moves the pointer there (hovering) and waits, briefly, until the server has it there;
    // also when it is there already. False when it does not get there (off the screen).
    bool move(QPoint at) const;
    // Where the pointer is; nothing when the server does not say.
    std::optional<QPoint> pointer() const;
    // Moves the pointer there and clicks (1 left, 3 right).
    bool click(QPoint at, int button = 1) const;
    // Types the text into the focused widget; keys by their X names ("Return", "ctrl+a").
    bool type(const QString &text) const;
    bool key(const QString &keys) const;

private:
    // Runs xdotool on this display; its standard output goes to `output` when one is given.
    bool xdotool(const QStringList &args, QByteArray *output = nullptr) const;

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_tray;
    QString m_display;
    QString m_why;
};

} // namespace tenrik::e2e
