// Crafted archives whose item paths try to leave the output folder.
#include "ArchiveTestUtil.h"
#include "archive/SzArchiveReader.h"
#include "archive/SzErrorCategory.h"

using namespace archivetest;
using namespace sz;
using tenrik::test::ZipBuilder;

namespace {

class UnsafePaths : public ::testing::Test
{
protected:
    // Extracts a crafted archive into root/out; root/outside must stay empty.
    void extract(const ZipBuilder &zip)
    {
        // The archive sits beside out and outside, so an escape would show up in the root or under
        // outside.
        tenrik::test::writeBytes(m_root.path() / "crafted.zip", zip.bytes());
        // The empty last argument means no password is given.
        SzArchiveReader reader(m_library, m_root.wfile("crafted.zip"), format::Zip, L"");
        reader.extractTo(m_root.wfile("out"));
    }
    // Lists anything in the root other than out, crafted.zip and outside, plus everything under
    // outside. An empty result means nothing escaped.
    std::vector<std::string> outsideEntries() const
    {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(m_root.path()))
            if (entry.path().filename() != "out" && entry.path().filename() != "crafted.zip" &&
                entry.path().filename() != "outside")
                found.push_back(entry.path().filename().string());
        for (const auto &entry : fs::recursive_directory_iterator(m_root.path() / "outside"))
            found.push_back(entry.path().string());
        return found;
    }
    // outside must exist, because the recursive iterator in outsideEntries needs the folder.
    void SetUp() override { fs::create_directories(m_root.path() / "outside"); }

    tenrik::test::TempDir m_root;
    // Declared after m_root, so the temporary folder is constructed first.
    SzLibrary m_library{libraryPath()};
};

} // namespace

TEST_F(UnsafePaths, ClimbingItemsAreRefused)
{
    // The names mix '/' and '\\' separators, and one has a drive prefix. Each must climb out of
    // out.
    for (const std::string name : {"../evil", "a/../../b", "a\\..\\..\\b", "..\\outside\\evil", "C:..\\evil",
                                   "ok/../../outside/evil"}) {
        SCOPED_TRACE(name);
        ZipBuilder zip;
        zip.addFile(name, "evil");
        // Each name is refused with kInvalidArchivePath and this exact message.
        const SzException e = expectSzException([&] { extract(zip); },
                                                "The item path leaves the output folder: Invalid archive path.",
                                                szErrorCode(kInvalidArchivePath));
        // The check runs after the throw, so it catches any partial write made before the refusal.
        EXPECT_TRUE(outsideEntries().empty());
        // The exception names exactly one file, the offending item.
        ASSERT_EQ(e.fileErrors().size(), 1u);
    }
}

TEST_F(UnsafePaths, AbsoluteAndDrivePathsStayInside)
{
    ZipBuilder zip;
    // The leading '/', the "//server" UNC form and the "C:" drive are all stripped, so the items
    // land under out.
    zip.addFile("/abs", "absolute");
    zip.addFile("//server/share/x.txt", "unc");
    zip.addFile("C:\\win\\drive.txt", "drive");
    // "." components are dropped, and backslashes act as separators.
    zip.addFile("./dot/./file.txt", "dots");
    zip.addFile("back\\slash\\name.txt", "backslashes");
    extract(zip);
    const fs::path out = m_root.path() / "out";
    EXPECT_EQ(tenrik::test::readBytes(out / "abs"), "absolute");
    EXPECT_EQ(tenrik::test::readBytes(out / "server/share/x.txt"), "unc");
    EXPECT_EQ(tenrik::test::readBytes(out / "win/drive.txt"), "drive");
    EXPECT_EQ(tenrik::test::readBytes(out / "dot/file.txt"), "dots");
    EXPECT_EQ(tenrik::test::readBytes(out / "back/slash/name.txt"), "backslashes");
    EXPECT_TRUE(outsideEntries().empty());
    // A stripped absolute path must not also have been written at the filesystem root.
    EXPECT_FALSE(fs::exists("/abs"));
}

TEST_F(UnsafePaths, LinkEntriesBecomePlainFiles)
{
    ZipBuilder zip;
    // Both link entries, one absolute and one climbing, must come out as regular files holding the
    // target text.
    zip.addSymlink("passwd", "/etc/passwd");
    zip.addSymlink("up", "../outside");
    zip.addFile("after.txt", "after");
    extract(zip);
    const fs::path out = m_root.path() / "out";
    // symlink_status is used so that a link left on disk would not be followed and mistaken for
    // its target.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "passwd")));
    EXPECT_EQ(tenrik::test::readBytes(out / "passwd"), "/etc/passwd");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "up")));
    EXPECT_EQ(tenrik::test::readBytes(out / "up"), "../outside");
    // Not the link's mode 0777: a plain file with the default permissions.
    EXPECT_EQ(statOf(out / "up").st_mode & 0777, 0666u & ~platform::processUmask());
    // An item after the link entries is still extracted.
    EXPECT_EQ(tenrik::test::readBytes(out / "after.txt"), "after");
}

TEST_F(UnsafePaths, ItemBehindALinkEntryIsNotWrittenThroughIt)
{
    ZipBuilder zip;
    zip.addSymlink("dir", "../outside");
    zip.addFile("dir/evil.txt", "evil");
    // The link entry becomes a plain file named dir, and the item under dir makes extraction
    // throw.
    EXPECT_THROW(extract(zip), SzException);
    EXPECT_TRUE(outsideEntries().empty());
}

TEST_F(UnsafePaths, ExistingLinksInTheDestinationAreNotFollowed)
{
    fs::create_directories(m_root.path() / "out");
    // A folder link inside out points at outside, and the file link below also points into
    // outside.
    fs::create_directory_symlink(m_root.path() / "outside", m_root.path() / "out/pre");
    fs::create_symlink(m_root.path() / "outside/file.txt", m_root.path() / "out/file.txt");
    {
        ZipBuilder zip;
        zip.addFile("pre/evil.txt", "evil");
        // Writing through the pre-existing folder link is refused with kInvalidArchivePath.
        expectSzException([&] { extract(zip); },
                          "The output path passes through a symbolic link: Invalid archive path.",
                          szErrorCode(kInvalidArchivePath));
    }
    {
        // A link at the item's own name is replaced, not written through.
        ZipBuilder zip;
        zip.addFile("file.txt", "replaced");
        extract(zip);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_root.path() / "out/file.txt")));
        EXPECT_EQ(tenrik::test::readBytes(m_root.path() / "out/file.txt"), "replaced");
    }
    EXPECT_TRUE(outsideEntries().empty());
}

TEST_F(UnsafePaths, LinksStoredBySevenZipBecomePlainFiles)
{
    tenrik::test::TempDir src;
    tenrik::test::TempDir archives;
    tenrik::test::writeBytes(src.path() / "real.txt", "real");
    fs::create_symlink("/etc/hostname", src.path() / "abs-link");
    fs::create_symlink("../../outside", src.path() / "rel-link");
    for (const std::string type : {"7z", "zip", "tar"}) {
        SCOPED_TRACE(type);
        const std::string archive = archives.file("links." + type);
        // -snl tells the 7z command to store the links as links, so each archive holds real link
        // entries.
        pack(src.path(), archive, type, {"-snl"});
        const SzInFormat format = type == "7z" ? SzInFormat(format::SevenZip)
                                  : type == "zip" ? SzInFormat(format::Zip) : SzInFormat(format::Tar);
        SzArchiveReader reader(m_library, wide(archive), format, L"");
        // The reader still reports the entry as a link, even though extraction writes it as a
        // plain file.
        ASSERT_NE(reader.find(L"rel-link"), reader.end());
        EXPECT_TRUE(reader.find(L"rel-link").isSymLink());
        const fs::path out = m_root.path() / "out" / type;
        reader.extractTo(wide(out.string()));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "rel-link")));
        EXPECT_EQ(tenrik::test::readBytes(out / "rel-link"), "../../outside");
        // Same rule as for crafted Zip entries: the default file mode after the umask, not the
        // link's mode.
        EXPECT_EQ(statOf(out / "rel-link").st_mode & 0777, 0666u & ~platform::processUmask());
        EXPECT_EQ(tenrik::test::readBytes(out / "abs-link"), "/etc/hostname");
        EXPECT_EQ(tenrik::test::readBytes(out / "real.txt"), "real");
    }
    EXPECT_TRUE(outsideEntries().empty());
}
