/*
 * Pads the text's bytes with zeros to whole 16-byte blocks, enciphers them as AES-128 with the
 * key's bytes, and writes each cipher byte as two lower-case hex digits, high nibble first.
 */
#include "common/AesUtil.h"

#include <cstdint>
#include <vector>

#include "common/Aes.h"

std::string AesUtil::encrypt(const std::string &text, const std::string &key)
{
    std::vector<uint8_t> plain(text.begin(), text.end());
    const std::size_t rest = plain.size() % Aes::blockBytes;
    // Example: 20 bytes leave a rest of 4, so 12 zeros make 32; 16 bytes leave 0 and get no
    // padding.
    if (rest != 0)
        plain.resize(plain.size() + Aes::blockBytes - rest, 0);
    const std::vector<uint8_t> keyBytes(key.begin(), key.end());

    const std::vector<uint8_t> cipher = Aes(4).encryptEcb(plain, keyBytes);

    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(cipher.size() * 2);
    for (uint8_t b : cipher) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0x0f]);
    }
    return out;
}
