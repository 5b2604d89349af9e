#pragma once
// Wide path text helpers of the binding. Both "/" and "\" separate components, since item
// paths written on Windows arrive with backslashes.
// Thread affinity: pure functions.
#include <optional>
#include <string>
#include <vector>

namespace sz::path {

// The part after the last separator.
std::wstring fileName(const std::wstring &path);
// Everything before the last separator; empty when there is none.
std::wstring parent(const std::wstring &path);
// The file name without its last extension.
std::wstring stem(const std::wstring &path);
// The last extension with its dot (".001"); empty when the file name has none.
std::wstring extension(const std::wstring &path);
// Joined with "/" unless the folder already ends in a separator.
std::wstring join(const std::wstring &folder, const std::wstring &name);

// The components under which an item may be written inside the output folder: drive prefix,
// leading separators, empty and "." components dropped. Nothing (nullopt) when a component is
// ".." or holds a NUL: such an item would leave the folder.
std::optional<std::vector<std::wstring>> safeComponents(const std::wstring &itemPath);

} // namespace sz::path
