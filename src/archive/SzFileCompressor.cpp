/*
 * Holds the settings for writing a new archive and turns them into the parallel name and value
 * lists that the library's property setter takes. compress checks the path count against the
 * format's features, then builds an SzOutputArchive from this object, adds the paths and writes to
 * the output path. The base handler gets an empty path and no overwrite mode. The method starts as
 * the format's default.
 */
#include "archive/SzFileCompressor.h"

#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "archive/SzOutputArchive.h"

namespace sz {

// m_format keeps a reference, so the format object passed in must outlive the compressor; the
// constants in the format namespace do.
SzFileCompressor::SzFileCompressor(const SzLibrary &library, const SzInOutFormat &format)
    : SzAbstractArchiveHandler(library, std::wstring(), OverwriteMode::None), m_format(format),
      m_compressionMethod(format.defaultMethod())
{
    setRetainDirectories(false);
}

SzFileCompressor::~SzFileCompressor() = default;

void SzFileCompressor::setPassword(std::wstring password, bool cryptHeaders)
{
    // Only Zip limits password characters: each must lie in printable ASCII, 0x20 to 0x7E. A
    // password with a space passes, but one with a tab (0x09) or an accented letter raises before
    // any state changes.
    if (m_format == format::Zip) {
        for (wchar_t c : password) {
            if (c < 0x20 || c > 0x7E)
                throw SzException("Invalid password", szErrorCode(kInvalidZipPassword));
        }
    }
    // Header encryption is kept only with a non-empty password. The one-argument overload passes
    // the current flag, so setting an empty password also clears it.
    m_cryptHeaders = !password.empty() && cryptHeaders;
    SzAbstractArchiveHandler::setPassword(std::move(password));
}

std::pair<std::vector<const wchar_t *>, std::vector<SzPropVariant>> SzFileCompressor::archiveProperties() const
{
    std::vector<const wchar_t *> names;
    std::vector<SzPropVariant> values;
    const bool sevenZip = m_format == format::SevenZip;
    const bool ppmd = m_compressionMethod == SzCompressionMethod::Ppmd;
    if (m_cryptHeaders && m_format.hasFeature(HeaderEncryption)) {
        names.push_back(L"he");
        values.emplace_back(true);
    }
    if (m_format.hasFeature(CompressionLevel)) {
        names.push_back(L"x");
        values.emplace_back(m_compressionLevel);
        // The method is named only when it differs from the format default: 7z takes it as the
        // first coder's property "0", other formats as "m". For example, Zip with Lzma adds
        // m=LZMA, while Zip with Deflate adds nothing.
        if (m_format.hasFeature(MultipleMethods) && m_compressionMethod != m_format.defaultMethod()) {
            names.push_back(sevenZip ? L"0" : L"m");
            values.emplace_back(methodName(m_compressionMethod));
        }
    }
    if (m_format.hasFeature(SolidArchive)) {
        names.push_back(L"s");
        values.emplace_back(m_solidMode);
    }
    if (m_threadsCount != 0) {
        names.push_back(L"mt");
        values.emplace_back(m_threadsCount);
    }
    if (m_dictionarySize != 0) {
        // PPMd takes a memory size and model order where other methods take a dictionary size and
        // fast bytes, and 7z prefixes each with the coder index "0". For example, 7z with Ppmd and
        // size 16777216 gives 0mem = "16777216b".
        names.push_back(ppmd ? (sevenZip ? L"0mem" : L"mem") : (sevenZip ? L"0d" : L"d"));
        values.emplace_back(std::to_wstring(m_dictionarySize) + L"b");
    }
    if (m_wordSize != 0) {
        names.push_back(ppmd ? (sevenZip ? L"0o" : L"o") : (sevenZip ? L"0fb" : L"fb"));
        values.emplace_back(m_wordSize);
    }
    // Extra properties follow all the others, in the map's key order. Their name pointers point
    // into the map's keys, so the lists stay valid only while the map is unchanged and the
    // compressor alive.
    for (const auto &[name, value] : m_extraProperties) {
        names.push_back(name.c_str());
        values.push_back(value);
    }
    return {std::move(names), std::move(values)};
}

void SzFileCompressor::compress(const std::vector<std::wstring> &paths, const std::wstring &outArchive) const
{
    // Zero or one path passes for every format, and the check runs before the output archive
    // object is built.
    if (paths.size() > 1 && !m_format.hasFeature(MultipleFiles))
        throw SzException("Cannot compress multiple files", szErrorCode(kUnsupportedOperation));
    SzOutputArchive archive(*this, outArchive);
    archive.addItems(paths);
    archive.compressTo(outArchive);
}

} // namespace sz
