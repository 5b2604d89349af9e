/*
 * Checks the real source tree against the layer order and, on small trees written into a temporary
 * folder, checks what checkIncludeOrder reports. Downward, same-folder, angle-bracket and
 * unresolvable includes pass. Upward includes, includes of root files and files in unlisted
 * folders are reported with file, line, target and message. The last test pins layerRank to the
 * order of the folder list.
 */
#include <gtest/gtest.h>

#include "IncludeOrder.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

// Formats each violation like a compiler diagnostic, e.g. src/app/Log.cpp:2: src/app/ includes
// src/ui/, which is above it (#include "ui/base/Widget.h"), so a failing expectation prints one
// usable line per finding.
std::string describe(const std::vector<layout::Violation> &violations)
{
    std::ostringstream out;
    for (const auto &v : violations)
        out << "src/" << v.file << ":" << v.line << ": " << v.message << " (#include \"" << v.target << "\")\n";
    return out.str();
}

} // namespace

// The source tree itself. TENRIK_LAYOUT_SRC points the check at another tree (an older revision,
// say) without rebuilding.
TEST(IncludeOrderTest, EveryIncludeUnderSrcPointsDown)
{
    const char *other = std::getenv("TENRIK_LAYOUT_SRC");
    // A set but empty variable counts as unset and falls back to src/ under the build's source
    // folder.
    const fs::path root = other && *other ? fs::path(other) : fs::path(TENRIK_SOURCE_DIR) / "src";
    // Stops here on a wrong root, because a directory iterator that cannot open its root throws
    // inside checkIncludeOrder.
    ASSERT_TRUE(fs::is_directory(root)) << root;
    const auto violations = layout::checkIncludeOrder(root);
    EXPECT_TRUE(violations.empty()) << violations.size() << " include(s) against the folder order:\n"
                                    << describe(violations);
}

TEST(IncludeOrderTest, AnUpwardIncludeIsNamedWithFileAndLine)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    // Builds a chain main → shell → ui → records → app, each step going down the list, plus a root
    // file that includes platform.
    writeBytes(src / "main.cpp", "#include \"shell/Window.h\"\n#include \"platform/Os.h\"\n");
    writeBytes(src / "shell/Window.h", "#pragma once\n#include \"ui/base/Widget.h\"\n");
    writeBytes(src / "ui/base/Widget.h", "#pragma once\n#include \"records/Game.h\"\n");
    writeBytes(src / "records/Game.h", "#pragma once\n#include \"app/Config.h\"\n");
    // <QString> is skipped by the quoted-include pattern, and "Helper.h" resolves to app/Helper.h
    // beside the file, which has the same rank.
    writeBytes(src / "app/Config.h", "#pragma once\n#include <QString>\n#include \"Helper.h\"\n");
    writeBytes(src / "app/Helper.h", "#pragma once\n");
    writeBytes(src / "platform/Os.h", "#pragma once\n");
    // Downward, sideways within a folder, system and generated headers: all fine.
    EXPECT_TRUE(layout::checkIncludeOrder(src).empty()) << describe(layout::checkIncludeOrder(src));

    writeBytes(src / "db/Row.cpp", "// row\n#include \"records/Game.h\"\n\n  #  include \"web/Http.h\"\n");
    // The target must exist for the include to resolve; an unresolved name would be skipped and
    // not reported.
    writeBytes(src / "web/Http.h", "#pragma once\n");
    writeBytes(src / "app/Log.cpp", "#include \"app/Config.h\"\n#include \"ui/base/Widget.h\"\n");
    const auto violations = layout::checkIncludeOrder(src);
    // app/Log.cpp comes before db/Row.cpp because the files are sorted by path.
    ASSERT_EQ(violations.size(), 2u) << describe(violations);
    EXPECT_EQ(violations[0].file, "app/Log.cpp");
    EXPECT_EQ(violations[0].line, 2);
    EXPECT_EQ(violations[0].target, "ui/base/Widget.h");
    EXPECT_EQ(violations[0].message, "src/app/ includes src/ui/, which is above it");
    EXPECT_EQ(violations[1].file, "db/Row.cpp");
    EXPECT_EQ(violations[1].line, 4);
    EXPECT_EQ(violations[1].target, "web/Http.h");
}

TEST(IncludeOrderTest, TheProgramEntryIsTopAndUnknownFoldersAreReported)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    writeBytes(src / "main.cpp", "#pragma once\n");
    // There is no shell/main.cpp, so "main.cpp" resolves from the root to rank 0, which is above
    // shell's rank of 1.
    writeBytes(src / "shell/Window.cpp", "#include \"main.cpp\"\n");
    // The gui file is reported for its folder alone; its include of app/X.h is never read, and
    // that target does not exist anyway.
    writeBytes(src / "gui/Stray.cpp", "#include \"app/X.h\"\n");
    const auto violations = layout::checkIncludeOrder(src);
    ASSERT_EQ(violations.size(), 2u) << describe(violations);
    // "gui/..." sorts before "shell/...", which fixes the order of the two findings.
    EXPECT_EQ(violations[0].file, "gui/Stray.cpp");
    EXPECT_EQ(violations[0].message, "folder 'gui' is not in the layer order");
    EXPECT_EQ(violations[1].file, "shell/Window.cpp");
    EXPECT_EQ(violations[1].message, "src/shell/ includes src/, which is above it");
}

TEST(IncludeOrderTest, LayerOrderFollowsTheLayout)
{
    // Each line compares one adjacent pair, so a reordered or renamed folder in layerOrder breaks
    // exactly the pair it touches.
    EXPECT_LT(layout::layerRank("main.cpp"), layout::layerRank("shell/MainWindow.h"));
    EXPECT_LT(layout::layerRank("shell/MainWindow.h"), layout::layerRank("ui/base/AppUtil2.h"));
    EXPECT_LT(layout::layerRank("ui/x.h"), layout::layerRank("download/x.h"));
    EXPECT_LT(layout::layerRank("download/x.h"), layout::layerRank("emulator/x.h"));
    EXPECT_LT(layout::layerRank("emulator/x.h"), layout::layerRank("archive/x.h"));
    EXPECT_LT(layout::layerRank("archive/x.h"), layout::layerRank("web/x.h"));
    EXPECT_LT(layout::layerRank("web/x.h"), layout::layerRank("db/x.h"));
    EXPECT_LT(layout::layerRank("db/x.h"), layout::layerRank("records/x.h"));
    EXPECT_LT(layout::layerRank("records/x.h"), layout::layerRank("app/x.h"));
    EXPECT_LT(layout::layerRank("app/x.h"), layout::layerRank("common/x.h"));
    EXPECT_LT(layout::layerRank("common/x.h"), layout::layerRank("platform/x.h"));
    EXPECT_EQ(layout::layerRank("gui/x.h"), -1);
}
