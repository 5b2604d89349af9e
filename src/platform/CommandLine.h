#pragma once
// Splits a parameter text into arguments as CommandLineToArgvW splits the text after a
// program's name, so launch parameters written for Windows (quotes, escaped quotes) reach a
// program here as the same arguments. Pure function, any thread.
#include <string>
#include <vector>

namespace platform {

class CommandLine
{
public:
    CommandLine() = delete;

    // Blanks and tabs separate arguments outside quotes; '"' opens and closes a quoted part; in
    // a run of quotes every third one counted (the opening quote included) is a literal quote
    // and ends the quoted part ("a""b c" gives a"b and c); 2n backslashes before a quote give n
    // backslashes and the quote acts; 2n+1 give n backslashes and a literal quote; other
    // backslashes are literal.
    static std::vector<std::wstring> split(const std::wstring &parameters);
    // One argument in quotes as split reads it back whole: a quote inside is escaped, and the
    // backslashes before a quote (or before the closing one) are doubled.
    static std::wstring quote(const std::wstring &argument);
};

} // namespace platform
