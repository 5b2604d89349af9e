/*
 * Checks the Md5 class against known digests of texts fed whole and in pieces around the 64-byte
 * block edge. It also covers signed versus unsigned input bytes, digest state before and after
 * finalize, empty updates, and a bit count that outgrows 32 bits. The last two tests check that
 * StrUtil::randomString gives the asked length over lowercase letters and digits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "common/Md5.h"
#include "common/StrUtil.h"

namespace {

// One input text paired with the lowercase hex digest it must produce.
struct DigestCase
{
    std::string text;
    std::string hex;
};

// RFC 1321's own suite, then the padding boundaries (55 bytes fit one block with the length,
// 56 need a second, 64 fill a block exactly) and one multi-block text of mixed bytes.
std::vector<DigestCase> digestCases()
{
    // Byte i is (i * 31 + 7) mod 256, so i = 0 gives 7 and i = 9 gives 286 & 0xff = 30; because 31
    // is odd, every 256 steps run through all byte values, including those above 0x7f.
    std::string mixed;
    for (int i = 0; i < 1000; ++i)
        mixed.push_back(static_cast<char>((i * 31 + 7) & 0xff));
    return {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
        {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
        {mixed, "2b1e78d5765de9e10495a01412a1cf22"},
    };
}

// Feeds the text in updates of at most piece bytes, the last one shorter, so 65 bytes with piece
// 64 become updates of 64 and 1. An empty text makes no update at all, and piece must be above
// zero or the loop never advances.
std::string digestInPieces(const std::string &text, std::size_t piece)
{
    Md5 md5;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t n = std::min(piece, text.size() - at);
        md5.update(text.data() + at, static_cast<uint32_t>(n));
    }
    return md5.finalize().hexdigest();
}

} // namespace

TEST(Md5, DigestsTheReferenceTextsWholeAndInPieces)
{
    for (const auto &c : digestCases()) {
        EXPECT_EQ(Md5(c.text).hexdigest(), c.hex) << "whole, " << c.text.size() << " bytes";
        // Splits of 1, 63, 64 and 65 bytes fall before, on and after the block edge, so partly
        // filled buffered blocks are carried across updates.
        for (std::size_t piece : {1, 63, 64, 65})
            EXPECT_EQ(digestInPieces(c.text, piece), c.hex)
                << "pieces of " << piece << ", " << c.text.size() << " bytes";
    }
}

TEST(Md5, UnsignedAndSignedBytesGiveTheSameDigest)
{
    // Bytes from 0x80 up are negative as char where char is signed, so both overloads must read
    // them as the same byte values.
    const std::string text = "\xff\x80\x7f\x00\x01 bytes above 0x7f";
    Md5 md5;
    md5.update(reinterpret_cast<const unsigned char *>(text.data()),
               static_cast<uint32_t>(text.size()));
    EXPECT_EQ(md5.finalize().hexdigest(), Md5(text).hexdigest());
}

TEST(Md5, NotFinalizedGivesEmptyTextAndFinalizeTwiceKeepsTheDigest)
{
    Md5 md5;
    md5.update("abc", 3);
    EXPECT_EQ(md5.hexdigest(), "");
    md5.finalize();
    EXPECT_EQ(md5.hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
    // A second finalize must not pad again or change the stored digest.
    md5.finalize();
    EXPECT_EQ(md5.hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5().hexdigest(), "");
    EXPECT_EQ(Md5().finalize().hexdigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, EmptyUpdatesChangeNothing)
{
    Md5 md5;
    // A null pointer with zero length must be taken as no input.
    md5.update(static_cast<const char *>(nullptr), 0);
    md5.update("ab", 2);
    md5.update("", 0);
    md5.update("c", 1);
    EXPECT_EQ(md5.finalize().hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
}

// Past 512 MiB the bit count no longer fits its low word: the carry must reach the high word.
TEST(Md5, LengthCountCarriesIntoTheHighWord)
{
    // 513 updates of 1 MiB give 513 * 2^23 bits, which is 2^32 + 2^23, just past what the low word
    // holds.
    std::vector<unsigned char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<unsigned char>((i * 7 + 3) & 0xff);
    Md5 md5;
    for (int i = 0; i < 513; ++i)
        md5.update(chunk.data(), static_cast<uint32_t>(chunk.size()));
    EXPECT_EQ(md5.finalize().hexdigest(), "8ab7b70cabf9b3a24f9aa2173a1b7434");
}

TEST(RandomString, LengthAndAlphabet)
{
    // Negative lengths must give an empty text, hence the std::max against zero.
    for (int length : {-5, 0, 1, 8, 200}) {
        const std::string s = StrUtil::randomString(length);
        EXPECT_EQ(s.size(), static_cast<std::size_t>(std::max(length, 0))) << length;
        for (char c : s)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << s;
    }
}

TEST(RandomString, DrawsFromTheWholeAlphabetAndDiffersPerCall)
{
    // 36^32 possible texts: two equal ones mean the engine is not seeded per call.
    EXPECT_NE(StrUtil::randomString(32), StrUtil::randomString(32));
    // Collects the distinct characters seen over 20 * 200 = 4000 draws.
    std::set<char> seen;
    for (int i = 0; i < 20; ++i)
        for (char c : StrUtil::randomString(200))
            seen.insert(c);
    // 4000 uniform draws over 36 symbols miss one with probability about 36 * e^-111.
    EXPECT_EQ(seen.size(), 36u);
}
