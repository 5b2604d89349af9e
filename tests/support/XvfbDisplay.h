#pragma once
// A virtual X display of the test's own: Xvfb on a free display number (it reports the number
// it took), ended with the object. For running the whole program with real input (xdotool).
#include <QProcess>
#include <QString>

#include <memory>

namespace tenrik::test {

class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // ":N", or empty when Xvfb could not start.
    const QString &name() const { return m_name; }
    bool ok() const { return !m_name.isEmpty(); }

private:
    std::unique_ptr<QProcess> m_server;
    QString m_name;
};

} // namespace tenrik::test
