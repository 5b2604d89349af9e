/*
 * Keeps only the text after the last forward or back slash, and refuses "." and "..".
 */
#include "download/PlainFileName.h"

std::wstring plainFileName(const std::wstring &name)
{
    const std::size_t slash = name.find_last_of(L"/\\");
    std::wstring last = slash == std::wstring::npos ? name : name.substr(slash + 1);
    if (last == L"." || last == L"..")
        return std::wstring();
    return last;
}
