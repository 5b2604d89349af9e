#pragma once
// Paths that come from the service's package descriptions (executables, configuration entries)
// and are joined to a folder of the package: each must stay inside that folder. Pure functions,
// any thread.
#include <string>

class PackagePath
{
public:
    PackagePath() = delete;

    // A relative path with "/" or "\" as separators that cannot leave the folder it is joined
    // to: not empty, no leading separator, no drive ("C:"), no ".." part, no NUL.
    static bool isInside(const std::wstring &relative);
    static bool isInside(const std::string &relativeUtf8);
};
