/*
 * Builds the list of new archive items for one folder. walk lists a folder level, sorts the
 * entries by path, wraps each in an SzDiskItem, keeps those whose wildcard result equals the
 * wanted match mode, and descends into subfolders. The ancestors vector holds the canonical paths
 * of the folders on the current descent: walk pushes on entry and pops on exit, and it skips a
 * folder already on the stack. Paths travel as wide strings and become UTF-8 only at the
 * filesystem calls.
 */
#include "archive/SzDirectoryIndexer.h"

#include <algorithm>
#include <filesystem>

#include "archive/SzException.h"
#include "common/StrUtil.h"

namespace sz {

namespace fs = std::filesystem;

namespace {

// Adds a forward slash unless left already ends in either separator, so "a/" and "b" give "a/b",
// not "a//b". An empty left returns right unchanged.
std::wstring joinPath(const std::wstring &left, const std::wstring &right)
{
    if (left.empty())
        return right;
    const wchar_t last = left.back();
    return (last == L'/' || last == L'\\') ? left + right : left + L"/" + right;
}

// Returns the text after the last separator of either kind. A path with no separator comes back
// whole, and "a/b/" gives an empty string.
std::wstring fileNamePart(const std::wstring &path)
{
    const std::size_t at = path.find_last_of(L"/\\");
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

// True only when a separator appears after the first character, so "/a" (separator at 0) and "a"
// both count as having no parent.
bool hasParent(const std::wstring &path)
{
    const std::size_t at = path.find_last_of(L"/\\");
    return at != std::wstring::npos && at != 0;
}

// When canonical fails, for example on a missing path, the path is returned as given, and the
// cycle check then compares raw strings.
std::string canonicalOf(const std::string &path)
{
    std::error_code ec;
    const fs::path resolved = fs::canonical(fs::path(path), ec);
    return ec ? path : resolved.string();
}

} // namespace

// Example: pattern "a*c" against "abbc". After "a", the star sets star=2 and mark=1. "c" fails
// against each "b", so n moves to 2 and then 3, where "c" matches and both strings end together.
bool matchesWildcard(const std::wstring &pattern, const std::wstring &name)
{
    if (pattern.empty())
        return true;
    // Iterative match with the last star as the backtracking point.
    std::size_t p = 0, n = 0, star = std::wstring::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            while (p < pattern.size() && pattern[p] == L'*')
                ++p;
            // A trailing star matches whatever remains of the name.
            if (p == pattern.size())
                return true;
            star = p;
            mark = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::wstring::npos) {
            // Retries the pattern after the star one name character later, so the star absorbs one
            // more character.
            p = star;
            n = ++mark;
        } else {
            return false;
        }
    }
    // The name is used up and only trailing stars may remain, so "ab*" matches "ab" but "ab?" does
    // not.
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

SzDirectoryIndexer::SzDirectoryIndexer(SzDiskItem directory, std::wstring filter, uint32_t matchMode,
                                       uint32_t keepLinks, bool filesOnly)
    : m_directory(std::move(directory)), m_filter(std::move(filter)), m_matchMode(matchMode),
      m_keepLinks(keepLinks), m_filesOnly(filesOnly)
{
    // isDir reports a kept symbolic link as not a folder, so such a link is rejected here as well.
    if (!m_directory.isDir())
        throw SzException("Invalid path", std::make_error_code(std::errc::not_a_directory), m_directory.name());
}

// Starts with an empty ancestor stack. prefix is the relative path below the folder at which
// listing begins.
void SzDirectoryIndexer::indexDirectory(std::vector<std::unique_ptr<SzNewItem>> &result, bool recursive,
                                        const std::wstring &prefix) const
{
    std::vector<std::string> ancestors;
    walk(result, recursive, prefix, ancestors);
}

void SzDirectoryIndexer::walk(std::vector<std::unique_ptr<SzNewItem>> &result, bool recursive,
                              const std::wstring &prefix, std::vector<std::string> &ancestors) const
{
    const std::wstring folder = prefix.empty() ? m_directory.diskPath() : joinPath(m_directory.diskPath(), prefix);
    const std::string osFolder = StrUtil::wideToUtf8(folder);
    const std::string canonical = canonicalOf(osFolder);
    // A folder whose canonical path is already on the stack was reached through a link back to an
    // ancestor, and entering it would recurse without end.
    if (std::find(ancestors.begin(), ancestors.end(), canonical) != ancestors.end())
        return;
    ancestors.push_back(canonical);

    // root is false only when a filter is set, the folder's disk path has a parent, and the last
    // part of its in-archive path equals its resolved name. In that case items get only the prefix
    // as their base, not the folder's in-archive path.
    const bool root = !(!m_filter.empty() && hasParent(m_directory.diskPath()) &&
                        fileNamePart(m_directory.inArchivePath()) == m_directory.finalName());
    // Match mode 0 keeps the entries that match the filter; any other value keeps the entries that
    // do not.
    const bool keepMatches = m_matchMode == 0;

    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // A folder that cannot be opened leaves ec set and entries empty, so it adds nothing. Only a
    // failure while advancing throws.
    fs::directory_iterator it(fs::path(osFolder), ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                throw fs::filesystem_error("cannot list the folder", fs::path(osFolder), ec);
            entries.push_back(*it);
        }
        if (ec)
            throw fs::filesystem_error("cannot list the folder", fs::path(osFolder), ec);
    }
    // Listings come unordered here; a fixed order keeps archives reproducible.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });

    for (const fs::directory_entry &entry : entries) {
        std::wstring base = root ? m_directory.inArchivePath() : std::wstring();
        if (!prefix.empty())
            base = base.empty() ? prefix : joinPath(base, prefix);
        auto item = std::make_unique<SzDiskItem>(entry, base, m_keepLinks);
        // With filesOnly, a folder never counts as matched, so mode 0 leaves it out while the
        // other mode keeps it.
        const bool matched = (m_filesOnly && item->isDir()) ? false : matchesWildcard(m_filter, item->name());
        const bool folder = item->isDir();
        // The entry's own name, not the resolved one: a link's target may live elsewhere, and
        // its contents are reached through the link.
        const std::wstring entryName = StrUtil::utf8ToWide(entry.path().filename().string());
        if (matched == keepMatches)
            result.push_back(std::move(item));
        // Even a non-recursive walk enters a folder that was kept, and that descent is recursive.
        if (folder && (recursive || matched == keepMatches))
            walk(result, true, prefix.empty() ? entryName : joinPath(prefix, entryName), ancestors);
    }
    // Popping here limits the cycle check to the current descent, so the same folder reached from
    // two separate branches is listed under both.
    ancestors.pop_back();
}

} // namespace sz
