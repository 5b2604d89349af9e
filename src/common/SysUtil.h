#pragma once
// System utilities: the user's data folder, the clock, random numbers, the processor
// architecture, the ending of the Windows programs of one name in the program's Wine prefix,
// and the WMI value queries behind the device identity.
// Static, stateless, any thread.
#include <cstdint>
#include <string>

class SysUtil
{
public:
    SysUtil() = delete;

    // The per-user application-data folder (XDG data home); empty when it cannot be found.
    // No separator at the end.
    static std::wstring getAppDataDir();
    // The user's documents folder (CSIDL_PERSONAL) as the Windows programs see it: the Wine
    // prefix's, once the prefix exists, else the user's own; empty when it cannot be found.
    static std::wstring getDocumentsDir();
    // Whole seconds since 1970-01-01 00:00 UTC by the wall clock.
    static int64_t currentSeconds();
    // Ends every Windows program called `name` (ignoring case) that runs under Wine in the
    // program's own prefix; native programs and programs of other prefixes of that name are left
    // alone. True when at least one process could be ended. Does not wait for them.
    static bool killProcessByName(const std::wstring &name);
    // Windows' processor architecture values: 9 x64, 12 ARM64, 0 x86, 6 Itanium, 0xFFFF unknown.
    static uint16_t getProcessorArchitecture();
    // A uniformly distributed integer from low to high, both included, from an engine seeded by
    // the system's random source on every call. Bounds given the wrong way round are swapped.
    static int32_t randomInt(int32_t low, int32_t high);

    // The text of one property of the first instance that a WMI query returns. Returns the
    // query's result (0 on success); `value` is left as it was when there is no instance or
    // the property has no text. A failure inside the WMI layer answers a failure code.
    static int32_t queryWmiValue(const std::wstring &property, const std::wstring &className,
                                 std::wstring &value, const std::wstring &condition);
    static int32_t getBiosSerial(std::wstring &value);
    static int32_t getDiskDriveSerial(std::wstring &value);
    static int32_t getProcessorId(std::wstring &value);
    static int32_t getProductUuid(std::wstring &value);
};
