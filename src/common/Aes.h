#pragma once
// AES block cipher (FIPS-197), encryption only, ECB over whole 16-byte blocks. The program uses
// it as AES-128 to keep hardware identifiers out of logs and uploads in plain text. No shared
// state: any thread.
#include <cstdint>
#include <vector>

class Aes
{
public:
    static constexpr uint32_t blockBytes = 16;

    // keyWords is the key length in 32-bit words (4, 6 or 8); the round count follows from it.
    // Anything else raises std::invalid_argument.
    explicit Aes(uint32_t keyWords = 4);

    uint32_t keyBytes() const { return nk * 4; }
    uint32_t roundKeyBytes() const { return (nr + 1) * blockBytes; }

    // Fills roundKeyBytes() of round keys from keyBytes() of key.
    void expandKey(const uint8_t *key, uint8_t *roundKeys) const;
    // Enciphers one 16-byte block with expanded round keys.
    void encryptBlock(const uint8_t *in, uint8_t *out, const uint8_t *roundKeys) const;
    // Enciphers every block on its own. A plain length that is not a multiple of 16 raises
    // std::length_error, a key of the wrong length std::invalid_argument.
    std::vector<uint8_t> encryptEcb(const std::vector<uint8_t> &plain,
                                    const std::vector<uint8_t> &key) const;

private:
    uint32_t nk;  // key length in 32-bit words
    uint32_t nr;  // number of rounds
};
