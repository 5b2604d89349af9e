/*
 * Compares the point with an environment variable read once per process and, on a match, announces
 * it and blocks the thread for good.
 */
#include "app/TestPause.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

void TestPause::at(const char *point)
{
    static const char *const wanted = std::getenv("TENRIK_TEST_PAUSE_AT");
    if (!wanted || std::strcmp(wanted, point) != 0)
        return;
    const std::string line = std::string("paused at ") + point + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0)
        return;
    for (;;)
        ::pause();
}
