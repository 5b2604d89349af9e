/*
 * Reads a disk entry's link type, followed type, attribute record and regular-file size once at
 * construction, either from a path or from a folder-listing entry. The archive writer's queries
 * are then answered from those fields. keepLinks 1 makes a symbolic link an item of its own: a
 * non-folder whose size is the UTF-8 length of its target text and whose stream is built from its
 * path. Otherwise a link reports its target's type and data. name and linkTarget read the disk
 * again on each call.
 */
#include "archive/SzDiskItem.h"

#include <cerrno>

#include "archive/InStreams.h"
#include "archive/LinkTargetInStream.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "common/StrUtil.h"

namespace sz {

namespace fs = std::filesystem;

SzDiskItem::SzDiskItem(const std::wstring &diskPath, std::wstring inArchivePath, uint32_t keepLinks)
    : m_diskPath(diskPath), m_osPath(StrUtil::wideToUtf8(diskPath)), m_keepLinks(keepLinks)
{
    m_inArchivePath = inArchivePath.empty() ? makeInArchivePath(m_diskPath) : std::move(inArchivePath);
    const fs::path p(m_osPath);
    std::error_code ec;
    m_linkType = fs::symlink_status(p, ec).type();
    // A missing path, or a path through a non-folder, is not an error here; it is judged below
    // once links have been considered.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw SzException("Cannot read file entry", std::error_code(ec.value(), std::system_category()), m_diskPath);
    std::error_code followed;
    const fs::file_status status = fs::status(p, followed);
    m_type = status.type();
    if (fs::exists(status)) {
        // Followed links are stored as what they point to: the target's record, so a link's
        // mode never labels file data as a link.
        errno = 0;
        // The third argument selects whether the link is followed. It is false only for a link
        // that is kept, so that link's own record is read.
        if (!readFileAttributes(m_diskPath, m_record, !keepsLinks() || m_linkType != fs::file_type::symlink))
            throw SzException("Could not retrieve file attributes", lastErrorCode(), m_diskPath);
        if (fs::is_regular_file(status))
            m_cachedSize = (static_cast<uint64_t>(m_record.fileSizeHigh) << 32) | m_record.fileSizeLow;
        return;
    }
    if (keepsLinks() && m_linkType == fs::file_type::symlink) {
        // A dangling link kept as a link is still an item.
        if (!readFileAttributes(m_diskPath, m_record, false))
            throw SzException("Could not retrieve file attributes", lastErrorCode(), m_diskPath);
        return;
    }
    // When following the path reported an error, that value becomes the code in the system
    // category; otherwise the path is reported as not found.
    const std::error_code code = followed ? std::error_code(followed.value(), std::system_category())
                                          : std::make_error_code(std::errc::no_such_file_or_directory);
    throw SzException("Invalid path", code, m_diskPath);
}

// Errors from the entry's status calls are ignored, and ec is reused by both calls.
SzDiskItem::SzDiskItem(const fs::directory_entry &entry, const std::wstring &prefix, uint32_t keepLinks)
    : m_diskPath(StrUtil::utf8ToWide(entry.path().string())), m_osPath(entry.path().string()), m_keepLinks(keepLinks)
{
    std::error_code ec;
    m_linkType = entry.symlink_status(ec).type();
    m_type = entry.status(ec).type();
    m_inArchivePath = makeInArchivePath(m_diskPath, prefix);
    errno = 0;
    // An entry whose followed type is not_found, such as a dangling link, has its own record read
    // rather than its missing target's.
    if (!readFileAttributes(m_diskPath, m_record,
                            (!keepsLinks() || m_linkType != fs::file_type::symlink) && m_type != fs::file_type::not_found))
        throw SzException("Could not retrieve file attributes", lastErrorCode(), m_diskPath);
    if (m_type == fs::file_type::regular)
        m_cachedSize = (static_cast<uint64_t>(m_record.fileSizeHigh) << 32) | m_record.fileSizeLow;
}

bool SzDiskItem::isDir() const
{
    if (keepsLinks() && m_linkType == fs::file_type::symlink)
        return false;
    return m_type == fs::file_type::directory;
}

bool SzDiskItem::isSymLink() const
{
    return m_linkType == fs::file_type::symlink;
}

// Order matters: a kept link is sized by its target text, folders give 0, and non-links use the
// size cached at construction. Only a followed link asks the disk again, and it gives 0 on error.
uint64_t SzDiskItem::size() const
{
    if (isSymLink() && keepsLinks())
        return StrUtil::wideToUtf8(linkTarget()).size();
    if (isDir())
        return 0;
    if (!isSymLink())
        return m_cachedSize;
    std::error_code ec;
    const uintmax_t size = fs::file_size(fs::path(m_osPath), ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

// Resolves links and relative parts before taking the last component, so a link reports its
// target's name. A path that cannot be resolved gives an empty name.
std::wstring SzDiskItem::name() const
{
    std::error_code ec;
    const fs::path resolved = fs::canonical(fs::path(m_osPath), ec);
    if (ec)
        return {};
    return StrUtil::utf8ToWide(resolved.filename().string());
}

std::wstring SzDiskItem::linkTarget() const
{
    std::error_code ec;
    const fs::path target = fs::read_symlink(fs::path(m_osPath), ec);
    return ec ? std::wstring() : StrUtil::utf8ToWide(target.string());
}

// Only a symbolic link with a readable target yields a string; every other property comes from the
// base class.
SzPropVariant SzDiskItem::itemProperty(PROPID propId) const
{
    if (propId == kpidSymLink) {
        if (!isSymLink())
            return {};
        const std::wstring target = linkTarget();
        return target.empty() ? SzPropVariant() : SzPropVariant(target);
    }
    return SzNewItem::itemProperty(propId);
}

// A folder succeeds with a null stream because it has no data. The created stream holds one
// reference that goes to the caller. Construction errors become COM results instead of escaping
// into the library.
HRESULT SzDiskItem::getStream(ISequentialInStream **stream) const
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    if (isDir())
        return S_OK;
    try {
        IInStream *created;
        if (keepsLinks() && isSymLink())
            created = new LinkTargetInStream(m_diskPath);
        else
            created = new ArchiveFileInStream(m_diskPath);
        created->AddRef();
        *stream = created;
        return S_OK;
    } catch (const SzException &e) {
        return e.toHresult();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace sz
