/*
 * Tests FceuxConfig, which keeps a process-wide table of named settings, each with a byte length
 * (0 for text) and an optional value. It converts between that table, a text map of keys to
 * values, and the settings file. textToBytes and bytesToText carry single values: lengths 1 and 2
 * as unsigned decimals, length 4 as a signed decimal, and 8 and other block sizes as base64, with
 * hex also accepted on input. parse, collect and apply connect text, the map and the table, and
 * load and save do the same through a file written sorted, one key per line. The fixture saves and
 * restores the table around each test.
 */
#include <gtest/gtest.h>

#include "emulator/FceuxConfig.h"
#include "platform/Guid.h"
#include "support/TempDir.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

// The store is process-wide: each test works on it and puts the previous values back.
class FceuxConfigTest : public ::testing::Test
{
protected:
    // A copy of the whole table, so values a test writes through find or load do not leak into the
    // next test.
    void SetUp() override { m_saved = FceuxConfig::settings; }
    void TearDown() override { FceuxConfig::settings = m_saved; }

    static std::string text(const std::string &name)
    {
        FceuxConfig::TextMap map;
        FceuxConfig::collect(map, FceuxConfig::settings);
        // map.at throws for a name the table does not know, which fails the test.
        return map.at(name);
    }

    static std::vector<std::string> lines(const std::string &bytes)
    {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n') {
                out.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        // A trailing fragment without an LF is not returned, and this check flags it.
        EXPECT_EQ(start, bytes.size()) << "last line without LF";
        return out;
    }

    TempDir tmp;

private:
    std::vector<FceuxSetting> m_saved;
};

std::string pattern(std::size_t length)
{
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

// A GUID in its memory order: Data1, Data2, Data3 little-endian, then the eight bytes.
void putGuid(uint8_t *at, const platform::GUID &g)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
    at[4] = static_cast<uint8_t>(g.Data2);
    at[5] = static_cast<uint8_t>(g.Data2 >> 8);
    at[6] = static_cast<uint8_t>(g.Data3);
    at[7] = static_cast<uint8_t>(g.Data3 >> 8);
    // Data4 is copied as it is, in array order.
    std::memcpy(at + 8, g.Data4, 8);
}

// A file holding every known key in the written form (values chosen per type, all 0xFF bytes
// for blocks, so padding shows) plus two unknown keys, one of them without a value.
std::string normalisedFixture()
{
    std::map<std::string, std::string> map;
    map["!version"] = "1";
    // "Aunknown" sorts among the upper-case keys and "zz_unknown" after everything, so unknown
    // keys land both inside and at the end of the sorted output.
    map["Aunknown"] = "";
    // Its doubled inner blank and its trailing blank and tab must survive a round trip.
    map["zz_unknown"] = "spaced  value\t ";
    for (const FceuxSetting &s : FceuxConfig::settings) {
        std::string value;
        switch (s.length) {
        // Text settings get a path with blanks, made distinct for each key by its name.
        case 0: value = "C:\\Games\\roms dir\\" + s.name + ".nes"; break;
        case 1: value = "200"; break;
        case 4: value = "-70000"; break;
        // The base64 form of an 8-byte double, 1.0, as in the defaults test.
        case 8: value = "base64:AAAAAAAA8D8="; break;
        default: {
            value = "base64:";
            // Each whole group of three 0xFF bytes is "////"; one leftover byte is "/w==" and two
            // are "//8="; for example, 192 bytes give 64 groups and no tail.
            for (std::size_t i = 0; i < s.length / 3; ++i)
                value += "////";
            if (s.length % 3 == 1)
                value += "/w==";
            else if (s.length % 3 == 2)
                value += "//8=";
        }
        }
        map[s.name] = value;
    }
    std::string bytes;
    // std::map orders keys by byte value, which is the order save writes: "!" before '"', before
    // upper case, before lower case.
    for (const auto &[k, v] : map)
        bytes += k + " " + v + "\n";
    return bytes;
}

} // namespace

TEST_F(FceuxConfigTest, StoreKnowsEveryKeyOnceWithItsSize)
{
    std::map<std::size_t, int> byLength;
    std::set<std::string> names;
    int quotedKeys = 0;
    for (const FceuxSetting &s : FceuxConfig::settings) {
        // insert fails on a second occurrence and names the duplicate.
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
        ++byLength[s.length];
        if (s.name.front() == '"') {
            EXPECT_EQ(s.name.back(), '"') << s.name;
            ++quotedKeys;
        }
        if (s.length > 0) {
            // A sized setting always holds exactly its length in bytes.
            EXPECT_EQ(s.value->size(), s.length) << s.name;
        }
    }
    // 60 + 82 + 142 + 4 = 288 simple settings, plus the 14 blocks below, make the 302 names, so no
    // other length occurs.
    EXPECT_EQ(names.size(), 302u);
    EXPECT_EQ(quotedKeys, 34);
    EXPECT_EQ(byLength[0], 60);
    EXPECT_EQ(byLength[1], 82);
    EXPECT_EQ(byLength[4], 142);
    EXPECT_EQ(byLength[8], 4);
    const std::map<std::string, std::size_t> blocks = {
        {"\"InputType\"", 12},       {"\"cpalette\"", 192},          {"HyperShotButtons", 336},
        {"FCEUD_CommandMapping", 472}, {"QuizKingButtons", 504},     {"FTrainerButtons", 1008},
        {"MahjongButtons", 1764},    {"powerpadsc", 2016},           {"GamePadConfig", 3360},
        {"GamePadPreset1", 3360},    {"GamePadPreset2", 3360},       {"GamePadPreset3", 3360},
        {"fkbmap", 6048},            {"suborkbmap", 8064}};
    for (const auto &[name, size] : blocks) {
        const FceuxSetting *s = FceuxConfig::find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->length, size) << name;
    }
    EXPECT_EQ(FceuxConfig::find("palyo"), nullptr); // the quotation marks belong to the key
    ASSERT_NE(FceuxConfig::find("\"palyo\""), nullptr);
    EXPECT_EQ(FceuxConfig::find("taseditorConfigLastAuthorName")->length, 0u);
    EXPECT_EQ(FceuxConfig::find("recentProjectsArray[9]")->length, 0u);
    EXPECT_EQ(FceuxConfig::find("ramw_y")->length, 4u);
    EXPECT_EQ(FceuxConfig::find("Show_FPS")->length, 1u);
}

TEST_F(FceuxConfigTest, DefaultsAsFceuxStartsThem)
{
    EXPECT_EQ(text("\"sound\""), "1");
    EXPECT_EQ(text("\"sicon\""), "1");
    EXPECT_EQ(text("soundrate"), "44100");
    EXPECT_EQ(text("soundvolume"), "150");
    EXPECT_EQ(text("winsizemulx"), "base64:AAAAAAAA8D8="); // 1.0
    EXPECT_EQ(text("winsizemuly"), "base64:AAAAAAAA8D8=");
    EXPECT_EQ(text("tvAspectX"), "base64:AAAAAAAAEEA="); // 4.0
    EXPECT_EQ(text("tvAspectY"), "base64:AAAAAAAACEA="); // 3.0
    EXPECT_EQ(text("\"InputType\""), "base64:AQAAAAAAAAAAAAAA");
    // An absent text setting reads as an empty string.
    EXPECT_EQ(text("ResumeROM"), "");

    // GamePadConfig holds 40 records of 84 bytes, 3360 in all.
    const uint8_t *pads = FceuxConfig::find("GamePadConfig")->bytes();
    const uint16_t keys[] = {33, 32, 31, 28, 200, 208, 203, 205};
    for (std::size_t record = 0; record < 40; ++record) {
        const uint8_t *r = pads + record * 84;
        std::string expected(84, '\0');
        // Only the first eight records are bound: each has a 16-bit key code, little-endian, at
        // bytes 8 and 9, and a 1 at byte 16; the rest is zero.
        if (record < 8) {
            expected[8] = static_cast<char>(keys[record] & 0xFF);
            expected[9] = static_cast<char>(keys[record] >> 8);
            expected[16] = 1;
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(r), 84), expected) << "record " << record;
    }
}

TEST_F(FceuxConfigTest, ValuesDecodeAndEncodeByType)
{
    struct Case
    {
        std::size_t length;
        std::string input;
        std::string written;
    };
    // Lengths 1 and 2 are unsigned and wrap ("-1" gives 255, "257" gives 1). Length 4 is signed,
    // skips leading blanks, stops at the first non-digit, reads text without digits as 0 and
    // saturates at the 32-bit limits. Hex and base64 give bytes in memory order, read
    // little-endian: "0x3412" is bytes 34 12, so 0x1234 = 4660, and "AAEAAA==" is 00 01 00 00, so
    // 256. Every other length, 8 included, is written as base64 whatever form was read.
    const Case cases[] = {
        {1, "0", "0"},
        {1, "255", "255"},
        {1, "-1", "255"},
        {1, "257", "1"},
        {1, "0x7f", "127"},
        {2, "65535", "65535"},
        {2, "-2", "65534"},
        {2, "0x3412", "4660"},
        {4, "0044100", "44100"},
        {4, "  -12abc", "-12"},
        {4, "+7", "7"},
        {4, "abc", "0"},
        {4, "", "0"},
        {4, "2147483647", "2147483647"},
        {4, "-2147483648", "-2147483648"},
        {4, "99999999999", "2147483647"},
        {4, "-99999999999", "-2147483648"},
        {4, "0xFFFFFFFF", "-1"},
        {4, "base64:AAEAAA==", "256"},
        {8, "base64:AAAAAAAA8D8=", "base64:AAAAAAAA8D8="},
        {8, "0x000000000000F03F", "base64:AAAAAAAA8D8="},
        {3, "base64:Zm9v", "base64:Zm9v"},           // RFC 4648 test vectors
        {6, "base64:Zm9vYmFy", "base64:Zm9vYmFy"},
        {6, "0x666f6F626172", "base64:Zm9vYmFy"},
        {5, "0x666F6F6261", "base64:Zm9vYmE="},
        {4 + 3, "0x666F6F62616172", "base64:Zm9vYmFhcg=="},
        {12, "base64:AQAAAAAAAAAAAAAA", "base64:AQAAAAAAAAAAAAAA"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> buffer(c.length, 0);
        EXPECT_TRUE(FceuxConfig::textToBytes(c.input, buffer.data(), c.length)) << c.input;
        EXPECT_EQ(FceuxConfig::bytesToText(buffer.data(), c.length), c.written) << c.length << " " << c.input;
    }
    // The single byte 'f' is 102; the bytes 'f','o' read little-endian are 102 + 111*256 = 28518.
    EXPECT_EQ(FceuxConfig::bytesToText(reinterpret_cast<const uint8_t *>("f"), 1), "102");
    EXPECT_EQ(FceuxConfig::bytesToText(reinterpret_cast<const uint8_t *>("fo"), 2), "28518");
    // A round trip of a GamePadConfig-sized block through the base64 form.
    const std::string bytes = pattern(3360);
    std::vector<uint8_t> back(3360, 0);
    ASSERT_TRUE(FceuxConfig::textToBytes(FceuxConfig::bytesToText(reinterpret_cast<const uint8_t *>(bytes.data()), 3360),
                                         back.data(), 3360));
    EXPECT_EQ(std::string(back.begin(), back.end()), bytes);
}

TEST_F(FceuxConfigTest, TextSettingsThroughTheMap)
{
    // The trailing blank and the non-ASCII path are kept verbatim.
    FceuxConfig::TextMap map = {{"ResumeROM", "D:\\Games\\超级 马里奥.nes "}, {"\"odroms\"", ""}};
    FceuxConfig::find("\"odroms\"")->value = "old";
    FceuxConfig::apply(map, FceuxConfig::settings);
    EXPECT_EQ(FceuxConfig::find("ResumeROM")->value, std::optional<std::string>("D:\\Games\\超级 马里奥.nes "));
    EXPECT_FALSE(FceuxConfig::find("\"odroms\"")->value.has_value()); // empty means absent
    // A setting not named in the map is left untouched by apply.
    EXPECT_FALSE(FceuxConfig::find("MemWatchDir")->value.has_value());

    FceuxConfig::TextMap out;
    FceuxConfig::collect(out, FceuxConfig::settings);
    // collect yields every known setting, with absent ones as empty strings.
    EXPECT_EQ(out.size(), 302u);
    EXPECT_EQ(out["ResumeROM"], "D:\\Games\\超级 马里奥.nes ");
    EXPECT_EQ(out["\"odroms\""], "");
    EXPECT_EQ(out["MemWatchDir"], "");
}

TEST_F(FceuxConfigTest, DecodingFailuresKeepWhatWasWritten)
{
    struct Case
    {
        std::size_t length;
        std::string input;
        bool ok;
        std::string bytes; // the buffer afterwards, starting from 0xEE bytes
    };
    const std::string e(1, '\xEE');
    // Base64 is decoded group by group straight into the buffer: a bad group returns false after
    // the earlier groups' bytes were written. Decoding stops once the length is filled, so later
    // text is never checked. Hex takes two digits per byte, up to the length.
    const Case cases[] = {
        {6, "base64:Zm9vYm", false, "foo" + e + e + e},          // last group cut short
        {6, "base64:Zm9v!!!!", false, "foo" + e + e + e},        // outside the alphabet
        {6, "base64:Zm9v\xC3\xA9\x41\x41", false, "foo" + e + e + e}, // top bit set
        {6, "base64:Zm9v Zm9v", false, "foo" + e + e + e},
        {2, "base64:Zm9vYmFy", true, "fo"},                      // extra text ignored
        {2, "base64:Zm9vYm", true, "fo"},                        // ...even a cut group after L bytes
        {6, "base64:Zm8=", true, "fo" + e + e + e + e},          // short text leaves the rest
        {6, "base64:", true, std::string(6, '\xEE')},
        {4, "0x0102030", true, "\x01\x02\x03" + e},              // only complete pairs
        {2, "0x01020304", true, "\x01\x02"},
        {2, "0xzz", true, std::string(1, '\0') + e},              // digits not checked
        {8, "1", false, std::string(8, '\xEE')},                 // no decimal form for doubles
        {12, "0x", false, std::string(12, '\xEE')},
        {4, "0x", true, std::string(4, '\0')},                   // too short for hex: decimal 0
    };
    for (const Case &c : cases) {
        // Guard bytes on both sides catch any write outside the buffer.
        std::vector<uint8_t> buffer(c.length + 16, 0xEE);
        // The value is written 8 bytes into the buffer, so both guards can be checked.
        EXPECT_EQ(FceuxConfig::textToBytes(c.input, buffer.data() + 8, c.length), c.ok) << c.input;
        EXPECT_EQ(std::string(buffer.begin() + 8, buffer.begin() + 8 + c.length), c.bytes) << c.input;
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 8), std::string(8, '\xEE')) << c.input;
        EXPECT_EQ(std::string(buffer.end() - 8, buffer.end()), std::string(8, '\xEE')) << c.input;
    }
}

TEST_F(FceuxConfigTest, ParsingLinesKeysAndValues)
{
    const std::string lf = "# FCEUX settings\n"
                           "   \t# indented comment\n"
                           "\n"
                           "  SingleInstanceOnly -1\n"
                           "KeyOnly\n"
                           "KeyBlank \t \n"
                           "UnknownKey  \t keep  inner\tand trailing  \n"
                           "dup first\n"
                           "dup second\n"
                           "with#hash value#1\n"
                           "last no-newline";
    FceuxConfig::TextMap map;
    FceuxConfig::parse(map, lf);
    // The key ends at the first blank or tab; the run of whitespace after it is skipped, and the
    // rest, trailing blanks included, is the value. A later duplicate replaces the earlier one,
    // and '#' starts a comment only as a line's first non-blank character.
    const FceuxConfig::TextMap expected = {{"SingleInstanceOnly", "-1"},
                                           {"KeyOnly", ""},
                                           {"KeyBlank", ""},
                                           {"UnknownKey", "keep  inner\tand trailing  "},
                                           {"dup", "second"},
                                           {"with#hash", "value#1"},
                                           {"last", "no-newline"}};
    EXPECT_EQ(map, expected);

    // The same text with CRLF endings must parse identically, so the CR is never kept in a value.
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    FceuxConfig::TextMap fromCrlf;
    FceuxConfig::parse(fromCrlf, crlf);
    EXPECT_EQ(fromCrlf, expected);

    // parse adds to the map it is given; none of these inputs holds a key.
    FceuxConfig::TextMap commentOnly;
    FceuxConfig::parse(commentOnly, "# only a comment");
    FceuxConfig::parse(commentOnly, "");
    FceuxConfig::parse(commentOnly, " \r\n\t\r");
    EXPECT_TRUE(commentOnly.empty());
}

TEST_F(FceuxConfigTest, FixtureReadAndWrittenBackByteExact)
{
    const std::string fixture = normalisedFixture();
    // A folder with a blank and Chinese characters in its name.
    const std::string path = tmp.file("fceux 设置/fceux.cfg");
    writeBytes(path, fixture);

    FceuxConfig::TextMap map;
    ASSERT_TRUE(FceuxConfig::load(map, tmp.wfile("fceux 设置/fceux.cfg")));
    // soundrate is a 4-byte setting, so the fixture's "-70000" reads back signed.
    EXPECT_EQ(text("soundrate"), "-70000");
    EXPECT_EQ(FceuxConfig::find("Show_FPS")->bytes()[0], 200);
    EXPECT_EQ(FceuxConfig::find("ResumeROM")->value, std::optional<std::string>("C:\\Games\\roms dir\\ResumeROM.nes"));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(FceuxConfig::find("fkbmap")->bytes()), 6048),
              std::string(6048, '\xFF'));

    ASSERT_TRUE(FceuxConfig::save(map, tmp.wfile("fceux 设置/fceux.cfg")));
    // Every value in its normal form writes back unchanged, including the blocks' base64 padding
    // and both unknown keys.
    EXPECT_EQ(readBytes(path), fixture);
    // Order: "!version", then the quoted keys, then upper-case and lower-case initials.
    const std::vector<std::string> written = lines(readBytes(path));
    // The 302 known keys, "!version" and the two unknown keys.
    ASSERT_EQ(written.size(), 305u);
    EXPECT_EQ(written[0], "!version 1");
    EXPECT_EQ(written[1].front(), '"');
    EXPECT_EQ(written[34].front(), '"');
    EXPECT_NE(written[35].front(), '"');
}

TEST_F(FceuxConfigTest, LoadAndSaveNormaliseTheFile)
{
    const std::string path = tmp.file("fceux.cfg");
    writeBytes(path, "# FCEUX settings\r\n"
                     "   # indented comment\r\n"
                     "\r\n"
                     "SingleInstanceOnly -1\r\n"
                     "soundrate 0048000\r\n"
                     "\"odroms\"   C:\\Games\\My Roms  \r\n"
                     "UnknownKey  keep  this\t\r\n"
                     "KeyOnly\r\n"
                     "\"cpalette\" 0x0A0b0C\r\n"
                     "\"sound\"\t0");
    FceuxConfig::TextMap map;
    ASSERT_TRUE(FceuxConfig::load(map, tmp.wfile("fceux.cfg")));
    ASSERT_TRUE(FceuxConfig::save(map, tmp.wfile("fceux.cfg")));

    const std::string bytes = readBytes(path);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    const std::vector<std::string> written = lines(bytes);
    ASSERT_EQ(written.size(), 305u); // "!version", every known key, two unknown keys
    EXPECT_EQ(written[0], "!version 1");
    const std::set<std::string> set(written.begin(), written.end());
    // The -1 in a 1-byte setting becomes 255, and leading zeros go. Separators shrink to one blank
    // while trailing blanks stay. Keys absent from the file keep the store's values, as ResumeROM
    // and soundvolume show.
    for (const char *line : {"SingleInstanceOnly 255", "soundrate 48000", "\"odroms\" C:\\Games\\My Roms  ",
                             "UnknownKey keep  this\t", "KeyOnly ", "\"sound\" 0", "ResumeROM ",
                             "soundvolume 150"})
        EXPECT_EQ(set.count(line), 1u) << line;
    // The three hex bytes 0A 0B 0C encode as "CgsM"; the other 189 bytes of the 192-byte palette
    // are expected to be zero, giving 63 "AAAA" groups.
    std::string palette = "\"cpalette\" base64:CgsM";
    for (int i = 1; i < 64; ++i)
        palette += "AAAA";
    EXPECT_EQ(set.count(palette), 1u);
    for (const std::string &line : written)
        EXPECT_FALSE(line.empty() || line.front() == ' ') << line;
    // Sorted byte-wise, since std::is_sorted compares std::string values.
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));

    // Written twice, the same bytes: the normal form is stable.
    FceuxConfig::TextMap again;
    ASSERT_TRUE(FceuxConfig::load(again, tmp.wfile("fceux.cfg")));
    ASSERT_TRUE(FceuxConfig::save(again, tmp.wfile("fceux.cfg")));
    EXPECT_EQ(readBytes(path), bytes);
}

TEST_F(FceuxConfigTest, PadGuidsWrittenIntoSlotZeroOfEachButton)
{
    // A pad block with bindings in every slot, so anything touched besides slot 0's GUID shows.
    const std::string block = pattern(3360);
    std::string fixture = normalisedFixture();
    const std::string key = "GamePadConfig ";
    // Searching for the key after a newline and before a blank finds its own line start, not a
    // longer key that contains it.
    const std::size_t at = fixture.find("\n" + key) + 1;
    const std::size_t end = fixture.find('\n', at);
    fixture.replace(at, end - at,
                    key + FceuxConfig::bytesToText(reinterpret_cast<const uint8_t *>(block.data()), block.size()));
    const std::string path = tmp.file("fceux.cfg");
    writeBytes(path, fixture);

    FceuxConfig::TextMap map;
    ASSERT_TRUE(FceuxConfig::load(map, tmp.wfile("fceux.cfg")));
    const platform::GUID pads[2] = {
        {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}},
        {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}}};
    uint8_t *bytes = FceuxConfig::find("GamePadConfig")->bytes();
    // Writes the first GUID into each of pad 0's buttons and the second into each of pad 1's, 2 *
    // kPadButtons bindings in all.
    for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t b = 0; b < FceuxConfig::kPadButtons; ++b)
            putGuid(bytes + (p * FceuxConfig::kPadButtons + b) * FceuxConfig::kBindingSize +
                        FceuxConfig::kBindingGuidOffset,
                    pads[p]);
    ASSERT_TRUE(FceuxConfig::save(map, tmp.wfile("fceux.cfg")));

    FceuxConfig::TextMap before;
    FceuxConfig::TextMap after;
    FceuxConfig::parse(before, fixture);
    FceuxConfig::parse(after, readBytes(path));
    std::vector<uint8_t> written(3360);
    ASSERT_TRUE(FceuxConfig::textToBytes(after.at("GamePadConfig"), written.data(), written.size()));
    // The block is taken out of both maps, so every other line can be compared as parsed text.
    before.erase("GamePadConfig");
    after.erase("GamePadConfig");
    EXPECT_EQ(after, before); // every other line as it was, presets included

    std::string expected = block;
    // putGuid's memory order traced: Data1 0x6F1D2B60 becomes 60 2B 1D 6F, Data2 0xD5A0 becomes A0
    // D5, Data3 0x11CF becomes CF 11, and then Data4 follows as it is.
    const std::string first = "\x60\x2B\x1D\x6F\xA0\xD5\xCF\x11\xBF\xC7\x44\x45\x53\x54" + std::string(2, '\0');
    const std::string second = "\x78\x56\x34\x12\xBC\x9A\xF0\xDE\x01\x23\x45\x67\x89\xAB\xCD\xEF";
    // The expectation assumes 10 buttons per pad, 84-byte bindings and the GUID at offset 20 of
    // each binding, which covers the first 20 of the 40 records.
    for (std::size_t b = 0; b < 10; ++b) {
        expected.replace(b * 84 + 20, 16, first);
        expected.replace((10 + b) * 84 + 20, 16, second);
    }
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);
}

TEST_F(FceuxConfigTest, MissingFileKeepsTheStoreAndIsCreatedComplete)
{
    FceuxConfig::TextMap map;
    writeBytes(tmp.file("first.cfg"), "soundrate 22050\nResumeROM game.nes\n");
    ASSERT_TRUE(FceuxConfig::load(map, tmp.wfile("first.cfg")));

    // A key that must not survive the failed load.
    map["stale"] = "x";
    // A missing file returns false and resets the map to only "!version", yet leaves the store
    // alone.
    EXPECT_FALSE(FceuxConfig::load(map, tmp.wfile("missing.cfg")));
    EXPECT_EQ(map, (FceuxConfig::TextMap{{"!version", "1"}}));
    ASSERT_TRUE(FceuxConfig::save(map, tmp.wfile("missing.cfg")));
    const std::vector<std::string> written = lines(readBytes(tmp.file("missing.cfg")));
    // "!version" plus all 302 known keys; the stale key is gone.
    EXPECT_EQ(written.size(), 303u);
    const std::set<std::string> set(written.begin(), written.end());
    EXPECT_EQ(set.count("soundrate 22050"), 1u); // the earlier file's values stay in the store
    EXPECT_EQ(set.count("ResumeROM game.nes"), 1u);

    // A folder in place of the file reads as missing; a path under a file cannot be written.
    std::filesystem::create_directories(tmp.path() / "folder.cfg");
    EXPECT_FALSE(FceuxConfig::load(map, tmp.wfile("folder.cfg")));
    writeBytes(tmp.file("plain"), "x");
    EXPECT_FALSE(FceuxConfig::save(map, tmp.wfile("plain/fceux.cfg")));
    // The failed save left the blocking file untouched.
    EXPECT_EQ(readBytes(tmp.file("plain")), "x");
}

TEST_F(FceuxConfigTest, SaveReplacesTheFileThroughARename)
{
    const std::string path = tmp.file("cfg/fceux.cfg");
    writeBytes(path, "soundrate 11025\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    FceuxConfig::TextMap map;
    ASSERT_TRUE(FceuxConfig::load(map, tmp.wfile("cfg/fceux.cfg")));
    ASSERT_TRUE(FceuxConfig::save(map, tmp.wfile("cfg/fceux.cfg")));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file renamed over the old one
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(tmp.path() / "cfg"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"fceux.cfg"}); // no temporary left behind
}

TEST_F(FceuxConfigTest, UndecodableValueLeavesTheOtherKeysApplied)
{
    // An 8-byte value unlike any default, to show that it is kept when "2" cannot be decoded.
    FceuxConfig::find("winsizemulx")->value = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    writeBytes(tmp.file("fceux.cfg"), "winsizemulx 2\n"
                                      "\"cpalette\" base64:AQID!!!!\n"
                                      "soundvolume 90\n");
    FceuxConfig::TextMap map;
    // load still succeeds when single values fail to decode.
    ASSERT_TRUE(FceuxConfig::load(map, tmp.wfile("fceux.cfg")));
    EXPECT_EQ(*FceuxConfig::find("winsizemulx")->value, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    // "AQID" wrote 01 02 03 before "!!!!" failed, and byte 4 is expected to keep the store's zero.
    EXPECT_EQ(FceuxConfig::find("\"cpalette\"")->value->substr(0, 4), std::string("\x01\x02\x03\x00", 4));
    EXPECT_EQ(text("soundvolume"), "90");
}

TEST_F(FceuxConfigTest, DamagedFilesNeverBreakTheReader)
{
    const std::string fixture = normalisedFixture();
    std::mt19937 random(20240611);
    const std::string original = tmp.file("damaged.cfg");
    const std::string copy = tmp.file("copy.cfg");
    for (int round = 0; round < 150; ++round) {
        // Taking the random value modulo size+1 allows both an empty file and the whole fixture.
        std::string bytes = fixture.substr(0, random() % (fixture.size() + 1));
        // Up to 15 single-bit flips, each at a random byte.
        const int flips = static_cast<int>(random() % 16);
        for (int i = 0; i < flips && !bytes.empty(); ++i)
            bytes[random() % bytes.size()] ^= static_cast<char>(1u << (random() % 8));
        writeBytes(original, bytes);

        FceuxConfig::TextMap map;
        // The file exists, so load succeeds however damaged its content is.
        ASSERT_TRUE(FceuxConfig::load(map, tmp.wfile("damaged.cfg")));
        for (const FceuxSetting &s : FceuxConfig::settings)
            if (s.length > 0) {
                // Damage never changes a block's size.
                ASSERT_EQ(s.value->size(), s.length) << s.name;
            }
        ASSERT_TRUE(FceuxConfig::save(map, tmp.wfile("copy.cfg")));
        const std::string once = readBytes(copy);

        // What was written reads back to the same map and writes the same bytes again.
        FceuxConfig::TextMap reread;
        ASSERT_TRUE(FceuxConfig::load(reread, tmp.wfile("copy.cfg")));
        ASSERT_EQ(reread, map) << "round " << round;
        ASSERT_TRUE(FceuxConfig::save(reread, tmp.wfile("copy.cfg")));
        ASSERT_EQ(readBytes(copy), once) << "round " << round;
    }
}

TEST_F(FceuxConfigTest, RandomValuesStayInsideTheBuffer)
{
    std::mt19937 random(7);
    const std::string prefixes[] = {"base64:", "0x", "0X", "", "-", " "};
    for (int round = 0; round < 2000; ++round) {
        // The prefixes aim the random tail at each form the decoder accepts, plus an upper-case
        // "0X" and a leading minus or blank.
        std::string value = prefixes[random() % 6];
        const std::size_t size = random() % 40;
        for (std::size_t i = 0; i < size; ++i)
            value += static_cast<char>(random() % 256);
        // Lengths 1 to 20 include the integer lengths, the 8-byte length and short blocks.
        const std::size_t length = random() % 20 + 1;
        std::vector<uint8_t> buffer(length + 16, 0xA5);
        // The result is ignored; only writes outside the buffer matter here.
        FceuxConfig::textToBytes(value, buffer.data() + 8, length);
        for (std::size_t i = 0; i < 8; ++i) {
            ASSERT_EQ(buffer[i], 0xA5);
            ASSERT_EQ(buffer[buffer.size() - 1 - i], 0xA5);
        }
    }
}
