#pragma once
// The Wine fixture of the test run, seen from a test: its prefix and its display. Tests that
// use Wine are declared with the fixture (tenrik_test(... WINE), cmake/TenrikWindows.cmake) and
// call setUp() first:
//     TEST(MyWineTest, Runs) {
//         ASSERT_TRUE(tenrik::test::WineTestEnv::setUp());
//         platform::Process p = platform::Wine::start(FAKE_EMULATOR, {"-x"}, dir);
//         ...
//     }
// A 32-bit program may not run where the kernel lacks 32-bit support: Wine::start then fails with
// "this machine cannot run 32-bit windows programs" (skip, saying so).
// Any thread, but setUp changes process-wide settings (the Wine layer's prefix, DISPLAY).
#include <string>

namespace tenrik::test {

class WineTestEnv
{
public:
    WineTestEnv() = delete;

    // Points the Wine layer at the fixture's prefix and DISPLAY at its Xvfb (Wine programs
    // that open windows need it), then waits for a quiet prefix (below). False, with a failure
    // message added to the current test, when the test does not run under the fixture (run it
    // through ctest) or the prefix did not become quiet.
    static bool setUp();
    // Points the Wine layer at the fixture's prefix and waits until no wineserver runs there.
    // The Wine tests of a run take turns at the prefix (RESOURCE_LOCK tenrik_wine_prefix), but
    // the server of the test before outlives it by a few seconds: a second after its last
    // program it begins to end, and from then on it ends at the first moment no program runs,
    // even between two programs of the next test; a program whose connection comes in that
    // moment dies at its start (code 1, "wine client error:0: recvmsg: Connection reset by
    // peer"). Programs an earlier test left running past a minute are ended, with a failure
    // naming them. A test whose Wine programs run in another process (the whole program) calls
    // it before starting that process.
    static bool waitForQuietPrefix();
    // The fixture's folder (the one of this ctest run, support/wine/WineRunDir.h), its prefix
    // and its display (":N"); empty outside the fixture.
    static std::string dir();
    static std::string prefix();
    static std::string display();
    // Whether this machine runs 32-bit Windows programs (its kernel may lack 32-bit support).
    static bool runs32BitPrograms(const std::string &i686Exe);
};

} // namespace tenrik::test
