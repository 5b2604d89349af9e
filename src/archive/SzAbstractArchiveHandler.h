/*
 * Holds the settings that archive readers and writers share: a reference to the library, the
 * password, whether folders are kept, the overwrite mode and five optional callbacks. Derived
 * classes construct it through the protected constructor and supply format(). The callbacks are
 * stored as std::function and handed out by copy, so a caller gets a snapshot of what was set.
 */
#pragma once
// What reading and writing archives share: the library, the password, the folder-retention
// flag, the overwrite mode and five optional user callbacks.
// Thread affinity: one thread at a time; the callbacks may be called from the library's threads.
#include <cstdint>
#include <functional>
#include <string>

#include "archive/SzFormat.h"

namespace sz {

class SzLibrary;

using TotalCallback = std::function<void(uint64_t)>;
using ProgressCallback = std::function<bool(uint64_t)>;
using RatioCallback = std::function<void(uint64_t, uint64_t)>;
using FileCallback = std::function<void(std::wstring)>;
using PasswordCallback = std::function<std::wstring()>;

class SzAbstractArchiveHandler
{
public:
    virtual ~SzAbstractArchiveHandler();
    virtual SzInFormat format() const = 0;
    virtual void setPassword(std::wstring password);

    const SzLibrary &library() const { return m_library; }
    const std::wstring &password() const { return m_password; }
    // An empty password counts as none, so setting "" removes it.
    bool isPasswordDefined() const { return !m_password.empty(); }
    bool retainDirectories() const { return m_retainDirectories; }
    void setRetainDirectories(bool retain) { m_retainDirectories = retain; }
    OverwriteMode overwriteMode() const { return m_overwriteMode; }

    // An unset callback comes back as an empty std::function, which must be checked before
    // calling, because calling an empty one throws.
    TotalCallback totalCallback() const { return m_totalCallback; }
    ProgressCallback progressCallback() const { return m_progressCallback; }
    RatioCallback ratioCallback() const { return m_ratioCallback; }
    FileCallback fileCallback() const { return m_fileCallback; }
    PasswordCallback passwordCallback() const { return m_passwordCallback; }

    void setTotalCallback(TotalCallback callback) { m_totalCallback = std::move(callback); }
    void setProgressCallback(ProgressCallback callback) { m_progressCallback = std::move(callback); }
    void setRatioCallback(RatioCallback callback) { m_ratioCallback = std::move(callback); }
    void setFileCallback(FileCallback callback) { m_fileCallback = std::move(callback); }
    void setPasswordCallback(PasswordCallback callback) { m_passwordCallback = std::move(callback); }

protected:
    SzAbstractArchiveHandler(const SzLibrary &library, std::wstring password, OverwriteMode mode);

private:
    // A reference, not a copy, so the library must outlive the handler.
    const SzLibrary &m_library;
    std::wstring m_password;
    // Folders are kept unless setRetainDirectories(false) is called.
    bool m_retainDirectories = true;
    OverwriteMode m_overwriteMode;
    TotalCallback m_totalCallback;
    ProgressCallback m_progressCallback;
    RatioCallback m_ratioCallback;
    FileCallback m_fileCallback;
    PasswordCallback m_passwordCallback;
};

} // namespace sz
