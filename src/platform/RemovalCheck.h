#pragma once
// Whether removeEntry (FileSystem.h) would take a whole tree, asked before anything is removed,
// so that a caller can leave a tree whole instead of half removed. Paths are UTF-8; links are
// never followed. Thread affinity: any thread.
#include <string>

namespace platform {

// Empty when every entry of the tree can be removed: each is a file, a link or a folder (a
// pipe, socket or device node is left in place by removeEntry), none is immutable or
// append-only, none is a mount point, and each folder holding one (up to the tree's own
// parent) is writable by the process, not immutable or append-only, and, when sticky, owned by
// it or holding only its entries. Otherwise the first entry that would stay and why. A missing
// path gives empty (nothing to remove). The tree may change after the answer: it is a forecast.
std::string removalBlocker(const std::string &path);

} // namespace platform
