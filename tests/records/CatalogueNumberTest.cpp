// Numbers in the catalogue's texts: a leading integer or none.
#include "records/CatalogueNumber.h"

#include <gtest/gtest.h>

#include <optional>

// Each row pairs a text with the integer its leading digits give, or nullopt when no integer leads
// or it leaves int64_t; "4.5" gives 4 because reading stops at the dot, and "9223372036854775808"
// is INT64_MAX plus one, so it gives none.
TEST(CatalogueNumber, LeadingIntegerOrNone)
{
    const struct
    {
        const char *text;
        std::optional<int64_t> value;
    } cases[] = {
        {"4", 4},
        {"4.5", 4},
        {"  12abc", 12},
        {"+7", 7},
        {"-3", -3},
        {"1000001", 1000001},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"很好", std::nullopt},
        {"-", std::nullopt},
        {" .5", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CatalogueNumber::read(c.text), c.value) << c.text;
        // readOr must agree with read, giving the fallback -1 exactly where read gives nullopt.
        EXPECT_EQ(CatalogueNumber::readOr(c.text, -1), c.value.value_or(-1)) << c.text;
    }
}
