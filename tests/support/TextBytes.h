#pragma once
// The bytes of test files and values: UTF-16LE files with their byte-order mark (regedit's
// Version 5 files, Unicode INI files) and byte strings shown as hex.
#include <cstdint>
#include <string>
#include <vector>

namespace tenrik::test {

// FF FE, then the UTF-8 text as UTF-16LE.
std::string utf16LeFile(const std::string &utf8);
// Lower-case hex digits, two a byte, nothing between.
std::string hexOf(const std::vector<uint8_t> &bytes);

} // namespace tenrik::test
