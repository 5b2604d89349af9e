/*
 * Makes a uniquely named folder under the system temporary folder and removes it with its contents
 * when the object dies, plus helpers that write and read whole files as bytes.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

#include "common/StrUtil.h"

namespace fs = std::filesystem;

namespace tenrik::test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "tenrik-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the folder, so on success pattern already
    // holds the new path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Owner permissions go back on the top folder before removal; errors land only in ec, so the
    // destructor never throws.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string &relative) const
{
    return (m_path / fs::path(relative)).string();
}

std::wstring TempDir::wfile(const std::string &relative) const
{
    return StrUtil::utf8ToWide(file(relative));
}

void writeBytes(const fs::path &path, const std::string &bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("write failed: " + path.string());
}

std::string readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tenrik::test
