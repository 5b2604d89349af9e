#pragma once
// Extracts items into files under an output folder. No item is written outside the folder:
// drive prefixes and leading separators are dropped, "\" separates like "/", an item with a
// ".." component is refused, and no symbolic link on the way is followed. Link items become
// plain files holding their target text. A file whose data or close failed fails the run.
// Thread affinity: the library may call it from its own threads; state is locked by the base.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveExtractCallback.h"
#include "archive/ComPtr.h"
#include "archive/OutStreams.h"
#include "archive/SzExtractedItemInfo.h"

namespace sz {

class FileExtractCallback : public ArchiveExtractCallback
{
public:
    FileExtractCallback(const SzInputArchive &archive, std::wstring outputFolder);

    // Gives the extracted folders their times and permissions, deepest first; called once the
    // run has succeeded (earlier, read-only folders could not be filled).
    void finishFolders();
    std::vector<FileError> failedFiles() const override;

protected:
    ~FileExtractCallback() override;
    HRESULT finishOperation(int32_t result) override;
    void releaseStream() override;
    HRESULT getOutStream(uint32_t index, ISequentialOutStream **outStream) override;

private:
    struct FolderInfo
    {
        std::string path;
        uint32_t attributes;
        bool hasAttributes;
        bool hasWriteTime;
        uint64_t writeTime;
        bool hasAccessTime;
        uint64_t accessTime;
    };

    // Creates the folders of the components below the output folder, refusing links.
    std::string makeFolders(const std::vector<std::wstring> &components, std::size_t count);
    void finishFile();

    std::wstring m_archivePath;
    std::wstring m_outputFolder;
    std::wstring m_outputPath;
    bool m_retainDirectories;
    SzExtractedItemInfo m_info;
    bool m_isLink = false;
    std::wstring m_linkTarget;
    ComPtr<ArchiveFileOutStream> m_stream;
    std::vector<FolderInfo> m_folders;
};

} // namespace sz
