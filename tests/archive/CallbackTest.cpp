// The callbacks the library calls, driven directly: interface queries, volumes, passwords and
// per-item results.
#include <map>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveOpenCallback.h"
#include "archive/BufferExtractCallback.h"
#include "archive/SzArchiveReader.h"
#include "archive/SzBstr.h"
#include "archive/SzErrorCategory.h"

using namespace archivetest;
using namespace sz;

namespace {

// Each test gets src/a.txt packed with the 7z command into plain.zip and into locked.zip under the
// password "secret". m_library loads the real 7-Zip library from its system path.
class Callbacks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tenrik::test::writeBytes(m_dir.path() / "src/a.txt", "alpha");
        pack(m_dir.path() / "src", m_dir.file("plain.zip"), "zip");
        pack(m_dir.path() / "src", m_dir.file("locked.zip"), "zip", {"-psecret"});
    }

    tenrik::test::TempDir m_dir;
    SzLibrary m_library{libraryPath()};
};

} // namespace

TEST_F(Callbacks, OpenCallbackAnswersVolumesNamesAndPasswords)
{
    SzArchiveReader reader(m_library, m_dir.wfile("plain.zip"), format::Zip, L"");
    tenrik::test::writeBytes(m_dir.path() / "plain.z01", "volume");
    ComPtr<ArchiveOpenCallback> callback(new ArchiveOpenCallback(reader, m_dir.wfile("plain.zip")));

    void *object = nullptr;
    // The open callback does not hand out IArchiveOpenCallback, and a refused query leaves the out
    // pointer null.
    EXPECT_EQ(callback->QueryInterface(IID_IArchiveOpenCallback, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(callback->QueryInterface(IID_IUnknown, &object), S_OK);
    // The IUnknown answer is the IArchiveOpenVolumeCallback base pointer. The query added a
    // reference, which the following Release gives back.
    EXPECT_EQ(object, static_cast<IArchiveOpenVolumeCallback *>(callback.get()));
    callback->Release();

    SzPropVariant name;
    // kpidName gives the archive's file name without its folder. Other property ids still answer
    // S_OK, but with an empty value.
    EXPECT_EQ(callback->GetProperty(kpidName, &name), S_OK);
    EXPECT_EQ(name.getString(), L"plain.zip");
    SzPropVariant other;
    EXPECT_EQ(callback->GetProperty(kpidSize, &other), S_OK);
    EXPECT_TRUE(other.isEmpty());

    IInStream *stream = nullptr;
    // Volumes are opened only by plain name from the archive's folder. A missing file, a name
    // containing "../" and a folder all give S_FALSE with the stream left null.
    EXPECT_EQ(callback->GetStream(L"plain.z01", &stream), S_OK);
    ASSERT_NE(stream, nullptr);
    stream->Release();
    EXPECT_EQ(callback->GetStream(L"plain.z02", &stream), S_FALSE);
    EXPECT_EQ(callback->GetStream(L"../plain.z01", &stream), S_FALSE);
    EXPECT_EQ(callback->GetStream(L"src", &stream), S_FALSE);
    EXPECT_EQ(stream, nullptr);

    BSTR password = nullptr;
    EXPECT_FALSE(callback->passwordWasAsked());
    // With no password callback set, the request is refused with E_ABORT, but passwordWasAsked
    // still records it. Once a callback is set, its text comes back as a BSTR that the caller must
    // free.
    EXPECT_EQ(callback->CryptoGetTextPassword(&password), E_ABORT);
    EXPECT_TRUE(callback->passwordWasAsked());
    reader.setPasswordCallback([] { return std::wstring(L"from the user"); });
    EXPECT_EQ(callback->CryptoGetTextPassword(&password), S_OK);
    EXPECT_EQ(std::wstring(password, bstr::stringLen(password)), L"from the user");
    bstr::freeString(password);

    // After a sub-archive name is set, kpidName reports that name, and volume streams are refused
    // even when the file exists.
    EXPECT_EQ(callback->SetSubArchiveName(L"inner.tar"), S_OK);
    SzPropVariant inner;
    EXPECT_EQ(callback->GetProperty(kpidName, &inner), S_OK);
    EXPECT_EQ(inner.getString(), L"inner.tar");
    EXPECT_EQ(callback->GetStream(L"plain.z01", &stream), S_FALSE);
}

// askMode 0 extracts and 1 tests, which is why the messages begin "Failed to extract" or "Failed
// to test". GetStream hands out an output stream only when extracting. A failing result makes
// SetOperationResult return E_FAIL and store an SzException. For the locked archive, CRC and data
// errors are reported with their encrypted codes, for example kCrcError becoming
// kCrcErrorEncrypted with "(wrong password?)" added.
TEST_F(Callbacks, ExtractCallbackResults)
{
    const struct
    {
        const char *archive;
        int32_t askMode;
        int32_t result;
        std::string message;
        std::error_code code;
    } rows[] = {
        {"plain.zip", 0, kCrcError, "Failed to extract the archive: CRC failed", operationErrorCode(kCrcError)},
        {"locked.zip", 0, kCrcError, "Failed to extract the archive: CRC error in encrypted file (wrong password?).",
         operationErrorCode(kCrcErrorEncrypted)},
        {"locked.zip", 1, kDataError, "Failed to test the archive: Data error in encrypted file (wrong password?).",
         operationErrorCode(kDataErrorEncrypted)},
        {"plain.zip", 1, kDataError, "Failed to test the archive: Data error.", operationErrorCode(kDataError)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        SzArchiveReader reader(m_library, m_dir.wfile(row.archive), format::Zip, L"");
        std::map<std::wstring, std::vector<uint8_t>> buffers;
        ComPtr<BufferExtractCallback> callback(new BufferExtractCallback(reader, buffers));
        ISequentialOutStream *stream = nullptr;
        ASSERT_EQ(callback->GetStream(0, &stream, row.askMode), S_OK);
        EXPECT_EQ(stream == nullptr, row.askMode != 0);
        if (stream)
            stream->Release(); // the caller's reference
        EXPECT_EQ(callback->PrepareOperation(row.askMode), S_OK);
        EXPECT_EQ(callback->SetOperationResult(row.result), E_FAIL);
        const auto stored = callback->storedError();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(std::string(stored->what()), row.message);
        EXPECT_EQ(stored->code(), row.code);
    }
}

TEST_F(Callbacks, ExtractCallbackProgressAndPassword)
{
    SzArchiveReader reader(m_library, m_dir.wfile("plain.zip"), format::Zip, L"");
    std::map<std::wstring, std::vector<uint8_t>> buffers;
    ComPtr<BufferExtractCallback> callback(new BufferExtractCallback(reader, buffers));
    void *object = nullptr;
    // The extract callback answers four interfaces; each successful query adds a reference, so it
    // is released straight away.
    for (const IID &iid : {IID_IUnknown, IID_IArchiveExtractCallback, IID_ICompressProgressInfo, IID_ICryptoGetTextPassword}) {
        ASSERT_EQ(callback->QueryInterface(iid, &object), S_OK);
        static_cast<IUnknown *>(object)->Release();
    }
    EXPECT_EQ(callback->QueryInterface(IID_IArchiveOpenCallback, &object), E_NOINTERFACE);

    int calls = 0;
    reader.setProgressCallback([&](uint64_t) { return ++calls < 2; });
    // A null value skips the progress callback: calls ends at 2, not 3. The first real report
    // makes calls 1, and 1 < 2 continues with S_OK. The second makes it 2, and 2 < 2 is false, so
    // the result is E_ABORT.
    EXPECT_EQ(callback->SetCompleted(nullptr), S_OK);
    const uint64_t done = 10;
    EXPECT_EQ(callback->SetCompleted(&done), S_OK);
    EXPECT_EQ(callback->SetCompleted(&done), E_ABORT);
    EXPECT_EQ(calls, 2);

    BSTR password = nullptr;
    // Without a password the request fails with E_FAIL and stores a kPasswordRequired error. After
    // setPassword, the same call returns that password as a BSTR.
    EXPECT_EQ(callback->CryptoGetTextPassword(&password), E_FAIL);
    ASSERT_TRUE(callback->storedError().has_value());
    EXPECT_EQ(callback->storedError()->code(), operationErrorCode(kPasswordRequired));
    reader.setPassword(L"secret");
    EXPECT_EQ(callback->CryptoGetTextPassword(&password), S_OK);
    EXPECT_EQ(std::wstring(password, bstr::stringLen(password)), L"secret");
    bstr::freeString(password);
}
