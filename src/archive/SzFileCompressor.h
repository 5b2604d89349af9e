#pragma once
// Writes a list of files into one archive: the creation settings, the property list the
// library's writing interface receives, and the Zip password rule. The writing itself is
// SzOutputArchive's.
// Thread affinity: one thread; the library calls the callbacks from its own threads.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/SzAbstractArchiveHandler.h"
#include "archive/SzFormat.h"
#include "archive/SzPropVariant.h"

namespace sz {

enum class UpdateMode : uint32_t { None = 0, Append = 1, Update = 2 };

class SzFileCompressor : public SzAbstractArchiveHandler
{
public:
    SzFileCompressor(const SzLibrary &library, const SzInOutFormat &format);
    ~SzFileCompressor() override;

    SzInFormat format() const override { return m_format; }
    void setPassword(std::wstring password) override { setPassword(std::move(password), m_cryptHeaders); }
    // Raises "Invalid password" for a Zip password outside printable ASCII.
    void setPassword(std::wstring password, bool cryptHeaders);
    virtual void setUpdateMode(UpdateMode mode) { m_updateMode = mode; }

    const SzInOutFormat &outFormat() const { return m_format; }
    UpdateMode updateMode() const { return m_updateMode; }
    uint64_t volumeSize() const { return m_volumeSize; }
    bool storeSymbolicLinks() const { return m_storeSymbolicLinks; }

    void setCompressionLevel(uint32_t level) { m_compressionLevel = level; }
    void setCompressionMethod(SzCompressionMethod method) { m_compressionMethod = method; }
    void setDictionarySize(uint32_t size) { m_dictionarySize = size; }
    void setWordSize(uint32_t size) { m_wordSize = size; }
    void setSolidMode(bool solid) { m_solidMode = solid; }
    void setVolumeSize(uint64_t size) { m_volumeSize = size; }
    void setThreadsCount(uint32_t count) { m_threadsCount = count; }
    void setStoreSymbolicLinks(bool store) { m_storeSymbolicLinks = store; }
    void setExtraProperty(const std::wstring &name, SzPropVariant value) { m_extraProperties[name] = std::move(value); }

    // Parallel lists of names and values, in the order the library receives them.
    std::pair<std::vector<const wchar_t *>, std::vector<SzPropVariant>> archiveProperties() const;

    // Raises "Cannot compress multiple files" for several paths in a single-file format, and
    // every failure of writing as SzException.
    void compress(const std::vector<std::wstring> &paths, const std::wstring &outArchive) const;

private:
    const SzInOutFormat &m_format;
    UpdateMode m_updateMode = UpdateMode::None;
    uint32_t m_compressionLevel = 5;
    SzCompressionMethod m_compressionMethod;
    uint32_t m_dictionarySize = 0;
    uint32_t m_wordSize = 0;
    bool m_cryptHeaders = false;
    bool m_solidMode = false;
    uint64_t m_volumeSize = 0;
    uint32_t m_threadsCount = 0;
    bool m_storeSymbolicLinks = false;
    std::map<std::wstring, SzPropVariant> m_extraProperties;
};

} // namespace sz
