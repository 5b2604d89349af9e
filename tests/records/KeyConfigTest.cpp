// Key-config records and their JSON text as the emulator table stores it.
#include <gtest/gtest.h>

#include "records/KeyConfig.h"

using apifox::KeyConfig;
using nlohmann::json;

// Serialising gives an array of objects with the keys in sorted order. An absent defaultsource is
// written as null rather than left out, and an empty list dumps as "[]".
TEST(KeyConfig, WritesCompactObjectsWithANullDefaultSource)
{
    // "默认\\x" in this literal holds a single backslash, which the JSON dump writes escaped as two;
    // the Chinese text passes through as it is.
    const std::vector<KeyConfig> list{{std::nullopt, "a", "b"}, {"默认\\x", "s", "t"}};
    EXPECT_EQ(json(list).dump(),
              R"([{"defaultsource":null,"source":"a","target":"b"},{"defaultsource":"默认\\x","source":"s","target":"t"}])");
    EXPECT_EQ(json(std::vector<KeyConfig>{}).dump(), "[]");
}

TEST(KeyConfig, MissingOrNullDefaultSourceReadsAbsent)
{
    // A missing defaultsource and an explicit null both read as nullopt, and the unknown key "x"
    // is ignored.
    const auto list = json::parse(R"([{"source":"a","target":"b"},{"defaultsource":null,"source":"c","target":"d","x":1},
                                     {"defaultsource":"e","source":"f","target":"g"}])")
                          .get<std::vector<KeyConfig>>();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (KeyConfig{std::nullopt, "a", "b"}));
    EXPECT_EQ(list[1], (KeyConfig{std::nullopt, "c", "d"}));
    EXPECT_EQ(list[2], (KeyConfig{"e", "f", "g"}));
    // Both absent forms are written back the same way.
    EXPECT_EQ(json(list[0]).dump(), R"({"defaultsource":null,"source":"a","target":"b"})");
}

// Each case's message is compared whole, so the library's exception ids and wording are what the
// conversion must produce. The last case shows an entry that is not an object failing on at().
TEST(KeyConfig, BadListsFailWithTheLibrarysErrorsAndLeaveTheOutput)
{
    const struct
    {
        const char *text;
        const char *error;
    } cases[] = {
        {R"({"source":"a","target":"b"})", "[json.exception.type_error.302] type must be array, but is object"},
        {R"("x")", "[json.exception.type_error.302] type must be array, but is string"},
        {R"([{"source":"a","target":"b"},{"source":"c"}])", "[json.exception.out_of_range.403] key 'target' not found"},
        {R"([{"source":1,"target":"b"}])", "[json.exception.type_error.302] type must be string, but is number"},
        {R"([{"defaultsource":2,"source":"a","target":"b"}])", "[json.exception.type_error.302] type must be string, but is number"},
        {R"([1])", "[json.exception.type_error.304] cannot use at() with number"},
    };
    for (const auto &c : cases) {
        // out starts with one record and must still hold exactly that record after each failure,
        // so a list that fails partway is never assigned.
        std::vector<KeyConfig> out{{std::nullopt, "kept", "kept"}};
        try {
            json::parse(c.text).get_to(out);
            ADD_FAILURE() << c.text << " converted";
        } catch (const json::exception &e) {
            EXPECT_STREQ(e.what(), c.error) << c.text;
        }
        EXPECT_EQ(out, (std::vector<KeyConfig>{{std::nullopt, "kept", "kept"}})) << c.text;
    }
}
