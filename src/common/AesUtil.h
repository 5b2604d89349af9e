#pragma once
// Text wrapper over AES-128 ECB: zero padding to whole blocks, cipher text as lower-case
// hexadecimal. Any thread.
#include <string>

class AesUtil
{
public:
    AesUtil() = delete;

    // Pads the text's bytes with zero bytes to a multiple of 16 (none when it already is one,
    // so the empty text gives the empty string) and enciphers them with the key's bytes. A key
    // that is not 16 bytes raises std::invalid_argument.
    static std::string encrypt(const std::string &text, const std::string &key);
};
