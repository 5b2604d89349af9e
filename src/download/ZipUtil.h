#pragma once
// Unpacks downloaded Zip archives and packs files into Zip archives through the 7-Zip library,
// loaded for the duration of each call. Failures are logged and answered with false; no exception leaves.
// Thread affinity: any thread, reentrant.
#include <functional>
#include <string>
#include <vector>

class ZipUtil
{
public:
    ZipUtil() = delete;

    // Tests the archive, then extracts every item into the folder (keeping the archive's
    // folders, replacing existing files). A damaged archive (the library's data error) is
    // deleted so the next run fetches it anew. `stopped`, when given, is asked as the library
    // reports progress: true cancels the test or the extraction (false, the archive is kept, the
    // files written so far stay to be replaced by the next extraction). `noRoom`, when given, is
    // set to whether a failure was for lack of room on the disk (the archive is kept then).
    static bool extract(const std::wstring &zipFile, const std::wstring &saveMenu,
                        const std::function<bool()> &stopped = {}, bool *noRoom = nullptr);
    // Writes the files into a new Zip archive, each under its own file name (a relative path
    // keeps its folders); folders in the list are skipped. An existing file at the archive path
    // makes it fail. "\" in the paths separates folders, as in the file utilities.
    static bool compress(const std::vector<std::wstring> &files, const std::wstring &zipFile);
};
