#include "support/FileModePower.h"

#include "support/TestCopy.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tenrik::test {

namespace {

constexpr int kPowers[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
// The copy's exit code when the power could not be dropped before it started; its words are on
// standard error.
constexpr int kRefused = 125;
// Set in the copy, which never starts another.
constexpr char kCopyVariable[] = "TENRIK_TEST_WITHOUT_FILE_MODE_POWER";

struct Capabilities
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool readCapabilities(Capabilities &caps)
{
    return ::syscall(SYS_capget, &caps.header, caps.data) == 0;
}

// Between fork and exec only calls that are safe in a child of a threaded process: no
// allocation, no locks.
void say(const char *text)
{
    (void)!::write(STDERR_FILENO, text, std::strlen(text));
}

[[noreturn]] void refuse(const char *what)
{
    const int error = errno;
    char digits[12];
    int at = sizeof digits;
    digits[--at] = '\0';
    int rest = error;
    do {
        digits[--at] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0 && at > 0);
    say(what);
    say(" refused, errno ");
    say(digits + at);
    say("\n");
    ::_exit(kRefused);
}

// Root is given every capability of the bounding set again at exec, which only a process with
// CAP_SETPCAP may change; no_new_privs instead keeps the exec from giving back more than the
// permitted set holds.
void dropPower()
{
    Capabilities caps;
    if (!readCapabilities(caps))
        refuse("capget");
    for (int power : kPowers) {
        __user_cap_data_struct &word = caps.data[CAP_TO_INDEX(power)];
        word.effective &= ~CAP_TO_MASK(power);
        word.permitted &= ~CAP_TO_MASK(power);
        word.inheritable &= ~CAP_TO_MASK(power);
    }
    if (::syscall(SYS_capset, &caps.header, caps.data) != 0)
        refuse("capset");
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        refuse("prctl(PR_SET_NO_NEW_PRIVS)");
}

} // namespace

bool passesFileModes()
{
    Capabilities caps;
    if (!readCapabilities(caps))
        return ::geteuid() == 0;
    for (int power : kPowers) {
        if (caps.data[CAP_TO_INDEX(power)].effective & CAP_TO_MASK(power))
            return true;
    }
    return false;
}

std::string rerunWithoutFileModePower()
{
    if (qEnvironmentVariableIsSet(kCopyVariable)) {
        ADD_FAILURE() << "the copy started without the power to pass file modes still has it";
        return {};
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kCopyVariable, QStringLiteral("1"));
    const TestCopyRun copy = runCurrentTestInCopy(env, &dropPower);
    if (!copy.ended) {
        ADD_FAILURE() << "the copy without the power to pass file modes did not end";
        return {};
    }
    if (copy.normalExit && copy.exitCode == kRefused)
        return "the power to pass file modes cannot be dropped here: " + copy.output.trimmed().toStdString();
    EXPECT_TRUE(copy.passed()) << "without the power to pass file modes:\n" << copy.output.toStdString();
    return {};
}

} // namespace tenrik::test
