#pragma once
// The MD5 of a whole file, read in large blocks (the download worker checks game files of
// several GiB). Any thread.
#include <functional>
#include <string>

// 32 lower-case hex digits; empty when the file cannot be opened or read, or when `stopped`
// (asked before each block) answers true: a quit does not wait for the rest of a large file.
std::string fileMd5(const std::wstring &path, const std::function<bool()> &stopped = {});
