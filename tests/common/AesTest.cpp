/*
 * Checks the Aes block cipher and the AesUtil text wrapper against fixed vectors. Whole-buffer ECB
 * encryption and the lower-level expandKey-then-encryptBlock path must give the same ciphertexts.
 * The expanded schedule must begin with the key and end with the known last round key, and wrong
 * lengths must throw. The AesUtil tests pin down its zero padding to a 16-byte boundary, its
 * lowercase hex output and its exact key length. fromHex and toHex turn the readable vectors into
 * byte vectors and back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Aes.h"
#include "common/AesUtil.h"

namespace {

// Reads two hex digits per byte, so "0a1f" gives {0x0a, 0x1f}; an odd trailing digit is ignored
// because the loop needs both i and i + 1 inside the string.
std::vector<uint8_t> fromHex(const std::string &hex)
{
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes each byte as its high nibble and then its low nibble, so 0xA5 becomes "a5" and an empty
// vector gives an empty string; lowercase matches the expected cipher strings.
std::string toHex(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

// Sixteen characters, so AesUtil can take it as a 128-bit key; the last test shows that 15 or 17
// characters are refused.
const std::string deviceKey = "TenrikDeviceKey!";

} // namespace

// The standard's worked example and its example vectors for the three key lengths.
TEST(Aes, StandardExampleVectors)
{
    // keyWords is the key length in 32-bit words: 4, 6 and 8 mean 16-, 24- and 32-byte keys.
    struct Case { uint32_t keyWords; std::string key, plain, cipher; };
    const Case cases[] = {
        {4, "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32"},
        {4, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {6, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {8, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto &c : cases) {
        const Aes aes(c.keyWords);
        EXPECT_EQ(toHex(aes.encryptEcb(fromHex(c.plain), fromHex(c.key))), c.cipher) << c.key;

        // encryptBlock is given the expanded schedule rather than the key, so expandKey must fill
        // a buffer of roundKeyBytes() bytes before it runs.
        std::vector<uint8_t> roundKeys(aes.roundKeyBytes());
        aes.expandKey(fromHex(c.key).data(), roundKeys.data());
        // A block is 16 bytes whatever the key length.
        std::vector<uint8_t> out(16);
        aes.encryptBlock(fromHex(c.plain).data(), out.data(), roundKeys.data());
        EXPECT_EQ(toHex(out), c.cipher) << c.key;
    }
}

TEST(Aes, KeyExpansionMatchesTheStandardSchedule)
{
    struct Case { uint32_t keyWords; std::string key, lastRoundKey; std::size_t size; };
    const Case cases[] = {
        {4, "2b7e151628aed2a6abf7158809cf4f3c", "d014f9a8c9ee2589e13f0cc8b6630ca6", 176},
        {6, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "e98ba06f448c773c8ecc720401002202", 208},
        {8, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "fe4890d1e6188d0b046df344706c631e", 240},
    };
    for (const auto &c : cases) {
        const Aes aes(c.keyWords);
        // The schedule holds one 16-byte round key more than the round count: 11 × 16 = 176 for 4
        // words, 13 × 16 = 208 for 6 and 15 × 16 = 240 for 8.
        ASSERT_EQ(aes.roundKeyBytes(), c.size);
        std::vector<uint8_t> roundKeys(aes.roundKeyBytes());
        aes.expandKey(fromHex(c.key).data(), roundKeys.data());
        // The first key-length bytes of the schedule are the key itself; c.key.size() / 2 turns
        // the hex length into a byte count.
        EXPECT_EQ(toHex(std::vector<uint8_t>(roundKeys.begin(), roundKeys.begin() + c.key.size() / 2)), c.key);
        EXPECT_EQ(toHex(std::vector<uint8_t>(roundKeys.end() - 16, roundKeys.end())), c.lastRoundKey);
    }
}

TEST(Aes, RefusesPartialBlocksAndWrongKeys)
{
    // The default Aes takes a 16-byte key: 16 bytes encrypts below while 32 bytes is refused.
    const Aes aes;
    const std::vector<uint8_t> key(16, 1);
    try {
        aes.encryptEcb(std::vector<uint8_t>(17), key);
        FAIL() << "a partial block was enciphered";
    } catch (const std::length_error &e) {
        // The exact message is checked, so rewording it breaks this test.
        EXPECT_STREQ(e.what(), "Plaintext length must be divisible by 16");
    }
    // Every key length other than 16 throws invalid_argument, even with a valid one-block
    // plaintext.
    for (std::size_t keyLength : {0, 1, 15, 17, 32})
        EXPECT_THROW(aes.encryptEcb(std::vector<uint8_t>(16), std::vector<uint8_t>(keyLength)),
                     std::invalid_argument) << keyLength;
    // Zero bytes is a multiple of 16, so an empty plaintext gives an empty result rather than an
    // error.
    EXPECT_TRUE(aes.encryptEcb({}, key).empty());
    // A word count of 5 is rejected by the constructor itself, before any encryption.
    EXPECT_THROW(Aes(5), std::invalid_argument);
}

TEST(AesUtil, PadsWithZerosAndWritesLowerCaseHex)
{
    // Expected values from an independent AES-128-ECB implementation, fed the zero-padded text.
    struct Case { std::string text, cipher; };
    // "abc" and "abc" with 13 NUL bytes give the same cipher because the first is zero-padded to
    // the second; the empty text pads to nothing and gives an empty string.
    const Case cases[] = {
        {"", ""},
        {"abc", "b631ccc4c0cf2779d60c1a45f3ac18b6"},
        {std::string("abc") + std::string(13, '\0'), "b631ccc4c0cf2779d60c1a45f3ac18b6"},
        {"hello world, 17!!", "d4c6eec90edc1e284e1976b49d1c03b8b9eeffe48d6862b93ef61277767d7a64"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AesUtil::encrypt(c.text, deviceKey), c.cipher) << c.text;

    // The output is hex, two characters per byte. Exactly 16 bytes stay one block (32 characters)
    // with no extra padding block, while 17 bytes pad to 32 bytes (64 characters).
    EXPECT_EQ(AesUtil::encrypt(std::string(16, 'x'), deviceKey).size(), 32u);
    EXPECT_EQ(AesUtil::encrypt(std::string(17, 'x'), deviceKey).size(), 64u);
    // The explicit length 16 keeps the embedded NUL bytes in both strings. The result equals the
    // raw Aes vector above, so AesUtil uses the key bytes as given.
    EXPECT_EQ(AesUtil::encrypt(std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16),
                               std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16)),
              "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(AesUtil, EqualBlocksGiveEqualCipherBlocks)
{
    const std::string block = "0123456789abcdef";
    const std::string cipher = AesUtil::encrypt(block + "other block....." + block, deviceKey);
    ASSERT_EQ(cipher.size(), 96u);
    // ECB enciphers each block on its own: blocks one and three are equal plaintext, so their
    // 32-character hex slices match, while block two differs.
    EXPECT_EQ(cipher.substr(0, 32), cipher.substr(64, 32));
    EXPECT_NE(cipher.substr(0, 32), cipher.substr(32, 32));
}

TEST(AesUtil, KeyOfWrongLengthFailsCleanly)
{
    // Only exactly 16 characters is accepted: lengths 0, 5, 15 and 17 all throw, rather than the
    // key being padded or cut.
    for (const std::string key : {"", "short", "TenrikDeviceKey", "TenrikDeviceKey!!"})
        EXPECT_THROW(AesUtil::encrypt("abc", key), std::invalid_argument) << key;
}
