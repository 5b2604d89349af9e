/*
 * Derives a machine identity from four hardware identifiers, and gives an enciphered text of those
 * identifiers. Both public calls fill the same four sources with makeSources, read them with
 * readSources and format them with deviceText. getDeviceId3 also builds a fixed-width string from
 * the values, hashes it with MD5 and keeps 16 hex characters in g_identity under g_mutex, until
 * resetCache clears it. Log lines that carry identifiers go through logEnciphered.
 */
#include "app/ComputerUtil.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <exception>
#include <mutex>

#include "common/AesUtil.h"
#include "common/Md5.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"

namespace {

const std::string kDeviceKey = "QM738B4250096283";

// tag names the source in error lines; query fills the text and returns 0 on success; minLength is
// the width the value is padded to.
struct Source
{
    const char *tag;
    int32_t (*query)(std::wstring &);
    size_t minLength;
    int32_t status = 0;
    std::string value;
};

// Reads the four identifiers in order, all before any is examined; normalises them (upper case,
// UTF-8, left-padded with '0' to the minimum length). False, with one error line naming the
// first failing source, when a query failed or gave nothing; the line carries the caller's
// function name.
bool readSources(Source (&sources)[4], const char *caller)
{
    // Built once with the caller's name, so error lines name the public function rather than this
    // helper.
    const spdlog::source_loc where{__FILE__, __LINE__, caller};
    std::wstring texts[4];
    for (int i = 0; i < 4; ++i) {
        try {
            sources[i].status = sources[i].query(texts[i]);
        } catch (const std::exception &) {
            // An exception counts as a failed query, reported like a non-zero status.
            sources[i].status = static_cast<int32_t>(0x80041001); // failed inside the WMI layer
        }
    }
    for (int i = 0; i < 4; ++i)
        sources[i].value = StrUtil::wideToUtf8(StrUtil::toUpperW(texts[i]));
    for (Source &s : sources) {
        if (s.status != 0) {
            spdlog::default_logger_raw()->log(where, spdlog::level::err,
                                              "failed to obtain device information. ps: {}, ns: {}",
                                              s.tag, s.status);
            return false;
        }
        if (s.value.empty()) {
            spdlog::default_logger_raw()->log(where, spdlog::level::err,
                                              "failed to obtain device information. ps: {}, vs: 0",
                                              s.tag);
            return false;
        }
        // Only pads, never cuts: a processor id "1A" with minimum 4 becomes "001A", a longer one
        // is kept whole.
        if (s.value.size() < s.minLength)
            s.value.insert(0, s.minLength - s.value.size(), '0');
    }
    return true;
}

void makeSources(Source (&sources)[4])
{
    // The order matters: getDeviceId3 takes its pieces by index.
    sources[0] = Source{"F", &SysUtil::getBiosSerial, 8, 0, {}};
    sources[1] = Source{"A", &SysUtil::getDiskDriveSerial, 4, 0, {}};
    sources[2] = Source{"B", &SysUtil::getProcessorId, 4, 0, {}};
    sources[3] = Source{"E", &SysUtil::getProductUuid, 13, 0, {}};
}

std::string deviceText(const Source (&s)[4])
{
    return fmt::format("machineGuid:{}, diskDriveSn:{}, cpuId:{}, smBoisUuid:{}", s[0].value,
                       s[1].value, s[2].value, s[3].value);
}

void logEnciphered(const std::string &plain, const char *caller)
{
    spdlog::default_logger_raw()->log(spdlog::source_loc{__FILE__, __LINE__, caller},
                                      spdlog::level::info, "{}",
                                      "A-" + AesUtil::encrypt(plain, kDeviceKey));
}

std::mutex g_mutex;
std::string g_identity;

} // namespace

std::string ComputerUtil::getDeviceId3()
{
    std::lock_guard lock(g_mutex);
    // The whole computation runs under the lock, so concurrent first callers wait and the hardware
    // is read once.
    if (!g_identity.empty())
        return g_identity;
    Source sources[4];
    makeSources(sources);
    // A failure returns empty and caches nothing, so the next call reads again.
    if (!readSources(sources, __func__))
        return {};
    // The padding guarantees widths of at least 8, 4, 4 and 13, so every substr stays in range;
    // the result is 28 characters, the last 12 of the UUID value among them.
    const std::string composite = sources[0].value.substr(0, 8) + sources[1].value.substr(0, 4)
                                  + sources[2].value.substr(0, 4)
                                  + sources[3].value.substr(sources[3].value.size() - 12);
    logEnciphered(deviceText(sources), __func__);
    logEnciphered(fmt::format("generate deviceId:{}", composite), __func__);
    const std::string md5_32 = StrUtil::toUpper(Md5(composite).hexdigest());
    // Characters 8 to 23 of the 32-character upper-case digest.
    const std::string md5_16 = md5_32.substr(8, 16);
    g_identity = md5_16;
    logEnciphered(fmt::format("md5_32 {}, md5_16 {}", md5_32, md5_16), __func__);
    return md5_16;
}

std::string ComputerUtil::getDeviceInfo()
{
    Source sources[4];
    makeSources(sources);
    if (!readSources(sources, __func__))
        return {};
    // Not cached and not under g_mutex; reads the hardware each time.
    return AesUtil::encrypt(deviceText(sources), kDeviceKey);
}

void ComputerUtil::resetCache()
{
    std::lock_guard lock(g_mutex);
    g_identity.clear();
}
