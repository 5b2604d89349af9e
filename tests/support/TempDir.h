#pragma once
// A fresh folder under the system temporary folder, removed with everything in it on destruction.
#include <filesystem>
#include <string>

namespace tenrik::test {

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // UTF-8 text of a path inside the folder.
    std::string file(const std::string &relative) const;
    // Wide text of a path inside the folder (the program's interfaces take wide paths).
    std::wstring wfile(const std::string &relative) const;

private:
    std::filesystem::path m_path;
};

// Writes bytes to a file, creating its parent folders.
void writeBytes(const std::filesystem::path &path, const std::string &bytes);
// Reads a whole file as bytes; empty when it cannot be read.
std::string readBytes(const std::filesystem::path &path);

} // namespace tenrik::test
