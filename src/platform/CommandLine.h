#pragma once
// Splits a parameter text into arguments by the rules Windows programs use for their command
// line, so launch parameters written for Windows (quotes, escaped quotes) reach a program here as
// the same arguments. Pure function, any thread.
#include <string>
#include <vector>

namespace platform {

class CommandLine
{
public:
    CommandLine() = delete;

    // Blanks and tabs separate arguments outside quotes; '"' opens and closes a quoted part (and
    // "" inside one is a literal quote); 2n backslashes before a quote give n backslashes and the
    // quote acts; 2n+1 give n backslashes and a literal quote; other backslashes are literal.
    static std::vector<std::wstring> split(const std::wstring &parameters);
};

} // namespace platform
