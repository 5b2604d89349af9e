/*
 * Splits wide paths at the last "/" or "\" to give a name, parent, stem or extension, joins a
 * folder and a name, and reduces an item path to components that cannot leave an output folder.
 */
#include "archive/SzPathUtil.h"

namespace sz::path {

namespace {

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::size_t lastSeparator(const std::wstring &path)
{
    return path.find_last_of(L"/\\");
}

} // namespace

std::wstring fileName(const std::wstring &path)
{
    const std::size_t at = lastSeparator(path);
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

std::wstring parent(const std::wstring &path)
{
    const std::size_t at = lastSeparator(path);
    return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

std::wstring stem(const std::wstring &path)
{
    const std::wstring name = fileName(path);
    const std::size_t dot = name.rfind(L'.');
    // A leading dot is part of the name: ".bashrc" keeps it whole, "a.tar.gz" gives "a.tar". ".."
    // needs its own test because its last dot is at 1.
    if (dot == std::wstring::npos || dot == 0 || name == L"..")
        return name;
    return name.substr(0, dot);
}

std::wstring extension(const std::wstring &path)
{
    const std::wstring name = fileName(path);
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0 || name == L"..")
        return {};
    return name.substr(dot);
}

std::wstring join(const std::wstring &folder, const std::wstring &name)
{
    if (folder.empty())
        return name;
    // Example: "a/" with "b" gives "a/b", and "a" with "b" also gives "a/b".
    if (isSeparator(folder.back()))
        return folder + name;
    return folder + L"/" + name;
}

std::optional<std::vector<std::wstring>> safeComponents(const std::wstring &itemPath)
{
    std::wstring rest = itemPath;
    // A drive prefix such as "C:" is dropped; the separators after it then yield only empty
    // components.
    if (rest.size() >= 2 && rest[1] == L':' &&
        ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z')))
        rest.erase(0, 2);
    std::vector<std::wstring> components;
    std::size_t start = 0;
    // Using <= also visits the part after a trailing separator. Example: "C:\\dir\\.\\f" gives
    // ["dir", "f"].
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        std::wstring part = rest.substr(start, end - start);
        if (part == L"..")
            return std::nullopt;
        if (part.find(L'\0') != std::wstring::npos)
            return std::nullopt;
        if (!part.empty() && part != L".")
            components.push_back(std::move(part));
        start = end + 1;
    }
    return components;
}

} // namespace sz::path
