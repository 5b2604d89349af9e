/*
 * Thin static wrappers over the platform layer and the WMI client. The documents folder prefers
 * the Wine prefix's Shell Folders "Personal" value, converted to a Unix path, and falls back to
 * the native folder. The four identity getters all go through queryWmiValue with a fixed class,
 * property and condition.
 */
#include "common/SysUtil.h"

#include <chrono>
#include <exception>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "common/RegUtil.h"
#include "common/StrUtil.h"
#include "common/WmiClient.h"
#include "platform/ProcessList.h"
#include "platform/SystemInfo.h"
#include "platform/Wine.h"

std::wstring SysUtil::getAppDataDir()
{
    // The platform gives UTF-8 text, which is widened here.
    return StrUtil::utf8ToWide(platform::SystemInfo::userDataDir());
}

std::wstring SysUtil::getDocumentsDir()
{
    // The Windows programs run under Wine and look for their documents in the prefix.
    if (platform::Wine::installed() && platform::Wine::prefixExists()) {
        const auto value = RegUtil::value(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
            "Personal");
        // Only string values are used. A non-string value, a missing value or an empty converted
        // path all fall through to the native documents folder.
        if (value && (value->type == platform::REG_SZ || value->type == platform::REG_EXPAND_SZ)) {
            const std::string path = platform::Wine::toUnixPath(value->text());
            if (!path.empty())
                return StrUtil::utf8ToWide(path);
        }
    }
    return StrUtil::utf8ToWide(platform::SystemInfo::documentsDir());
}

int64_t SysUtil::currentSeconds()
{
    using namespace std::chrono;
    // duration_cast cuts the time down to whole seconds, dropping the fraction.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool SysUtil::killProcessByName(const std::wstring &name)
{
    return platform::ProcessList::killWineProgramsByName(StrUtil::wideToUtf8(name));
}

uint16_t SysUtil::getProcessorArchitecture()
{
    return platform::SystemInfo::processorArchitecture();
}

int32_t SysUtil::randomInt(int32_t low, int32_t high)
{
    if (high < low)
        std::swap(low, high); // the distribution's behaviour is undefined otherwise
    // With (5, 1) swapped as above, results run from 1 to 5.
    std::random_device source;
    std::mt19937 engine(source());
    return std::uniform_int_distribution<int32_t>(low, high)(engine);
}

int32_t SysUtil::queryWmiValue(const std::wstring &property, const std::wstring &className,
                               std::wstring &value, const std::wstring &condition)
{
    std::vector<WmiClient::Row> rows;
    int32_t hr;
    try {
        // The query asks for only the one property named.
        hr = WmiClient::query(rows, className, {property}, condition);
    } catch (const std::exception &) {
        // No connection to the data at all: answer as a failed query, never a crash.
        return WmiClient::WBEM_E_FAILED;
    }
    // A nonzero code is passed on as it is. Zero rows return 0 and leave value untouched.
    if (hr != 0 || rows.empty())
        return hr;
    const auto it = rows.front().find(property);
    if (it == rows.front().end())
        return hr;
    if (const std::wstring *text = std::get_if<std::wstring>(&it->second))
        value = text->substr(0, text->find(L'\0'));
    return hr;
}

int32_t SysUtil::getBiosSerial(std::wstring &value)
{
    return queryWmiValue(L"SerialNumber", L"Win32_BIOS", value, L"");
}

int32_t SysUtil::getDiskDriveSerial(std::wstring &value)
{
    // Only the drive with index 0 is asked for.
    return queryWmiValue(L"SerialNumber", L"Win32_DiskDrive", value, L"index = 0");
}

int32_t SysUtil::getProcessorId(std::wstring &value)
{
    return queryWmiValue(L"ProcessorId", L"Win32_Processor", value, L"");
}

int32_t SysUtil::getProductUuid(std::wstring &value)
{
    return queryWmiValue(L"UUID", L"Win32_ComputerSystemProduct", value, L"");
}
