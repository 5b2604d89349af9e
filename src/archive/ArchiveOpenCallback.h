#pragma once
// Answers the library's questions while an archive is opened: the archive's name, the other
// volumes beside it, a sub-archive name and the password. Records whether a password was asked.
// Thread affinity: the library may call it from its own threads; state is locked.
#include <atomic>
#include <mutex>
#include <string>

#include "archive/ArchiveCallback.h"
#include "archive/SzInterfaces.h"

namespace sz {

class ArchiveOpenCallback : public IArchiveOpenCallback,
                            public IArchiveOpenVolumeCallback,
                            public IArchiveOpenSetSubArchiveName,
                            public ICryptoGetTextPassword,
                            public ArchiveCallback
{
public:
    ArchiveOpenCallback(const SzAbstractArchiveHandler &handler, std::wstring archivePath);

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT SetTotal(const uint64_t *files, const uint64_t *bytes) override;
    HRESULT SetCompleted(const uint64_t *files, const uint64_t *bytes) override;
    HRESULT GetProperty(PROPID propId, PROPVARIANT *value) override;
    HRESULT GetStream(const wchar_t *name, IInStream **inStream) override;
    HRESULT SetSubArchiveName(const wchar_t *name) override;
    HRESULT CryptoGetTextPassword(BSTR *password) override;

    bool passwordWasAsked() const { return m_passwordAsked; }

private:
    ~ArchiveOpenCallback() override = default;

    std::mutex m_mutex;
    bool m_subArchiveMode = false;
    std::wstring m_subArchiveName;
    std::wstring m_archivePath;
    std::atomic<bool> m_passwordAsked{false};
};

} // namespace sz
