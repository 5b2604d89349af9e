#pragma once
// Helpers of the Wine tests: the probe program and the reports it writes.
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/Wine.h"
#include "support/TempDir.h"

namespace winetest {

const std::string kProbe = TENRIK_WINE_PROBE;
const std::string kProbe32 = TENRIK_WINE_PROBE32;

// The items of a probe report (each ended by a NUL).
std::vector<std::string> readReport(const std::string &file);

// Runs the probe with the action, the report file and the arguments, waits for it and returns
// the report's items; the exit code goes to `code`.
std::vector<std::string> runProbe(const std::string &action, const std::vector<std::string> &args,
                                  int *code = nullptr, const std::string &exe = kProbe);

// A path in Windows form, as UTF-8 (for the probe's arguments).
std::string windowsPath(const std::string &unixPath);

} // namespace winetest
