#pragma once
// Test seam for the tests that end the program with SIGKILL in the middle of file work: when
// the environment variable TENRIK_TEST_PAUSE_AT names the point reached, the thread prints
// "paused at <point>" on the standard error stream and waits there until the process is ended.
// Without the variable it does nothing. Any thread.
class TestPause
{
public:
    TestPause() = delete;
    static void at(const char *point);
};
