#include "download/Md5File.h"

#include "common/Md5.h"
#include "common/StrUtil.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

std::string fileMd5(const std::wstring &path)
{
    const int fd = ::open(StrUtil::wideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr std::size_t block = std::size_t(1) << 20;
    const std::unique_ptr<char[]> buffer(new char[block]);
    Md5 md5;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        md5.update(buffer.get(), static_cast<uint32_t>(n));
    }
    ::close(fd);
    if (!ok)
        return std::string();
    return md5.finalize().hexdigest();
}
