// Folder indexing for the archive writer: wildcards, the walk and its in-archive paths, links
// to folders and link cycles, over real folders and the real library.
#include "ArchiveTestUtil.h"
#include "archive/SzArchiveReader.h"
#include "archive/SzDirectoryIndexer.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzFileCompressor.h"
#include "archive/SzOutputArchive.h"

using namespace archivetest;
using namespace sz;
using tenrik::test::readBytes;
using tenrik::test::writeBytes;

namespace {

// Keeps the indexer's output order, so the tests compare whole ordered lists rather than sets.
std::vector<std::wstring> inArchivePaths(const std::vector<std::unique_ptr<SzNewItem>> &items)
{
    std::vector<std::wstring> out;
    for (const auto &item : items)
        out.push_back(item->inArchivePath());
    return out;
}

} // namespace

// Matching is case-sensitive, "?" needs exactly one character and "*" may match nothing. An empty
// pattern matches any name, even a nonempty one. Non-ASCII patterns match character by character.
TEST(SzIndexerTest, Wildcards)
{
    const struct
    {
        std::wstring pattern;
        std::wstring name;
        bool matches;
    } rows[] = {
        {L"*.txt", L"a.txt", true},   {L"*.txt", L".txt", true},   {L"*.txt", L"a.TXT", false},
        {L"a?c", L"abc", true},       {L"a?c", L"ac", false},      {L"a**c", L"abxc", true},
        {L"*", L"", true},            {L"", L"", true},            {L"", L"anything", true},
        {L"*a*b", L"xaxxb", true},    {L"*a*b", L"xaxxbx", false}, {L"游*", L"游戏.sav", true},
        {L"a*", L"", false},          {L"?", L"", false},          {L"a*b*c", L"abbbc", true},
    };
    // narrow() turns the wide strings into readable failure output.
    for (const auto &row : rows)
        EXPECT_EQ(matchesWildcard(row.pattern, row.name), row.matches) << narrow(row.pattern) << " " << narrow(row.name);
}

TEST(SzIndexerTest, WalksFilesWithTheirFolderPaths)
{
    tenrik::test::TempDir dir;
    writeBytes(dir.path() / "data/a.txt", "a");
    writeBytes(dir.path() / "data/sub/b.txt", "b");
    writeBytes(dir.path() / "data/sub/c.log", "c");
    const std::wstring data = wide(dir.file("data"));

    std::vector<std::unique_ptr<SzNewItem>> items;
    // With no filter, each path keeps the top folder's name as its first part and only files
    // appear, in walk order.
    SzDirectoryIndexer(SzDiskItem(data, L"", 0), L"", 0, 0, true).indexDirectory(items, true);
    EXPECT_EQ(inArchivePaths(items), (std::vector<std::wstring>{L"data/a.txt", L"data/sub/b.txt", L"data/sub/c.log"}));

    items.clear();
    // Trace: a.txt and sub/b.txt match "*.txt" and drop out, while c.log does not match and stays,
    // under the folder sub.
    SzDirectoryIndexer(SzDiskItem(data, L"", 0), L"*.txt", 1, 0, true).indexDirectory(items, true);
    // With a filter the paths start below the folder; in the inverted mode a folder, never a
    // match, is kept too.
    EXPECT_EQ(inArchivePaths(items), (std::vector<std::wstring>{L"sub", L"sub/c.log"}));

    items.clear();
    // With both trailing flags false, the subfolder itself becomes an item, placed before its
    // files.
    SzDirectoryIndexer(SzDiskItem(data, L"", 0), L"", 0, 0, false).indexDirectory(items, false);
    EXPECT_EQ(inArchivePaths(items), (std::vector<std::wstring>{L"data/a.txt", L"data/sub", L"data/sub/b.txt",
                                                                L"data/sub/c.log"}));

    // Handing a file instead of a folder fails in the constructor, before any walk. The one
    // FileError carries only the file's name, not its full path.
    const SzException e = expectSzException(
        [&] { SzDirectoryIndexer(SzDiskItem(wide(dir.file("data/a.txt")), L"", 0), L"", 0, 0, true); },
        "Invalid path: Not a directory", std::make_error_code(std::errc::not_a_directory));
    ASSERT_EQ(e.fileErrors().size(), 1u);
    EXPECT_EQ(e.fileErrors()[0].path, L"a.txt");
}

// Builds zip and 7z archives of a sample tree through the real library, checks each with the 7z
// command, then extracts it back and compares every file.
TEST(SzIndexerTest, FixtureTreeAddedRecursively)
{
    tenrik::test::TempDir dir;
    const std::vector<std::string> files = tenrik::test::makeSampleTree(dir.path() / "tree");
    const SzLibrary library(libraryPath());
    for (const auto &[type, format] : {std::pair{"zip", format::Zip}, std::pair{"7z", format::SevenZip}}) {
        SCOPED_TRACE(type);
        const std::string archive = dir.file(std::string("tree.") + type);
        SzFileCompressor compressor(library, format);
        SzOutputArchive output(compressor, wide(archive));
        output.addItems({wide(dir.file("tree"))}, true);
        output.compressTo(wide(archive));
        EXPECT_EQ(tenrik::test::runProgram({"7z", "t", archive}), 0);
        // The archive holds one more item than the list of files returned for the tree.
        EXPECT_EQ(tenrik::test::sevenZipItemCount(archive), static_cast<int>(files.size()) + 1);

        const fs::path out = dir.path() / (std::string("out-") + type);
        SzArchiveReader reader(library, wide(archive), format, L"");
        reader.extractTo(wide(out.string()));
        for (const auto &file : files)
            EXPECT_EQ(readBytes(out / "tree" / file), readBytes(dir.path() / "tree" / file)) << file;
        // The owner execute bit of run.sh survives the round trip in both formats.
        EXPECT_EQ(statOf(out / "tree/bin/run.sh").st_mode & 0100, 0100u);
    }
}

// One link leads to a folder outside the tree and one to the tree's parent, which contains the
// tree again and so forms a cycle.
TEST(SzIndexerTest, LinkedFoldersAndCycles)
{
    tenrik::test::TempDir dir;
    writeBytes(dir.path() / "elsewhere/stuff/x.txt", "x");
    writeBytes(dir.path() / "data/a.txt", "a");
    fs::create_directory_symlink("../elsewhere/stuff", dir.path() / "data/ext");
    fs::create_directory_symlink("..", dir.path() / "data/loop");

    std::vector<std::unique_ptr<SzNewItem>> items;
    SzDirectoryIndexer(SzDiskItem(wide(dir.file("data")), L"", 0), L"", 0, 0, true).indexDirectory(items, true);
    // The link's contents under the link's name; the loop back to an ancestor is entered once.
    const std::vector<std::wstring> paths = inArchivePaths(items);
    EXPECT_NE(std::find(paths.begin(), paths.end(), L"data/ext/x.txt"), paths.end());
    EXPECT_EQ(std::count(paths.begin(), paths.end(), L"data/a.txt"), 1);
    // The bound is loose; it only shows that the walk through the loop stops instead of nesting
    // the tree again and again.
    EXPECT_LT(paths.size(), 10u);

    // Kept as links, neither is entered: both are items of their own.
    items.clear();
    SzDirectoryIndexer(SzDiskItem(wide(dir.file("data")), L"", 1), L"", 0, 1, true).indexDirectory(items, true);
    EXPECT_EQ(inArchivePaths(items), (std::vector<std::wstring>{L"data/a.txt", L"data/ext", L"data/loop"}));
    // A link kept as a link is sized by its target text: the length of "../elsewhere/stuff", 18.
    EXPECT_EQ(items[1]->size(), std::string("../elsewhere/stuff").size());
}
