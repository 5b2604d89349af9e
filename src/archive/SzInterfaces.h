/*
 * Declares the 7-Zip interfaces this program implements or calls as pure virtual structs, each
 * with the identifier QueryInterface checks, so that our vtables line up with the library's.
 * Stream, progress, open, extract and update callbacks are implemented here and called by the
 * library. IInArchive, IOutArchive and ISetProperties live on library objects and are called by
 * us. Calls go through slot positions, so the order of virtual functions in each struct, inherited
 * ones first, is part of the contract.
 */
#pragma once
// Our declarations of the 7-Zip library's COM interfaces, in the library's slot order. Its
// IUnknown has no virtual destructor, so neither has ours: objects are only ever destroyed
// through Release. Identifiers are {23170F69-40C1-278A-0000-00gg00nn0000}.
// Thread affinity: the library may call objects we hand it from its own threads.
#include "archive/SzTypes.h"

// Objects the library creates carry the library's own type information, not that of our
// declarations, so the undefined-behaviour sanitizer's virtual-pointer check would flag every
// call into them although the layouts agree. Functions that call library objects opt out.
#if defined(__GNUC__)
#define SZ_LIBRARY_CALL __attribute__((no_sanitize("vptr")))
#else
#define SZ_LIBRARY_CALL
#endif

namespace sz {

constexpr IID makeIid(uint8_t group, uint8_t number)
{
    // The group goes in the fourth byte of the trailing array and the number in the sixth:
    // makeIid(0x06, 0x60) gives {0,0,0,0x06,0,0x60,0,0}.
    return IID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, number, 0x00, 0x00}};
}

// This is the standard COM identifier of IUnknown, outside the library's pattern.
constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_ISequentialInStream = makeIid(0x03, 0x01);
constexpr IID IID_ISequentialOutStream = makeIid(0x03, 0x02);
constexpr IID IID_IInStream = makeIid(0x03, 0x03);
constexpr IID IID_IOutStream = makeIid(0x03, 0x04);
constexpr IID IID_ICompressProgressInfo = makeIid(0x04, 0x04);
constexpr IID IID_ICryptoGetTextPassword = makeIid(0x05, 0x10);
constexpr IID IID_ICryptoGetTextPassword2 = makeIid(0x05, 0x11);
constexpr IID IID_ISetProperties = makeIid(0x06, 0x03);
constexpr IID IID_IArchiveOpenCallback = makeIid(0x06, 0x10);
constexpr IID IID_IArchiveExtractCallback = makeIid(0x06, 0x20);
constexpr IID IID_IArchiveOpenVolumeCallback = makeIid(0x06, 0x30);
constexpr IID IID_IArchiveOpenSetSubArchiveName = makeIid(0x06, 0x50);
constexpr IID IID_IInArchive = makeIid(0x06, 0x60);
constexpr IID IID_IArchiveUpdateCallback = makeIid(0x06, 0x80);
constexpr IID IID_IArchiveUpdateCallback2 = makeIid(0x06, 0x82);
constexpr IID IID_IOutArchive = makeIid(0x06, 0xA0);

struct IUnknown
{
    virtual HRESULT QueryInterface(const IID &iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected so that no code can delete an object through an interface pointer; each derived
    // interface repeats this.
    ~IUnknown() = default;
};

struct ISequentialInStream : IUnknown
{
    virtual HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) = 0;

protected:
    ~ISequentialInStream() = default;
};

// Seek follows Read in the slot table because IInStream derives from ISequentialInStream.
struct IInStream : ISequentialInStream
{
    virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) = 0;

protected:
    ~IInStream() = default;
};

struct ISequentialOutStream : IUnknown
{
    virtual HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) = 0;

protected:
    ~ISequentialOutStream() = default;
};

// IOutStream adds Seek and then SetSize after Write, in that order.
struct IOutStream : ISequentialOutStream
{
    virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) = 0;
    virtual HRESULT SetSize(uint64_t newSize) = 0;

protected:
    ~IOutStream() = default;
};

// This progress pair is shared by the extract and update callbacks, which inherit it ahead of
// their own slots.
struct IProgress : IUnknown
{
    virtual HRESULT SetTotal(uint64_t total) = 0;
    virtual HRESULT SetCompleted(const uint64_t *completeValue) = 0;

protected:
    ~IProgress() = default;
};

struct ICompressProgressInfo : IUnknown
{
    virtual HRESULT SetRatioInfo(const uint64_t *inSize, const uint64_t *outSize) = 0;

protected:
    ~ICompressProgressInfo() = default;
};

struct ICryptoGetTextPassword : IUnknown
{
    virtual HRESULT CryptoGetTextPassword(BSTR *password) = 0;

protected:
    ~ICryptoGetTextPassword() = default;
};

struct IArchiveOpenCallback : IUnknown
{
    virtual HRESULT SetTotal(const uint64_t *files, const uint64_t *bytes) = 0;
    virtual HRESULT SetCompleted(const uint64_t *files, const uint64_t *bytes) = 0;

protected:
    ~IArchiveOpenCallback() = default;
};

struct IArchiveOpenVolumeCallback : IUnknown
{
    // Lets a handler query properties and open further volumes by name while an archive is being
    // opened.
    virtual HRESULT GetProperty(PROPID propId, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(const wchar_t *name, IInStream **inStream) = 0;

protected:
    ~IArchiveOpenVolumeCallback() = default;
};

struct IArchiveOpenSetSubArchiveName : IUnknown
{
    virtual HRESULT SetSubArchiveName(const wchar_t *name) = 0;

protected:
    ~IArchiveOpenSetSubArchiveName() = default;
};

// Ask modes: 0 extract, 1 test, 2 skip.
struct IArchiveExtractCallback : IProgress
{
    // The library asks for each item's output stream by index, together with the item's ask mode.
    virtual HRESULT GetStream(uint32_t index, ISequentialOutStream **outStream, int32_t askExtractMode) = 0;
    virtual HRESULT PrepareOperation(int32_t askExtractMode) = 0;
    virtual HRESULT SetOperationResult(int32_t opRes) = 0;

protected:
    ~IArchiveExtractCallback() = default;
};

struct IInArchive : IUnknown
{
    virtual HRESULT Open(IInStream *stream, const uint64_t *maxCheckStartPosition,
                         IArchiveOpenCallback *openCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(uint32_t *numItems) = 0;
    virtual HRESULT GetProperty(uint32_t index, PROPID propId, PROPVARIANT *value) = 0;
    // SzInputArchive passes a null list with numItems 0xFFFFFFFF to mean every item, and testMode
    // 1 to test.
    virtual HRESULT Extract(const uint32_t *indices, uint32_t numItems, int32_t testMode,
                            IArchiveExtractCallback *extractCallback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propId, PROPVARIANT *value) = 0;
    virtual HRESULT GetNumberOfProperties(uint32_t *numProps) = 0;
    virtual HRESULT GetPropertyInfo(uint32_t index, BSTR *name, PROPID *propId, VARTYPE *varType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(uint32_t *numProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(uint32_t index, BSTR *name, PROPID *propId, VARTYPE *varType) = 0;

protected:
    ~IInArchive() = default;
};

struct ICryptoGetTextPassword2 : IUnknown
{
    // The writing-side password query: it reports whether a password is set as well as the
    // password itself.
    virtual HRESULT CryptoGetTextPassword2(int32_t *passwordIsDefined, BSTR *password) = 0;

protected:
    ~ICryptoGetTextPassword2() = default;
};

struct IArchiveUpdateCallback : IProgress
{
    // For each item of the new archive, the callback says whether its data and properties are new,
    // and gives an index into the existing archive.
    virtual HRESULT GetUpdateItemInfo(uint32_t index, int32_t *newData, int32_t *newProperties,
                                      uint32_t *indexInArchive) = 0;
    virtual HRESULT GetProperty(uint32_t index, PROPID propId, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(uint32_t index, ISequentialInStream **inStream) = 0;
    virtual HRESULT SetOperationResult(int32_t operationResult) = 0;

protected:
    ~IArchiveUpdateCallback() = default;
};

struct IArchiveUpdateCallback2 : IArchiveUpdateCallback
{
    // These slots supply a volume size and a stream for each volume when the output is split.
    virtual HRESULT GetVolumeSize(uint32_t index, uint64_t *size) = 0;
    virtual HRESULT GetVolumeStream(uint32_t index, ISequentialOutStream **volumeStream) = 0;

protected:
    ~IArchiveUpdateCallback2() = default;
};

struct IOutArchive : IUnknown
{
    // numItems is the item count of the archive being written; the library asks the update
    // callback for each item by index.
    virtual HRESULT UpdateItems(ISequentialOutStream *outStream, uint32_t numItems,
                                IArchiveUpdateCallback *updateCallback) = 0;
    virtual HRESULT GetFileTimeType(uint32_t *type) = 0;

protected:
    ~IOutArchive() = default;
};

struct ISetProperties : IUnknown
{
    // names and values are parallel arrays of numProps entries, the shape archiveProperties
    // returns and setDecodingThreads passes with a single entry.
    virtual HRESULT SetProperties(const wchar_t *const *names, const PROPVARIANT *values, uint32_t numProps) = 0;

protected:
    ~ISetProperties() = default;
};

} // namespace sz
