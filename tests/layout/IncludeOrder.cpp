/*
 * Walks every .cpp, .h, .c and .hpp file under a source root in sorted path order and ranks each
 * file by its first folder in a fixed layer list. It reads each quoted #include, resolves the
 * target beside the including file or else from the root, and reports a target that ranks above
 * the file or sits in an unlisted folder. A file in an unlisted folder is reported once, and its
 * includes are not read. layerRank is the shared measure: 0 for files at the root, 1 and up for
 * listed folders, -1 for anything else.
 */
#include "IncludeOrder.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace layout {

const std::vector<std::string> &layerOrder()
{
    // The list runs from the top down, so a file may include its own folder or any folder after
    // its own, never one before it.
    static const std::vector<std::string> order = {
        "shell", "ui", "download", "emulator", "archive", "web", "db", "records", "app", "common", "platform",
    };
    return order;
}

namespace {

bool isSource(const fs::path &path)
{
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".hpp";
}

// The first component of a relative path ("ui/base/X.h" -> "ui"); empty for a file at the root.
std::string firstFolder(const std::string &relative)
{
    const auto slash = relative.find('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

} // namespace

int layerRank(const std::string &relativePath)
{
    const std::string folder = firstFolder(relativePath);
    if (folder.empty())
        return 0;
    const auto &order = layerOrder();
    const auto it = std::find(order.begin(), order.end(), folder);
    // Rank is the list index plus one, which keeps 0 free for root files: "ui/base/X.h" is at
    // index 1, so its rank is 2, and "gui/x.h" gives -1.
    return it == order.end() ? -1 : static_cast<int>(it - order.begin()) + 1;
}

std::vector<Violation> checkIncludeOrder(const fs::path &srcRoot)
{
    // Only quoted includes match, so angle-bracket system headers are never checked; spaces are
    // allowed before and after the '#'.
    static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Violation> found;
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(srcRoot)) {
        if (entry.is_regular_file() && isSource(entry.path()))
            files.push_back(entry.path());
    }
    // Sorting the paths puts the results in file order, and the line loop below keeps each file's
    // results in line order.
    std::sort(files.begin(), files.end());

    for (const fs::path &file : files) {
        const std::string relative = file.lexically_relative(srcRoot).generic_string();
        const int rank = layerRank(relative);
        if (rank < 0) {
            found.push_back({relative, 0, {}, "folder '" + firstFolder(relative) + "' is not in the layer order"});
            continue;
        }
        std::ifstream in(file);
        std::string text;
        int lineNo = 0;
        while (std::getline(in, text)) {
            ++lineNo;
            std::smatch match;
            if (!std::regex_search(text, match, includeLine))
                continue;
            const std::string target = match[1].str();
            // A name beside the including file (or a generated header such as ui_X.h) stays in
            // its folder; only paths from the source root cross folders.
            std::string resolved;
            // lexically_normal folds any "../", so a relative climb is ranked by the folder it
            // lands in; a name found in neither place is skipped.
            if (fs::exists(file.parent_path() / target))
                resolved = (file.parent_path() / target).lexically_normal().lexically_relative(srcRoot).generic_string();
            else if (fs::exists(srcRoot / target))
                resolved = fs::path(target).lexically_normal().generic_string();
            else
                continue;
            const int targetRank = layerRank(resolved);
            // For example, app/Log.cpp has rank 9 and ui/base/Widget.h has rank 2, so 2 < 9 is
            // reported; a target of the same rank or lower in the list passes.
            if (targetRank < 0 || targetRank < rank) {
                // A target at the root has no folder, so the message names it as plain "src/".
                const std::string to = firstFolder(resolved).empty() ? std::string("src/") : "src/" + firstFolder(resolved) + "/";
                found.push_back({relative, lineNo, target,
                                 "src/" + firstFolder(relative) + "/ includes " + to + ", which is above it"});
            }
        }
    }
    return found;
}

} // namespace layout
