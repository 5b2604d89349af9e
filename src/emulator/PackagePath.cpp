/*
 * Accepts a package-relative path only when it stays inside its folder: it must be non-empty,
 * contain no NUL, not start with a slash or drive letter, and have no ".." component, with both
 * slash kinds as separators.
 */
#include "emulator/PackagePath.h"

#include "common/StrUtil.h"

bool PackagePath::isInside(const std::wstring &relative)
{
    if (relative.empty() || relative.find(L'\0') != std::wstring::npos)
        return false;
    if (relative[0] == L'/' || relative[0] == L'\\')
        return false;
    if (relative.size() >= 2 && relative[1] == L':')
        return false;
    size_t start = 0;
    // The loop also visits the text after the last separator; for "a\..\b" the components are "a",
    // ".." and "b", so the path is refused.
    while (start <= relative.size()) {
        size_t end = relative.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = relative.size();
        if (relative.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool PackagePath::isInside(const std::string &relativeUtf8)
{
    if (relativeUtf8.find('\0') != std::string::npos)
        return false;
    return isInside(StrUtil::utf8ToWide(relativeUtf8));
}
