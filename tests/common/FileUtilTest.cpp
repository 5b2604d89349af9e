// FileUtil against real files in a fresh temporary folder. ctest runs this under
// LANG=C, so the Chinese names prove that paths do not depend on the locale.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "platform/FileSystem.h"
#include "support/LockedFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;
using WList = std::vector<std::wstring>;

namespace {

// Gives the wide path FileUtil takes, reading the path's narrow string as UTF-8.
std::wstring W(const fs::path &p)
{
    return StrUtil::utf8ToWide(p.string());
}

// Names in a folder (to check that no temporary sibling was left behind).
std::vector<std::string> namesIn(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Sorting makes the comparison with a literal vector independent of directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
}

// Holds what a call printed, since many FileUtil failures are reported as text on stdout or
// stderr.
struct Output
{
    std::string out, err;
};

// Runs f with both streams redirected by googletest's internal capture; both captures start before
// f and are read back after it returns.
template<typename F>
Output captured(F &&f)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Output o;
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    // compare over prefix.size() characters looks only at the start of text, and a text shorter
    // than prefix compares unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Path parts (pure text)

TEST(FileUtilNames, FileName)
{
    // Both separators count anywhere, a drive colon ends the name like a separator, and a trailing
    // separator, a bare root or a lone UNC server name gives an empty name.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"D:\\roms\\game.nes", L"game.nes"},
        {L"D:/roms/game.nes", L"game.nes"},
        {L"/home/u/roms/game.nes", L"game.nes"},
        {L"roms\\sub/game.nes", L"game.nes"},
        {L"game.nes", L"game.nes"},
        {L"D:\\a\\b\\", L""},
        {L"/a/b/", L""},
        {L"D:", L""},
        {L"D:\\", L""},
        {L"D:game.nes", L"game.nes"},
        {L"\\\\server", L""},
        {L"\\\\server\\share\\x.bin", L"x.bin"},
        {L"/", L""},
        {L"", L""},
        {L"游戏/超级玛丽.nes", L"超级玛丽.nes"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(FileUtil::getFileName(path), expected) << StrUtil::wideToUtf8(path);
}

TEST(FileUtilNames, BaseName)
{
    // The base name ends at the first dot of the file name, so "archive.tar.gz" gives "archive"
    // and a name starting with a dot gives an empty base. Dots in folder names are ignored.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"D:\\logs\\README", L"README"},
        {L"D:\\x\\archive.tar.gz", L"archive"},
        {L"/x/archive.tar.gz", L"archive"},
        {L"/home/u/.config", L""},
        {L"C:\\dir.d\\file", L"file"},
        {L"dir.d/", L""},
        {L"游戏\\存档.sav", L"存档"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(FileUtil::getBaseName(path), expected) << StrUtil::wideToUtf8(path);
}

TEST(FileUtilNames, Extension)
{
    // Only the text after the last dot of the file name counts, and its case is kept. A dot that
    // starts the name does not begin an extension, so ".." gives nothing and "..x" gives "x".
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"D:\\roms\\game.NES", L"NES"},
        {L"/roms/game.NES", L"NES"},
        {L"a.tar.gz", L"gz"},
        {L"file.", L""},
        {L"file", L""},
        {L".profile", L""},
        {L"/home/u/.profile", L""},
        {L"D:\\dir.d\\file", L""},
        {L"/dir.d/file", L""},
        {L"x", L""},
        {L"..", L""},
        {L"..x", L"x"},
        {L"dir/", L""},
        {L"游戏/超级玛丽.zip", L"zip"},
        // ':' is an ordinary character of a Linux file name: no stream suffix is cut.
        {L"/roms/Zelda: Link.nes", L"nes"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(FileUtil::getExtension(path), expected) << StrUtil::wideToUtf8(path);
}

TEST(FileUtilNames, ParentPath)
{
    // The part after the last separator is dropped together with the separators before it, so
    // "a//b" gives "a" and "D:\\a\\b\\" gives "D:\\a\\b". A root stays whole, and the parent keeps
    // the path's own separator style.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"D:\\a\\b.txt", L"D:\\a"},
        {L"D:/a/b.txt", L"D:/a"},
        {L"D:\\a\\b\\", L"D:\\a\\b"},
        {L"D:\\a", L"D:\\"},
        {L"D:\\", L"D:\\"},
        {L"D:", L"D:"},
        {L"b.txt", L""},
        {L"/a/b.txt", L"/a"},
        {L"/a", L"/"},
        {L"/", L"/"},
        {L"a//b", L"a"},
        {L"a\\/b", L"a"},
        {L"/a/b//", L"/a/b"},
        {L"\\\\server\\share\\x", L"\\\\server\\share"},
        {L"\\\\server\\share", L"\\\\server\\"},
        {L"游戏\\存档\\1.sav", L"游戏\\存档"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(FileUtil::getParentPath(path), expected) << StrUtil::wideToUtf8(path);
}

TEST(FileUtilNames, NormalizeSeparatorsGivesTheNativeSeparator)
{
    // Every backslash becomes '/', doubled ones included; runs of separators are not merged.
    EXPECT_EQ(FileUtil::normalizeSeparators(L"a\\b/c\\\\d"), L"a/b/c//d");
    EXPECT_EQ(FileUtil::normalizeSeparators(L""), L"");
}

TEST(FileUtilNames, NormalizedFolderDropsTrailingSeparatorsButKeepsTheRoot)
{
    // Backslashes become '/' and trailing separators go unless only a root is left, so "\\\\"
    // reduces to "/".
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"D:\\Games\\", L"D:/Games"},
        {L"/home/p/Games//", L"/home/p/Games"},
        {L"/home/p/Games", L"/home/p/Games"},
        {L"/", L"/"},
        {L"\\\\", L"/"},
        {L"", L""},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(FileUtil::normalizedFolder(path), expected) << StrUtil::wideToUtf8(path);
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

TEST(FileUtilFiles, ReadFileWidensEachByte)
{
    TempDir t;
    EXPECT_EQ(FileUtil::readFile(t.wfile("missing")), L"");
    // readFile maps each byte to the wide character of the same value without decoding. 0xE4 comes
    // back as U+00E4, and CR, LF and 0x1A pass through unchanged; a missing file gives an empty
    // string.
    writeBytes(t.file("a"), "\x41\xE4");
    EXPECT_EQ(FileUtil::readFile(t.wfile("a")), std::wstring(L"\u0041\u00E4"));
    writeBytes(t.file("crlf"), "x\r\ny\x1Az");
    EXPECT_EQ(FileUtil::readFile(t.wfile("crlf")), std::wstring(L"x\r\ny\x1Az"));
    EXPECT_EQ(FileUtil::readFile(t.wfile("")), L""); // the folder itself cannot be read
}

TEST(FileUtilFiles, WriteFileRoundTripsEveryByte)
{
    TempDir t;
    std::wstring text;
    // Every value from 0 to 255 is written, so writeFile must store each as one byte of the same
    // value and readFile must give the same text back.
    for (int i = 0; i < 256; ++i)
        text.push_back(static_cast<wchar_t>(i));
    ASSERT_TRUE(FileUtil::writeFile(text, t.wfile("all")));
    const std::string bytes = readBytes(t.file("all"));
    ASSERT_EQ(bytes.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), i);
    EXPECT_EQ(FileUtil::readFile(t.wfile("all")), text);
}

TEST(FileUtilFiles, WriteFileTruncatesAndLeavesNoTemporaryFile)
{
    TempDir t;
    writeBytes(t.file("f.txt"), "a much longer old content");
    ::chmod(t.file("f.txt").c_str(), 0640);
    ASSERT_TRUE(FileUtil::writeFile(L"abc", t.wfile("f.txt")));
    EXPECT_EQ(readBytes(t.file("f.txt")), "abc");
    // Only f.txt remains, so the write left no temporary sibling in the folder.
    EXPECT_EQ(namesIn(t.path()), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(fs::status(t.file("f.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Empty text still succeeds and truncates the file to zero bytes.
    ASSERT_TRUE(FileUtil::writeFile(L"", t.wfile("f.txt")));
    EXPECT_EQ(fs::file_size(t.file("f.txt")), 0u);
}

TEST(FileUtilFiles, WriteFileRefusesCharactersAboveFF)
{
    TempDir t;
    writeBytes(t.file("f"), "old");
    // A character above U+00FF has no one-byte form. writeFile fails without changing the existing
    // file or creating a new one.
    EXPECT_FALSE(FileUtil::writeFile(L"新", t.wfile("f")));
    EXPECT_EQ(readBytes(t.file("f")), "old");
    EXPECT_FALSE(FileUtil::writeFile(L"x\u0100", t.wfile("g")));
    EXPECT_FALSE(fs::exists(t.file("g")));
}

TEST(FileUtilFiles, WriteToDevFullIsReportedAsFailure)
{
    ASSERT_TRUE(fs::exists("/dev/full"));
    // Writes to /dev/full fail for lack of space, and writeFile must report that even for a
    // device; /dev/null discards the bytes and must succeed.
    EXPECT_FALSE(FileUtil::writeFile(L"some text", L"/dev/full"));
    // The device node is written in place, never replaced by a renamed file.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(FileUtil::writeFile(L"discarded", L"/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(FileUtilFiles, WriteFileFailingMidwayKeepsTheOldFile)
{
    TempDir t;
    writeBytes(t.file("f"), "old content");
    // A file size limit makes the write fail with EFBIG after a few bytes.
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the test process; ignoring it turns
    // the limit into a failed write.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // A 4-byte limit lets the 1000-byte write begin and then fail partway.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked only after the old limit and signal handling are back, so
    // nothing else runs under the tiny limit.
    const bool ok = FileUtil::writeFile(std::wstring(1000, L'x'), t.wfile("f"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    // The failed write must keep the old content and leave no partial temporary file.
    EXPECT_EQ(readBytes(t.file("f")), "old content");
    EXPECT_EQ(namesIn(t.path()), std::vector<std::string>{"f"});
}

TEST(FileUtilFiles, WriteFileFailures)
{
    TempDir t;
    // Writing fails when the parent folder is missing, when the target is a folder (which stays a
    // folder), and for an empty path.
    EXPECT_FALSE(FileUtil::writeFile(L"x", t.wfile("no/such/folder/f")));
    fs::create_directory(t.file("dir"));
    EXPECT_FALSE(FileUtil::writeFile(L"x", t.wfile("dir")));
    EXPECT_TRUE(fs::is_directory(t.file("dir")));
    EXPECT_FALSE(FileUtil::writeFile(L"x", L""));
}

TEST(FileUtilFiles, WriteFileThroughALinkReplacesItsTarget)
{
    TempDir t;
    writeBytes(t.file("real/target.txt"), "old");
    fs::create_symlink("real/target.txt", t.file("link"));
    // The link must stay a link with the new text in its target, and a dangling link gets its
    // target created, named relative to the link's folder.
    ASSERT_TRUE(FileUtil::writeFile(L"new", t.wfile("link")));
    EXPECT_TRUE(fs::is_symlink(t.file("link")));
    EXPECT_EQ(readBytes(t.file("real/target.txt")), "new");
    fs::create_symlink("real/created.txt", t.file("dangling"));
    ASSERT_TRUE(FileUtil::writeFile(L"made", t.wfile("dangling")));
    EXPECT_TRUE(fs::is_symlink(t.file("dangling")));
    EXPECT_EQ(readBytes(t.file("real/created.txt")), "made");
}

TEST(FileUtilFiles, BackslashSeparatorsReachTheRightFile)
{
    TempDir t;
    fs::create_directories(t.file("a/b"));
    // Backslashes in the wide path act as separators on Linux too, for writeFile, readFile and
    // exists.
    ASSERT_TRUE(FileUtil::writeFile(L"x", t.wfile("a") + L"\\b\\c.txt"));
    EXPECT_EQ(readBytes(t.file("a/b/c.txt")), "x");
    EXPECT_EQ(FileUtil::readFile(t.wfile("a") + L"\\b\\c.txt"), L"x");
    EXPECT_TRUE(FileUtil::exists(t.wfile("a") + L"\\b"));
}

TEST(FileUtilFiles, GetFileSize)
{
    TempDir t;
    writeBytes(t.file("f"), std::string(12345, 'z'));
    // getFileSize follows links and gives 0 for missing paths, folders and empty files alike, so 0
    // alone does not show that a file exists.
    EXPECT_EQ(FileUtil::getFileSize(t.wfile("f")), 12345u);
    fs::create_symlink(t.file("f"), t.file("link"));
    EXPECT_EQ(FileUtil::getFileSize(t.wfile("link")), 12345u);
    EXPECT_EQ(FileUtil::getFileSize(t.wfile("missing")), 0u);
    fs::create_directory(t.file("d"));
    EXPECT_EQ(FileUtil::getFileSize(t.wfile("d")), 0u);
    writeBytes(t.file("empty"), "");
    EXPECT_EQ(FileUtil::getFileSize(t.wfile("empty")), 0u);
}

TEST(FileUtilFiles, ExistsAndIsDirectory)
{
    TempDir t;
    writeBytes(t.file("f"), "x");
    fs::create_directory(t.file("d"));
    fs::create_symlink(t.file("nowhere"), t.file("broken"));
    fs::create_directory_symlink(t.file("d"), t.file("dirlink"));
    // exists looks at the link itself, so a broken link exists, and a path below a regular file
    // does not. isDirectory follows links, so a link to a folder is a folder and a broken link is
    // not.
    EXPECT_TRUE(FileUtil::exists(t.wfile("f")));
    EXPECT_TRUE(FileUtil::exists(t.wfile("d")));
    EXPECT_TRUE(FileUtil::exists(t.wfile("broken")));
    EXPECT_FALSE(FileUtil::exists(t.wfile("missing")));
    EXPECT_FALSE(FileUtil::exists(t.wfile("f/below")));
    EXPECT_FALSE(FileUtil::exists(L""));
    EXPECT_TRUE(FileUtil::isDirectory(t.wfile("d")));
    EXPECT_TRUE(FileUtil::isDirectory(t.wfile("dirlink")));
    EXPECT_FALSE(FileUtil::isDirectory(t.wfile("f")));
    EXPECT_FALSE(FileUtil::isDirectory(t.wfile("broken")));
    EXPECT_FALSE(FileUtil::isDirectory(t.wfile("missing")));
}

TEST(FileUtilFiles, ChineseNamesUnderTheCLocale)
{
    TempDir t;
    const std::wstring dir = t.wfile("游戏目录");
    const std::wstring file = dir + L"/超级马里奥.nes";
    ASSERT_TRUE(FileUtil::createDirs(dir));
    ASSERT_TRUE(FileUtil::writeFile(L"NES\x1A", file));
    EXPECT_EQ(readBytes(t.path() / "游戏目录" / "超级马里奥.nes"), "NES\x1A");
    EXPECT_EQ(FileUtil::readFile(file), L"NES\x1A");
    EXPECT_EQ(FileUtil::getFileSize(file), 4u);
    EXPECT_EQ(FileUtil::listFiles(dir), WList{file});
    EXPECT_EQ(FileUtil::listDirs(t.wfile("")), WList{t.wfile("") + L"游戏目录"});
    ASSERT_TRUE(FileUtil::copy(dir, t.wfile("副本"), false));
    EXPECT_EQ(readBytes(t.path() / "副本" / "超级马里奥.nes"), "NES\x1A");
    ASSERT_TRUE(FileUtil::rename(t.wfile("副本"), t.wfile("改名")));
    EXPECT_TRUE(fs::exists(t.path() / "改名" / "超级马里奥.nes"));
    // The error names the path as its narrow UTF-8 bytes, so it equals t.file's form even under
    // the C locale.
    const Output o = captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("不存在"), t.wfile("x"), false)); });
    EXPECT_EQ(o.err, "the source file or directory does not exist: " + t.file("不存在") + "\n");
    EXPECT_TRUE(FileUtil::remove(dir));
    EXPECT_FALSE(fs::exists(t.path() / "游戏目录"));
}

// ---------------------------------------------------------------------------------------------
// Folders

TEST(FileUtilDirs, CreateDirs)
{
    TempDir t;
    // createDirs makes every missing level and reads '\\' as a separator. It succeeds whenever the
    // path already exists, in any form.
    EXPECT_TRUE(FileUtil::createDirs(t.wfile("a/b\\c")));
    EXPECT_TRUE(fs::is_directory(t.file("a/b/c")));
    EXPECT_TRUE(FileUtil::createDirs(t.wfile("a/b/c")));
    EXPECT_TRUE(FileUtil::createDirs(t.wfile("a/b/c/")));
    writeBytes(t.file("file"), "x");
    EXPECT_TRUE(FileUtil::createDirs(t.wfile("file"))); // anything existing counts
    Output o = captured([&] { EXPECT_FALSE(FileUtil::createDirs(L"")); });
    EXPECT_EQ(o.out + o.err, "");
    // No folder can be made below a regular file, so this fails and prints the narrow path on
    // stderr, while the empty path above fails silently.
    o = captured([&] { EXPECT_FALSE(FileUtil::createDirs(t.wfile("file/sub"))); });
    EXPECT_EQ(o.err, "Error creating directories: " + t.file("file/sub") + "\n");
}

TEST(FileUtilDirs, ListingsAreSortedWithoutCase)
{
    TempDir t;
    for (const char *name : {"b.txt", "A.txt", "c.TXT", "a.txt", ".hidden"})
        writeBytes(t.file(std::string("d/") + name), "x");
    for (const char *name : {"Zeta", "alpha", "Beta"})
        fs::create_directory(t.file(std::string("d/") + name));
    const std::wstring d = t.wfile("d");
    // Listings sort by name without regard to case, with '.' before letters; of the names that
    // differ only in case, "A.txt" comes before "a.txt" here. listEntries mixes files and folders,
    // while listFiles and listDirs split them.
    EXPECT_EQ(FileUtil::listEntries(d),
              (WList{d + L"/.hidden", d + L"/A.txt", d + L"/a.txt", d + L"/alpha", d + L"/b.txt",
                     d + L"/Beta", d + L"/c.TXT", d + L"/Zeta"}));
    EXPECT_EQ(FileUtil::listFiles(d),
              (WList{d + L"/.hidden", d + L"/A.txt", d + L"/a.txt", d + L"/b.txt", d + L"/c.TXT"}));
    EXPECT_EQ(FileUtil::listDirs(d), (WList{d + L"/alpha", d + L"/Beta", d + L"/Zeta"}));
    // A folder text that ends in a separator gets none added.
    EXPECT_EQ(FileUtil::listDirs(d + L"/").front(), d + L"/alpha");
    // listEntries keeps the caller's backslash as given and adds no '/' after it.
    EXPECT_EQ(FileUtil::listEntries(d + L"\\").front(), d + L"\\.hidden");
    // listFiles and listDirs turn "\" into "/".
    EXPECT_EQ(FileUtil::listDirs(W(t.path()) + L"\\d").front(), d + L"/alpha");
}

TEST(FileUtilDirs, ListingKindsFollowLinks)
{
    TempDir t;
    fs::create_directories(t.file("d/sub"));
    fs::create_directories(t.file("other"));
    writeBytes(t.file("d/file"), "x");
    fs::create_directory_symlink(t.file("other"), t.file("d/linkdir"));
    fs::create_symlink(t.file("d/file"), t.file("d/linkfile"));
    fs::create_symlink(t.file("nowhere"), t.file("d/broken"));
    const std::wstring d = t.wfile("d");
    // Kinds follow links: a folder link lists as a folder and a file link as a file. A broken
    // link, having no target, lists as a file.
    EXPECT_EQ(FileUtil::listFiles(d), (WList{d + L"/broken", d + L"/file", d + L"/linkfile"}));
    EXPECT_EQ(FileUtil::listDirs(d), (WList{d + L"/linkdir", d + L"/sub"}));
}

TEST(FileUtilDirs, ListingsOfMissingFolders)
{
    TempDir t;
    // A missing folder, a regular file and an empty path all give empty listings, with no error.
    EXPECT_TRUE(FileUtil::listEntries(t.wfile("missing")).empty());
    EXPECT_TRUE(FileUtil::listFiles(t.wfile("missing")).empty());
    EXPECT_TRUE(FileUtil::listDirs(t.wfile("missing")).empty());
    writeBytes(t.file("file"), "x");
    EXPECT_TRUE(FileUtil::listFiles(t.wfile("file")).empty());
    EXPECT_TRUE(FileUtil::listEntries(L"").empty());
}

// ---------------------------------------------------------------------------------------------
// Removal

TEST(FileUtilRemove, MissingPathIsFalseAndSilent)
{
    TempDir t;
    // Unlike failures on existing trees, remove on a missing or empty path returns false with no
    // output.
    const Output o = captured([&] {
        EXPECT_FALSE(FileUtil::remove(t.wfile("missing")));
        EXPECT_FALSE(FileUtil::remove(L""));
    });
    EXPECT_EQ(o.out + o.err, "");
}

TEST(FileUtilRemove, FilesAndTrees)
{
    TempDir t;
    writeBytes(t.file("f"), "x");
    EXPECT_TRUE(FileUtil::remove(t.wfile("f")));
    EXPECT_FALSE(fs::exists(t.file("f")));
    writeBytes(t.file("tree/a/b/c.txt"), "x");
    writeBytes(t.file("tree/a/d.txt"), "x");
    writeBytes(t.file("tree/.hidden"), "x");
    fs::create_directories(t.file("tree/empty"));
    // A trailing backslash still names the tree, and hidden and empty entries go with it.
    EXPECT_TRUE(FileUtil::remove(t.wfile("tree") + L"\\"));
    EXPECT_FALSE(fs::exists(t.file("tree")));
}

TEST(FileUtilRemove, LinksAreNeverFollowed)
{
    TempDir t;
    writeBytes(t.file("other/keep1.txt"), "keep");
    writeBytes(t.file("other/sub/keep2.txt"), "keep");
    writeBytes(t.file("tree/own.txt"), "x");
    writeBytes(t.file("target.txt"), "keep");
    fs::create_directory_symlink(t.file("other"), t.file("tree/dirlink"));
    fs::create_directories(t.file("tree/deep"));
    fs::create_directory_symlink("../../other/sub", t.file("tree/deep/rel"));
    fs::create_symlink(t.file("target.txt"), t.file("tree/filelink"));
    // remove deletes links as links. The absolute folder link, the relative one and the file link
    // go with the tree, while their targets outside stay.
    EXPECT_TRUE(FileUtil::remove(t.wfile("tree")));
    EXPECT_FALSE(fs::exists(t.file("tree")));
    EXPECT_EQ(readBytes(t.file("other/keep1.txt")), "keep");
    EXPECT_EQ(readBytes(t.file("other/sub/keep2.txt")), "keep");
    EXPECT_EQ(readBytes(t.file("target.txt")), "keep");

    // The link itself, also named with a trailing separator.
    fs::create_directory_symlink(t.file("other"), t.file("top"));
    EXPECT_TRUE(FileUtil::remove(t.wfile("top") + L"/"));
    // symlink_status is needed because plain exists on the link would follow it to "other", which
    // still exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.file("top"))));
    EXPECT_EQ(readBytes(t.file("other/keep1.txt")), "keep");
    fs::create_symlink(t.file("nowhere"), t.file("broken"));
    EXPECT_TRUE(FileUtil::remove(t.wfile("broken")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.file("broken"))));
}

TEST(FileUtilRemove, APipeIsLeftInPlaceAndItsFolderStays)
{
    TempDir t;
    ASSERT_EQ(::mkfifo(t.file("fifo").c_str(), 0600), 0);
    // For a lone pipe remove answers true and yet leaves it in place, so true alone does not show
    // the path is gone.
    EXPECT_TRUE(FileUtil::remove(t.wfile("fifo")));
    EXPECT_TRUE(fs::is_fifo(t.file("fifo")));
    fs::create_directory(t.file("d"));
    writeBytes(t.file("d/a"), "x");
    ASSERT_EQ(::mkfifo(t.file("d/fifo").c_str(), 0600), 0);
    // Inside a folder the same pipe makes remove fail with an exception message on stderr, and the
    // folder stays because it is not empty.
    const Output o = captured([&] { EXPECT_FALSE(FileUtil::remove(t.wfile("d"))); });
    EXPECT_TRUE(startsWith(o.err, "Exception caught: ")) << o.err;
    EXPECT_FALSE(fs::exists(t.file("d/a"))); // what was removed stays removed
    EXPECT_TRUE(fs::is_fifo(t.file("d/fifo")));
}

namespace {

// One removal scenario for forecast: the entry inside the game folder that should stay, and how it
// is made to stay (a chattr flag or a pipe).
struct ForecastCase
{
    const char *name;
    const char *flag;   // chattr flag on `entry`, or none
    const char *entry;  // the entry that stays, or none
    bool fifo = false;  // `entry` is made a pipe
};

// Builds a game folder with the case's entry, forecasts and removes it: where removalBlocker
// names nothing, remove takes the whole tree; where it names an entry, remove leaves that entry
// behind. Answers why the case could not be set up on this machine (chattr's words), else empty.
std::string forecast(const ForecastCase &c)
{
    SCOPED_TRACE(c.name);
    TempDir t;
    writeBytes(t.file("game/1000001.zip"), "zip");
    writeBytes(t.file("game/a/b/locked.sav"), "save");
    writeBytes(t.file("game/a/log.txt"), "log");
    writeBytes(t.file("outside/keep.txt"), "keep");
    // A link to a folder outside the tree checks that neither removalBlocker nor remove follows it
    // to outside/keep.txt.
    fs::create_directory_symlink(t.file("outside"), t.file("game/a/link"));
    const std::string entry = c.entry ? t.file(std::string("game/") + c.entry) : std::string();
    if (c.fifo) {
        EXPECT_EQ(::mkfifo(entry.c_str(), 0600), 0);
    }
    if (c.flag) {
        // A non-empty answer means chattr could not set the flag on this machine. The case is
        // returned as a reason to skip, not failed.
        const std::string refused = tenrik::test::chattr(c.flag, entry);
        if (!refused.empty())
            return std::string(c.name) + ": " + refused;
    }
    // The forecast is taken before remove, because remove changes the tree the forecast looks at.
    const std::string blocker = FileUtil::removalBlocker(t.wfile("game"));
    bool removed = false;
    // Messages from remove are captured only to keep them out of the test output.
    captured([&] { removed = FileUtil::remove(t.wfile("game")); });
    if (c.flag) {
        // c.flag + 1 drops the leading '+', so "+i" is cleared with "-i". This runs before any
        // check so the TempDir can be deleted afterwards.
        EXPECT_EQ(tenrik::test::chattr(std::string("-") + (c.flag + 1), entry), "");
    }
    // An empty blocker must go with a successful remove, and a named blocker with a failed one.
    EXPECT_EQ(blocker.empty(), removed) << blocker;
    EXPECT_EQ(readBytes(t.file("outside/keep.txt")), "keep");
    if (!c.entry) {
        EXPECT_FALSE(fs::exists(t.file("game")));
        return {};
    }
    // The blocker text must name the full path of the entry that stays, and that entry must still
    // exist as itself.
    EXPECT_NE(blocker.find(entry), std::string::npos) << blocker;
    EXPECT_TRUE(fs::exists(fs::symlink_status(entry)));
    return {};
}

} // namespace

TEST(FileUtilRemove, TheBlockerForecastsWhatRemoveLeaves)
{
    const ForecastCase cases[] = {
        {"a plain tree with links", nullptr, nullptr},
        {"a pipe", nullptr, "a/pipe", true},
    };
    for (const ForecastCase &c : cases)
        EXPECT_EQ(forecast(c), "");
    // A path that does not exist has nothing to block its removal, so the forecast is empty.
    EXPECT_EQ(FileUtil::removalBlocker(L"/nonexistent-folder/game"), "") << "nothing to remove";
}

// Immutable and append-only entries need the power to set the flags (root with
// CAP_LINUX_IMMUTABLE, on a file system that has them).
TEST(FileUtilRemove, TheBlockerForecastsWhatRemoveLeavesOfFlaggedEntries)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the immutable and append-only flags need root";
    const ForecastCase cases[] = {
        {"an immutable file deep inside", "+i", "a/b/locked.sav"},
        {"an append-only file", "+a", "a/log.txt"},
        {"an immutable folder", "+i", "a/b"},
    };
    std::string refused;
    // Cases the machine cannot set up are collected, and the test is skipped with all their
    // reasons only after every case has run.
    for (const ForecastCase &c : cases) {
        const std::string why = forecast(c);
        if (!why.empty())
            refused += (refused.empty() ? "" : "; ") + why;
    }
    if (!refused.empty())
        GTEST_SKIP() << refused;
}

TEST(FileUtilRemove, ClearDir)
{
    TempDir t;
    writeBytes(t.file("d/a.txt"), "x");
    writeBytes(t.file("d/sub/b.txt"), "x");
    writeBytes(t.file("other/keep.txt"), "keep");
    fs::create_directory_symlink(t.file("other"), t.file("d/link"));
    // clearDir empties the folder but keeps it, deleting the folder link without touching its
    // target. Clearing an already empty or a missing folder also succeeds.
    EXPECT_TRUE(FileUtil::clearDir(t.wfile("d")));
    EXPECT_TRUE(fs::is_directory(t.file("d")));
    EXPECT_TRUE(fs::is_empty(t.file("d")));
    EXPECT_EQ(readBytes(t.file("other/keep.txt")), "keep");
    EXPECT_TRUE(FileUtil::clearDir(t.wfile("d")));
    EXPECT_TRUE(FileUtil::clearDir(t.wfile("missing")));
}

TEST(FileUtilRemove, ClearDirStopsAtTheFirstFailure)
{
    TempDir t;
    writeBytes(t.file("d/a.txt"), "x");
    writeBytes(t.file("d/b/x"), "x");
    ASSERT_EQ(::mkfifo(t.file("d/b/fifo").c_str(), 0600), 0); // makes "b" impossible to remove
    writeBytes(t.file("d/c.txt"), "x");
    // The failure reported is the folder b, which cannot be removed, not the pipe inside it.
    Output o = captured([&] { EXPECT_FALSE(FileUtil::clearDir(t.wfile("d"))); });
    EXPECT_NE(o.err.find("Failed to delete file: " + t.file("d/b") + "\n"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(t.file("d/a.txt")));
    EXPECT_TRUE(fs::exists(t.file("d/c.txt"))); // later entries are not tried
}

// ---------------------------------------------------------------------------------------------
// Copy

TEST(FileUtilCopy, MissingSource)
{
    TempDir t;
    // A missing source fails before anything is made, with the message on stderr; the other copy
    // errors below go to stdout.
    const Output o = captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("nope"), t.wfile("dst"), true)); });
    EXPECT_EQ(o.err, "the source file or directory does not exist: " + t.file("nope") + "\n");
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(t.file("dst")));
}

TEST(FileUtilCopy, ExistingDestinationWithoutOverwrite)
{
    TempDir t;
    writeBytes(t.file("src.txt"), "new");
    writeBytes(t.file("dst.txt"), "old");
    // Without overwrite an existing destination is a failure, reported on stdout, and the old file
    // is untouched.
    const Output o = captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("src.txt"), t.wfile("dst.txt"), false)); });
    EXPECT_EQ(o.out, "dst path is exists: " + t.file("dst.txt") + "\n");
    EXPECT_EQ(readBytes(t.file("dst.txt")), "old");
}

TEST(FileUtilCopy, FileAndTree)
{
    TempDir t;
    writeBytes(t.file("f.bin"), std::string("\0\1\2", 3));
    ::chmod(t.file("f.bin").c_str(), 0750);
    // A file copy keeps the source's permission bits, here 0750.
    ASSERT_TRUE(FileUtil::copy(t.wfile("f.bin"), t.wfile("g.bin"), false));
    EXPECT_EQ(readBytes(t.file("g.bin")), std::string("\0\1\2", 3));
    EXPECT_EQ(fs::status(t.file("g.bin")).permissions() & fs::perms::all,
              fs::status(t.file("f.bin")).permissions() & fs::perms::all);

    writeBytes(t.file("src/a.txt"), "a");
    writeBytes(t.file("src/x/y/z/deep.txt"), "deep");
    writeBytes(t.file("src/x/b.txt"), "b");
    fs::create_directories(t.file("src/empty"));
    // Folders copy recursively, empty ones included, and the final name list shows no temporary
    // entry left beside the results.
    ASSERT_TRUE(FileUtil::copy(t.wfile("src"), t.wfile("dst"), false));
    EXPECT_EQ(readBytes(t.file("dst/a.txt")), "a");
    EXPECT_EQ(readBytes(t.file("dst/x/y/z/deep.txt")), "deep");
    EXPECT_EQ(readBytes(t.file("dst/x/b.txt")), "b");
    EXPECT_TRUE(fs::is_directory(t.file("dst/empty")));
    EXPECT_EQ(namesIn(t.path()), (std::vector<std::string>{"dst", "f.bin", "g.bin", "src"}));
}

// The temporary folder a copy assembles its result in is held while the copy works: the removal
// of leftovers (a copy ended with its program) never takes one from a copy at work, however
// young or old, and takes one that nobody holds.
TEST(FileUtilCopy, ACopyAtWorkHoldsItsTemporaryAgainstTheRemovalOfLeftovers)
{
    TempDir t;
    // 48 << 20 is 48 MiB, large enough for the main thread to see the copy's temporary folder
    // while it works; up to 20 rounds are tried until one is seen.
    const std::string big(48 << 20, 'b');
    writeBytes(t.file("big.bin"), big);
    int seen = 0;
    for (int round = 0; round < 20 && seen == 0; ++round) {
        fs::remove(t.file("out/copy.bin"));
        fs::create_directories(t.file("out"));
        // done is atomic because the main thread polls it while the copy thread sets it; copied is
        // read only after join.
        std::atomic<bool> done{false};
        bool copied = false;
        std::thread copy([&] {
            copied = FileUtil::copy(t.wfile("big.bin"), t.wfile("out/copy.bin"), false);
            done = true;
        });
        while (!done) {
            for (const auto &entry : fs::directory_iterator(t.file("out"), fs::directory_options::skip_permission_denied)) {
                const std::string name = entry.path().filename().string();
                // The error_code form of exists cannot throw if the temporary vanishes between
                // listing and checking.
                std::error_code ec;
                // Once "new" is inside, the copy has taken hold of its folder.
                if (!FileUtil::isOwnTemporary(StrUtil::utf8ToWide(name)) || !fs::exists(entry.path() / "new", ec))
                    continue;
                ++seen;
                // Age 0 lets the unheld leftovers below be removed, so a refusal here comes from
                // the hold, not from the age.
                EXPECT_FALSE(platform::removeLeftoverTemporary(entry.path().string(), 0));
            }
        }
        copy.join();
        ASSERT_TRUE(copied);
        EXPECT_EQ(fs::file_size(t.file("out/copy.bin")), big.size());
    }
    EXPECT_GT(seen, 0) << "never caught a copy at work";
    // After all rounds only the result is left in out, so each copy removed its own temporary.
    EXPECT_EQ(namesIn(t.path() / "out"), std::vector<std::string>{"copy.bin"});

    // Nobody's: removed, but only when old enough; never anything else.
    writeBytes(t.file("out/.tenrik-tmp-Left01/new"), "part");
    // Leftovers are tried both as a folder and as a plain file with the temporary name.
    writeBytes(t.file("out/.tenrik-tmp-0123456789abcdef"), "part");
    // The FileUtil call, given no age, keeps this just-made leftover, while the platform call with
    // age 0 removes it.
    EXPECT_FALSE(FileUtil::removeLeftoverTemporary(t.wfile("out/.tenrik-tmp-Left01")));
    EXPECT_TRUE(platform::removeLeftoverTemporary(t.file("out/.tenrik-tmp-Left01"), 0));
    EXPECT_TRUE(platform::removeLeftoverTemporary(t.file("out/.tenrik-tmp-0123456789abcdef"), 0));
    // A name that is not a temporary is never removed, even with age 0.
    EXPECT_FALSE(platform::removeLeftoverTemporary(t.file("out/copy.bin"), 0));
    EXPECT_EQ(namesIn(t.path() / "out"), std::vector<std::string>{"copy.bin"});
}

TEST(FileUtilCopy, OverwriteReplacesTheWholeOldTree)
{
    TempDir t;
    writeBytes(t.file("src/a.txt"), "new a");
    writeBytes(t.file("dst/a.txt"), "old a");
    writeBytes(t.file("dst/only-old/x.txt"), "old");
    // With overwrite the destination is replaced whole: files found only in the old tree go, and
    // no temporary is left beside it.
    ASSERT_TRUE(FileUtil::copy(t.wfile("src"), t.wfile("dst"), true));
    EXPECT_EQ(readBytes(t.file("dst/a.txt")), "new a");
    EXPECT_FALSE(fs::exists(t.file("dst/only-old")));
    EXPECT_EQ(namesIn(t.path()), (std::vector<std::string>{"dst", "src"}));

    // A file over a folder and a folder over a file.
    writeBytes(t.file("file"), "file");
    // Overwrite also works across kinds: a file replaces a folder, and then a folder replaces that
    // file.
    ASSERT_TRUE(FileUtil::copy(t.wfile("file"), t.wfile("dst"), true));
    EXPECT_EQ(readBytes(t.file("dst")), "file");
    ASSERT_TRUE(FileUtil::copy(t.wfile("src"), t.wfile("dst"), true));
    EXPECT_EQ(readBytes(t.file("dst/a.txt")), "new a");

    // An old tree holding a pipe goes away whole (no hidden temporary folder is left).
    ASSERT_EQ(::mkfifo(t.file("dst/pipe").c_str(), 0600), 0);
    // Unlike remove, the overwrite clears an old tree with a pipe in it and prints nothing.
    const Output o = captured([&] { EXPECT_TRUE(FileUtil::copy(t.wfile("src"), t.wfile("dst"), true)); });
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_FALSE(fs::exists(t.file("dst/pipe")));
    EXPECT_EQ(namesIn(t.path()), (std::vector<std::string>{"dst", "file", "src"}));
}

TEST(FileUtilCopy, OverwriteThatFailsMidwayKeepsTheOldDestination)
{
    TempDir t;
    writeBytes(t.file("src/a.txt"), "new a");
    writeBytes(t.file("src/b.txt"), "new b");
    ASSERT_EQ(::mkfifo(t.file("src/z-pipe").c_str(), 0600), 0); // cannot be copied
    writeBytes(t.file("dst/a.txt"), "old a");
    writeBytes(t.file("dst/only-old.txt"), "old");
    // Whatever was copied before the pipe failed must not reach dst: the old files stay and b.txt
    // is absent.
    const Output o = captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("src"), t.wfile("dst"), true)); });
    EXPECT_TRUE(startsWith(o.out, "an error occurred while copying a file or directory: ")) << o.out;
    EXPECT_EQ(readBytes(t.file("dst/a.txt")), "old a");
    EXPECT_EQ(readBytes(t.file("dst/only-old.txt")), "old");
    EXPECT_FALSE(fs::exists(t.file("dst/b.txt")));
    EXPECT_EQ(namesIn(t.path()), (std::vector<std::string>{"dst", "src"})); // no temporary left

    // A source file that cannot be read (a link to nowhere) over an existing file.
    fs::create_symlink(t.file("nowhere"), t.file("broken"));
    writeBytes(t.file("keep.txt"), "keep");
    // A broken link cannot be read, so the copy fails with a message on stdout and keep.txt is
    // unchanged.
    EXPECT_FALSE(captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("broken"), t.wfile("keep.txt"), true)); }).out.empty());
    EXPECT_EQ(readBytes(t.file("keep.txt")), "keep");
}

TEST(FileUtilCopy, RefusesToCopyAFolderIntoItself)
{
    TempDir t;
    writeBytes(t.file("src/a.txt"), "a");
    // A destination inside the source would copy into itself, so copy refuses and src keeps only
    // a.txt.
    Output o = captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("src"), t.wfile("src/inner"), false)); });
    EXPECT_TRUE(startsWith(o.out, "an error occurred while copying a file or directory: ")) << o.out;
    EXPECT_EQ(namesIn(t.path() / "src"), std::vector<std::string>{"a.txt"});

    // The same folder, with overwrite: the source must survive.
    o = captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("src"), t.wfile("src/"), true)); });
    EXPECT_TRUE(startsWith(o.out, "an error occurred while copying a file or directory: ")) << o.out;
    EXPECT_EQ(readBytes(t.file("src/a.txt")), "a");

    // Through a link to the source.
    fs::create_directory_symlink(t.file("src"), t.file("alias"));
    // The destination text does not start with src, yet it is refused because alias/inner resolves
    // to src/inner.
    o = captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("src"), t.wfile("alias/inner"), false)); });
    EXPECT_FALSE(o.out.empty());
    EXPECT_FALSE(fs::exists(t.file("src/inner")));

    // A destination holding the source, with overwrite, would delete the source.
    writeBytes(t.file("outer/src2/a.txt"), "a");
    o = captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("outer/src2"), t.wfile("outer"), true)); });
    EXPECT_FALSE(o.out.empty());
    EXPECT_EQ(readBytes(t.file("outer/src2/a.txt")), "a");
}

TEST(FileUtilCopy, LinksAreFollowedAndCyclesEnd)
{
    TempDir t;
    writeBytes(t.file("data/content.txt"), "content");
    writeBytes(t.file("src/own.txt"), "own");
    fs::create_symlink(t.file("data/content.txt"), t.file("src/filelink"));
    fs::create_directory_symlink(t.file("data"), t.file("src/dirlink"));
    // Links are followed: the file link and the folder link arrive in dst as real content, not as
    // links.
    ASSERT_TRUE(FileUtil::copy(t.wfile("src"), t.wfile("dst"), false));
    EXPECT_FALSE(fs::is_symlink(t.file("dst/filelink")));
    EXPECT_EQ(readBytes(t.file("dst/filelink")), "content");
    EXPECT_FALSE(fs::is_symlink(t.file("dst/dirlink")));
    EXPECT_EQ(readBytes(t.file("dst/dirlink/content.txt")), "content");

    // A link from src back to src makes an endless tree when links are followed; copy must stop
    // with an error and leave no dst2.
    fs::create_directory_symlink(t.file("src"), t.file("src/loop"));
    const Output o = captured([&] { EXPECT_FALSE(FileUtil::copy(t.wfile("src"), t.wfile("dst2"), false)); });
    EXPECT_TRUE(startsWith(o.out, "an error occurred while copying a file or directory: ")) << o.out;
    EXPECT_FALSE(fs::exists(t.file("dst2")));
}

// ---------------------------------------------------------------------------------------------
// Rename

TEST(FileUtilRename, FilesAndFolders)
{
    TempDir t;
    writeBytes(t.file("a.txt"), "a");
    ASSERT_TRUE(FileUtil::rename(t.wfile("a.txt"), t.wfile("b.txt")));
    EXPECT_FALSE(fs::exists(t.file("a.txt")));
    EXPECT_EQ(readBytes(t.file("b.txt")), "a");
    writeBytes(t.file("c.txt"), "c");
    ASSERT_TRUE(FileUtil::rename(t.wfile("c.txt"), t.wfile("b.txt"))); // replaces
    EXPECT_EQ(readBytes(t.file("b.txt")), "c");
    writeBytes(t.file("d/x.txt"), "x");
    ASSERT_TRUE(FileUtil::rename(t.wfile("d"), t.wfile("e")));
    EXPECT_EQ(readBytes(t.file("e/x.txt")), "x");
    // A missing source fails with its message on stderr.
    const Output o = captured([&] { EXPECT_FALSE(FileUtil::rename(t.wfile("missing"), t.wfile("z"))); });
    EXPECT_TRUE(startsWith(o.err, "error renaming file/directory: ")) << o.err;
}

TEST(FileUtilRename, AcrossFileSystems)
{
    TempDir t;
    // mkdtemp fills in the six X characters in place, which is why the pattern is a writable
    // std::string passed by data().
    std::string pattern = "/dev/shm/tenrik-fileutil-XXXXXX";
    if (!fs::is_directory("/dev/shm") || !::mkdtemp(pattern.data()))
        GTEST_SKIP() << "no /dev/shm";
    struct stat a {}, b {};
    ::stat(t.path().c_str(), &a);
    ::stat(pattern.c_str(), &b);
    // The same st_dev means a plain rename would work, so the cross-device path would go untested.
    if (a.st_dev == b.st_dev) {
        fs::remove_all(pattern);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    const fs::path other = pattern;
    writeBytes(other / "tree/f.txt", "f");
    writeBytes(other / "tree/sub/g.txt", "g");
    fs::create_symlink("f.txt", other / "tree/link");
    writeBytes(other / "file.bin", "bin");
    // The results are kept before the source folder is removed, so cleanup runs even if the checks
    // then fail.
    const bool fileMoved = FileUtil::rename(W(other / "file.bin"), t.wfile("file.bin"));
    const bool treeMoved = FileUtil::rename(W(other / "tree"), t.wfile("tree"));
    const bool sourcesGone = !fs::exists(other / "file.bin") && !fs::exists(other / "tree");
    fs::remove_all(other);
    EXPECT_TRUE(fileMoved);
    EXPECT_TRUE(treeMoved);
    EXPECT_TRUE(sourcesGone);
    EXPECT_EQ(readBytes(t.file("file.bin")), "bin");
    EXPECT_EQ(readBytes(t.file("tree/sub/g.txt")), "g");
    // The link must arrive as a link and still reach f.txt, since its target is relative.
    EXPECT_TRUE(fs::is_symlink(t.file("tree/link")));
    EXPECT_EQ(readBytes(t.file("tree/link")), "f");
    EXPECT_EQ(namesIn(t.path()), (std::vector<std::string>{"file.bin", "tree"}));
}

// ---------------------------------------------------------------------------------------------
// Current, absolute and temporary folders

TEST(FileUtilFolders, CurrentAbsoluteAndTemp)
{
    EXPECT_EQ(FileUtil::getCurrentDir(), W(fs::current_path()));
    // getAbsolutePath turns backslashes into '/' and joins a relative path to the current folder;
    // an absolute path comes back as given.
    EXPECT_EQ(FileUtil::getAbsolutePath(L"a\\b.txt"), W(fs::current_path() / "a/b.txt"));
    EXPECT_EQ(FileUtil::getAbsolutePath(L"/x/y"), L"/x/y");

    const char *old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    TempDir t;
    ::setenv("TMPDIR", (t.path().string() + "///").c_str(), 1);
    // A TMPDIR with trailing slashes must come back without them, as the check after the restore
    // shows.
    const std::wstring temp = FileUtil::getTempDir();
    ::setenv("TMPDIR", (t.path().string() + "/missing").c_str(), 1);
    // A TMPDIR that does not exist makes getTempDir throw.
    EXPECT_THROW(FileUtil::getTempDir(), fs::filesystem_error);
    // TMPDIR is restored before the remaining checks, so a failure cannot leave it changed for
    // later tests.
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(temp, W(t.path()));
    EXPECT_FALSE(FileUtil::getTempDir().empty());
    EXPECT_NE(FileUtil::getTempDir().back(), L'/');
}

// ---------------------------------------------------------------------------------------------
// INI helpers on a real file

TEST(FileUtilIni, IntegersAndStrings)
{
    TempDir t;
    const std::wstring ini = t.wfile("tenrik.cfg");
    // Reads from a missing file give the defaults and do not create it.
    EXPECT_EQ(FileUtil::readIniInt(L"Missing", 7, ini), 7);
    EXPECT_EQ(FileUtil::readIniString(L"Set", L"Missing", L"def", ini), L"def");
    EXPECT_FALSE(fs::exists(t.file("tenrik.cfg")));

    // writeIniInt stores under section Set, where readIniString finds the value again.
    FileUtil::writeIniInt(L"Lang", 2, ini);
    FileUtil::writeIniInt(L"Negative", -15, ini);
    FileUtil::writeIniInt(L"Max", INT32_MAX, ini);
    FileUtil::writeIniInt(L"Min", INT32_MIN, ini);
    EXPECT_EQ(FileUtil::readIniInt(L"Lang", 0, ini), 2);
    EXPECT_EQ(FileUtil::readIniInt(L"LANG", 0, ini), 2); // names ignore case
    EXPECT_EQ(FileUtil::readIniInt(L"Negative", 0, ini), -15);
    // The full 32-bit range round-trips, down to INT32_MIN.
    EXPECT_EQ(FileUtil::readIniInt(L"Max", 0, ini), INT32_MAX);
    EXPECT_EQ(FileUtil::readIniInt(L"Min", 0, ini), INT32_MIN);
    EXPECT_EQ(FileUtil::readIniString(L"Set", L"Negative", L"", ini), L"-15");
    const std::string bytes = readBytes(t.file("tenrik.cfg"));
    EXPECT_NE(bytes.find("[Set]"), std::string::npos);
    EXPECT_NE(bytes.find("Lang=2"), std::string::npos);
    // Writing a key again replaces its value.
    FileUtil::writeIniInt(L"Lang", 3, ini);
    EXPECT_EQ(FileUtil::readIniInt(L"Lang", 0, ini), 3);
}

TEST(FileUtilIni, IntegerTextRules)
{
    TempDir t;
    writeBytes(t.file("x.ini"),
               "[Set]\r\nLetters=abc\r\nSpaced= 42x\r\nEleven=12345678901\r\nBig=2147483648\r\n"
               "Small=-2147483649\r\nTrailing=12abc\r\nPlus=+5\r\nEmpty=\r\n"
               "[User]\r\nName=\"\xD5\xC5\xC8\xFD \"\r\nLetters=7\r\n"); // 张三 in code page 936
    const std::wstring ini = t.wfile("x.ini");
    // readIniInt looks only in section Set: User also has Letters=7, yet Letters reads as the
    // default 9 because Set's value has no digits.
    EXPECT_EQ(FileUtil::readIniInt(L"Letters", 9, ini), 9);
    // Leading spaces and a sign are allowed, and reading stops at the first character that is not
    // a digit, so " 42x" gives 42 and "12abc" gives 12.
    EXPECT_EQ(FileUtil::readIniInt(L"Spaced", 9, ini), 42);
    // A number outside 32 bits gives the default: 2147483648 is one past INT32_MAX, and
    // -2147483649 one below INT32_MIN.
    EXPECT_EQ(FileUtil::readIniInt(L"Eleven", 9, ini), 9);
    EXPECT_EQ(FileUtil::readIniInt(L"Big", 9, ini), 9);
    EXPECT_EQ(FileUtil::readIniInt(L"Small", 9, ini), 9);
    EXPECT_EQ(FileUtil::readIniInt(L"Trailing", 9, ini), 12);
    EXPECT_EQ(FileUtil::readIniInt(L"Plus", 9, ini), 5);
    EXPECT_EQ(FileUtil::readIniInt(L"Empty", 9, ini), 9);
    // The enclosing double quotes are dropped while the space inside them is kept.
    EXPECT_EQ(FileUtil::readIniString(L"User", L"Name", L"", ini), L"张三 ");
    // Section and key names match without regard to case.
    EXPECT_EQ(FileUtil::readIniString(L"user", L"letters", L"", ini), L"7");
}

TEST(FileUtilIni, ValuesAreCutAt259Characters)
{
    TempDir t;
    const std::string value(300, 'v');
    writeBytes(t.file("x.ini"), "[Set]\nLong=" + value + "\n");
    // Only the first 259 of the 300 characters come back, and a long value does not fall back to
    // the default.
    EXPECT_EQ(FileUtil::readIniString(L"Set", L"Long", L"", t.wfile("x.ini")), std::wstring(259, L'v'));
}
