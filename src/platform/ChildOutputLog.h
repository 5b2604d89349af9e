#pragma once
// What a started program writes to its standard output and error, carried into this program's
// log line by line under the program's name, in place of this program's terminal. One reading
// thread serves every followed program; it starts on first use and ends at exit. The cost of a
// chatty or hostile program is bounded: long lines are cut, and after a number of lines the rest
// is read and dropped. Thread affinity: any thread.
#include <string>

namespace platform {

class ChildOutputLog
{
public:
    ChildOutputLog() = delete;

    // Takes over `fd`, the reading end of the program's output pipe, and closes it once every
    // writer (the program and whatever inherited its output) has closed its end.
    static void follow(int fd, const std::string &name);

    static constexpr size_t kMaxLineBytes = 1000;
    static constexpr int kMaxLines = 2000;
};

} // namespace platform
