/*
 * Writes each file item to a file under the output folder. getOutStream finds a path the item may
 * use, creates its parent folders, applies the overwrite mode and opens a file stream.
 * finishOperation closes that stream, writes a link's target text when its data came out empty,
 * and, when askMode is 0, sets the file's times and permissions. Folders are recorded in m_folders
 * as they are created and get their own metadata only in finishFolders. m_info, m_isLink and
 * m_linkTarget describe the current item and are refreshed at each getOutStream.
 */
#include "archive/FileExtractCallback.h"

#include <algorithm>
#include <filesystem>

#include "archive/SzAbstractArchiveHandler.h"
#include "archive/SzArchiveItem.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzInputArchive.h"
#include "archive/SzPathUtil.h"
#include "common/StrUtil.h"
#include "platform/FileAttributes.h"

namespace sz {

namespace fs = std::filesystem;

namespace {

// FILETIME splits one 64-bit count into two 32-bit halves; for example, high 1 and low 2 give
// 0x100000002.
uint64_t toUInt64(FILETIME time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Only regular files and folders get permission bits; a link or device entry written as a
// plain file keeps the default ones.
bool permissionsApply(uint32_t attributes, bool folder)
{
    // With the Unix extension bit set, the upper 16 bits hold a Unix mode whose type bits (0xF000)
    // are 0x4000 for a directory and 0x8000 for a regular file. A link mode 0120777 (0xA1FF) gives
    // type 0xA000, which matches neither, so its permissions are skipped. Type 0 means no type was
    // recorded.
    if (attributes & platform::kAttributeUnixExtension) {
        const uint32_t type = (attributes >> 16) & 0xF000U;
        if (type == 0)
            return true;
        return folder ? type == 0x4000U : type == 0x8000U;
    }
    // Without a Unix mode, only the reparse point attribute marks an entry whose permissions are
    // skipped.
    return (attributes & platform::kAttributeReparsePoint) == 0;
}

} // namespace

FileExtractCallback::FileExtractCallback(const SzInputArchive &archive, std::wstring outputFolder)
    : ArchiveExtractCallback(archive), m_archivePath(archive.archivePath()), m_outputFolder(std::move(outputFolder)),
      m_retainDirectories(archive.handler().retainDirectories())
{
}

FileExtractCallback::~FileExtractCallback()
{
    m_stream.reset();
}

void FileExtractCallback::releaseStream()
{
    m_stream.reset();
}

std::string FileExtractCallback::makeFolders(const std::vector<std::wstring> &components, std::size_t count)
{
    // The output folder and its parents are created first; errors land in ec and are not checked
    // here.
    std::string current = StrUtil::wideToUtf8(m_outputFolder);
    std::error_code ec;
    fs::create_directories(current, ec);
    for (std::size_t i = 0; i < count; ++i) {
        current += "/" + StrUtil::wideToUtf8(components[i]);
        // symlink_status does not follow links, so an existing link at any level stops the
        // extraction instead of being followed. Only the first count components are visited.
        const fs::file_status status = fs::symlink_status(current, ec);
        if (fs::is_symlink(status)) {
            throw SzException("The output path passes through a symbolic link", szErrorCode(kInvalidArchivePath),
                              StrUtil::utf8ToWide(current));
        }
        // Only a missing component is created; anything else in the way is left as it is.
        if (status.type() == fs::file_type::not_found)
            fs::create_directory(current, ec);
    }
    return current;
}

HRESULT FileExtractCallback::getOutStream(uint32_t index, ISequentialOutStream **outStream)
{
    // The link state is reset here so a previous item's link does not carry over to this one.
    m_info.load(archive(), index);
    m_isLink = false;
    m_linkTarget.clear();

    std::wstring name = m_info.path();
    // An item without a path takes the archive's stem as its name, or "[Content]" when there is no
    // archive path.
    if (name.empty())
        name = m_archivePath.empty() ? L"[Content]" : path::stem(m_archivePath);
    else if (!m_retainDirectories)
        name = path::fileName(name);

    // No value means the path is refused. An empty list means the path resolves to the output
    // folder itself, which only a folder item may be.
    const auto components = path::safeComponents(name);
    if (!components)
        throw SzException("The item path leaves the output folder", szErrorCode(kInvalidArchivePath), m_info.path());
    const bool folder = archive().isItemFolder(index);
    if (components->empty()) {
        if (folder)
            return S_OK; // the output folder itself
        throw SzException("The item path leaves the output folder", szErrorCode(kInvalidArchivePath), m_info.path());
    }

    if (folder) {
        // Without retained directories, folder items create nothing, because files are written by
        // name alone. Times are stored as 64-bit values so they can be applied after all files are
        // written.
        if (m_retainDirectories) {
            const std::string created = makeFolders(*components, components->size());
            m_outputPath = StrUtil::utf8ToWide(created);
            m_folders.push_back({created, m_info.attributes(), m_info.hasAttributes(), m_info.hasLastWriteTime(),
                                 m_info.hasLastWriteTime() ? toUInt64(m_info.lastWriteTime()) : 0,
                                 m_info.hasLastAccessTime(),
                                 m_info.hasLastAccessTime() ? toUInt64(m_info.lastAccessTime()) : 0});
        }
        return S_OK;
    }

    if (auto callback = m_handler.fileCallback())
        callback(name);
    // The last component is the file name, so only the ones before it become folders; the
    // empty-list check above guarantees there is at least one.
    const std::string parentPath = makeFolders(*components, components->size() - 1);
    const std::string filePath = parentPath + "/" + StrUtil::wideToUtf8(components->back());
    m_outputPath = StrUtil::utf8ToWide(filePath);

    std::error_code ec;
    // symlink_status means a link at the file path is itself the existing entry; fs::remove
    // deletes the link, not its target. Skip returns without setting outStream.
    const fs::file_status existing = fs::symlink_status(filePath, ec);
    if (existing.type() != fs::file_type::not_found && !ec) {
        switch (m_handler.overwriteMode()) {
        case OverwriteMode::None:
            throw SzException("Cannot delete output file", hresultErrorCode(E_ABORT), m_outputPath);
        case OverwriteMode::Skip:
            return S_OK;
        case OverwriteMode::Overwrite:
            if (!fs::remove(filePath, ec) || ec)
                throw SzException("Cannot delete output file", hresultErrorCode(E_ABORT), m_outputPath);
            break;
        }
    }

    SzArchiveItem item(index, &archive());
    m_isLink = item.isSymLink();
    if (m_isLink) {
        const SzPropVariant target = archive().itemProperty(index, kpidSymLink);
        if (target.isString())
            m_linkTarget = target.getString();
    }

    // m_stream keeps one reference and this AddRef is the library's.
    m_stream = ComPtr<ArchiveFileOutStream>(new ArchiveFileOutStream(m_outputPath, true));
    m_stream->AddRef();
    *outStream = m_stream.get();
    return S_OK;
}

void FileExtractCallback::finishFile()
{
    const std::string file = StrUtil::wideToUtf8(m_outputPath);
    if (m_info.hasLastWriteTime() || m_info.hasLastAccessTime()) {
        const uint64_t writeTime = m_info.hasLastWriteTime() ? toUInt64(m_info.lastWriteTime()) : 0;
        const uint64_t accessTime = m_info.hasLastAccessTime() ? toUInt64(m_info.lastAccessTime()) : 0;
        // When only one of the two times is known, nullptr is passed for the other.
        platform::setFileTimes(file, m_info.hasLastAccessTime() ? &accessTime : nullptr,
                               m_info.hasLastWriteTime() ? &writeTime : nullptr);
    }
    // Links are written as plain files, so a link's permissions are never applied to them.
    if (m_info.hasAttributes() && !m_isLink && permissionsApply(m_info.attributes(), false))
        platform::applyFileAttributes(file, m_info.attributes());
}

HRESULT FileExtractCallback::finishOperation(int32_t result)
{
    if (m_stream) {
        // Moving out of m_stream empties it before the close, so failedFiles no longer reports
        // this stream.
        ComPtr<ArchiveFileOutStream> stream = std::move(m_stream);
        // Formats that keep a link's target only as a property leave the data empty.
        if (m_isLink && !m_linkTarget.empty() && stream->bytesWritten() == 0) {
            const std::string target = StrUtil::wideToUtf8(m_linkTarget);
            uint32_t written = 0;
            stream->Write(target.data(), static_cast<uint32_t>(target.size()), &written);
        }
        std::error_code error;
        if (stream->fail() || !stream->close(error)) {
            // A failed close that left no error code gets io_error, so the stored FileError always
            // carries one.
            if (!error)
                error = std::make_error_code(std::errc::io_error);
            std::vector<FileError> files{{m_outputPath, error}};
            storeError(SzException("Could not extract the archive", hresultErrorCode(E_FAIL), std::move(files)));
            return E_FAIL;
        }
        stream.reset();
        if (askMode() == 0)
            finishFile();
    }
    // A nonzero library result fails the item even when its file closed without error.
    return result == 0 ? S_OK : E_FAIL;
}

std::vector<FileError> FileExtractCallback::failedFiles() const
{
    std::lock_guard lock(m_mutex);
    // Only the stream still open, the current item's, can be reported; its errno value is wrapped
    // in system_category.
    if (!m_stream)
        return {};
    const int error = m_stream->error();
    if (error == 0)
        return {};
    return {{m_outputPath, std::error_code(error, std::system_category())}};
}

void FileExtractCallback::finishFolders()
{
    std::lock_guard lock(m_mutex);
    // Longest path first puts every child before its parent, so a parent's restrictive permissions
    // are set only after no child needs to be reached through it. stable_sort keeps archive order
    // among paths of equal length.
    std::stable_sort(m_folders.begin(), m_folders.end(),
                     [](const FolderInfo &a, const FolderInfo &b) { return a.path.size() > b.path.size(); });
    for (const FolderInfo &folder : m_folders) {
        if (folder.hasAttributes && permissionsApply(folder.attributes, true))
            platform::applyFileAttributes(folder.path, folder.attributes);
        if (folder.hasWriteTime || folder.hasAccessTime)
            platform::setFileTimes(folder.path, folder.hasAccessTime ? &folder.accessTime : nullptr,
                                   folder.hasWriteTime ? &folder.writeTime : nullptr);
    }
}

} // namespace sz
