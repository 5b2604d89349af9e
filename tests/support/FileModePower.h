#pragma once
// Root reads and writes past a file's modes (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): a file of
// mode 000 is open to it, so a test of a file closed to the program sees nothing closed. Such a
// test runs again in a copy of the test program started without that power. Test thread.
#include <string>

namespace tenrik::test {

// Whether this process passes file modes: either capability in its effective set.
bool passesFileModes();

// Runs the current test again in a copy of this test program that lacks the power for good
// (dropped from its capability sets before it starts, and no_new_privs keeps the exec from
// giving it back).
// Empty when the copy ran: its failures are this test's, with its output. Otherwise why the
// power could not be dropped, for the test to skip with.
std::string rerunWithoutFileModePower();

} // namespace tenrik::test

// The first line of a test that needs file modes to hold: where this process passes them, the
// test runs again in a copy without that power and ends here with the copy's result, or skips
// where the power cannot be dropped.
#define TENRIK_RUN_WITHOUT_FILE_MODE_POWER()                                            \
    do {                                                                                \
        if (::tenrik::test::passesFileModes()) {                                        \
            const std::string refusedDrop = ::tenrik::test::rerunWithoutFileModePower(); \
            if (!refusedDrop.empty())                                                   \
                GTEST_SKIP() << refusedDrop;                                            \
            return;                                                                     \
        }                                                                               \
    } while (false)
