#pragma once
// Numbers the catalogue sends as text ("gameid", "rating", "count", "emulatorid"), read the way
// the C library reads a leading integer: white space, an optional sign, then digits up to the
// first other character ("4.5" reads 4). A text without leading digits, or beyond 64 bits, is
// no number. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string_view>

namespace CatalogueNumber {

std::optional<int64_t> read(std::string_view text);
// The number, or `fallback` when the text holds none.
int64_t readOr(std::string_view text, int64_t fallback);

} // namespace CatalogueNumber
