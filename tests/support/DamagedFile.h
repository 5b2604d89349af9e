#pragma once
// A file damaged inside, as a failing disk or an interrupted copy leaves one: its header and the
// rest as they were, a stretch in between overwritten. Test thread.
#include <cstddef>
#include <filesystem>

namespace tenrik::test {

// Overwrites `count` bytes from `offset` with bytes of a fixed pseudo-random sequence; false
// (the file untouched) when the file does not reach that far or cannot be written.
bool damageInside(const std::filesystem::path &path, std::size_t offset = 5000, std::size_t count = 6000);

} // namespace tenrik::test
