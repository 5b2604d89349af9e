#pragma once
// One-time import of the settings and library of the previous version, which its own installer
// put into a folder named by its uninstall entry. Start-up calls it after DbUtil::init; once the
// previous installation has been found, FirstRun is 3 and later starts skip it.
// GUI thread, during start-up.
#include <string>

// The previous installer's uninstall entry (HKEY_LOCAL_MACHINE, 32-bit view).
extern const std::string kPreviousUninstallKey;

// All outcomes are log lines; a missing or damaged previous installation never stops start-up.
void compatibility();
