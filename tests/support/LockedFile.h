#pragma once
// A file that neither the program nor its folder's owner can change or remove for the length of
// a scope, as on a user's machine where it was made immutable or read-only: as root the file is
// made immutable (chattr +i; root ignores modes); otherwise the file and its folder lose their
// write bits. Undone on destruction, so that the temporary folder can be removed. Test thread.
#include <filesystem>
#include <string>

namespace tenrik::test {

// Runs chattr with the flag ("+i", "-a", ...) on the path: empty when it did, else its own words
// (a file system without the attribute, no capability), for a test to skip with.
std::string chattr(const std::string &flag, const std::filesystem::path &path);

class LockedFile
{
public:
    explicit LockedFile(std::filesystem::path path);
    ~LockedFile();
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    // Empty when the file is locked; otherwise why this machine does not allow it (a test
    // skips with it).
    const std::string &refused() const { return m_refused; }

private:
    void unlock();

    std::filesystem::path m_path;
    std::string m_refused;
    bool m_immutable = false;
    bool m_modes = false;
};

} // namespace tenrik::test
