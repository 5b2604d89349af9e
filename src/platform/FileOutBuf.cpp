/*
 * Implements the streambuf over a raw descriptor. Small puts collect in the caller's buffer, and
 * flushBuffer sends them to writeAll when the buffer fills, a seek happens, sync is called or the
 * buffer is closed. writeAll keeps m_filePos (bytes written) and the first errno in m_error. After
 * the first error, every write fails, so close and error() report it.
 */
#include "platform/FileOutBuf.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Blocks from this size on are written as they come; smaller ones are gathered.
constexpr std::size_t kDirectWrite = 32 * 1024;

} // namespace

// Output goes to the caller's buffer even before open. Writes then fail with EBADF when they are
// flushed.
FileOutBuf::FileOutBuf(char *buffer, std::size_t size) : m_buffer(buffer), m_size(size)
{
    setp(m_buffer, m_buffer + m_size);
}

FileOutBuf::~FileOutBuf()
{
    close();
}

bool FileOutBuf::open(const std::string &path)
{
    // O_NOFOLLOW makes open fail when the path's last part is a symbolic link, and the file is
    // truncated to empty.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    setp(m_buffer, m_buffer + m_size);
    m_filePos = 0;
    return true;
}

bool FileOutBuf::close()
{
    // Closing a buffer that is not open reports the error kept from earlier, for example from a
    // failed open.
    if (m_fd < 0)
        return m_error == 0;
    flushBuffer();
    if (::close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
    return m_error == 0;
}

bool FileOutBuf::truncate(uint64_t size)
{
    if (m_fd < 0)
        return false;
    return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

bool FileOutBuf::writeAll(const char *data, std::size_t size)
{
    // Once an error is kept, later writes are refused at once, so the first errno is never
    // overwritten.
    if (m_fd < 0 || m_error != 0) {
        if (m_error == 0)
            m_error = EBADF;
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        // A partial write moves forward and the loop writes the rest; EINTR simply retries.
        m_filePos += n;
    }
    return true;
}

bool FileOutBuf::flushBuffer()
{
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    // The put area is reset before writing, so a failed write still drops the pending bytes rather
    // than keeping them for a retry.
    setp(m_buffer, m_buffer + m_size);
    return pending == 0 || writeAll(m_buffer, pending);
}

FileOutBuf::int_type FileOutBuf::overflow(int_type c)
{
    if (!flushBuffer())
        return traits_type::eof();
    // The eof passed by pubsync-style calls only flushes; any other character goes into the
    // freshly emptied buffer.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize FileOutBuf::xsputn(const char *data, std::streamsize size)
{
    const auto count = static_cast<std::size_t>(size);
    const auto room = static_cast<std::size_t>(epptr() - pptr());
    // Large blocks go straight to the file once the buffer is out of the way: copying them
    // through the buffer first costs more than the system call it saves.
    if (count >= kDirectWrite) {
        if (!flushBuffer())
            return 0;
        return writeAll(data, count) ? size : 0;
    }
    // A block that fits is copied without any system call.
    if (count <= room) {
        traits_type::copy(pptr(), data, count);
        pbump(static_cast<int>(count));
        return size;
    }
    // A block that does not fit the remaining room is placed at the start of the emptied buffer.
    if (!flushBuffer())
        return 0;
    traits_type::copy(pptr(), data, count);
    pbump(static_cast<int>(count));
    return size;
}

int FileOutBuf::sync()
{
    return flushBuffer() ? 0 : -1;
}

FileOutBuf::pos_type FileOutBuf::seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode)
{
    if (m_fd < 0)
        return pos_type(off_type(-1));
    // Asking for the position must not write the buffer out.
    if (offset == 0 && dir == std::ios_base::cur)
        return pos_type(off_type(m_filePos + (pptr() - pbase())));
    // Any real seek first writes out the pending data, so the lseek moves from the true end of
    // what was written.
    if (!flushBuffer())
        return pos_type(off_type(-1));
    const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t result = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (result < 0)
        return pos_type(off_type(-1));
    // m_filePos follows the descriptor's offset, so later position queries add the buffered bytes
    // to the right base.
    m_filePos = result;
    return pos_type(off_type(result));
}

FileOutBuf::pos_type FileOutBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

} // namespace platform
