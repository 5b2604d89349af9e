/*
 * Drives a Windows helper program under Wine through two close-on-exec pipes that serve as its
 * standard input and output. open spawns it and pings it until it answers. Each public call builds
 * one tab-separated request line; request writes it and gathers answer lines up to one starting
 * with "ok" or "err", and value or flag read the result from that last line. A failed write, end
 * of output or timeout stops the helper, after which every call returns its empty result until
 * open runs again.
 */
#include "platform/WinHelper.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/TextConversion.h"
#include "platform/Wine.h"

namespace platform {
namespace {

// A request is a handful of window calls; the first one waits for Wine to start the helper,
// which takes seconds on a busy machine.
constexpr int kAnswerTimeoutMs = 60000;

// Requests are single lines with tab-separated fields: no text of ours may add either.
bool plain(const std::wstring &text)
{
    return text.find_first_of(L"\t\r\n") == std::wstring::npos;
}

std::string hex(HWND hwnd)
{
    char buf[32];
    // Handles travel as bare lower-case hex, which findWindow reads back with base 16.
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(hwnd));
    return buf;
}

// Writes all of it. A helper that has gone must not end this program with SIGPIPE: the signal is
// blocked for this thread during the write and a pending one taken back before it is unblocked.
bool writeAll(int fd, const std::string &bytes)
{
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    size_t sent = 0;
    bool ok = true;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        // An interrupted write is retried; writing zero bytes counts as failure so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        sent += static_cast<size_t>(n);
    }
    // A SIGPIPE raised while blocked stays pending; it is consumed here with a zero timeout so
    // restoring the mask cannot deliver it.
    if (!ok && errno == EPIPE) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // Always yields at least one field: "" gives one empty field and "a\t" gives "a" and "",
        // so fields[0] needs no check.
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}

} // namespace

bool parseGuid(const std::string &text, GUID &guid)
{
    // The 32 digits split 8/4/4/16: "00112233-4455-6677-8899-aabbccddeeff" gives Data1 0x00112233,
    // Data2 0x4455, Data3 0x6677, and Data4 0x88, 0x99 … 0xff in text order.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
        digits += text[i];
    }
    const auto part = [&](size_t at, size_t len) {
        return static_cast<uint32_t>(std::strtoul(digits.substr(at, len).c_str(), nullptr, 16));
    };
    guid.Data1 = part(0, 8);
    guid.Data2 = static_cast<uint16_t>(part(8, 4));
    guid.Data3 = static_cast<uint16_t>(part(12, 4));
    for (size_t i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<uint8_t>(part(16 + 2 * i, 2));
    return true;
}

WinHelper::WinHelper() = default;

WinHelper::~WinHelper()
{
    stop();
}

std::string WinHelper::programPath()
{
    if (const char *env = std::getenv("TENRIK_WINHELPER"); env && env[0])
        return env;
    char self[4096];
    // readlink writes no terminator, so the path is built from its length n.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "tenrik-winhelper.exe";
}

bool WinHelper::open()
{
    if (isOpen())
        return true;
    const std::string program = programPath();
    if (access(program.c_str(), R_OK) != 0) {
        SPDLOG_ERROR("window helper missing: {}", program);
        return false;
    }
    int toHelper[2];
    int fromHelper[2];
    if (pipe2(toHelper, O_CLOEXEC) != 0)
        return false;
    if (pipe2(fromHelper, O_CLOEXEC) != 0) {
        close(toHelper[0]);
        close(toHelper[1]);
        return false;
    }
    m_process = Wine::start(program, {}, "", toHelper[0], fromHelper[1]);
    // Only the parent's ends stay open here, so a helper that exits gives end of file on m_out.
    close(toHelper[0]);
    close(fromHelper[1]);
    if (!m_process.valid()) {
        SPDLOG_ERROR("window helper not started: {}", Process::lastError());
        close(toHelper[1]);
        close(fromHelper[0]);
        return false;
    }
    m_in = toHelper[1];
    m_out = fromHelper[0];
    // Ready once it answers: Wine may take seconds to start it.
    if (!value("ping")) {
        SPDLOG_ERROR("window helper does not answer");
        return false;
    }
    return true;
}

bool WinHelper::isOpen() const
{
    return m_process.valid() && m_in >= 0 && m_out >= 0;
}

void WinHelper::stop()
{
    if (m_in >= 0) {
        // The end of its input ends the helper.
        close(m_in);
        m_in = -1;
    }
    if (m_out >= 0) {
        close(m_out);
        m_out = -1;
    }
    // Up to 5 s to exit after its input closes, then it is terminated.
    if (m_process.valid() && m_process.wait(5000) != Process::WaitResult::Ended)
        m_process.terminate(0);
    m_process = Process();
    // Leftover bytes belong to the old helper and must not be read as a reply by a new one.
    m_buffer.clear();
}

std::optional<std::vector<std::string>> WinHelper::request(const std::string &line)
{
    if (!isOpen())
        return std::nullopt;
    if (!writeAll(m_in, line + "\n")) {
        SPDLOG_WARN("window helper gone: {}", std::strerror(errno));
        stop();
        return std::nullopt;
    }
    std::vector<std::string> lines;
    // One deadline covers the whole answer, however many reads it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    for (;;) {
        size_t end;
        while ((end = m_buffer.find('\n')) != std::string::npos) {
            std::string answer = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            // A CR before the LF is dropped, so Windows line ends compare equal.
            if (!answer.empty() && answer.back() == '\r')
                answer.pop_back();
            // Lines before the closing "ok" or "err" line, such as pad lines, are kept for the
            // caller.
            const bool last = answer.rfind("ok", 0) == 0 || answer.rfind("err", 0) == 0;
            lines.push_back(std::move(answer));
            if (last)
                return lines;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            SPDLOG_WARN("window helper does not answer: {}", line);
            stop();
            return std::nullopt;
        }
        pollfd p{m_out, POLLIN, 0};
        const int rc = poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means the helper closed its output.
        if (n <= 0) {
            SPDLOG_WARN("window helper ended");
            stop();
            return std::nullopt;
        }
        m_buffer.append(buf, static_cast<size_t>(n));
    }
}

// The value of an "ok <value>" answer.
std::optional<std::string> WinHelper::value(const std::string &line)
{
    const auto answer = request(line);
    if (!answer || answer->empty())
        return std::nullopt;
    // "ok\tvalue" gives "value"; a bare "ok" gives an empty string.
    const std::vector<std::string> fields = splitTabs(answer->back());
    if (fields[0] != "ok") {
        SPDLOG_DEBUG("window helper refused {}: {}", line, answer->back());
        return std::nullopt;
    }
    return fields.size() > 1 ? fields[1] : std::string();
}

bool WinHelper::flag(const std::string &verb, HWND hwnd)
{
    if (!hwnd)
        return false;
    const auto answer = value(verb + "\t" + hex(hwnd));
    // True only for exactly "1"; an error, refusal or other value reads as false.
    return answer && *answer == "1";
}

HWND WinHelper::findWindow(const std::wstring &windowClass, const std::wstring &title)
{
    // A tab or line break would split or end the request line, so such text finds nothing.
    if (!plain(windowClass) || !plain(title))
        return 0;
    const auto answer = value("find\t" + TextConversion::utf8(windowClass) + "\t" + TextConversion::utf8(title));
    if (!answer)
        return 0;
    // strtoull stops at the first non-hex character, so an empty value gives 0, the no-window
    // result.
    return static_cast<HWND>(std::strtoull(answer->c_str(), nullptr, 16));
}

std::wstring WinHelper::windowText(HWND hwnd)
{
    if (!hwnd)
        return {};
    const auto answer = value("title\t" + hex(hwnd));
    return answer ? TextConversion::wide(*answer) : std::wstring();
}

bool WinHelper::isWindowVisible(HWND hwnd)
{
    return flag("visible", hwnd);
}

bool WinHelper::isIconic(HWND hwnd)
{
    return flag("iconic", hwnd);
}

bool WinHelper::isWindow(HWND hwnd)
{
    return flag("exists", hwnd);
}

bool WinHelper::setForegroundWindow(HWND hwnd)
{
    return flag("foreground", hwnd);
}

bool WinHelper::setActiveWindow(HWND hwnd)
{
    return flag("active", hwnd);
}

bool WinHelper::closeWindow(HWND hwnd)
{
    return flag("minimize", hwnd);
}

bool WinHelper::keyEvent(uint8_t virtualKey, bool keyUp)
{
    const auto answer = value("key\t" + std::to_string(virtualKey) + "\t" + (keyUp ? "1" : "0"));
    return answer.has_value();
}

std::optional<std::vector<WinePad>> WinHelper::directInputPads()
{
    const auto answer = request("pads");
    // The closing line must be ok.
    if (!answer || answer->empty() || answer->back().rfind("ok", 0) != 0)
        return std::nullopt;
    std::vector<WinePad> pads;
    // i + 1 < size leaves out the closing line; pad lines are "pad\tinstance\tproduct[\tname]",
    // and malformed ones are skipped.
    for (size_t i = 0; i + 1 < answer->size(); ++i) {
        const std::vector<std::string> f = splitTabs((*answer)[i]);
        WinePad pad;
        if (f.size() < 3 || f[0] != "pad" || !parseGuid(f[1], pad.instance) || !parseGuid(f[2], pad.product))
            continue;
        pad.name = f.size() > 3 ? f[3] : std::string();
        pads.push_back(std::move(pad));
    }
    return pads;
}

} // namespace platform
