/*
 * Fills an extracted item's record from the open archive in three steps, path, attribute word and
 * times, each read by index through itemProperty. A path or attribute property of the wrong
 * variant type raises SzException with E_FAIL. A missing property leaves an empty path, a zero
 * attribute word or an empty time.
 */
#include "archive/SzExtractedItemInfo.h"

#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "archive/SzInputArchive.h"

namespace sz {

void SzExtractedItemInfo::load(const SzInputArchive &archive, uint32_t index)
{
    loadPath(archive, index);
    loadAttributes(archive, index);
    loadTimes(archive, index);
}

// An item without a path gets an empty path, not an error.
void SzExtractedItemInfo::loadPath(const SzInputArchive &archive, uint32_t index)
{
    const SzPropVariant path = archive.itemProperty(index, kpidPath);
    if (path.isEmpty())
        m_path.clear();
    else if (path.isString())
        m_path = path.getString();
    else
        throw SzException("Could not load file path information of item", hresultErrorCode(E_FAIL));
}

void SzExtractedItemInfo::loadAttributes(const SzInputArchive &archive, uint32_t index)
{
    m_attributes = 0;
    m_hasAttributes = false;
    const SzPropVariant posix = archive.itemProperty(index, kpidPosixAttrib);
    if (!posix.isEmpty()) {
        if (posix.vt != VT_UI4 && posix.vt != VT_UINT)
            throw SzException("Could not load posix attributes of item", hresultErrorCode(E_FAIL));
        // Puts the POSIX mode in the high 16 bits and sets 0x8000: mode 0x1A4 becomes 0x01A48000.
        m_attributes = (posix.getUInt32() << 16) | 0x8000U;
        m_hasAttributes = true;
    }
    const SzPropVariant windows = archive.itemProperty(index, kpidAttrib);
    if (!windows.isEmpty()) {
        if (windows.vt != VT_UI4 && windows.vt != VT_UINT)
            throw SzException("Could not load attributes of item", hresultErrorCode(E_FAIL));
        // A Windows attribute word, when present, replaces the POSIX-derived value entirely.
        m_attributes = windows.getUInt32();
        m_hasAttributes = true;
    }
}

void SzExtractedItemInfo::loadTimes(const SzInputArchive &archive, uint32_t index)
{
    // Times are kept as variants, and the has accessors later check whether each one is a
    // FILETIME.
    m_lastWriteTime = archive.itemProperty(index, kpidMTime);
    m_creationTime = archive.itemProperty(index, kpidCTime);
    m_lastAccessTime = archive.itemProperty(index, kpidATime);
}

} // namespace sz
