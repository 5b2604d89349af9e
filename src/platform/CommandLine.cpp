#include "platform/CommandLine.h"

namespace platform {

std::vector<std::wstring> CommandLine::split(const std::wstring &p)
{
    std::vector<std::wstring> args;
    const size_t n = p.size();
    size_t i = 0;
    for (;;) {
        while (i < n && (p[i] == L' ' || p[i] == L'\t'))
            ++i;
        if (i >= n)
            break;
        std::wstring arg;
        bool inQuotes = false;
        while (i < n) {
            const wchar_t c = p[i];
            if (!inQuotes && (c == L' ' || c == L'\t'))
                break;
            if (c == L'\\') {
                size_t count = 0;
                while (i < n && p[i] == L'\\') {
                    ++count;
                    ++i;
                }
                if (i < n && p[i] == L'"') {
                    arg.append(count / 2, L'\\');
                    if (count % 2 == 1) {
                        arg.push_back(L'"');
                        ++i;
                    }
                    // An even count leaves the quote to act below.
                } else {
                    arg.append(count, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                if (inQuotes && i + 1 < n && p[i + 1] == L'"') {
                    arg.push_back(L'"');
                    i += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++i;
                continue;
            }
            arg.push_back(c);
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

} // namespace platform
