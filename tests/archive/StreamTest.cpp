// Input and output streams handed to the library.
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <csignal>

#include "ArchiveTestUtil.h"
#include "archive/InStreams.h"
#include "archive/OutStreams.h"
#include "archive/SzErrorCategory.h"

using namespace archivetest;
using namespace sz;

namespace {

// Hands a newly allocated T to a ComPtr, forwarding the arguments to T's constructor, so each test
// holds its stream through the same smart pointer type the library's callers use.
template <class T, class... Args>
ComPtr<T> make(Args &&...args)
{
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace

TEST(MemoryOutStreamTest, WritesSeeksAndResizes)
{
    // The stream works on this vector itself: the later size and content checks read buffer, not
    // the stream.
    std::vector<uint8_t> buffer(10, 0);
    auto stream = make<MemoryOutStream>(buffer);
    // done starts at 9, so the check below shows that a zero-length write resets the count to 0
    // even though it returns E_FAIL.
    uint32_t done = 9;
    EXPECT_EQ(stream->Write("x", 0, &done), E_FAIL);
    EXPECT_EQ(done, 0u);
    uint64_t pos = 0;
    // Origin 0 counts from the start. Offset 11 lies past the 10-byte buffer and is refused, while
    // 10, exactly the end, is accepted on the next line.
    EXPECT_EQ(stream->Seek(11, 0, &pos), E_INVALIDARG);
    EXPECT_EQ(stream->Seek(10, 0, &pos), S_OK);
    EXPECT_EQ(pos, 10u);
    // A position before the start gets its own code, separate from the E_INVALIDARG given for one
    // past the end.
    EXPECT_EQ(stream->Seek(-1, 0, &pos), HRESULT_NEGATIVE_SEEK);
    // Only origins 0, 1 and 2 (start, current, end) are accepted; 3 is reported as an unsupported
    // function.
    EXPECT_EQ(stream->Seek(0, 3, &pos), STG_E_INVALIDFUNCTION);
    // The position pointer may be null, and the seek to 8 still takes effect.
    EXPECT_EQ(stream->Seek(8, 0, nullptr), S_OK);
    // Writing 5 bytes at offset 8 of a 10-byte buffer grows it to 8 + 5 = 13.
    EXPECT_EQ(stream->Write("abcde", 5, &done), S_OK);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(buffer.size(), 13u);
    // SetSize enlarges the buffer to 100 but leaves the position at 13. The next byte therefore
    // lands at index 13, not at 100.
    EXPECT_EQ(stream->SetSize(100), S_OK);
    EXPECT_EQ(stream->Write("z", 1, nullptr), S_OK);
    EXPECT_EQ(buffer.size(), 100u);
    EXPECT_EQ(buffer[13], 'z');
    void *object = nullptr;
    // Only IOutStream is answered; the sequential interface is refused. A successful query hands
    // back a reference, which the test releases.
    EXPECT_EQ(stream->QueryInterface(IID_ISequentialOutStream, &object), E_NOINTERFACE);
    EXPECT_EQ(stream->QueryInterface(IID_IOutStream, &object), S_OK);
    static_cast<IOutStream *>(object)->Release();
}

TEST(StdOutStreamAdapterTest, SetSizeGrowsButNeverShrinks)
{
    std::stringstream text;
    auto stream = make<StdOutStreamAdapter>(&text);
    // After "hello" the position is 5.
    EXPECT_EQ(stream->Write("hello", 5, nullptr), S_OK);
    EXPECT_EQ(stream->Seek(1, 0, nullptr), S_OK);
    // 3 is below the current size of 5, so the request is refused.
    EXPECT_EQ(stream->SetSize(3), E_FAIL);
    // Growing to 8 pads with zero bytes. Together with the overwrite of 'e' at offset 1, this
    // gives the 8-byte string checked below.
    EXPECT_EQ(stream->SetSize(8), S_OK);
    EXPECT_EQ(stream->Write("E", 1, nullptr), S_OK);
    EXPECT_EQ(text.str(), std::string("hEllo\0\0\0", 8));
    // The adapter rejects the same unknown origin as MemoryOutStream.
    EXPECT_EQ(stream->Seek(0, 3, nullptr), STG_E_INVALIDFUNCTION);
}

TEST(ArchiveFileOutStreamTest, OverwritePermission)
{
    tenrik::test::TempDir dir;
    tenrik::test::writeBytes(dir.path() / "old.bin", "old contents");
    // With overwrite false, an existing file is refused with EEXIST in the generic category. The
    // missing-folder case below reports in the system category, so the two categories differ.
    expectSzException([&] { ArchiveFileOutStream s(dir.wfile("old.bin"), false); },
                      "Failed to create the output file: " + std::generic_category().message(EEXIST),
                      std::make_error_code(std::errc::file_exists));
    {
        // The second argument true allows replacing the existing file.
        auto stream = make<ArchiveFileOutStream>(dir.wfile("old.bin"), true);
        uint32_t done = 7;
        // Unlike MemoryOutStream, an empty write succeeds here, and done is still reset from 7 to
        // 0.
        EXPECT_EQ(stream->Write("", 0, &done), S_OK);
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(stream->Write("new", 3, &done), S_OK);
        EXPECT_EQ(done, 3u);
        std::error_code error;
        // close reports a failure through error and its return value; here it succeeds.
        EXPECT_TRUE(stream->close(error));
    }
    // The old 12 bytes are truncated, not overwritten in place, so only "new" remains.
    EXPECT_EQ(tenrik::test::readBytes(dir.path() / "old.bin"), "new");
    // Overwrite permission does not create missing folders: the open fails with ENOENT.
    expectSzException([&] { ArchiveFileOutStream s(dir.wfile("missing/x.bin"), true); },
                      "Failed to open the output file: " + std::system_category().message(ENOENT),
                      std::error_code(ENOENT, std::system_category()));
}

TEST(ArchiveFileOutStreamTest, FailedFinalWriteIsReported)
{
    tenrik::test::TempDir dir;
    // A file-size limit makes the buffered data fail when it is finally written, as a full
    // disk would.
    rlimit old{};
    // The current limit is kept so it can be restored after both streams are done.
    getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the
    // process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 4096 bytes is far below both 100 × 1000 = 100000 and the 100000-byte block.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::error_code error;
    bool closed;
    HRESULT large;
    {
        // Small writes are gathered in the buffer: the failure shows when it is written out.
        auto stream = make<ArchiveFileOutStream>(dir.wfile("small-writes.bin"), true);
        const std::string piece(1000, 'd');
        // None of the 100 writes reports an error, and fail() is still false afterwards, so the
        // error surfaces only at close.
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(stream->Write(piece.data(), 1000, nullptr), S_OK);
        EXPECT_FALSE(stream->fail());
        // The result of close is kept and checked only after the limit is lifted.
        closed = stream->close(error);
        // Large writes go out at once and fail at once.
        auto direct = make<ArchiveFileOutStream>(dir.wfile("large-write.bin"), true);
        const std::string block(100000, 'd');
        // A single 100000-byte write fails at once with HRESULT_WRITE_FAULT and sets fail().
        large = direct->Write(block.data(), static_cast<uint32_t>(block.size()), nullptr);
        EXPECT_TRUE(direct->fail());
    }
    // The limit and the signal disposition are restored before any result is checked, which is why
    // closed, large and error were saved in variables.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(large, HRESULT_WRITE_FAULT);
    EXPECT_FALSE(closed);
    // The error from the deferred write reaches close as EFBIG in the system category.
    EXPECT_EQ(error, std::error_code(EFBIG, std::system_category()));
}

TEST(ArchiveFileOutStreamTest, DoesNotFollowALinkAtThePath)
{
    tenrik::test::TempDir dir;
    tenrik::test::writeBytes(dir.path() / "target.txt", "keep");
    fs::create_symlink(dir.path() / "target.txt", dir.path() / "link.txt");
    // Even with overwrite allowed, a symbolic link at the path makes the constructor throw.
    EXPECT_THROW(ArchiveFileOutStream s(dir.wfile("link.txt"), true), SzException);
    // The link's target keeps its contents.
    EXPECT_EQ(tenrik::test::readBytes(dir.path() / "target.txt"), "keep");
}

TEST(StdInStreamAdapterTest, ReadsAndSeeks)
{
    std::istringstream text("0123456789");
    auto stream = make<StdInStreamAdapter>(&text);
    char buf[8] = {};
    uint32_t done = 0;
    // Origin 2 counts from the end: -3 from 10 gives position 7. The 8-byte read below then
    // returns only the 3 bytes "789".
    EXPECT_EQ(stream->Seek(-3, 2, nullptr), S_OK);
    EXPECT_EQ(stream->Read(buf, 8, &done), S_OK);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(std::string(buf, 3), "789");
    uint64_t pos = 0;
    EXPECT_EQ(stream->Seek(2, 0, &pos), S_OK);
    EXPECT_EQ(pos, 2u);
    // Origin 7 is outside 0 to 2.
    EXPECT_EQ(stream->Seek(0, 7, &pos), STG_E_INVALIDFUNCTION);
    // A zero-length read succeeds and reports 0.
    EXPECT_EQ(stream->Read(buf, 0, &done), S_OK);
    EXPECT_EQ(done, 0u);
}

namespace {

// Bytes this process has read through read(2) and pread(2) so far (/proc/self/io "rchar").
uint64_t bytesReadByProcess()
{
    // If /proc/self/io cannot be opened or has no "rchar:" line, the function returns 0.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    // Each line of the file is read as a key followed by a number.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

} // namespace

TEST(ArchiveFileInStreamTest, RandomSeeksAndReadsGiveTheFilesBytes)
{
    // A small buffer, so reads inside it, across its end, and larger than it all happen.
    tenrik::test::TempDir dir;
    const std::string bytes = patternBytes(10000);
    tenrik::test::writeBytes(dir.path() / "a.bin", bytes);
    // A window of only 256 bytes, so that reads of up to 1499 bytes are larger than the buffer.
    auto stream = make<ArchiveFileInStream>(dir.wfile("a.bin"), 256);
    EXPECT_EQ(stream->fileSize(), 10000u);
    uint32_t x = 12345;
    // A fixed-seed linear congruential sequence, so a failing run repeats exactly. Each step
    // returns the state shifted right by 8.
    auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 8); };
    uint64_t position = 0;
    for (int i = 0; i < 3000; ++i) {
        // Op 0 seeks absolutely, 1 seeks relatively, 2 reads under 100 bytes and 3 reads under
        // 1500 bytes.
        const uint32_t op = next() % 4;
        uint64_t reported = 0;
        if (op == 0) {
            // Positions run up to 10099, so some land past the 10000-byte end.
            position = next() % 10100; // sometimes past the end
            ASSERT_EQ(stream->Seek(static_cast<int64_t>(position), 0, &reported), S_OK);
        } else if (op == 1) {
            const int64_t delta = static_cast<int64_t>(next() % 600) - 300;
            // A relative seek to before the start would fail, so such steps are skipped rather
            // than checked.
            if (static_cast<int64_t>(position) + delta < 0)
                continue;
            position = static_cast<uint64_t>(static_cast<int64_t>(position) + delta);
            ASSERT_EQ(stream->Seek(delta, 1, &reported), S_OK);
        } else {
            const uint32_t size = op == 2 ? next() % 100 : next() % 1500;
            std::string got(size, '\0');
            uint32_t done = 0;
            ASSERT_EQ(stream->Read(got.data(), size, &done), S_OK);
            // Expected count, for example: 100 bytes at 9950 give 50, and any read at 10000 or
            // beyond gives 0.
            const uint64_t expected = position >= bytes.size() ? 0 : std::min<uint64_t>(size, bytes.size() - position);
            ASSERT_EQ(done, expected) << "read " << size << " at " << position;
            // The start is clamped to the size so that substr does not throw when the position is
            // past the end.
            ASSERT_EQ(got.substr(0, done), bytes.substr(std::min<uint64_t>(position, bytes.size()), done));
            position += done;
            continue;
        }
        // Only seeks reach this point, because reads continue the loop after their own checks.
        ASSERT_EQ(reported, position);
    }
    uint64_t end = 0;
    // -10 from the end of 10000 gives 9990.
    EXPECT_EQ(stream->Seek(-10, 2, &end), S_OK);
    EXPECT_EQ(end, 9990u);
    // -10001 from the end would be -1.
    EXPECT_EQ(stream->Seek(-10001, 2, &end), HRESULT_NEGATIVE_SEEK);
    EXPECT_EQ(stream->Seek(0, 7, &end), STG_E_INVALIDFUNCTION);
}

TEST(ArchiveFileInStreamTest, SeeksInsideTheBufferReadNothingFromTheFile)
{
    // The library seeks before nearly every read; a seek that stays inside the buffered window
    // must not cost a refill (it once cost a 1 MiB read per item of an archive).
    tenrik::test::TempDir dir;
    // 4 MiB, larger than the window, so that a refill can be seen later on.
    const std::string bytes = patternBytes(4 << 20);
    tenrik::test::writeBytes(dir.path() / "a.bin", bytes);
    auto stream = make<ArchiveFileInStream>(dir.wfile("a.bin"));
    char buf[64];
    uint32_t done = 0;
    // The first read fills the window from offset 0.
    ASSERT_EQ(stream->Read(buf, 30, &done), S_OK);
    // rchar counts every read(2) and pread(2) the process makes, so only the difference between
    // two samples is used.
    const uint64_t before = bytesReadByProcess();
    for (int i = 0; i < 2000; ++i) {
        // Steps of 7919, modulo kBufferSize - 64, keep every 64-byte read inside the window filled
        // at offset 0. For example, i = 1 reads at 7919.
        const uint64_t at = (static_cast<uint64_t>(i) * 7919) % (ArchiveFileInStream::kBufferSize - 64);
        ASSERT_EQ(stream->Seek(static_cast<int64_t>(at), 0, nullptr), S_OK);
        ASSERT_EQ(stream->Read(buf, 64, &done), S_OK);
        ASSERT_EQ(std::string(buf, done), bytes.substr(at, 64));
    }
    // The 64 KiB margin allows for other reads that rchar counts.
    EXPECT_LT(bytesReadByProcess() - before, 64u * 1024) << "2000 seeks inside the window refilled it";

    // A read beyond the window refills it once; reading on from there needs no further read.
    ASSERT_EQ(stream->Seek(3 << 20, 0, nullptr), S_OK);
    const uint64_t beforeRefill = bytesReadByProcess();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(stream->Read(buf, 64, &done), S_OK);
    // After 100 reads of 64 bytes from 3 MiB, the last read starts at 3 MiB + 99 × 64.
    EXPECT_EQ(std::string(buf, done), bytes.substr((3 << 20) + 99 * 64, 64));
    // One refill of the window, plus the same margin, is the most allowed.
    EXPECT_LE(bytesReadByProcess() - beforeRefill, ArchiveFileInStream::kBufferSize + 64u * 1024);
}

TEST(ArchiveFileInStreamTest, MissingFile)
{
    tenrik::test::TempDir dir;
    const SzException e = expectSzException([&] { ArchiveFileInStream s(dir.wfile("none.zip")); },
                                            "Failed to open the archive file: " +
                                                std::system_category().message(ENOENT),
                                            std::error_code(ENOENT, std::system_category()));
    // The exception carries exactly one file error, naming the archive that could not be opened.
    ASSERT_EQ(e.fileErrors().size(), 1u);
    EXPECT_EQ(e.fileErrors()[0].path, dir.wfile("none.zip"));
}

TEST(MultiVolumeInStreamTest, JoinsVolumesInOrder)
{
    tenrik::test::TempDir dir;
    tenrik::test::writeBytes(dir.path() / "a.zip.001", std::string(100, '1'));
    tenrik::test::writeBytes(dir.path() / "a.zip.002", std::string(50, '2'));
    tenrik::test::writeBytes(dir.path() / "a.zip.003", std::string(30, '3'));
    // .005 is never reached: .004 is missing, so the chain ends at .003.
    tenrik::test::writeBytes(dir.path() / "a.zip.005", std::string(7, '5'));
    auto stream = make<MultiVolumeInStream>(dir.wfile("a.zip.001"));
    EXPECT_EQ(stream->volumeCount(), 3u);
    // 100 + 50 + 30 = 180; the 7 bytes of .005 are not counted.
    EXPECT_EQ(stream->totalSize(), 180u);

    char buf[64];
    uint32_t done = 0;
    EXPECT_EQ(stream->Seek(90, 0, nullptr), S_OK);
    // From 90, a 64-byte read returns only the 10 bytes left in the first volume. Each read stops
    // at a volume boundary, as the next reads of 50 and 30 show.
    EXPECT_EQ(stream->Read(buf, 64, &done), S_OK);
    EXPECT_EQ(std::string(buf, done), std::string(10, '1'));
    EXPECT_EQ(stream->Read(buf, 64, &done), S_OK);
    EXPECT_EQ(std::string(buf, done), std::string(50, '2'));
    EXPECT_EQ(stream->Read(buf, 64, &done), S_OK);
    EXPECT_EQ(std::string(buf, done), std::string(30, '3'));
    EXPECT_EQ(stream->Read(buf, 64, &done), S_OK);
    EXPECT_EQ(done, 0u);

    uint64_t pos = 0;
    EXPECT_EQ(stream->Seek(-1, 0, &pos), HRESULT_NEGATIVE_SEEK);
    // Seeking 5 past the end of 180 is allowed, and a read there returns 0 bytes.
    EXPECT_EQ(stream->Seek(5, 2, &pos), S_OK);
    EXPECT_EQ(pos, 185u);
    EXPECT_EQ(stream->Read(buf, 64, &done), S_OK);
    EXPECT_EQ(done, 0u);
    // From 185, a relative offset of INT64_MAX would exceed the 64-bit range, so the seek is
    // refused.
    EXPECT_EQ(stream->Seek(INT64_MAX, 1, &pos), E_INVALIDARG);
    EXPECT_EQ(stream->Seek(0, 9, &pos), STG_E_INVALIDFUNCTION);
}

TEST(MultiVolumeInStreamTest, VolumeNames)
{
    // The number replaces the final three-digit suffix and is padded to three digits. 1000 simply
    // takes four.
    EXPECT_EQ(MultiVolumeInStream::volumePath(L"/d/pack.zip.001", 2), L"/d/pack.zip.002");
    EXPECT_EQ(MultiVolumeInStream::volumePath(L"/d/pack.zip.001", 999), L"/d/pack.zip.999");
    EXPECT_EQ(MultiVolumeInStream::volumePath(L"/d/pack.zip.001", 1000), L"/d/pack.zip.1000");
}
