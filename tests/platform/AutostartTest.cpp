// The session autostart entry: written, read back and removed, and only an entry that would
// really start the program counts as on.
#include <gtest/gtest.h>

#include "platform/Autostart.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using platform::Autostart;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

// Points XDG_CONFIG_HOME into a temporary folder for each test and writes a small executable
// script there, so the entry and the program it names are both under the test's control.
class AutostartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *old = std::getenv("XDG_CONFIG_HOME");
        // Remembers whether the variable existed at all, so TearDown can unset it instead of
        // leaving it set to an empty value.
        m_had = old != nullptr;
        if (old)
            m_old = old;
        // The expected entry path in the first test shows the entry goes under
        // $XDG_CONFIG_HOME/autostart/<name>.desktop.
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        // A space, a double quote, a dollar sign and a percent sign in the path exercise every
        // kind of escaping that the Exec value needs.
        program = home.file("bin dir/ten\"rik$%");
        writeBytes(program, "#!/bin/sh\n");
        // The execute bit matters because an entry whose program cannot be run counts as off.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    void TearDown() override
    {
        if (m_had)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string entry() const { return home.file("config/autostart/tenrik.desktop"); }

    TempDir home;
    std::string program;

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST_F(AutostartTest, EntryIsWrittenReadBackAndRemoved)
{
    EXPECT_EQ(Autostart::entryPath("tenrik"), entry());
    EXPECT_FALSE(Autostart::isEnabled("tenrik"));
    std::string error;
    ASSERT_TRUE(Autostart::enable("tenrik", program, error)) << error;
    const std::string text = readBytes(entry());
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    // Each of the quote and the dollar sign gets a doubled backslash in front, and the percent
    // sign is doubled, all inside outer quotes.
    EXPECT_NE(text.find("Exec=\"" + home.file("bin dir/ten") + "\\\\\"rik\\\\$%%\"\n"), std::string::npos) << text;
    EXPECT_TRUE(Autostart::isEnabled("tenrik"));

    // Enabling again replaces the entry; disabling removes it, also when there is none.
    ASSERT_TRUE(Autostart::enable("tenrik", program, error));
    ASSERT_TRUE(Autostart::disable("tenrik", error)) << error;
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_FALSE(Autostart::isEnabled("tenrik"));
    // Disabling with no entry present still succeeds.
    EXPECT_TRUE(Autostart::disable("tenrik", error));
}

TEST_F(AutostartTest, AnEntryThatStartsNothingIsOff)
{
    std::string error;
    ASSERT_TRUE(Autostart::enable("tenrik", program, error));
    // The entry file is left in place, so only the missing program turns it off.
    std::filesystem::remove(program);
    EXPECT_FALSE(Autostart::isEnabled("tenrik")) << "the program is gone";

    const std::string plain = home.file("plain.txt");
    writeBytes(plain, "text");
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Kept in a named string because the cases array holds only its c_str pointer, which must stay
    // valid through the loop.
    const std::string notExecutable = "[Desktop Entry]\nExec=" + plain + "\n";
    const struct
    {
        const char *text;
        bool on;
    } cases[] = {
        {"[Desktop Entry]\nExec=/bin/sh\n", true},
        {"[Desktop Entry]\nExec=/bin/sh -c true\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/bin/sh\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=\"/bin/sh\n", false},          // unterminated quote
        {"[Other]\nExec=/bin/sh\n", false},                      // not the main group
        {notExecutable.c_str(), false},
        {"[Desktop Entry]\nExec=/tmp\n", false},                 // a folder
        {"[Desktop Entry]\nName=x\n", false},
    };
    for (const auto &c : cases) {
        // Each case overwrites the same entry file directly, with no enable call, so isEnabled
        // judges the written text alone.
        writeBytes(entry(), c.text);
        EXPECT_EQ(Autostart::isEnabled("tenrik"), c.on) << c.text;
    }
}

TEST_F(AutostartTest, ExecValuesRoundTripAndRelativeProgramsAreRefused)
{
    // The paths cover a space, a backslash, a backtick, a percent sign, quotes and non-ASCII text,
    // each of which must survive execValue followed by execProgram.
    for (const std::string p : {"/opt/Tenrik/tenrik", "/a b/c\\d/e`f/100%/\"q\"", "/游戏/天瑞"})
        EXPECT_EQ(Autostart::execProgram(Autostart::execValue(p)), p) << p;
    // Only the first word is the program; arguments and field codes such as %U are dropped.
    EXPECT_EQ(Autostart::execProgram("/usr/bin/tenrik --x %U"), "/usr/bin/tenrik");
    std::string error;
    // A relative program is refused with an error message, and nothing is written.
    EXPECT_FALSE(Autostart::enable("tenrik", "tenrik", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(entry()));

    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(Autostart::entryPath("tenrik"), std::string(std::getenv("HOME")) + "/.config/autostart/tenrik.desktop");
}
