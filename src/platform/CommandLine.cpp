/*
 * Splits Windows-style parameter text into arguments, and quotes one argument so that split
 * returns it unchanged.
 */
#include "platform/CommandLine.h"

namespace platform {

std::vector<std::wstring> CommandLine::split(const std::wstring &p)
{
    std::vector<std::wstring> args;
    const size_t n = p.size();
    size_t i = 0;
    while (i < n && (p[i] == L' ' || p[i] == L'\t'))
        ++i;
    if (i >= n)
        return args;
    std::wstring arg;
    unsigned quotes = 0; // quotes counted as CommandLineToArgvW counts them; 0: outside quotes
    size_t backslashes = 0;
    while (i < n) {
        const wchar_t c = p[i];
        if ((c == L' ' || c == L'\t') && quotes == 0) {
            args.push_back(std::move(arg));
            arg.clear();
            backslashes = 0;
            while (i < n && (p[i] == L' ' || p[i] == L'\t'))
                ++i;
            // Trailing blanks add no empty argument.
            if (i >= n)
                return args;
            continue;
        }
        if (c == L'\\') {
            arg.push_back(c);
            ++backslashes;
            ++i;
            continue;
        }
        if (c == L'"') {
            if (backslashes % 2 == 0) {
                // Backslashes were pushed as they were read, so they are trimmed here. An even
                // count keeps half of them and the quote counts; an odd count keeps half and turns
                // the last into a literal quote.
                arg.resize(arg.size() - backslashes / 2);
                ++quotes;
            } else {
                arg.resize(arg.size() - backslashes / 2 - 1);
                arg.push_back(L'"');
            }
            backslashes = 0;
            ++i;
            // A run of quotes: every third one counted is a literal quote.
            while (i < n && p[i] == L'"') {
                if (++quotes == 3) {
                    arg.push_back(L'"');
                    quotes = 0;
                }
                ++i;
            }
            // A count of 2 is the closing quote of a pair. For example, "ab" ends its run at 2 and
            // is back outside, and "" alone gives one empty argument.
            if (quotes == 2)
                quotes = 0;
            continue;
        }
        arg.push_back(c);
        backslashes = 0;
        ++i;
    }
    args.push_back(std::move(arg));
    return args;
}

std::wstring CommandLine::quote(const std::wstring &argument)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Example: a\"b (a, backslash, quote, b) becomes "a\\\"b", whose three backslashes
            // split reads as one backslash and a literal quote.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out += c;
        backslashes = 0;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

} // namespace platform
