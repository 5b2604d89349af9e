/*
 * The handler base is constructed first, so the input archive receives a finished handler part;
 * the overwrite mode is fixed to Overwrite.
 */
#include "archive/SzArchiveReader.h"

namespace sz {

SzArchiveReader::SzArchiveReader(const SzLibrary &library, const std::wstring &path, const SzInFormat &format,
                                 const std::wstring &password)
    : SzAbstractArchiveHandler(library, password, OverwriteMode::Overwrite),
      SzInputArchive(static_cast<const SzAbstractArchiveHandler &>(*this), format, path), m_readFormat(format)
{
}

SzArchiveReader::~SzArchiveReader() = default;

} // namespace sz
