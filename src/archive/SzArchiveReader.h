#pragma once
// Reads one archive file: constructing it opens the archive; test and extractTo check or write
// every item. Extraction keeps the folders inside the archive and replaces existing files.
// Thread affinity: one thread at a time.
#include <string>

#include "archive/SzAbstractArchiveHandler.h"
#include "archive/SzInputArchive.h"

namespace sz {

class SzArchiveReader : public SzAbstractArchiveHandler, public SzInputArchive
{
public:
    SzArchiveReader(const SzLibrary &library, const std::wstring &path, const SzInFormat &format,
                    const std::wstring &password);
    ~SzArchiveReader() override;

    SzInFormat format() const override { return m_readFormat; }

private:
    SzInFormat m_readFormat;
};

} // namespace sz
