#pragma once
// File names that come from the service (volume names in URLs, installer names) reduced to a
// plain name inside the folder they are saved in. Pure, any thread.
#include <string>

// The text after the last "/" or "\"; empty when that is empty, "." or "..", so a name from
// the service can never climb out of its folder.
std::wstring plainFileName(const std::wstring &name);
