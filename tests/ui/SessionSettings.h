#pragma once
// A session of a widget test's own: a copy of the process-wide settings installed for the scope
// (so the once-a-session messages of the settings are the test's), and the program's toasts for
// what the core reports. Both back as they were when it goes. GUI thread.
#include "app/Config.h"
#include "app/Reporter.h"
#include "ui/base/AppUtil2.h"

namespace tenrik::test {

class SessionSettings
{
public:
    SessionSettings()
    {
        Config::setInstance(&m_settings);
        Reporter::setSink(&AppUtil2::showReport);
    }
    ~SessionSettings()
    {
        Reporter::setSink({});
        Config::setInstance(m_shared);
    }
    SessionSettings(const SessionSettings &) = delete;
    SessionSettings &operator=(const SessionSettings &) = delete;

    Config &settings() { return m_settings; }

private:
    Config *m_shared = &Config::instance();
    Config m_settings = *m_shared;
};

} // namespace tenrik::test
