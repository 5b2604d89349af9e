/*
 * Checks that fmt formats QString as UTF-8, including empty strings and characters outside the
 * Basic Multilingual Plane, and that width and precision options still apply.
 */
#include <gtest/gtest.h>

#include "common/QtFormat.h"

TEST(QtFormat, QStringArgumentsPrintAsUtf8)
{
    EXPECT_EQ(fmt::format("{}", QString()), "");
    EXPECT_EQ(fmt::format("name: {}", QStringLiteral("魂斗罗 Contra")), "name: 魂斗罗 Contra");
    EXPECT_EQ(fmt::format("{}", QString::fromUcs4(U"\U0001F3AE")), "\xF0\x9F\x8E\xAE");
    // The text's own format options still apply.
    EXPECT_EQ(fmt::format("[{:>5}]", QStringLiteral("ab")), "[   ab]");
    EXPECT_EQ(fmt::format("[{:.3}]", QStringLiteral("abcdef")), "[abc]");
}
