#pragma once
// Answers the WQL queries the program asks of WMI ("SELECT a, b FROM Class [WHERE ...]") from
// what Linux shows: /sys (DMI, block and PCI devices), /proc/cpuinfo, /etc/machine-id, CPUID,
// the attached game controllers and the pci.ids names of display adapters. Where the firmware tables are missing (virtual machines,
// containers) the machine id stands in, so identifiers stay non-empty and stable. The file root
// is configurable so tests can run on fixtures. Any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// A property value: null (no value), text, integer or boolean.
using WmiValue = std::variant<std::monostate, std::wstring, int64_t, bool>;
using WmiRow = std::map<std::wstring, WmiValue>;

class WmiProvider
{
public:
    WmiProvider() = delete;

    static constexpr int32_t S_OK_ = 0;
    static constexpr int32_t WBEM_E_FAILED = static_cast<int32_t>(0x80041001);
    static constexpr int32_t WBEM_E_INVALID_CLASS = static_cast<int32_t>(0x80041010);
    static constexpr int32_t WBEM_E_INVALID_QUERY = static_cast<int32_t>(0x80041017);
    static constexpr int32_t WBEM_E_INVALID_QUERY_TYPE = static_cast<int32_t>(0x80041018);

    // Where "/sys", "/proc" and "/etc" are looked up; by default the environment's
    // TENRIK_WMI_ROOT when set (a test seam for whole programs), else "/".
    static void setRoot(const std::string &root);
    static std::string root();
    // True when the root folder can be read (the "connection" of a client).
    static bool available();

    // Runs one WQL query. Each row holds the selected properties the class has (a missing value
    // is null; a property the class does not have is absent). Class and property names ignore
    // case. Returns 0, or a WBEM error for a malformed query or an unknown class. May throw when
    // a class source fails; the client turns that into a failure code.
    static int32_t execQuery(const std::wstring &wql, std::vector<WmiRow> &rows);

    // Adds or replaces a class (an extension point; tests use it for classes that fail).
    using ClassSource = std::function<std::vector<WmiRow>()>;
    static void registerClass(const std::wstring &className, ClassSource source);
    static void unregisterClass(const std::wstring &className);

    // The processor id in Windows' form: CPUID leaf 1, EDX then EAX, 16 upper-case hex digits;
    // empty where CPUID does not exist.
    static std::wstring cpuidProcessorId();
};

} // namespace platform
