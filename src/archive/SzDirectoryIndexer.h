#pragma once
// Walks a folder for the archive writer: every entry whose name matches a wildcard filter (or,
// in the other match mode, does not) becomes a new item, with in-archive paths under the
// folder's own; subfolders are entered when recursive. A folder reached again through a link
// (a cycle) is not entered twice.
// Thread affinity: one thread (the one adding items).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/SzDiskItem.h"

namespace sz {

// "?" one character, "*" any run (several stars as one); case-sensitive; empty means "*".
bool matchesWildcard(const std::wstring &pattern, const std::wstring &name);

class SzDirectoryIndexer
{
public:
    // Raises "Invalid path" (ENOTDIR) when the item is not a folder.
    SzDirectoryIndexer(SzDiskItem directory, std::wstring filter, uint32_t matchMode, uint32_t keepLinks,
                       bool filesOnly);

    // Appends the items found; a folder that cannot be opened adds nothing. A listing that
    // fails midway raises std::filesystem::filesystem_error.
    void indexDirectory(std::vector<std::unique_ptr<SzNewItem>> &result, bool recursive,
                        const std::wstring &prefix = {}) const;

private:
    void walk(std::vector<std::unique_ptr<SzNewItem>> &result, bool recursive, const std::wstring &prefix,
              std::vector<std::string> &ancestors) const;

    SzDiskItem m_directory;
    std::wstring m_filter;
    uint32_t m_matchMode;
    uint32_t m_keepLinks;
    bool m_filesOnly;
};

} // namespace sz
