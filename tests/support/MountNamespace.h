#pragma once
// What the tests that need a real full disk or a real mount share: the form of unshare that gives
// a private mount namespace here (a tmpfs is mounted on a folder inside it), the room left on a
// file system, and a filler file that takes it. Any thread.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace tenrik::test {

// The first form of unshare ("--user --map-root-user --mount", or "--mount" as root) in which a
// tmpfs can be mounted on the folder; empty, with every form's reason in `refused`, when none.
QStringList privateMountNamespace(const QString &folder, QString &refused);

// The bytes an unprivileged writer may still put on the folder's file system.
uint64_t freeBytes(const std::string &folder);

// A file of that many bytes; false when the disk had no room for them.
bool writeFiller(const std::string &path, uint64_t bytes);

} // namespace tenrik::test
