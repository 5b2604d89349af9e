// The pad writers with SDL's virtual pads, the emulator being a program of this system (so the
// pads' GUIDs are SDL's); LaunchWineTest has them read back by a Windows emulator under Wine.
#include <gtest/gtest.h>

#include "EmulatorTestEnv.h"

#include "common/StrUtil.h"
#include "emulator/DirectInputPads.h"
#include "emulator/Emulator.h"
#include "emulator/FceuxConfig.h"
#include "platform/JoystickList.h"
#include "platform/SdlContext.h"

#include <QByteArray>

#include <cstdio>
#include <memory>
#include <vector>

#include "support/VirtualPad.h"

using tenrik::test::EmulatorTestEnv;
using tenrik::test::readBytes;
using tenrik::test::VirtualPad;

namespace {

// Reads a fixture file from the source tree's tests/emulator/fixtures folder, so the tests do not
// depend on the working directory.
std::string fixture(const std::string &name)
{
    return readBytes(std::string(TENRIK_SOURCE_DIR) + "/tests/emulator/fixtures/" + name);
}

std::string replaced(std::string text, const std::string &what, const std::string &with)
{
    // The search resumes past the inserted text (at + with.size()), so a replacement that itself
    // contains `what` is not replaced again and the loop cannot run forever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string guidText(const platform::GUID &g)
{
    char buf[40];
    // Gives the 8-4-4-4-12 uppercase hex form, 36 characters plus the terminator, so 40 bytes are
    // enough; the Project64 fixtures' {PAD0}/{PAD1} placeholders are swapped for this text.
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

// A pad block with a pattern in every byte, so kept bytes can be told from written ones.
std::string patternBlock()
{
    // 3360 bytes is 4 pads × 10 buttons × 84 bytes per button record, the layout expectedBlock
    // writes into; byte 0 holds 3, byte 1 holds 10, and so on.
    std::string block(3360, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 7 + 3) % 256);
    return block;
}

class PadWriterTest : public EmulatorTestEnv
{
protected:
    void SetUp() override
    {
        // SDL has to be up before the virtual pads can be created, so the test is skipped before
        // any package is set up.
        if (!platform::SdlContext::acquire())
            GTEST_SKIP() << "SDL cannot start here";
        EmulatorTestEnv::SetUp();
        // 1250001 is the id that the Wine test's comment says selects FCEUX's own pad writer; the
        // other two rows likewise get their own writers.
        fceux = package(1250001, 125, "fceux", {"fceux.sh"});
        fceux.key_configs = entries({entry("fceux.cfg", "cfg/fceux.cfg")});
        fusion = package(1220001, 122, "fusion", {"fusion.sh"});
        fusion.key_configs = entries({entry("Fusion.ini", "Fusion.ini"), entry("other.ini", "other.ini")});
        project64 = package(1300001, 130, "project64", {"project64.sh"});
        project64.key_configs = entries({entry("Config/Project64.cfg", "Config/Project64.cfg")});
        // Each package's first executable is a script that only exits, so the packages can be
        // created and launched without a real emulator.
        for (const db::Emulator *row : {&fceux, &fusion, &project64})
            script(*row, row->executes.front(), "exit 0");
    }

    // Attaches `count` XInput pads (after a stick that is none) and runs each writer.
    void writeAll(size_t count)
    {
        pads.clear();
        // A pad that is not a game controller, created before the XInput pads, checks that the
        // writers skip it; it stays attached only until writeAll returns.
        auto stick = std::make_unique<VirtualPad>(false, 0x1234, 0x5678);
        for (size_t i = 0; i < count; ++i)
            pads.push_back(std::make_unique<VirtualPad>(true, 0x045E, static_cast<uint16_t>(0x028E + i % 2)));
        expected.clear();
        // Instance GUIDs of game controllers, in enumeration order: the order the writers are
        // expected to follow. The assertion fails if the stick was counted or a pad is missing.
        for (const platform::JoystickDevice &d : platform::JoystickList::attached())
            if (d.gameController)
                expected.push_back(d.instanceGuid);
        ASSERT_EQ(expected.size(), count);

        // The FCEUX file is the fixture with the pattern block appended, Base64 encoded, so every
        // byte a writer does not touch can be checked against the pattern.
        put(fceux, "cfg/fceux.cfg",
            fixture("fceux.cfg") + "GamePadConfig base64:" + QByteArray::fromStdString(patternBlock()).toBase64().toStdString()
                + "\n");
        put(fusion, "Fusion.ini", fixture("fusion.ini"));
        put(project64, "Config/Project64.cfg", fixture("project64.ini"));
        db::Game game;
        for (const db::Emulator *row : {&fceux, &fusion, &project64}) {
            const auto emulator = Emulator::create(*row);
            // Every writer runs with an empty ROM path and must return true even when it writes
            // nothing.
            EXPECT_TRUE(emulator->onLaunchBefore(game, L"")) << row->name;
        }
    }

    // The pad block of the written FCEUX file.
    std::string fceuxBlock() const
    {
        const std::string text = get(fceux, "cfg/fceux.cfg");
        // The leading newline ensures the key is matched only at the start of a line.
        const std::string key = "\nGamePadConfig base64:";
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return {};
        // When the block is on the last line with no newline, end is npos and substr takes the
        // rest of the text.
        const size_t end = text.find('\n', at + 1);
        return QByteArray::fromBase64(QByteArray::fromStdString(text.substr(at + key.size(), end - at - key.size())))
            .toStdString();
    }

    // The pattern block with slot 0 of every button of the first `written` pads set to their GUIDs.
    std::string expectedBlock(size_t written) const
    {
        std::string block = patternBlock();
        for (size_t pad = 0; pad < written; ++pad) {
            const platform::GUID &g = expected[pad];
            char bytes[16];
            for (int i = 0; i < 4; ++i)
                bytes[i] = static_cast<char>(g.Data1 >> (8 * i));
            bytes[4] = static_cast<char>(g.Data2);
            bytes[5] = static_cast<char>(g.Data2 >> 8);
            bytes[6] = static_cast<char>(g.Data3);
            bytes[7] = static_cast<char>(g.Data3 >> 8);
            for (int i = 0; i < 8; ++i)
                bytes[8 + i] = static_cast<char>(g.Data4[i]);
            for (size_t button = 0; button < 10; ++button)
                block.replace((pad * 10 + button) * 84 + 20, 16, bytes, 16);
        }
        return block;
    }

    db::Emulator fceux, fusion, project64;
    std::vector<std::unique_ptr<VirtualPad>> pads;
    std::vector<platform::GUID> expected;
};

} // namespace

TEST_F(PadWriterTest, OnePadInEveryWriter)
{
    writeAll(1);
    EXPECT_EQ(fceuxBlock(), expectedBlock(1));
    const std::string fceuxText = get(fceux, "cfg/fceux.cfg");
    EXPECT_NE(fceuxText.find("\nMyOwnKey some text\n"), std::string::npos);
    EXPECT_NE(fceuxText.find("\nSoundVolume 150\n"), std::string::npos);
    EXPECT_EQ(get(fusion, "Fusion.ini"), fixture("fusion-1pad.ini"));
    EXPECT_EQ(get(project64, "Config/Project64.cfg"),
              replaced(fixture("project64-1pad.ini"), "{PAD0}", guidText(expected[0])));
}

TEST_F(PadWriterTest, TwoPadsInEnumerationOrder)
{
    writeAll(2);
    EXPECT_EQ(fceuxBlock(), expectedBlock(2));
    EXPECT_EQ(get(fusion, "Fusion.ini"), fixture("fusion-2pads.ini"));
    EXPECT_EQ(get(project64, "Config/Project64.cfg"),
              replaced(replaced(fixture("project64-2pads.ini"), "{PAD0}", guidText(expected[0])), "{PAD1}",
                       guidText(expected[1])));
}

TEST_F(PadWriterTest, ThreeOrMorePadsOnlyInFceuxAndAtMostFour)
{
    for (size_t count : {3u, 5u}) {
        writeAll(count);
        // With five pads only four are written, because the block holds four pads; the INI writers
        // handle at most two pads, so with three or more they leave their files as they were.
        EXPECT_EQ(fceuxBlock(), expectedBlock(std::min<size_t>(count, 4))) << count;
        EXPECT_EQ(get(fusion, "Fusion.ini"), fixture("fusion.ini")) << count;
        EXPECT_EQ(get(project64, "Config/Project64.cfg"), fixture("project64.ini")) << count;
    }
}

TEST_F(PadWriterTest, NoPadLeavesTheIniFilesAndKeepsFceuxsBlock)
{
    writeAll(0);
    // With no pad attached, the FCEUX block must come back byte for byte as the pattern.
    EXPECT_EQ(fceuxBlock(), patternBlock());
    EXPECT_EQ(get(fusion, "Fusion.ini"), fixture("fusion.ini"));
    EXPECT_EQ(get(project64, "Config/Project64.cfg"), fixture("project64.ini"));

    // Without a usable first entry there is no file to write, and the launch goes on.
    db::Game game;
    // An empty list, text that is not JSON, an empty array and a target that leaves the emulator
    // folder all give no usable first entry.
    for (const char *configs : {"", "not json", "[]", R"([{"source": "a", "target": "../x.ini"}])"}) {
        db::Emulator row = fusion;
        row.key_configs = configs;
        EXPECT_TRUE(Emulator::create(row)->onLaunchBefore(game, L"")) << configs;
    }
}

TEST(DirectInputPadsText, GuidTextAndWineGuidsByProduct)
{
    DirectInputPads none(false);
    none.devices.clear();
    // An index past the end of devices gives the all-zero GUID text and does not fail.
    EXPECT_EQ(none.guidText(0), "00000000-0000-0000-0000-000000000000");
    platform::DIDEVICEINSTANCEW a, b, c;
    a.guidProduct = platform::JoystickList::productGuid(0x045E, 0x028E);
    b.guidProduct = a.guidProduct;
    c.guidProduct = platform::JoystickList::productGuid(0x054C, 0x05C4);
    a.guidInstance.Data1 = 1;
    b.guidInstance.Data1 = 2;
    c.guidInstance.Data1 = 3;
    none.devices = {a, b, c};
    EXPECT_EQ(none.guidText(2), "00000003-0000-0000-0000-000000000000");
    EXPECT_EQ(none.guidText(3), "00000000-0000-0000-0000-000000000000");

    // Wine lists the two pads of one product (the n-th to the n-th) but not the third pad.
    platform::WinePad w1{{}, a.guidProduct, "pad"}, w2{{}, a.guidProduct, "pad"};
    w1.instance.Data1 = 0x9E573EDB;
    w2.instance.Data1 = 0x9E573EDC;
    w2.instance.Data4[7] = 0xF7;
    // Wine's pads are matched to devices with the same product, in order: a takes w1's instance
    // and b takes w2's, while c, whose product Wine does not list, keeps its own GUID.
    DirectInputPads::useWineGuids(none.devices, {w1, w2});
    EXPECT_EQ(none.guidText(0), "9E573EDB-0000-0000-0000-000000000000");
    EXPECT_EQ(none.guidText(1), "9E573EDC-0000-0000-0000-0000000000F7");
    EXPECT_EQ(none.guidText(2), "00000003-0000-0000-0000-000000000000");
}
