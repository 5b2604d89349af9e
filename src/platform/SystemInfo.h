#pragma once
// Facts about the machine the program runs on. Any thread.
#include <cstdint>
#include <string>

namespace platform {

class SystemInfo
{
public:
    SystemInfo() = delete;

    // Processor architecture in the values Windows uses: 0 x86, 5 ARM, 6 Itanium, 9 x64,
    // 12 ARM64, 0xFFFF unknown; from uname's machine name.
    static uint16_t processorArchitecture();
    // The processors this process may run on (its affinity, which a container or taskset
    // narrows), at least 1.
    static unsigned usableProcessors();
    // The per-user data folder ($XDG_DATA_HOME, else ~/.local/share); empty when unknown.
    static std::string userDataDir();
    // The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents), the folder Wine links
    // a new prefix's "Documents" to; empty when unknown.
    static std::string documentsDir();
};

} // namespace platform
