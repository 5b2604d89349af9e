#pragma once
// Shared helpers of the archive tests: the real library, fixture archives made with the 7z
// command, and comparisons of extracted trees.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "archive/SzException.h"
#include "archive/SzLibrary.h"
#include "common/StrUtil.h"
#include "platform/DynamicLibrary.h"
#include "platform/FileAttributes.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

namespace archivetest {

namespace fs = std::filesystem;

inline std::wstring libraryPath()
{
    return StrUtil::utf8ToWide(platform::sevenZipLibraryPath());
}

// Bytes that do not compress (a fixed pseudo-random sequence).
inline std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

inline std::wstring wide(const std::string &utf8)
{
    return StrUtil::utf8ToWide(utf8);
}

inline std::string narrow(const std::wstring &text)
{
    return StrUtil::wideToUtf8(text);
}

// Packs the folder's contents with the 7z command (type "zip" or "7z"), extra switches after.
inline void pack(const fs::path &source, const std::string &archive, const std::string &type,
                 std::vector<std::string> extra = {})
{
    std::vector<std::string> args{"7z", "a", "-t" + type, archive, "."};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(tenrik::test::runProgram(args, source.string()), 0) << archive;
}

inline struct stat statOf(const fs::path &path)
{
    struct stat st{};
    lstat(path.c_str(), &st);
    return st;
}

// Same files and folders with the same bytes and the same modification seconds.
inline void expectSameTree(const fs::path &expected, const fs::path &actual)
{
    ASSERT_EQ(tenrik::test::listTree(expected), tenrik::test::listTree(actual));
    for (const auto &entry : fs::recursive_directory_iterator(expected)) {
        const fs::path other = actual / fs::relative(entry.path(), expected);
        if (entry.is_regular_file()) {
            EXPECT_EQ(tenrik::test::readBytes(entry.path()), tenrik::test::readBytes(other)) << other;
        }
        EXPECT_EQ(statOf(entry.path()).st_mtim.tv_sec, statOf(other).st_mtim.tv_sec) << other;
    }
}

// Expects the call to raise SzException with this text and code.
template <class F>
sz::SzException expectSzException(F &&call, const std::string &what, std::error_code code)
{
    try {
        call();
    } catch (const sz::SzException &e) {
        EXPECT_EQ(std::string(e.what()), what);
        EXPECT_EQ(e.code(), code) << e.code().category().name() << " " << e.code().value();
        return e;
    }
    ADD_FAILURE() << "no SzException, expected: " << what;
    return sz::SzException("none", std::error_code());
}

} // namespace archivetest
