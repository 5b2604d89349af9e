/*
 * Overwrites a stretch of a file in place with seeded pseudo-random bytes after checking that the
 * file reaches offset + count, then reads it back to confirm the write.
 */
#include "support/DamagedFile.h"

#include "support/TempDir.h"

#include <random>
#include <string>

namespace tenrik::test {

bool damageInside(const std::filesystem::path &path, std::size_t offset, std::size_t count)
{
    std::string bytes = readBytes(path);
    if (bytes.size() < offset + count)
        return false;
    std::mt19937 random(20261214);
    for (std::size_t i = offset; i < offset + count; ++i)
        bytes[i] = static_cast<char>(random() & 0xff);
    writeBytes(path, bytes);
    return readBytes(path) == bytes;
}

} // namespace tenrik::test
