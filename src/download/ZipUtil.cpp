#include "download/ZipUtil.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "archive/SzArchiveReader.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "archive/SzFileCompressor.h"
#include "archive/SzLibrary.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "platform/DynamicLibrary.h"

namespace {

std::string utf8(const std::wstring &text)
{
    return StrUtil::wideToUtf8(text);
}

bool isNoRoom(const std::error_code &code)
{
    const std::error_condition condition = code.default_error_condition();
    return condition == std::errc::no_space_on_device || condition == std::error_condition(EDQUOT, std::generic_category());
}

// Whether the failure, or the write of one of its files, found the disk full.
bool failedForRoom(const std::system_error &e)
{
    if (isNoRoom(e.code()))
        return true;
    if (const auto *archiveError = dynamic_cast<const sz::SzException *>(&e))
        for (const sz::FileError &file : archiveError->fileErrors())
            if (isNoRoom(file.code))
                return true;
    return false;
}

} // namespace

bool ZipUtil::extract(const std::wstring &zipFile, const std::wstring &saveMenu, const std::function<bool()> &stopped,
                      bool *noRoom)
{
    if (noRoom)
        *noRoom = false;
    if (saveMenu.empty() || zipFile.empty())
        return false;
    SPDLOG_INFO("extract. zipFile {}, saveMenu {}", utf8(zipFile), utf8(saveMenu));
    try {
        const sz::SzLibrary library(StrUtil::utf8ToWide(platform::sevenZipLibraryPath()));
        sz::SzArchiveReader reader(library, zipFile, sz::format::Zip, std::wstring());
        // Once the callback has asked to cancel, a run that still returns is not taken as
        // complete: the library may have ended the current item early.
        std::atomic<bool> cancelled{false};
        if (stopped) {
            reader.setProgressCallback([&stopped, &cancelled](uint64_t) {
                if (!cancelled.load() && stopped())
                    cancelled.store(true);
                return !cancelled.load();
            });
        }
        reader.test();
        if (!cancelled)
            reader.extractTo(saveMenu);
        if (cancelled) {
            SPDLOG_INFO("extract stopped. zipFile {}", utf8(zipFile));
            return false;
        }
        SPDLOG_INFO("extract success. zipFile {}, saveMenu {}", utf8(zipFile), utf8(saveMenu));
        return true;
    } catch (const std::system_error &e) {
        // A cancelled run says nothing about the archive: it stays for the next start.
        if (stopped && stopped()) {
            SPDLOG_INFO("extract stopped. zipFile {}", utf8(zipFile));
            return false;
        }
        SPDLOG_ERROR("{}. code {}", e.what(), e.code().value());
        // Only the library's own data-error verdict means the download is damaged; a system
        // error 2 (a missing file or folder) must not cost a good archive.
        if (e.code() == sz::operationErrorCode(sz::kDataError))
            FileUtil::remove(zipFile);
        else if (noRoom)
            *noRoom = failedForRoom(e);
    } catch (const std::exception &e) {
        SPDLOG_ERROR("failed to load the 7-zip library. {}", e.what());
    }
    SPDLOG_WARN("extract fail. zipFile {}, saveMenu {}", utf8(zipFile), utf8(saveMenu));
    return false;
}

bool ZipUtil::compress(const std::vector<std::wstring> &files, const std::wstring &zipFile)
{
    const std::wstring archive = FileUtil::normalizeSeparators(zipFile);
    try {
        std::vector<std::wstring> paths;
        paths.reserve(files.size());
        for (const std::wstring &file : files)
            paths.push_back(FileUtil::normalizeSeparators(file));
        const sz::SzLibrary library(StrUtil::utf8ToWide(platform::sevenZipLibraryPath()));
        const sz::SzFileCompressor compressor(library, sz::format::Zip);
        compressor.compress(paths, archive);
        return true;
    } catch (const std::system_error &e) {
        SPDLOG_ERROR("{}. code {}", e.what(), e.code().value());
        if (e.code() == sz::operationErrorCode(sz::kDataError))
            FileUtil::remove(archive);
    } catch (const std::exception &e) {
        SPDLOG_ERROR("failed to load the 7-zip library. {}", e.what());
    }
    return false;
}
