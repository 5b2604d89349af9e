// Extractions on several threads at once, each with its own library object, and the library
// calling our objects from its worker threads.
#include <thread>

#include "ArchiveTestUtil.h"
#include "archive/SzArchiveReader.h"

using namespace archivetest;
using namespace sz;

TEST(SzConcurrencyTest, TwoExtractionsAtOnce)
{
    tenrik::test::TempDir dir;
    tenrik::test::makeSampleTree(dir.path() / "src");
    // Several blocks so the library decodes on its own threads.
    tenrik::test::writeBytes(dir.path() / "src/data/more.bin", std::string(6 << 20, 'm'));
    pack(dir.path() / "src", dir.file("tree.7z"), "7z", {"-mmt=4", "-mx=1", "-ms=off"});
    pack(dir.path() / "src", dir.file("tree.zip"), "zip");

    std::vector<std::thread> threads;
    std::vector<std::string> failures(4);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            try {
                const bool seven = i % 2 == 0;
                const SzLibrary library(libraryPath());
                SzArchiveReader reader(library, wide(dir.file(seven ? "tree.7z" : "tree.zip")),
                                       seven ? SzInFormat(format::SevenZip) : SzInFormat(format::Zip), L"");
                reader.test();
                reader.extractTo(wide(dir.file("out" + std::to_string(i))));
            } catch (const std::exception &e) {
                failures[i] = e.what();
            }
        });
    }
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(failures[i], "") << i;
        expectSameTree(dir.path() / "src", dir.path() / ("out" + std::to_string(i)));
    }
}
