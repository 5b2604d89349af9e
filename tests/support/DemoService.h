#pragma once
// The demo catalogue service (tenrik-demo-service) started on a free port of 127.0.0.1, with
// the packages folder and transfer rate the caller names. Test thread.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace tenrik::test {

class DemoService
{
public:
    DemoService() = default;
    ~DemoService();
    DemoService(const DemoService &) = delete;
    DemoService &operator=(const DemoService &) = delete;

    // Extra arguments such as "--packages DIR" or "--rate N"; false when it does not answer.
    bool start(const QStringList &args = {});
    // http://127.0.0.1:PORT
    const QString &url() const { return m_url; }
    // The packages the build makes for it.
    static QString builtPackages();

private:
    std::unique_ptr<QProcess> m_process;
    QString m_url;
};

} // namespace tenrik::test
