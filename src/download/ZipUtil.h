#pragma once
// Unpacks downloaded Zip archives through the 7-Zip library, loaded for the duration of each
// call. Failures are logged and answered with false; no exception leaves.
// Thread affinity: any thread, reentrant.
#include <string>

class ZipUtil
{
public:
    ZipUtil() = delete;

    // Tests the archive, then extracts every item into the folder (keeping the archive's
    // folders, replacing existing files). A damaged archive (the library's data error) is
    // deleted so the next run fetches it anew.
    static bool extract(const std::wstring &zipFile, const std::wstring &saveMenu);
};
