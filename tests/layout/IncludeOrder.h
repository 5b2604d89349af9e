#pragma once
// Reads the `#include "..."` lines of every source file under a source root and names those that
// point at a folder above the including file's folder in the layer order. Plain functions, any
// thread.
#include <filesystem>
#include <string>
#include <vector>

namespace layout {

// The folders of src/ from the top down; the files directly in src/ (the program entry) sit
// above all of them.
const std::vector<std::string> &layerOrder();

struct Violation
{
    std::string file;   // relative to the root, with '/' separators
    int line = 0;       // 1-based
    std::string target; // the included path as written
    std::string message;
};

// Rank of a path relative to the root (0 = the top); -1 for a folder outside the order.
int layerRank(const std::string &relativePath);

// Every upward include and every source file in a folder outside the order, sorted by file
// and line.
std::vector<Violation> checkIncludeOrder(const std::filesystem::path &srcRoot);

} // namespace layout
