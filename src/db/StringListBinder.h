#pragma once
// The stored form of a list-of-strings column: a compact JSON array of strings ([] when empty),
// UTF-8 passed through, quotation mark, backslash and control characters escaped. Pure, any
// thread; failures are the JSON library's exceptions.
#include <string>
#include <string_view>
#include <vector>

namespace db {

class StringListBinder
{
public:
    StringListBinder() = delete;

    // Fails (json type_error 316) on text that is not valid UTF-8.
    static std::string toText(const std::vector<std::string> &list);
    // Strict JSON; fails unless the whole text is one array whose elements are all strings.
    static std::vector<std::string> fromText(std::string_view text);
};

} // namespace db
