#pragma once
// A file output buffer over a POSIX descriptor: small writes reach the file gathered in the
// caller's buffer, large ones directly, symbolic links at the path are never followed, and every failing write,
// seek or close is kept (errno value) so a full disk cannot pass for success.
// Thread affinity: one thread at a time.
#include <cstdint>
#include <streambuf>
#include <string>

namespace platform {

class FileOutBuf : public std::streambuf
{
public:
    // The buffer stays owned by the caller and must outlive this object.
    FileOutBuf(char *buffer, std::size_t size);
    ~FileOutBuf() override;
    FileOutBuf(const FileOutBuf &) = delete;
    FileOutBuf &operator=(const FileOutBuf &) = delete;

    // Creates or truncates the file (mode 0666 less the umask); false with errno set.
    bool open(const std::string &path);
    bool isOpen() const { return m_fd >= 0; }
    // Writes out what is buffered and closes; false when any write or the close failed.
    bool close();
    // Sets the file's end; the buffered data and position stay.
    bool truncate(uint64_t size);
    // The first error seen (errno value), 0 when none.
    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *data, std::streamsize size) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    bool flushBuffer();
    bool writeAll(const char *data, std::size_t size);

    char *m_buffer;
    std::size_t m_size;
    int m_fd = -1;
    int64_t m_filePos = 0;
    int m_error = 0;
};

} // namespace platform
