// Opening, testing and extracting real archives made by the 7z command.
#include <csignal>
#include <map>
#include <sys/resource.h>

#include "ArchiveTestUtil.h"
#include "archive/BufferExtractCallback.h"
#include "archive/FileExtractCallback.h"
#include "archive/SzAbstractArchiveHandler.h"
#include "archive/SzArchiveItem.h"
#include "archive/SzArchiveReader.h"
#include "archive/SzErrorCategory.h"

using namespace archivetest;
using namespace sz;

namespace {

// One sample tree and its zip and 7z archives are built once and shared by every test in the
// suite. Each test gets its own output folder and library instance.
class SampleArchives : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The suite hooks are static, so the shared folder lives behind a static pointer that is
        // created here and deleted in TearDownTestSuite after the last test.
        s_dir = new tenrik::test::TempDir;
        tenrik::test::makeSampleTree(s_dir->path() / "src");
        pack(s_dir->path() / "src", s_dir->file("tree.zip"), "zip");
        pack(s_dir->path() / "src", s_dir->file("tree.7z"), "7z");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static fs::path source() { return s_dir->path() / "src"; }
    static std::string archive(const std::string &name) { return s_dir->file(name); }

    tenrik::test::TempDir m_out;
    SzLibrary m_library{libraryPath()};

    static tenrik::test::TempDir *s_dir;
};

tenrik::test::TempDir *SampleArchives::s_dir = nullptr;

// A handler with a chosen overwrite mode and folder retention, for the modes the reader
// does not use.
class TestHandler : public SzAbstractArchiveHandler
{
public:
    // Gives the base an empty wide string and the chosen mode, and reports m_format as its format.
    TestHandler(const SzLibrary &library, SzInFormat format, OverwriteMode mode)
        : SzAbstractArchiveHandler(library, std::wstring(), mode), m_format(format)
    {
    }
    SzInFormat format() const override { return m_format; }

private:
    SzInFormat m_format;
};

// Copies a file and XORs each byte in [offset, offset + length) with 0x5A, stopping at the end of
// the file. For example, offset 40 with length 16 changes bytes 40 to 55. It returns the
// destination path so a table row can use it inline.
std::string corruptCopy(const std::string &from, const std::string &to, std::size_t offset, std::size_t length)
{
    std::string bytes = tenrik::test::readBytes(from);
    for (std::size_t i = offset; i < offset + length && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    tenrik::test::writeBytes(to, bytes);
    return to;
}

} // namespace

// For both formats: the test step passes, the item count equals the 7z command's count, and
// extraction reproduces the tree. Modes come back as 0755 and 0644, minus the process umask.
TEST_F(SampleArchives, ZipAndSevenZipReproduceTheTree)
{
    for (const auto &[name, format] : {std::pair<std::string, SzInFormat>{"tree.zip", format::Zip},
                                       std::pair<std::string, SzInFormat>{"tree.7z", format::SevenZip}}) {
        SCOPED_TRACE(name);
        SzArchiveReader reader(m_library, wide(archive(name)), format, L"");
        EXPECT_NO_THROW(reader.test());
        EXPECT_EQ(static_cast<int>(reader.itemsCount()), tenrik::test::sevenZipItemCount(archive(name)));
        const fs::path out = m_out.path() / name;
        reader.extractTo(wide(out.string()));
        expectSameTree(source(), out);
        EXPECT_EQ(statOf(out / "bin/run.sh").st_mode & 0777, 0755u & ~platform::processUmask());
        EXPECT_EQ(statOf(out / "readme.txt").st_mode & 0777, 0644u & ~platform::processUmask());
        EXPECT_TRUE(fs::is_directory(out / "empty folder"));
        EXPECT_EQ(fs::file_size(out / "empty.bin"), 0u);
    }
}

// Iteration visits itemsCount() items. find() matches whole paths case-sensitively, including
// non-ASCII names, and returns end() when nothing matches.
TEST_F(SampleArchives, ItemsAndFind)
{
    SzArchiveReader reader(m_library, wide(archive("tree.zip")), format::Zip, L"");
    int count = 0;
    for (auto item = reader.begin(); item != reader.end(); ++item)
        ++count;
    EXPECT_EQ(count, static_cast<int>(reader.itemsCount()));

    const SzArchiveItem deep = reader.find(L"a/b/c/deep.txt");
    ASSERT_NE(deep, reader.end());
    EXPECT_EQ(deep.name(), L"deep.txt");
    EXPECT_EQ(deep.size(), 5003u);
    EXPECT_FALSE(deep.isDir());
    EXPECT_FALSE(deep.isSymLink());
    EXPECT_EQ(reader.find(L"A/B/C/DEEP.TXT"), reader.end());
    const SzArchiveItem chinese = reader.find(L"游戏/存档 一.sav");
    ASSERT_NE(chinese, reader.end());
    const SzArchiveItem folder = reader.find(L"empty folder");
    ASSERT_NE(folder, reader.end());
    EXPECT_TRUE(folder.isDir());
    EXPECT_TRUE(reader.isItemFolder(folder.index()));
}

// A second extraction into the same folder replaces a file changed in between.
TEST_F(SampleArchives, ExtractingTwiceReplacesFiles)
{
    SzArchiveReader reader(m_library, wide(archive("tree.zip")), format::Zip, L"");
    reader.extractTo(m_out.wfile("x"));
    tenrik::test::writeBytes(m_out.path() / "x/readme.txt", "changed by the user");
    reader.extractTo(m_out.wfile("x"));
    expectSameTree(source(), m_out.path() / "x");
}

// Mode None aborts the extraction with E_ABORT at the first existing file and leaves that file
// untouched.
TEST_F(SampleArchives, OverwriteModeNoneRefusesAnExistingFile)
{
    TestHandler handler(m_library, format::Zip, OverwriteMode::None);
    SzInputArchive input(handler, wide(archive("tree.zip")));
    tenrik::test::writeBytes(m_out.path() / "readme.txt", "mine");
    const SzException e = expectSzException([&] { input.extractTo(m_out.wfile("")); },
                                            "Cannot delete output file: Operation aborted",
                                            hresultErrorCode(E_ABORT));
    EXPECT_EQ(tenrik::test::readBytes(m_out.path() / "readme.txt"), "mine");
}

// Mode Skip keeps the existing file and still extracts the rest of the tree.
TEST_F(SampleArchives, OverwriteModeSkipKeepsAnExistingFile)
{
    TestHandler handler(m_library, format::Zip, OverwriteMode::Skip);
    SzInputArchive input(handler, wide(archive("tree.zip")));
    tenrik::test::writeBytes(m_out.path() / "readme.txt", "mine");
    input.extractTo(m_out.wfile(""));
    EXPECT_EQ(tenrik::test::readBytes(m_out.path() / "readme.txt"), "mine");
    EXPECT_EQ(tenrik::test::readBytes(m_out.path() / "a/notes.txt"), tenrik::test::readBytes(source() / "a/notes.txt"));
}

// Both files are named a.txt, so without folders they map to the same buffer key. Overwrite ends
// with one entry, while None aborts on the second file.
TEST_F(SampleArchives, BuffersWithoutFoldersCollideByName)
{
    tenrik::test::TempDir dir;
    tenrik::test::writeBytes(dir.path() / "one/a.txt", "first");
    tenrik::test::writeBytes(dir.path() / "two/a.txt", "second");
    pack(dir.path(), dir.file("same.zip"), "zip");
    for (OverwriteMode mode : {OverwriteMode::Overwrite, OverwriteMode::None}) {
        TestHandler handler(m_library, format::Zip, mode);
        handler.setRetainDirectories(false);
        SzInputArchive input(handler, wide(dir.file("same.zip")));
        std::map<std::wstring, std::vector<uint8_t>> buffers;
        ComPtr<BufferExtractCallback> callback(new BufferExtractCallback(input, buffers));
        if (mode == OverwriteMode::Overwrite) {
            // false selects extraction instead of testing; both a.txt files reach the callback and
            // collide.
            input.extract({}, *callback, false);
            ASSERT_EQ(buffers.size(), 1u);
            EXPECT_EQ(buffers.begin()->first, L"a.txt");
        } else {
            expectSzException([&] { input.extract({}, *callback, false); },
                              "Cannot erase output buffer: Operation aborted", hresultErrorCode(E_ABORT));
        }
    }
}

// In test mode the callback creates no buffers.
TEST_F(SampleArchives, TestAsksForNoBuffers)
{
    SzArchiveReader reader(m_library, wide(archive("tree.7z")), format::SevenZip, L"");
    std::map<std::wstring, std::vector<uint8_t>> buffers;
    ComPtr<BufferExtractCallback> callback(new BufferExtractCallback(reader, buffers));
    reader.extract({}, *callback, true);
    EXPECT_TRUE(buffers.empty());
}

// Each callback locks the mutex, so the values it records are guarded whichever thread calls it.
TEST_F(SampleArchives, CallbacksSeeProgressAndFiles)
{
    SzArchiveReader reader(m_library, wide(archive("tree.7z")), format::SevenZip, L"");
    uint64_t total = 0;
    uint64_t last = 0;
    std::vector<std::wstring> files;
    std::mutex mutex;
    reader.setTotalCallback([&](uint64_t t) { std::lock_guard l(mutex); total = t; });
    reader.setProgressCallback([&](uint64_t done) { std::lock_guard l(mutex); last = done; return true; });
    reader.setFileCallback([&](std::wstring name) { std::lock_guard l(mutex); files.push_back(name); });
    reader.extractTo(m_out.wfile("p"));
    EXPECT_GT(total, 1000000u);
    EXPECT_EQ(last, total);
    // Seven file callbacks for this archive; the last progress value equals the total.
    EXPECT_EQ(files.size(), 7u);

    // A progress callback that returns false stops the extraction with an SzException.
    reader.setProgressCallback([](uint64_t) { return false; });
    EXPECT_THROW(reader.extractTo(m_out.wfile("q")), SzException);
}

// gzip -n stores no file name, so the single item takes the archive name minus its last extension:
// notes.txt.gz gives notes.txt.
TEST_F(SampleArchives, SingleItemWithoutNameTakesTheArchiveStem)
{
    std::string gz;
    ASSERT_EQ(tenrik::test::runProgramOutput({"gzip", "-n", "-c", (source() / "readme.txt").string()}, gz), 0);
    tenrik::test::writeBytes(m_out.path() / "notes.txt.gz", gz);
    SzArchiveReader reader(m_library, m_out.wfile("notes.txt.gz"), format::GZip, L"");
    ASSERT_EQ(reader.itemsCount(), 1u);
    EXPECT_EQ(reader.begin().path(), L"notes.txt");
    reader.extractTo(m_out.wfile("gz"));
    EXPECT_EQ(tenrik::test::readBytes(m_out.path() / "gz/notes.txt"), tenrik::test::readBytes(source() / "readme.txt"));
}

TEST_F(SampleArchives, SplitVolumesExtractToTheSameTree)
{
    tenrik::test::TempDir dir;
    // With 100k volumes the tree needs at least three parts; the .003 check below makes sure a
    // middle volume exists.
    pack(source(), dir.file("split.7z"), "7z", {"-v100k", "-mx=1"});
    pack(source(), dir.file("split.zip"), "zip", {"-v100k"});
    for (const auto &[name, format] : {std::pair<std::string, SzInFormat>{"split.7z", format::SevenZip},
                                       std::pair<std::string, SzInFormat>{"split.zip", format::Zip}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(dir.path() / (name + ".003")));
        // The set is opened through its first volume, .001.
        SzArchiveReader reader(m_library, wide(dir.file(name + ".001")), format, L"");
        reader.test();
        reader.extractTo(m_out.wfile(name));
        expectSameTree(source(), m_out.path() / name);
    }
    // Without its middle volume the set is shorter than its headers say.
    fs::rename(dir.path() / "split.7z.002", dir.path() / "moved.002");
    try {
        SzArchiveReader reader(m_library, wide(dir.file("split.7z.001")), format::SevenZip, L"");
        reader.extractTo(m_out.wfile("broken"));
        ADD_FAILURE() << "a set without its middle volume extracted";
    } catch (const SzException &e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not open the archive", 0), 0u) << e.what();
    }
}

TEST_F(SampleArchives, FailureTable)
{
    tenrik::test::TempDir dir;
    const std::string zip = archive("tree.zip");
    // Stored small members make the damage land in known places.
    tenrik::test::TempDir plain;
    // 200000 bytes make a member large enough that offset 100000 falls inside stored data. A zip
    // local header is 30 bytes plus the 5-byte name, so offset 40 lies in the deflated data.
    tenrik::test::writeBytes(plain.path() / "a.txt", std::string(200000, 'a'));
    pack(plain.path(), dir.file("stored.zip"), "zip", {"-mx=0"});
    pack(plain.path(), dir.file("deflated.zip"), "zip", {"-mx=9"});
    pack(plain.path(), dir.file("locked.zip"), "zip", {"-psecret"});
    // -mhe=on also encrypts the 7z headers, so opening fails without the password. The zip
    // encrypts only data, so it opens and fails in the test step.
    pack(plain.path(), dir.file("locked.7z"), "7z", {"-psecret", "-mhe=on"});

    const struct
    {
        const char *what;
        std::string path;
        SzInFormat format;
        std::wstring password;
        std::string message;
        std::error_code code;
    } rows[] = {
        {"corrupted at the start", corruptCopy(dir.file("deflated.zip"), dir.file("start.zip"), 40, 16), format::Zip,
         L"", "Failed to test the archive: Data error.", operationErrorCode(kDataError)},
        {"corrupted in the middle", corruptCopy(dir.file("stored.zip"), dir.file("middle.zip"), 100000, 4), format::Zip,
         L"", "Failed to test the archive: CRC failed", operationErrorCode(kCrcError)},
        {"7z opened as Zip", archive("tree.7z"), format::Zip, L"", "Could not open the archive: Incorrect function.",
         hresultErrorCode(S_FALSE)},
        {"zip without password", dir.file("locked.zip"), format::Zip, L"",
         "Failed to test the archive: A password is required but none was provided.",
         operationErrorCode(kPasswordRequired)},
        {"zip with a wrong password", dir.file("locked.zip"), format::Zip, L"wrong",
         "Failed to test the archive: Wrong password.", operationErrorCode(kWrongPassword)},
        {"7z headers without password", dir.file("locked.7z"), format::SevenZip, L"",
         "Could not open the archive: Wrong password?", operationErrorCode(kWrongPasswordGuess)},
        {"7z headers with a wrong password", dir.file("locked.7z"), format::SevenZip, L"wrong",
         "Could not open the archive: Wrong password?", operationErrorCode(kWrongPasswordGuess)},
    };
    // The reader is built inside the lambda, so failures at opening and at testing are checked the
    // same way.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        expectSzException(
            [&] {
                SzArchiveReader reader(m_library, wide(row.path), row.format, row.password);
                reader.test();
            },
            row.message, row.code);
    }
    {
        SCOPED_TRACE("library missing");
        expectSzException([&] { SzLibrary missing(wide(dir.file("no-such-folder/7z.so"))); },
                          "Failed to load the 7-zip library: " + std::system_category().message(ENOENT),
                          std::error_code(ENOENT, std::system_category()));
    }
    // The right passwords open both.
    SzArchiveReader zipReader(m_library, wide(dir.file("locked.zip")), format::Zip, L"secret");
    EXPECT_NO_THROW(zipReader.test());
    SzArchiveReader sevenReader(m_library, wide(dir.file("locked.7z")), format::SevenZip, L"secret");
    EXPECT_NO_THROW(sevenReader.extractTo(m_out.wfile("locked")));
    EXPECT_EQ(fs::file_size(m_out.path() / "locked/a.txt"), 200000u);
}

// A missing archive fails in the constructor with ENOENT and one file error.
TEST_F(SampleArchives, MissingArchiveFile)
{
    const SzException e = expectSzException(
        [&] { SzArchiveReader reader(m_library, m_out.wfile("none.zip"), format::Zip, L""); },
        "Failed to open the archive file: " + std::system_category().message(ENOENT),
        std::error_code(ENOENT, std::system_category()));
    ASSERT_EQ(e.fileErrors().size(), 1u);
}

// Lowers RLIMIT_FSIZE to 64 KiB and ignores SIGXFSZ, so a write past the limit fails with EFBIG
// instead of ending the process. random.bin is the file that crosses it.
TEST_F(SampleArchives, FullDiskFailsTheExtraction)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        SzArchiveReader reader(m_library, wide(archive("tree.zip")), format::Zip, L"");
        reader.extractTo(m_out.wfile("full"));
    } catch (const SzException &e) {
        failed = true;
        EXPECT_EQ(std::string(e.what()), "Could not extract the archive: The system cannot write to the specified device.");
        ASSERT_EQ(e.fileErrors().size(), 1u);
        EXPECT_EQ(e.fileErrors()[0].code, std::error_code(EFBIG, std::system_category()));
        EXPECT_NE(narrow(e.fileErrors()[0].path).find("random.bin"), std::string::npos);
    }
    // Puts back the old file-size limit and signal handler for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(failed);
}
