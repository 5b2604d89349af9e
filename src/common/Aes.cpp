/*
 * Enciphers with AES. The constructor fixes the key length and the round count, expandKey builds
 * the round-key schedule, and encryptBlock runs the rounds over a 16-byte column-major state with
 * the file-local subBytes, shiftRows, mixColumns and addRoundKey steps. The caller supplies the
 * round keys, so an object holds only nk and nr and one schedule can serve many blocks. encryptEcb
 * checks both lengths, expands the key once and enciphers each block on its own.
 */
#include "common/Aes.h"

#include <stdexcept>
#include <string>

namespace {

// Substitution table indexed by a byte value; subBytes and the key schedule both look bytes up in
// it.
constexpr uint8_t sbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// Multiplication by x in GF(2^8) with the reduction polynomial x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t xtime(uint8_t b)
{
    // Example: 0x80 shifts to 0x100, the cast cuts that to 0x00, and the set top bit brings in
    // 0x1b, giving 0x1b; 0x57 has no top bit and gives 0xae.
    return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) ? 0x1b : 0x00));
}

// The state is column-major: byte r of column c sits at s[4 * c + r], as the input fills it.
void subBytes(uint8_t *s)
{
    for (int i = 0; i < 16; ++i)
        s[i] = sbox[s[i]];
}

void shiftRows(uint8_t *s)
{
    uint8_t t[16];
    // Row r turns left by r places, so the byte at column c comes from column (c + r) mod 4: row
    // 1, column 3 reads column 0, and row 0 stays. The copy into t is needed because the rotation
    // reads bytes it would otherwise have already overwritten.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[4 * c + r] = s[4 * ((c + r) % 4) + r];
    for (int i = 0; i < 16; ++i)
        s[i] = t[i];
}

// Rows 2 3 1 1 / 1 2 3 1 / 1 1 2 3 / 3 1 1 2 applied to each column.
void mixColumns(uint8_t *s)
{
    for (int c = 0; c < 4; ++c) {
        uint8_t *col = s + 4 * c;
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        const uint8_t all = a0 ^ a1 ^ a2 ^ a3;
        // 2a + 3b + c + d = 2(a ^ b) ^ b ^ c ^ d, and likewise for the other rows.
        col[0] = static_cast<uint8_t>(a0 ^ all ^ xtime(a0 ^ a1));
        col[1] = static_cast<uint8_t>(a1 ^ all ^ xtime(a1 ^ a2));
        col[2] = static_cast<uint8_t>(a2 ^ all ^ xtime(a2 ^ a3));
        col[3] = static_cast<uint8_t>(a3 ^ all ^ xtime(a3 ^ a0));
    }
}

void addRoundKey(uint8_t *s, const uint8_t *roundKey)
{
    for (int i = 0; i < 16; ++i)
        s[i] ^= roundKey[i];
}

} // namespace

Aes::Aes(uint32_t keyWords)
    : nk(keyWords), nr(keyWords + 6)
{
    // With nr = nk + 6, the round counts are 10, 12 and 14 for keys of 4, 6 and 8 words.
    if (keyWords != 4 && keyWords != 6 && keyWords != 8)
        throw std::invalid_argument("Key length in words must be 4, 6 or 8");
}

void Aes::expandKey(const uint8_t *key, uint8_t *roundKeys) const
{
    // One four-byte word per round-key column: a 4-word key has nr 10, so 44 words or 176 bytes,
    // which matches roundKeyBytes().
    const uint32_t words = 4 * (nr + 1);
    for (uint32_t i = 0; i < nk * 4; ++i)
        roundKeys[i] = key[i];

    uint8_t rcon = 0x01;
    // Each new word is the previous word, changed at some positions, XORed with the word nk places
    // earlier, so the words must be made in order.
    for (uint32_t i = nk; i < words; ++i) {
        uint8_t temp[4];
        for (int j = 0; j < 4; ++j)
            temp[j] = roundKeys[4 * (i - 1) + j];
        if (i % nk == 0) {
            // RotWord, SubWord, then the round constant.
            const uint8_t first = temp[0];
            temp[0] = static_cast<uint8_t>(sbox[temp[1]] ^ rcon);
            temp[1] = sbox[temp[2]];
            temp[2] = sbox[temp[3]];
            temp[3] = sbox[first];
            // The constant doubles through xtime at each use: 0x01, 0x02 and so on up to 0x80,
            // then 0x1b.
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            for (int j = 0; j < 4; ++j)
                temp[j] = sbox[temp[j]];
        }
        for (int j = 0; j < 4; ++j)
            roundKeys[4 * i + j] = static_cast<uint8_t>(roundKeys[4 * (i - nk) + j] ^ temp[j]);
    }
}

void Aes::encryptBlock(const uint8_t *in, uint8_t *out, const uint8_t *roundKeys) const
{
    uint8_t state[16];
    for (int i = 0; i < 16; ++i)
        state[i] = in[i];

    addRoundKey(state, roundKeys);
    for (uint32_t round = 1; round < nr; ++round) {
        subBytes(state);
        shiftRows(state);
        mixColumns(state);
        addRoundKey(state, roundKeys + round * blockBytes);
    }
    // The last round leaves out mixColumns and uses the final 16 bytes of the schedule, at nr *
    // 16.
    subBytes(state);
    shiftRows(state);
    addRoundKey(state, roundKeys + nr * blockBytes);

    for (int i = 0; i < 16; ++i)
        out[i] = state[i];
}

std::vector<uint8_t> Aes::encryptEcb(const std::vector<uint8_t> &plain,
                                     const std::vector<uint8_t> &key) const
{
    if (plain.size() % blockBytes != 0)
        throw std::length_error("Plaintext length must be divisible by " +
                                std::to_string(blockBytes));
    // The key schedule reads exactly keyBytes() bytes: a shorter key would be read past its end.
    if (key.size() != keyBytes())
        throw std::invalid_argument("Key length must be " + std::to_string(keyBytes()));

    // The schedule is built once per call and shared by every block. Each block is enciphered
    // without reference to the others, so equal plaintext blocks give equal cipher blocks.
    std::vector<uint8_t> roundKeys(roundKeyBytes());
    expandKey(key.data(), roundKeys.data());
    std::vector<uint8_t> out(plain.size());
    for (std::size_t at = 0; at < plain.size(); at += blockBytes)
        encryptBlock(plain.data() + at, out.data() + at, roundKeys.data());
    return out;
}
