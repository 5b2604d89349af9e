// Writing archives over the real 7-Zip library: the fixture tree as Zip and 7z checked with the
// 7z command and read back with our reader, in-archive paths, properties, failures, updates,
// volumes and links.
#include <csignal>
#include <random>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveUpdateCallback.h"
#include "archive/MultiVolumeOutStream.h"
#include "archive/SzArchiveReader.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzFileCompressor.h"
#include "archive/SzOutputArchive.h"

using namespace archivetest;
using namespace sz;
using tenrik::test::readBytes;
using tenrik::test::runProgram;
using tenrik::test::runProgramOutput;
using tenrik::test::writeBytes;

namespace {

// Runs with the working folder set to a folder, restoring it afterwards.
class WorkingFolder
{
public:
    // The previous folder is saved before switching. The destructor switches back, so relative
    // paths given to compress resolve against folder only inside the scope.
    explicit WorkingFolder(const fs::path &folder) : m_before(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(m_before); }

private:
    fs::path m_before;
};

std::string listing(const std::string &archive)
{
    std::string out;
    // -slt prints one "Key = value" block per item, and -ba drops the headers. The 7z command must
    // exit with 0.
    EXPECT_EQ(runProgramOutput({"7z", "l", "-slt", "-ba", archive}, out), 0) << archive;
    return out;
}

// The "Path = " lines of a listing, in order.
std::vector<std::string> listedPaths(const std::string &archive)
{
    std::vector<std::string> paths;
    const std::string text = listing(archive);
    std::size_t at = 0;
    while ((at = text.find("Path = ", at)) != std::string::npos) {
        const std::size_t end = text.find('\n', at);
        // Only matches at the start of a line count, so "Path = " inside another value is skipped.
        if (at == 0 || text[at - 1] == '\n')
            paths.push_back(text.substr(at + 7, end - at - 7));
        // If no newline follows, end is npos, the next find returns npos and the loop ends.
        at = end;
    }
    return paths;
}

// The listing block of one path.
std::string blockOf(const std::string &archive, const std::string &path)
{
    const std::string text = listing(archive);
    // The trailing newline makes the match cover the whole line, so "a" does not match "a.txt".
    const std::size_t at = text.find("Path = " + path + "\n");
    if (at == std::string::npos)
        return {};
    // A block ends at the blank line, or at the end of the text for the last item.
    const std::size_t end = text.find("\n\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<std::wstring> wideAll(const std::vector<std::string> &paths)
{
    std::vector<std::wstring> out;
    for (const auto &p : paths)
        out.push_back(wide(p));
    return out;
}

void extractWithReader(const SzLibrary &library, const std::string &archive, SzInFormat format,
                       const fs::path &destination)
{
    SzArchiveReader reader(library, wide(archive), format, L"");
    // The archive is tested before extraction, so a broken archive fails here first.
    reader.test();
    reader.extractTo(wide(destination.string()));
}

} // namespace

class SzWriterTest : public ::testing::Test
{
protected:
    SzLibrary m_library{libraryPath()};
    tenrik::test::TempDir m_dir;
};

TEST_F(SzWriterTest, FixtureTreeAsZipAnd7z)
{
    const fs::path src = m_dir.path() / "src";
    const std::vector<std::string> files = tenrik::test::makeSampleTree(src);
    for (const auto &[type, format] : {std::pair{"zip", format::Zip}, std::pair{"7z", format::SevenZip}}) {
        SCOPED_TRACE(type);
        const std::string archive = m_dir.file(std::string("tree.") + type);
        {
            // With the working folder at src, the relative sample paths are stored as given.
            WorkingFolder here(src);
            SzFileCompressor compressor(m_library, format);
            // The empty folder is skipped: folders are not listed.
            std::vector<std::wstring> paths = wideAll(files);
            paths.push_back(L"empty folder");
            compressor.compress(paths, wide(archive));
        }
        // The 7z command itself must accept the archive.
        EXPECT_EQ(runProgram({"7z", "t", archive}), 0);
        std::vector<std::string> listed = listedPaths(archive);
        std::vector<std::string> expected = files;
        // Both lists are sorted, so the item order is not compared.
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
        // The listing shows the execute bits of the script, so the Unix mode is stored.
        EXPECT_NE(blockOf(archive, "bin/run.sh").find("-rwxr-xr-x"), std::string::npos) << blockOf(archive, "bin/run.sh");
        EXPECT_NE(blockOf(archive, "empty.bin").find("Size = 0"), std::string::npos);

        const fs::path out = m_dir.path() / (std::string("out-") + type);
        extractWithReader(m_library, archive, format, out);
        for (const auto &file : files) {
            EXPECT_EQ(readBytes(out / file), readBytes(src / file)) << file;
            // Modification times must survive the round trip to the second.
            EXPECT_EQ(statOf(out / file).st_mtim.tv_sec, statOf(src / file).st_mtim.tv_sec) << file;
        }
        // On extraction the stored mode 0755 is masked by the process umask.
        EXPECT_EQ(statOf(out / "bin/run.sh").st_mode & 0777, 0755 & ~platform::processUmask());
        // A file without execute bits stays without them.
        EXPECT_EQ(statOf(out / "readme.txt").st_mode & 0111, 0u);
    }
}

TEST_F(SzWriterTest, InArchivePathRule)
{
    const struct
    {
        std::wstring disk;
        std::wstring prefix;
        std::wstring expected;
    } rows[] = {
        {L"/var/log/app.log", L"", L"app.log"},
        {L"D:\\logs\\app.log", L"", L"app.log"},
        {L"D:\\logs\\", L"", L"logs"},
        {L"D:\\logs\\..\\x.txt", L"", L"x.txt"},
        {L"logs\\app.log", L"", L"logs/app.log"},
        {L"logs//app.log", L"", L"logs/app.log"},
        {L"游戏/存档.sav", L"", L"游戏/存档.sav"},
        {L"../secret/x.txt", L"", L"x.txt"},
        {L"a/./b.txt", L"", L"b.txt"},
        {L"a/b/..", L"", L"a"},
        {L"../x/..", L"", L""},
        {L".", L"", L""},
        {L"..", L"", L""},
        {L"/", L"", L""},
        {L"", L"", L""},
        {L"/data/sub/b.txt", L"data/sub", L"data/sub/b.txt"},
        {L"/data/sub/b.txt", L"data/", L"data/b.txt"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(narrow(row.disk));
        EXPECT_EQ(makeInArchivePath(row.disk, row.prefix), row.expected);
    }
    // Only whole "." or ".." components count; ".b" and "c.." do not.
    EXPECT_TRUE(containsDotComponents(L"a/../b"));
    EXPECT_TRUE(containsDotComponents(L".\\b"));
    EXPECT_FALSE(containsDotComponents(L"a/.b/c.."));
}

TEST_F(SzWriterTest, StoredPathsAreNeverAbsoluteNorClimbing)
{
    writeBytes(m_dir.path() / "work/inner/a.txt", "a");
    writeBytes(m_dir.path() / "work/b.txt", "b");
    writeBytes(m_dir.path() / "c.txt", "c");
    const std::string archive = m_dir.file("paths.zip");
    for (bool retain : {false, true}) {
        SCOPED_TRACE(retain);
        fs::remove(archive);
        WorkingFolder here(m_dir.path() / "work");
        SzFileCompressor compressor(m_library, format::Zip);
        compressor.setRetainDirectories(retain);
        // One absolute path, one climbing path and one plain relative path, resolved from work.
        compressor.compress({wide(m_dir.file("work/b.txt")), L"../c.txt", L"inner/a.txt"}, wide(archive));
        for (const std::string &path : listedPaths(archive)) {
            // Whatever the setting, no stored path starts with '/', contains ".." or uses
            // backslashes.
            EXPECT_NE(path.front(), '/') << path;
            EXPECT_EQ(path.find(".."), std::string::npos) << path;
            EXPECT_EQ(path.find('\\'), std::string::npos) << path;
        }
        if (!retain)
            EXPECT_EQ(listedPaths(archive), (std::vector<std::string>{"b.txt", "c.txt", "inner/a.txt"}));
        else
            EXPECT_EQ(listedPaths(archive).back(), "inner/a.txt");
    }
}

TEST_F(SzWriterTest, ArchiveProperties)
{
    // Reads only the names half of archiveProperties, which is rebuilt on each call.
    auto names = [](const SzFileCompressor &c) {
        std::vector<std::wstring> out;
        for (const wchar_t *n : c.archiveProperties().first)
            out.emplace_back(n);
        return out;
    };
    SzFileCompressor zip(m_library, format::Zip);
    auto [zipNames, zipValues] = zip.archiveProperties();
    // Zip starts with the level alone, as a 32-bit value of 5.
    ASSERT_EQ(names(zip), std::vector<std::wstring>{L"x"});
    EXPECT_EQ(zipValues[0].vt, VT_UI4);
    EXPECT_EQ(zipValues[0].getUInt32(), 5u);
    // Choosing Deflate64 appends "m" with the method's name.
    zip.setCompressionMethod(SzCompressionMethod::Deflate64);
    EXPECT_EQ(names(zip), (std::vector<std::wstring>{L"x", L"m"}));
    EXPECT_EQ(zip.archiveProperties().second[1].getString(), L"Deflate64");

    SzFileCompressor seven(m_library, format::SevenZip);
    EXPECT_EQ(names(seven), (std::vector<std::wstring>{L"x", L"s"}));
    // 7z adds "s", which is false by default.
    EXPECT_FALSE(seven.archiveProperties().second[1].getBool());
    seven.setCompressionMethod(SzCompressionMethod::Ppmd);
    seven.setDictionarySize(16777216);
    seven.setWordSize(32);
    seven.setThreadsCount(2);
    seven.setExtraProperty(L"tm", SzPropVariant(true));
    seven.setExtraProperty(L"tc", SzPropVariant(true));
    auto [sevenNames, sevenValues] = seven.archiveProperties();
    // The order is fixed: method, solid, threads, then the method's options, then the extra
    // properties sorted by name.
    EXPECT_EQ(names(seven), (std::vector<std::wstring>{L"x", L"0", L"s", L"mt", L"0mem", L"0o", L"tc", L"tm"}));
    EXPECT_EQ(sevenValues[1].getString(), L"PPMd");
    // The dictionary size is passed as a string of bytes with a "b" suffix: 16777216b.
    EXPECT_EQ(sevenValues[4].getString(), L"16777216b");
    EXPECT_EQ(sevenValues[5].getUInt32(), 32u);
    seven.setCompressionMethod(SzCompressionMethod::Lzma);
    // Switching to LZMA replaces the PPMd options 0mem and 0o with 0d and 0fb.
    EXPECT_EQ(names(seven), (std::vector<std::wstring>{L"x", L"0", L"s", L"mt", L"0d", L"0fb", L"tc", L"tm"}));
    seven.setPassword(L"pässword", true);
    // A password with header encryption puts "he" first.
    EXPECT_EQ(names(seven).front(), L"he");

    SzFileCompressor gzip(m_library, format::GZip);
    EXPECT_EQ(names(gzip), std::vector<std::wstring>{L"x"});

    // The library takes every one of them.
    writeBytes(m_dir.path() / "a.txt", std::string(10000, 'q'));
    // Every property set above, including the non-ASCII password, must be accepted by the library.
    seven.compress({wide(m_dir.file("a.txt"))}, wide(m_dir.file("a.7z")));
    // The 7z command must verify the archive with the same password.
    EXPECT_EQ(runProgram({"7z", "t", "-ppässword", m_dir.file("a.7z")}), 0);
}

TEST_F(SzWriterTest, RefusedBeforeWriting)
{
    writeBytes(m_dir.path() / "a.txt", "a");
    writeBytes(m_dir.path() / "b.txt", "b");
    writeBytes(m_dir.path() / "taken.zip", "not to be touched");
    SzFileCompressor zip(m_library, format::Zip);
    // By default an existing file is not replaced, and it stays untouched.
    expectSzException([&] { zip.compress({wide(m_dir.file("a.txt"))}, wide(m_dir.file("taken.zip"))); },
                      "Cannot update the existing archive: Wrong update mode.", szErrorCode(kWrongUpdateMode));
    EXPECT_EQ(readBytes(m_dir.path() / "taken.zip"), "not to be touched");

    SzFileCompressor gzip(m_library, format::GZip);
    gzip.setUpdateMode(UpdateMode::Append);
    // GZip holds one file, so two inputs are refused before anything is written.
    expectSzException([&] { gzip.compress({wide(m_dir.file("a.txt")), wide(m_dir.file("b.txt"))}, wide(m_dir.file("x.gz"))); },
                      "Cannot compress multiple files: Unsupported operation.", szErrorCode(kUnsupportedOperation));
    // Appending to an existing file is not supported for GZip.
    expectSzException([&] { gzip.compress({wide(m_dir.file("a.txt"))}, wide(m_dir.file("taken.zip"))); },
                      "Cannot update the existing archive: Feature not supported by the archive format.",
                      szErrorCode(kFeatureNotSupported));
    gzip.compress({wide(m_dir.file("a.txt"))}, wide(m_dir.file("a.gz")));
    EXPECT_EQ(runProgram({"7z", "t", m_dir.file("a.gz")}), 0);

    // Zip passwords must be printable ASCII; "é" is rejected.
    expectSzException([&] { zip.setPassword(L"caf\u00e9"); }, std::string("Invalid password: ") +
                      "7-Zip only supports printable ASCII characters for passwords when creating Zip archives.",
                      szErrorCode(kInvalidZipPassword));
    // The rejected password leaves the compressor with no password.
    EXPECT_FALSE(zip.isPasswordDefined());

    const SzException missing = expectSzException(
        [&] { zip.compress({wide(m_dir.file("nothing.txt"))}, wide(m_dir.file("m.zip"))); },
        "Invalid path: No such file or directory", std::error_code(ENOENT, std::system_category()));
    ASSERT_EQ(missing.fileErrors().size(), 1u);
    EXPECT_EQ(missing.fileErrors()[0].path, wide(m_dir.file("nothing.txt")));
    // The missing input is reported with its path, and no archive file is created.
    EXPECT_FALSE(fs::exists(m_dir.path() / "m.zip"));
    // Going through a.txt as if it were a folder gives ENOTDIR.
    expectSzException([&] { zip.compress({wide(m_dir.file("a.txt/b"))}, wide(m_dir.file("m.zip"))); },
                      "Invalid path: Not a directory", std::error_code(ENOTDIR, std::system_category()));
    // A 300-character file name gives ENAMETOOLONG.
    expectSzException([&] { zip.compress({wide(m_dir.file(std::string(300, 'n')))}, wide(m_dir.file("m.zip"))); },
                      "Cannot read file entry: File name too long", std::error_code(ENAMETOOLONG, std::system_category()));

    // The output folder is not created.
    expectSzException([&] { zip.compress({wide(m_dir.file("a.txt"))}, wide(m_dir.file("no/such/folder/a.zip"))); },
                      "Failed to open the output file: No such file or directory",
                      std::error_code(ENOENT, std::system_category()));

    // Only folders: an archive without items.
    fs::create_directories(m_dir.path() / "f1");
    // A folder-only input gives a valid archive with no items.
    zip.compress({wide(m_dir.file("f1"))}, wide(m_dir.file("empty.zip")));
    EXPECT_EQ(runProgram({"7z", "t", m_dir.file("empty.zip")}), 0);
    EXPECT_EQ(tenrik::test::sevenZipItemCount(m_dir.file("empty.zip")), 0);
}

TEST_F(SzWriterTest, InputFileGoneWhileWriting)
{
    writeBytes(m_dir.path() / "a.txt", "a");
    writeBytes(m_dir.path() / "gone.txt", "gone");
    SzFileCompressor zip(m_library, format::Zip);
    std::vector<std::wstring> packed;
    // The callback runs as each file starts. On the first file it deletes gone.txt, so the data
    // read that follows fails.
    zip.setFileCallback([&](std::wstring name) {
        packed.push_back(name);
        fs::remove(m_dir.path() / "gone.txt");
    });
    const SzException e = expectSzException(
        [&] { zip.compress({wide(m_dir.file("gone.txt")), wide(m_dir.file("a.txt"))}, wide(m_dir.file("g.zip"))); },
        "Error while compressing files: The system cannot find the file specified.", hresultErrorCode(static_cast<HRESULT>(0x80070002U)));
    ASSERT_EQ(e.fileErrors().size(), 1u);
    EXPECT_EQ(e.fileErrors()[0].path, wide(m_dir.file("gone.txt")));
    // The per-file error keeps the errno, ENOENT in the system category.
    EXPECT_EQ(e.fileErrors()[0].code, std::error_code(ENOENT, std::system_category()));
    // The callback receives the in-archive name, not the disk path.
    EXPECT_EQ(packed.front(), L"gone.txt");
}

TEST_F(SzWriterTest, AppendAndUpdateAnExistingArchive)
{
    writeBytes(m_dir.path() / "a.txt", "first a");
    writeBytes(m_dir.path() / "b.txt", "b");
    const std::string archive = m_dir.file("u.zip");
    SzFileCompressor zip(m_library, format::Zip);
    zip.compress({wide(m_dir.file("a.txt"))}, wide(archive));

    zip.setUpdateMode(UpdateMode::Append);
    // Append adds b.txt after a.txt, leaving a.txt in place.
    zip.compress({wide(m_dir.file("b.txt"))}, wide(archive));
    EXPECT_EQ(listedPaths(archive), (std::vector<std::string>{"a.txt", "b.txt"}));
    // The archive is rewritten through a temporary file, which must be gone afterwards.
    EXPECT_FALSE(fs::exists(archive + ".tmp"));

    writeBytes(m_dir.path() / "a.txt", "second a, longer");
    zip.setUpdateMode(UpdateMode::Update);
    // Update replaces a.txt. The new copy comes after b.txt in the listing.
    zip.compress({wide(m_dir.file("a.txt"))}, wide(archive));
    EXPECT_EQ(runProgram({"7z", "t", archive}), 0);
    EXPECT_EQ(listedPaths(archive), (std::vector<std::string>{"b.txt", "a.txt"}));
    const fs::path out = m_dir.path() / "out";
    extractWithReader(m_library, archive, format::Zip, out);
    EXPECT_EQ(readBytes(out / "a.txt"), "second a, longer");
    EXPECT_EQ(readBytes(out / "b.txt"), "b");

    // Volumes are written under the archive's own name, so there is no temporary file to swap
    // in: the old archive stays as it was.
    const std::string before = readBytes(archive);
    zip.setVolumeSize(100);
    expectSzException([&] { zip.compress({wide(m_dir.file("b.txt"))}, wide(archive)); },
                      "Failed to overwrite the old archive file: No such file or directory",
                      std::error_code(ENOENT, std::system_category()));
    // The first volume was written next to the archive before the failure.
    EXPECT_TRUE(fs::exists(archive + ".001"));
    EXPECT_EQ(readBytes(archive), before);
}

// A file-size limit stands in for a full disk: a write that fails, whether the library sees it
// or it surfaces only when the buffer goes out at the close, is no written archive.
TEST_F(SzWriterTest, FullDiskIsNoSuccess)
{
    std::mt19937 random(3);
    // 1 MiB of random bytes, which level 0 stores at full size, above the 200000-byte limit.
    std::string noise(1 << 20, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());
    writeBytes(m_dir.path() / "big.bin", noise);
    writeBytes(m_dir.path() / "small.txt", std::string(1000, 's'));
    const struct
    {
        const char *file;
        const SzInOutFormat &format;
        rlim_t limit;
    } rows[] = {
        {"big.bin", format::Zip, 200000},
        {"small.txt", format::Zip, 100},
        {"small.txt", format::SevenZip, 100},
    };
    int i = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        SzFileCompressor compressor(m_library, row.format);
        // Level 0 makes the archive size follow the input size.
        compressor.setCompressionLevel(0);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        // With SIGXFSZ ignored, writing past the limit gives EFBIG instead of ending the test.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = row.limit;
        setrlimit(RLIMIT_FSIZE, &small);
        std::string what;
        std::error_code code;
        try {
            // Each row writes to its own name, full0 to full2.
            compressor.compress({wide(m_dir.file(row.file))}, wide(m_dir.file("full" + std::to_string(i++))));
        } catch (const SzException &e) {
            what = e.what();
            code = e.code();
        }
        // The limit is lifted before the checks, so the test's own output is not cut.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
        // rfind at position 0 tests for the prefix.
        EXPECT_EQ(what.rfind("Error while compressing files: ", 0), 0u) << what;
        // The error may surface as EFBIG from the file stream or as an HRESULT from the library.
        EXPECT_TRUE(code == std::error_code(EFBIG, std::system_category()) || code.category() == hresultCategory())
            << what;
    }
}

TEST_F(SzWriterTest, VolumesOfAnArchive)
{
    std::mt19937 random(7);
    // Random bytes do not compress, so the 300000 bytes need 5 volumes of 65536 bytes (5 × 65536 =
    // 327680).
    std::string noise(300000, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());
    writeBytes(m_dir.path() / "src/noise.bin", noise);
    writeBytes(m_dir.path() / "src/text.txt", "some text");
    for (const auto &[type, format] : {std::pair{"zip", format::Zip}, std::pair{"7z", format::SevenZip}}) {
        SCOPED_TRACE(type);
        const std::string archive = m_dir.file(std::string("vol.") + type);
        SzFileCompressor compressor(m_library, format);
        compressor.setVolumeSize(65536);
        compressor.compress({wide(m_dir.file("src/noise.bin")), wide(m_dir.file("src/text.txt"))}, wide(archive));
        // Only numbered volumes are written, with no file under the plain name.
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_EQ(fs::file_size(archive + ".001"), 65536u);
        EXPECT_TRUE(fs::exists(archive + ".005"));
        EXPECT_FALSE(fs::exists(archive + ".006"));
        // The 7z command opens the set from .001.
        EXPECT_EQ(runProgram({"7z", "t", archive + ".001"}), 0);
        const fs::path out = m_dir.path() / (std::string("out-") + type);
        extractWithReader(m_library, archive + ".001", format, out);
        EXPECT_EQ(readBytes(out / "noise.bin"), noise);
        EXPECT_EQ(readBytes(out / "text.txt"), "some text");
    }
}

TEST_F(SzWriterTest, MultiVolumeStreamWritesSeeksAndCuts)
{
    const std::wstring base = wide(m_dir.file("out.zip"));
    ComPtr<MultiVolumeOutStream> stream(new MultiVolumeOutStream(100, base));
    const std::string data(250, 'd');
    uint32_t written = 0;
    // The first write stops at the end of volume 1 and reports 100, not 250.
    ASSERT_EQ(stream->Write(data.data(), 250, &written), S_OK);
    EXPECT_EQ(written, 100u);
    std::size_t total = written;
    // Writes continue until all 250 bytes are in.
    while (total < data.size()) {
        ASSERT_EQ(stream->Write(data.data() + total, static_cast<uint32_t>(data.size() - total), &written), S_OK);
        total += written;
    }
    uint64_t position = 0;
    ASSERT_EQ(stream->Seek(0, 2, &position), S_OK);
    EXPECT_EQ(position, 250u);
    ASSERT_EQ(stream->Seek(150, 0, nullptr), S_OK);
    // Writes 10 bytes at 150, inside the second volume.
    ASSERT_EQ(stream->Write("0123456789", 10, &written), S_OK);
    // -251 from the end of 250 would be -1.
    EXPECT_EQ(stream->Seek(-251, 2, nullptr), HRESULT_NEGATIVE_SEEK);
    EXPECT_EQ(stream->Seek(0, 3, nullptr), STG_E_INVALIDFUNCTION);
    std::error_code error;
    // Truncating to 120 leaves 100 + 20 bytes. The 50-byte third volume must not remain after
    // close.
    ASSERT_EQ(stream->SetSize(120), S_OK);
    ASSERT_TRUE(stream->close(error)) << error.message();
    EXPECT_EQ(readBytes(m_dir.path() / "out.zip.001"), std::string(100, 'd'));
    EXPECT_EQ(readBytes(m_dir.path() / "out.zip.002"), std::string(20, 'd'));
    EXPECT_FALSE(fs::exists(m_dir.path() / "out.zip.003"));
    stream.reset();

    // An existing volume is never overwritten.
    writeBytes(m_dir.path() / "taken.zip.002", "keep");
    ComPtr<MultiVolumeOutStream> second(new MultiVolumeOutStream(100, wide(m_dir.file("taken.zip"))));
    EXPECT_EQ(second->Write(data.data(), 100, &written), S_OK);
    // The second volume already exists, so the write into it fails with this code and the file
    // keeps "keep".
    EXPECT_EQ(second->Write(data.data(), 100, &written), static_cast<HRESULT>(0x80070050U));
    EXPECT_EQ(readBytes(m_dir.path() / "taken.zip.002"), "keep");
    // From 1000 on, the suffix takes four digits.
    EXPECT_EQ(MultiVolumeOutStream::volumePath(L"a", 1000), L"a.1000");
}

TEST_F(SzWriterTest, SymbolicLinks)
{
    writeBytes(m_dir.path() / "x/y.txt", "target content");
    fs::create_directories(m_dir.path() / "links");
    fs::create_symlink("../x/y.txt", m_dir.path() / "links/link.txt");
    const std::string link = m_dir.file("links/link.txt");

    SzFileCompressor followed(m_library, format::Zip);
    // By default the link is followed, and the target's contents are stored.
    followed.compress({wide(link)}, wide(m_dir.file("followed.zip")));
    const fs::path out1 = m_dir.path() / "out1";
    ASSERT_EQ(runProgram({"7z", "x", "-o" + out1.string(), m_dir.file("followed.zip")}), 0);
    EXPECT_FALSE(fs::is_symlink(out1 / "link.txt"));
    EXPECT_EQ(readBytes(out1 / "link.txt"), "target content");

    for (const auto &[type, format] : {std::pair{"zip", format::Zip}, std::pair{"7z", format::SevenZip}}) {
        SCOPED_TRACE(type);
        const std::string archive = m_dir.file(std::string("kept.") + type);
        SzFileCompressor kept(m_library, format);
        kept.setStoreSymbolicLinks(true);
        kept.compress({wide(link)}, wide(archive));
        // With links stored, the item's size is 10, the length of "../x/y.txt", and its mode is a
        // link's.
        EXPECT_NE(blockOf(archive, "link.txt").find("Size = 10"), std::string::npos) << blockOf(archive, "link.txt");
        EXPECT_NE(blockOf(archive, "link.txt").find("lrwxrwxrwx"), std::string::npos);
        // Our reader writes a link's data, the stored target text, as a plain file.
        const fs::path out = m_dir.path() / (std::string("out-") + type);
        extractWithReader(m_library, archive, format, out);
        EXPECT_EQ(readBytes(out / "link.txt"), "../x/y.txt");
    }

    SzDiskItem item(wide(link), L"", 1);
    // The disk item of a link reports the length of the target text as its size.
    EXPECT_EQ(item.size(), 10u);
    EXPECT_EQ(item.itemProperty(kpidSymLink).getString(), L"../x/y.txt");
    SzDiskItem plain(wide(m_dir.file("x/y.txt")), L"", 1);
    // A plain file has no link property, and its size is the 14 bytes of "target content".
    EXPECT_TRUE(plain.itemProperty(kpidSymLink).isEmpty());
    EXPECT_EQ(plain.itemProperty(kpidSize).getUInt64(), 14u);
    EXPECT_TRUE(plain.itemProperty(kpidName).isEmpty());
    ISequentialInStream *stream = nullptr;
    SzDiskItem folder(wide(m_dir.file("x")), L"", 0);
    // A folder returns S_OK with no stream, since it has no data.
    EXPECT_EQ(folder.getStream(&stream), S_OK);
    EXPECT_EQ(stream, nullptr);
}

TEST_F(SzWriterTest, UpdateCallbackAnswers)
{
    writeBytes(m_dir.path() / "a.txt", "a");
    SzFileCompressor zip(m_library, format::Zip);
    SzOutputArchive archive(zip, wide(m_dir.file("cb.zip")));
    archive.addItems({wide(m_dir.file("a.txt"))});
    ComPtr<ArchiveUpdateCallback> callback(new ArchiveUpdateCallback(archive));
    // Null output pointers are accepted.
    EXPECT_EQ(callback->GetUpdateItemInfo(0, nullptr, nullptr, nullptr), S_OK);
    int32_t newData = -1, newProps = -1;
    uint32_t inArchive = 0;
    // Each new item is reported as new data and new properties, with this index for its place in
    // an existing archive.
    EXPECT_EQ(callback->GetUpdateItemInfo(0, &newData, &newProps, &inArchive), S_OK);
    EXPECT_EQ(newData, 1);
    EXPECT_EQ(newProps, 1);
    EXPECT_EQ(inArchive, 0xFFFFFFFFU);
    // Index 7 is beyond the single item, yet kpidIsDeleted still answers false.
    for (uint32_t index : {0u, 7u}) {
        SzPropVariant value;
        EXPECT_EQ(callback->GetProperty(index, kpidIsDeleted, &value), S_OK);
        EXPECT_TRUE(value.isBool());
        EXPECT_FALSE(value.getBool());
    }
    SzPropVariant link;
    EXPECT_EQ(callback->GetProperty(0, kpidSymLink, &link), S_OK);
    EXPECT_TRUE(link.isEmpty());
    SzPropVariant path;
    EXPECT_EQ(callback->GetProperty(0, kpidPath, &path), S_OK);
    EXPECT_EQ(path.getString(), L"a.txt");
    SzPropVariant unknown;
    // An unknown index for a real property gives a failing (negative) HRESULT.
    EXPECT_LT(callback->GetProperty(9, kpidPath, &unknown), 0);
    int32_t defined = -1;
    BSTR password = nullptr;
    // Without a password, defined is 0 and an empty string is still allocated, which the caller
    // must free.
    EXPECT_EQ(callback->CryptoGetTextPassword2(&defined, &password), S_OK);
    EXPECT_EQ(defined, 0);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(std::wstring(password), L"");
    bstr::freeString(password);
    uint64_t size = 77;
    // Without a volume size the answer is S_FALSE, and size keeps its 77.
    EXPECT_EQ(callback->GetVolumeSize(0, &size), S_FALSE);
    EXPECT_EQ(size, 77u);

    // The volume is created relative to the working folder, so the folder is set to keep the file
    // inside m_dir.
    WorkingFolder here(m_dir.path());
    ISequentialOutStream *volume = nullptr;
    EXPECT_EQ(callback->GetVolumeStream(41, &volume), S_OK);
    ASSERT_NE(volume, nullptr);
    volume->Release();
    // Index 41 creates volume number 42, padded to three digits.
    EXPECT_TRUE(fs::exists(m_dir.path() / ".042"));
    // Asking again for the same volume fails because the file exists, and volume is set back to
    // null.
    EXPECT_EQ(callback->GetVolumeStream(41, &volume), static_cast<HRESULT>(0x80070050U));
    EXPECT_EQ(volume, nullptr);
}

// The library reads inputs and calls back from its own threads; several archives at once.
TEST_F(SzWriterTest, MultithreadedCompression)
{
    const fs::path src = m_dir.path() / "src";
    std::vector<std::string> files = tenrik::test::makeSampleTree(src);
    for (int i = 0; i < 3; ++i) {
        std::string block(3 << 20, '\0');
        for (std::size_t j = 0; j < block.size(); ++j)
            block[j] = static_cast<char>(((j + i) * 2654435761U) >> ((j >> 12) % 7 + 9));
        writeBytes(src / ("more" + std::to_string(i) + ".bin"), block);
        files.push_back("more" + std::to_string(i) + ".bin");
    }
    std::vector<std::wstring> paths;
    for (const auto &f : files)
        paths.push_back(wide((src / f).string()));
    // Each thread writes only its own slot, and the slots are read after join.
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            try {
                const bool seven = i % 2 == 0;
                // Each thread loads its own library instance.
                const SzLibrary library(libraryPath());
                SzFileCompressor compressor(library, seven ? format::SevenZip : format::Zip);
                compressor.setThreadsCount(4);
                compressor.setCompressionLevel(1);
                // Atomic, because the progress callback is called from the library's threads.
                std::atomic<uint64_t> progress{0};
                compressor.setProgressCallback([&](uint64_t done) {
                    progress = done;
                    return true;
                });
                compressor.compress(paths, wide(m_dir.file("mt" + std::to_string(i) + (seven ? ".7z" : ".zip"))));
            } catch (const std::exception &e) {
                failures[i] = e.what();
            }
        });
    }
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(failures[i], "") << i;
        // The file names are rebuilt here the same way the threads built them.
        const std::string archive = m_dir.file("mt" + std::to_string(i) + (i % 2 == 0 ? ".7z" : ".zip"));
        EXPECT_EQ(runProgram({"7z", "t", archive}), 0);
        EXPECT_EQ(tenrik::test::sevenZipItemCount(archive), static_cast<int>(files.size()));
    }
}

TEST_F(SzWriterTest, AttributeAndTimeFunctions)
{
    writeBytes(m_dir.path() / "f.txt", "f");
    const std::wstring file = wide(m_dir.file("f.txt"));
    FileAttributeRecord record;
    // An empty path and a missing file both return false.
    EXPECT_FALSE(readFileAttributes(L"", record));
    EXPECT_FALSE(readFileAttributes(wide(m_dir.file("missing")), record));
    ASSERT_TRUE(readFileAttributes(file, record));
    EXPECT_EQ(record.fileSizeLow, 1u);
    EXPECT_EQ(record.attributes & 0x8010U, 0x8000U);

    // 2020-01-01 00:00:00 UTC as a FILETIME.
    const uint64_t time = 132223104000000000ULL;
    const FILETIME ft{static_cast<uint32_t>(time), static_cast<uint32_t>(time >> 32)};
    // Zero FILETIMEs leave the other two times unset, and only the last one is written.
    EXPECT_TRUE(writeFileTimes(file, FILETIME{}, FILETIME{}, ft));
    // FILETIME counts 100 ns from 1601: 132223104000000000 / 10^7 = 13222310400 s, minus
    // 11644473600 s to 1970, gives 1577836800.
    EXPECT_EQ(statOf(m_dir.path() / "f.txt").st_mtim.tv_sec, 1577836800);
    EXPECT_FALSE(writeFileTimes(wide(m_dir.file("missing")), ft, ft, ft));
    // A failed call on a missing file does not create it.
    EXPECT_FALSE(fs::exists(m_dir.path() / "missing"));
    EXPECT_FALSE(writeFileTimes(L"", ft, ft, ft));

    // The mode is carried in the upper 16 bits; st_mode receives 0700, masked by the umask.
    EXPECT_TRUE(writeFileAttributes(file, 0x8000U | (0100700U << 16)));
    EXPECT_EQ(statOf(m_dir.path() / "f.txt").st_mode & 0777, 0700u & ~platform::processUmask());
    EXPECT_FALSE(writeFileAttributes(L"", 0));
}
