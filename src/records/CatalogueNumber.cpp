#include "records/CatalogueNumber.h"

#include <limits>

namespace CatalogueNumber {

std::optional<int64_t> read(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t first = i;
    uint64_t value = 0;
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (i == first)
        return std::nullopt;
    const auto signedValue = static_cast<int64_t>(value);
    return negative ? -signedValue : signedValue;
}

int64_t readOr(std::string_view text, int64_t fallback)
{
    return read(text).value_or(fallback);
}

} // namespace CatalogueNumber
