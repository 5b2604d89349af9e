// The binding against the real 7-Zip library: identifiers, layouts, object creation, loading.
#include <dlfcn.h>

#include "ArchiveTestUtil.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzFormat.h"
#include "archive/SzInterfaces.h"
#include "archive/SzPropVariant.h"

using namespace archivetest;
using namespace sz;

namespace {

// Both helpers return the new reference count, so an AddRef followed by a Release reads the count
// and leaves it unchanged.
SZ_LIBRARY_CALL ULONG addRef(IUnknown *object) { return object->AddRef(); }
SZ_LIBRARY_CALL ULONG release(IUnknown *object) { return object->Release(); }

} // namespace

// Each identifier compiled into this code must equal the symbol of the same name that the loaded
// library exports. A missing export stops the loop at that name.
TEST(SzLibraryTest, InterfaceIdsEqualTheLibraryExports)
{
    const SzLibrary library(libraryPath());
    const std::pair<const char *, IID> ids[] = {
        {"IID_IUnknown", IID_IUnknown},
        {"IID_ISequentialInStream", IID_ISequentialInStream},
        {"IID_ISequentialOutStream", IID_ISequentialOutStream},
        {"IID_IInStream", IID_IInStream},
        {"IID_IOutStream", IID_IOutStream},
        {"IID_ICompressProgressInfo", IID_ICompressProgressInfo},
        {"IID_ICryptoGetTextPassword", IID_ICryptoGetTextPassword},
        {"IID_ICryptoGetTextPassword2", IID_ICryptoGetTextPassword2},
        {"IID_ISetProperties", IID_ISetProperties},
        {"IID_IArchiveOpenCallback", IID_IArchiveOpenCallback},
        {"IID_IArchiveExtractCallback", IID_IArchiveExtractCallback},
        {"IID_IArchiveOpenVolumeCallback", IID_IArchiveOpenVolumeCallback},
        {"IID_IArchiveOpenSetSubArchiveName", IID_IArchiveOpenSetSubArchiveName},
        {"IID_IInArchive", IID_IInArchive},
        {"IID_IArchiveUpdateCallback", IID_IArchiveUpdateCallback},
        {"IID_IArchiveUpdateCallback2", IID_IArchiveUpdateCallback2},
        {"IID_IOutArchive", IID_IOutArchive},
    };
    for (const auto &[name, iid] : ids) {
        const auto *exported = static_cast<const IID *>(library.symbol(name));
        ASSERT_NE(exported, nullptr) << name;
        EXPECT_TRUE(*exported == iid) << name;
    }
}

// SzPropVariant adds nothing to PROPVARIANT's 16 bytes, and the 64-bit member sits at offset 8,
// the layout passed to and from the library.
TEST(SzLibraryTest, PropertyVariantMatchesTheLibraryLayout)
{
    EXPECT_EQ(sizeof(PROPVARIANT), 16u);
    EXPECT_EQ(sizeof(SzPropVariant), 16u);
    EXPECT_EQ(offsetof(PROPVARIANT, uhVal), 8u);
}

// A new object holds exactly one reference, owned by the ComPtr: AddRef returns 2 and the matching
// Release returns 1, leaving the final release to the ComPtr.
TEST(SzLibraryTest, CreateObjectGivesOneReference)
{
    const SzLibrary library(libraryPath());
    for (const SzInFormat format : {SzInFormat(format::Zip), SzInFormat(format::SevenZip)}) {
        ComPtr<IInArchive> in = library.createInArchive(format);
        ASSERT_TRUE(in);
        EXPECT_EQ(addRef(in.get()), 2u);
        EXPECT_EQ(release(in.get()), 1u);
        ComPtr<IOutArchive> out = library.createOutArchive(format);
        ASSERT_TRUE(out);
        EXPECT_EQ(addRef(out.get()), 2u);
        EXPECT_EQ(release(out.get()), 1u);
    }
}

// Class identifiers share one pattern and differ in Data4[5], which carries the format's id, for
// example 0x07 for 7z.
TEST(SzLibraryTest, ClassIdsCarryTheFormat)
{
    const CLSID zip = SzLibrary::classId(format::Zip);
    EXPECT_TRUE(zip == (CLSID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x01, 0x00, 0x00}}));
    EXPECT_EQ(SzLibrary::classId(format::SevenZip).Data4[5], 0x07);
    EXPECT_EQ(SzLibrary::classId(format::GZip).Data4[5], 0xEF);
}

// An id the library does not know fails at creation with the library's HRESULT. That value has no
// text of its own, so the message ends in "Unknown error".
TEST(SzLibraryTest, UnknownFormatIsRefused)
{
    const SzLibrary library(libraryPath());
    expectSzException([&] { library.createInArchive(SzInFormat(0x55)); },
                      "Failed to initialize the input archive object: Unknown error",
                      hresultErrorCode(static_cast<HRESULT>(0x80040111)));
}

// A missing file reports ENOENT in the system category, with the generic text.
TEST(SzLibraryTest, MissingLibraryFileFails)
{
    tenrik::test::TempDir dir;
    expectSzException([&] { SzLibrary library(dir.wfile("none/7z.so")); },
                      "Failed to load the 7-zip library: " + std::generic_category().message(ENOENT),
                      std::error_code(ENOENT, std::system_category()));
}

// A file that exists but cannot be loaded reports ELIBBAD, and no file error is attached.
TEST(SzLibraryTest, FileThatIsNoLibraryFails)
{
    tenrik::test::TempDir dir;
    tenrik::test::writeBytes(dir.path() / "7z.so", "not a library");
    const SzException e = expectSzException([&] { SzLibrary library(dir.wfile("7z.so")); },
                                            "Failed to load the 7-zip library: " +
                                                std::system_category().message(ELIBBAD),
                                            std::error_code(ELIBBAD, std::system_category()));
    EXPECT_TRUE(e.fileErrors().empty());
}

// A module without the CreateObject export fails with ENOENT. Afterwards RTLD_NOLOAD finds no
// mapping, so the failed constructor did not leave the module loaded.
TEST(SzLibraryTest, ModuleWithoutCreateObjectFailsAndIsNotLeftLoaded)
{
    const std::string module = TENRIK_NO_CREATE_OBJECT_MODULE;
    expectSzException([&] { SzLibrary library(wide(module)); },
                      "Failed to get CreateObject function: " + std::system_category().message(ENOENT),
                      std::error_code(ENOENT, std::system_category()));
    EXPECT_EQ(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A 7z.so in the working folder wins over the fixed system path, even when that file is empty;
// without one the fixed path is returned.
TEST(SzLibraryTest, LibraryPathPrefersTheWorkingFolder)
{
    tenrik::test::TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(platform::sevenZipLibraryPath(), "/usr/lib/p7zip/7z.so");
    tenrik::test::writeBytes(dir.path() / "7z.so", "");
    EXPECT_EQ(platform::sevenZipLibraryPath(), (dir.path() / "7z.so").string());
    // Restores the working folder so later tests resolve relative paths as before; EXPECT failures
    // above do not end the test early.
    fs::current_path(before);
}

// A hundred load and unload rounds, each with a live archive object and a string variant made
// while the library is mapped.
TEST(SzLibraryTest, HundredLoadAndReleaseCycles)
{
    for (int i = 0; i < 100; ++i) {
        const SzLibrary library(libraryPath());
        ComPtr<IInArchive> archive = library.createInArchive(format::Zip);
        ASSERT_TRUE(archive);
        const SzPropVariant text(L"made while loaded");
        EXPECT_EQ(text.getString(), L"made while loaded");
    }
    // Released means unloaded: nothing keeps the library mapped.
    void *still = dlopen(platform::sevenZipLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    // A successful RTLD_NOLOAD open still adds a reference, so it is closed again.
    if (still)
        dlclose(still);
}

// Checks the catalogue's feature flags, its extensions and default methods, comparison by id, and
// method names.
TEST(SzFormatTest, CatalogueAndMethods)
{
    EXPECT_TRUE(format::Zip.hasFeature(MultipleFiles));
    EXPECT_FALSE(format::GZip.hasFeature(MultipleFiles));
    for (FormatFeatures f : {MultipleFiles, SolidArchive, CompressionLevel, Encryption, HeaderEncryption, MultipleMethods})
        EXPECT_TRUE(format::SevenZip.hasFeature(f));
    EXPECT_EQ(std::wstring(format::Zip.extension()), L".zip");
    EXPECT_EQ(format::SevenZip.defaultMethod(), SzCompressionMethod::Lzma2);
    // Formats compare by id, so a format built from the raw id equals the catalogue entry.
    EXPECT_TRUE(format::Split == SzInFormat(0xEA));
    EXPECT_TRUE(format::Zip != format::SevenZip);
    EXPECT_EQ(std::wstring(methodName(SzCompressionMethod::Ppmd)), L"PPMd");
    EXPECT_EQ(std::wstring(methodName(SzCompressionMethod::Lzma)), L"LZMA");
    // A method value outside the named ones gets "Unknown" instead of a throw.
    EXPECT_EQ(std::wstring(methodName(static_cast<SzCompressionMethod>(7))), L"Unknown");
}
