#pragma once
// Archive fixtures made at test time: running the 7z command, a tree of sample files, and Zip
// archives written byte by byte for entries no archiver would write (climbing paths, links).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tenrik::test {

// Runs a program (looked up in PATH) with the arguments, output discarded; its exit status,
// or -1 when it could not be started.
int runProgram(const std::vector<std::string> &args, const std::string &workingDir = {});
// The same with the standard output captured.
int runProgramOutput(const std::vector<std::string> &args, std::string &output, const std::string &workingDir = {});

// Fills the folder with: nested folders, an empty file, an empty folder, Chinese names,
// a 1 MiB random file and an executable script. Returns the relative paths of its files.
std::vector<std::string> makeSampleTree(const std::filesystem::path &root);

// Every file and folder under root (relative paths, sorted), links not followed.
std::vector<std::string> listTree(const std::filesystem::path &root);

// Number of items the 7z command lists in the archive.
int sevenZipItemCount(const std::string &archive);

// A Zip archive written entry by entry, stored (no compression).
class ZipBuilder
{
public:
    // A regular file made on Unix with the mode's permission bits.
    void addFile(const std::string &name, const std::string &data, uint32_t mode = 0100644);
    // A symbolic link made on Unix: the data is the target text.
    void addSymlink(const std::string &name, const std::string &target);
    void addFolder(const std::string &name);
    std::string bytes() const;

private:
    struct Entry
    {
        std::string name;
        std::string data;
        uint32_t externalAttributes;
    };
    std::vector<Entry> m_entries;
};

uint32_t crc32(const std::string &data);

} // namespace tenrik::test
