#pragma once
// Reads JSON that comes from outside the program (service replies, the response cache, the
// list-valued columns of the library database) at a bounded cost, and writes JSON values into
// the log at a bounded size. A text that nests deeper than the limit, holds more values or more
// string bytes than the limit, or one string longer than the limit, is refused; an array keeps
// its first maxItems elements (the rest is read and dropped). A number longer than maxNumber
// characters, more than maxRun bytes with no string or number between them, or malformed text,
// is refused before the parser reads it, and a refusal's message is cut to about 1 KiB. So
// neither the memory of reading a text, nor that of its value or its refusal, nor the recursion
// of what later converts, copies or serialises it grows with what a service sends. Pure
// functions, any thread.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

class JsonReader
{
public:
    JsonReader() = delete;

    struct Limits
    {
        std::size_t maxDepth;       // arrays and objects inside one another
        std::size_t maxValues;      // values and object keys kept
        std::size_t maxItems;       // elements one array keeps
        std::size_t maxString;      // bytes of one string or key
        std::size_t maxStringTotal; // bytes of all strings and keys kept
        std::size_t maxNumber;      // characters of one number
        std::size_t maxRun;         // bytes between two strings or numbers (blanks, literals,
                                    // brackets, commas and colons)
    };
    // Replies of the web service and their cached copies.
    static const Limits &replyLimits();
    // Columns of the library database that hold JSON text (a database may come from elsewhere:
    // the import of a previous installation).
    static const Limits &columnLimits();

    // The value of the text. Malformed text raises the JSON library's parse_error; a text beyond
    // the limits raises its out_of_range (408), naming the limit.
    static nlohmann::json parse(std::string_view text, const Limits &limits);
    // The same without exceptions: false (and `out` untouched) when the text cannot be read,
    // with the reason in `why` when given.
    static bool tryParse(std::string_view text, const Limits &limits, nlohmann::json &out,
                         std::string *why = nullptr);

    // The value as dump(indent) writes it, cut after about maxBytes bytes (then ending in
    // "...(cut)"); invalid UTF-8 in strings is replaced. Nesting beyond the reader's depth is
    // written as "...".
    static std::string dumpForLog(const nlohmann::json &value, int indent, std::size_t maxBytes);
    // The first maxBytes bytes of a text, followed by "...(N bytes)" when it is longer.
    static std::string excerpt(std::string_view text, std::size_t maxBytes);
};
