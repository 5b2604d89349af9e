/*
 * Computes a file's MD5 by hashing 4 MiB blocks while a helper thread reads the following block
 * into a second buffer. fileMd5 opens the file and creates a BlockReader, whose thread fills
 * blocks 0, 1, 0, … as each is released. fileMd5 then pulls blocks with next until it gets a zero
 * or negative length. Each block is released by the call that follows it. The reader is destroyed,
 * which joins its thread, before the descriptor is closed.
 */
#include "download/Md5File.h"

#include "common/Md5.h"
#include "common/StrUtil.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// 4 << 20 = 4,194,304 bytes, the size of each of the two buffers.
constexpr std::size_t kBlock = std::size_t(4) << 20;

// Two blocks in turn: a reader thread fills one while the caller hashes the other, so the
// reading costs no time of its own.
class BlockReader
{
public:
    // Both buffers exist before the thread starts, because run writes into block 0 at once.
    explicit BlockReader(int fd) : m_fd(fd)
    {
        for (auto &b : m_blocks)
            b.data.reset(new char[kBlock]);
        m_thread = std::thread([this] { run(); });
    }
    // m_quit is set under the lock so that a waiting predicate sees it. join also waits out a read
    // in progress, and it returns at once if run already ended after the last block.
    ~BlockReader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next block's bytes; 0 at the end, -1 on a read error. The block stays valid until the
    // next call.
    ssize_t next(const char *&data)
    {
        std::unique_lock lock(m_mutex);
        // m_consumed is -1 only before the first call, when no block has been handed out yet.
        if (m_consumed >= 0) {
            // The block handed out last time is free again.
            m_blocks[m_consumed].full = false;
            m_changed.notify_all();
        }
        const int index = m_nextIndex;
        // Blocks are taken strictly in turn, so the caller sees the file's bytes in order.
        m_changed.wait(lock, [&] { return m_blocks[index].full; });
        m_consumed = index;
        m_nextIndex = 1 - index;
        data = m_blocks[index].data.get();
        // After a length of 0 or -1 the thread has returned, so the caller must stop calling, as
        // fileMd5 does.
        return m_blocks[index].length;
    }

private:
    struct Block
    {
        std::unique_ptr<char[]> data;
        ssize_t length = 0;
        bool full = false;
    };

    void run()
    {
        for (int index = 0;; index = 1 - index) {
            {
                std::unique_lock lock(m_mutex);
                // Block `index` is refilled only after next has released it, which keeps the
                // caller's current block untouched.
                m_changed.wait(lock, [&] { return m_quit || !m_blocks[index].full; });
                if (m_quit)
                    return;
            }
            ssize_t total = 0;
            // Short reads are repeated until the block is full or the file ends; for example, a 10
            // MiB file yields 4, 4 and 2 MiB, then a 0-length block.
            while (total < static_cast<ssize_t>(kBlock)) {
                const ssize_t n = ::read(m_fd, m_blocks[index].data.get() + total, kBlock - static_cast<std::size_t>(total));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    // An error discards the bytes already read into this block; -1 tells the
                    // caller to fail.
                    total = -1;
                    break;
                }
                if (n == 0)
                    break;
                total += n;
            }
            std::lock_guard lock(m_mutex);
            m_blocks[index].length = total;
            m_blocks[index].full = true;
            m_changed.notify_all();
            if (total <= 0)
                return; // the end, or an error: the caller stops at this block
        }
    }

    int m_fd;
    Block m_blocks[2];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nextIndex = 0;
    int m_consumed = -1;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

std::string fileMd5(const std::wstring &path, const std::function<bool()> &stopped)
{
    const int fd = ::open(StrUtil::wideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Md5 md5;
    bool ok = true;
    {
        // The inner scope ends the reader, joining its thread, before close.
        BlockReader reader(fd);
        for (;;) {
            if (stopped && stopped()) {
                ok = false;
                break;
            }
            const char *data = nullptr;
            const ssize_t n = reader.next(data);
            // A negative length fails the hash, while 0 is the normal end.
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            // n is at most kBlock here, so the narrowing cast loses nothing.
            md5.update(data, static_cast<uint32_t>(n));
        }
    }
    ::close(fd);
    if (!ok)
        return std::string();
    return md5.finalize().hexdigest();
}
