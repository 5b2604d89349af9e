#pragma once
// One-time import of the settings and library of the previous version, which its own installer
// put into a folder named by its uninstall entry. Start-up calls it after DbUtil::init. Once the
// previous settings are written, FirstRun is 2 and they are not taken over again; once the
// library has taken the previous games too, FirstRun is 3 and later starts skip the import. A
// settings file or library that refuses the writes leaves the rest to the next start.
// GUI thread, during start-up.
#include <string>

// The previous installer's uninstall entry (HKEY_LOCAL_MACHINE, 32-bit view).
extern const std::string kPreviousUninstallKey;

// All outcomes are log lines (the start's box tells the state of a library file that refuses);
// a missing or damaged previous installation never stops start-up, and is not read again.
void compatibility();
