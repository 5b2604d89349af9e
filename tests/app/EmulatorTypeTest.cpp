/*
 * Checks the emulator type table: its entries in order with their numeric codes, lookup of a
 * listed code by name, and an empty name for any code outside the table.
 */
#include <gtest/gtest.h>

#include "app/EmulatorType.h"

TEST(EmulatorType, NamesInTableOrderAndEmptyOutsideIt)
{
    std::string joined;
    for (const auto &entry : emulatorTypeNames())
        joined += std::to_string(static_cast<int>(entry.type)) + ":" + std::string(entry.name) + " ";
    EXPECT_EQ(joined, "0:ALLEMULATOR 119:PS 120:GBA 121:SFC 122:MD 123:MAME 124:GBC 125:FC 126:ARCADE 127:NDS "
                      "129:PSP 130:N64 131:WSC 133:DC 138:PC 140:WII 142:PS2 146:MAMEPlus 148:PCE ");
    EXPECT_EQ(emulatorTypeName(125), "FC");
    EXPECT_EQ(emulatorTypeName(146), "MAMEPlus");
    // 128 is a gap in the table and 149 is past its end; (1<<32)+125 has 125 in its low 32 bits,
    // so an empty name shows the lookup does not truncate the code.
    for (int64_t code : {128LL, -1LL, 1LL, 149LL, (1LL << 32) + 125})
        EXPECT_EQ(emulatorTypeName(code), "") << code;
}
