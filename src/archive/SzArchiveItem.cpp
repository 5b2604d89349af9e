/*
 * Reads one item's properties from its archive by index and reduces them to plain values, with
 * fallbacks when a property is missing or has another type.
 */
#include "archive/SzArchiveItem.h"

#include "archive/SzInputArchive.h"
#include "archive/SzPathUtil.h"

namespace sz {

bool SzArchiveItem::isDir() const
{
    const SzPropVariant value = itemProperty(kpidIsDir);
    // Only a boolean property that is true counts; a missing or differently typed value means not
    // a folder.
    return value.isBool() && value.getBool();
}

bool SzArchiveItem::isSymLink() const
{
    if (itemProperty(kpidSymLink).isString())
        return true;
    const uint32_t attrib = attributes();
    if (attrib & 0x8000U)
        return ((attrib >> 16) & 0xF000U) == 0xA000U;
    return (attrib & 0x400U) != 0;
}

uint64_t SzArchiveItem::size() const
{
    const SzPropVariant value = itemProperty(kpidSize);
    return value.isEmpty() ? 0 : value.getUInt64();
}

std::wstring SzArchiveItem::name() const
{
    const SzPropVariant value = itemProperty(kpidName);
    // Falls back to the last component of the full path; path() falls back the other way, to the
    // name.
    if (!value.isEmpty())
        return value.getString();
    const SzPropVariant full = itemProperty(kpidPath);
    return full.isEmpty() ? std::wstring() : path::fileName(full.getString());
}

std::wstring SzArchiveItem::path() const
{
    const SzPropVariant value = itemProperty(kpidPath);
    if (!value.isEmpty())
        return value.getString();
    const SzPropVariant shortName = itemProperty(kpidName);
    return shortName.isEmpty() ? std::wstring() : shortName.getString();
}

uint32_t SzArchiveItem::attributes() const
{
    const SzPropVariant value = itemProperty(kpidAttrib);
    return value.isUInt32() ? value.getUInt32() : 0;
}

SzPropVariant SzArchiveItem::itemProperty(PROPID propId) const
{
    return m_archive ? m_archive->itemProperty(m_index, propId) : SzPropVariant();
}

} // namespace sz
