#pragma once
// The processes running in a Wine prefix (wineboot, the wineserver, services, the programs
// started there), found by the WINEPREFIX of their environment. Any thread.
#include <string>
#include <vector>

namespace tenrik::test {

std::vector<int> programsInPrefix(const std::string &prefix);

} // namespace tenrik::test
