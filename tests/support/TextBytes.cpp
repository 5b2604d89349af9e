/*
 * Builds the bytes of test files: text as UTF-16LE preceded by its byte-order mark, and byte
 * vectors as lower-case hex.
 */
#include "support/TextBytes.h"

#include <QString>

namespace tenrik::test {

std::string utf16LeFile(const std::string &utf8)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : QString::fromStdString(utf8).toStdU16String()) {
        // Low byte first, then high: "A" (U+0041) becomes 41 00. A character outside the BMP
        // arrives as two UTF-16 units, and each is written this way.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::string hexOf(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

} // namespace tenrik::test
