/*
 * Answers seven item property identifiers from the matching virtual getters, wrapped in a typed
 * SzPropVariant; any other identifier gets an empty variant.
 */
#include "archive/SzNewItem.h"

namespace sz {

SzPropVariant SzNewItem::itemProperty(PROPID propId) const
{
    switch (propId) {
    case kpidPath: return SzPropVariant(inArchivePath());
    case kpidIsDir: return SzPropVariant(isDir());
    case kpidSize: return SzPropVariant(size());
    case kpidAttrib: return SzPropVariant(attributes());
    case kpidCTime: return SzPropVariant(creationTime());
    case kpidATime: return SzPropVariant(lastAccessTime());
    case kpidMTime: return SzPropVariant(lastWriteTime());
    default: return SzPropVariant();
    }
}

} // namespace sz
