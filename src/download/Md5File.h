#pragma once
// The MD5 of a whole file, read in large blocks (the download worker checks game files of
// several GiB). Any thread.
#include <string>

// 32 lower-case hex digits; empty when the file cannot be opened or read.
std::string fileMd5(const std::wstring &path);
