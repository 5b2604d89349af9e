// The stored list text: what is written, and that reading accepts what the JSON library accepts,
// with the same values and the library's own error texts, except a value followed by a NUL byte.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/StringListBinder.h"

using db::StringListBinder;
using List = std::vector<std::string>;

TEST(StringListBinder, WritesCompactArrays)
{
    EXPECT_EQ(StringListBinder::toText({}), "[]");
    EXPECT_EQ(StringListBinder::toText({"a", "b"}), R"(["a","b"])");
    EXPECT_EQ(StringListBinder::toText({"魂斗罗\\1.nes", "\"\n\x01"}), R"(["魂斗罗\\1.nes","\"\n\u0001"])");
    EXPECT_THROW(StringListBinder::toText({"\xc3"}), nlohmann::json::type_error);
}

TEST(StringListBinder, ReadsWhatTheJsonLibraryReads)
{
    const std::string cases[] = {
        "[]", " [ ] ", "[\"a\",\"b\"]", " [ \"a\" ,\n\t\"b\" ]\r\n", R"(["\"\\\/\b\f\n\r\t"])",
        R"(["\u0041\u00e9\u4e2d\ud83d\ude00"])", R"(["\ud83d"])", R"(["\ude00x"])", R"(["\u12"])",
        "[\"魂斗罗.nes\",\"😀\"]", "[\"\xc3\"]", "[\"\xc0\xaf\"]", "[\"\xed\xa0\x80\"]", "[\"\xf4\x90\x80\x80\"]",
        "[\"\xe4\xb8\"]", "[\"a\x01\"]", "[\"a\x7f\"]", R"(["\x"])", "[\"a\"", "[\"a\",]", "[,\"a\"]", "[\"a\" \"b\"]",
        "[\"a\"]x", "[\"a\"][]", "[\"a\"]/**/", "", " ", "[1]", "[null]", "{}", "\"a\"", "[[\"a\"]]", "['a']",
        std::string("[\"a\0b\"]", 7),
    };
    for (const auto &text : cases) {
        std::optional<List> expected;
        std::string expectedError;
        try {
            expected = nlohmann::json::parse(text, nullptr, true, false).get<List>();
        } catch (const nlohmann::json::exception &e) {
            expectedError = e.what();
        }
        try {
            const List got = StringListBinder::fromText(text);
            ASSERT_TRUE(expected) << "accepted " << text;
            EXPECT_EQ(got, *expected) << text;
        } catch (const nlohmann::json::exception &e) {
            ASSERT_FALSE(expected) << "refused " << text << ": " << e.what();
            EXPECT_EQ(e.what(), expectedError) << text;
        }
    }
    // The library takes a NUL byte for the end of the text and reads what comes before it; the
    // stored list is refused instead, as any text after the value is.
    for (const std::string &text : {std::string("[\"a\"]\0", 6), std::string("[\"a\"]\0[\"b\"]", 11)}) {
        try {
            StringListBinder::fromText(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const nlohmann::json::parse_error &e) {
            EXPECT_NE(std::string(e.what()).find("text after the value"), std::string::npos) << e.what();
        }
    }
}

// A database may come from another installation: a column nested deeper than a list ever is,
// is refused before it is built.
TEST(StringListBinder, RefusesDeepColumnsBeforeBuildingThem)
{
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    try {
        StringListBinder::fromText(deep);
        FAIL() << "read";
    } catch (const nlohmann::json::out_of_range &e) {
        EXPECT_NE(std::string(e.what()).find("nesting deeper than 16 levels"), std::string::npos) << e.what();
    }
}
