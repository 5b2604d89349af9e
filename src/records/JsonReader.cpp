#include "records/JsonReader.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace {

using json = nlohmann::json;

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
// Longest message of a refusal: enough to show where and why.
constexpr std::size_t kMessageBytes = 1024;

// The parser's own syntax error, its message cut: it quotes what was read of the token it
// stumbled on, which may be a string of hundreds of kilobytes.
json::parse_error boundedSyntaxError(const json::parse_error &e)
{
    const std::string_view what = e.what();
    if (what.size() <= kMessageBytes)
        return e;
    // The message follows the library's prefix ("[json.exception.parse_error.101] parse error
    // at line 1, column 9: "), which create() writes again.
    const std::size_t body = what.find(": ");
    const std::string_view message = body == std::string_view::npos ? what : what.substr(body + 2);
    return json::parse_error::create(e.id, e.byte, JsonReader::excerpt(message, kMessageBytes), nullptr);
}

// Builds the value from the parser's events, keeping the limits. A container that an array no
// longer keeps is still read (the text must stay valid JSON) but nothing of it is stored.
class BoundedBuilder
{
public:
    explicit BoundedBuilder(const JsonReader::Limits &limits) : m_limits(limits) {}

    bool null() { return keep(json(nullptr)); }
    bool boolean(bool value) { return keep(json(value)); }
    bool number_integer(json::number_integer_t value) { return keep(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return keep(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t &) { return keep(json(value)); }
    bool string(json::string_t &value)
    {
        if (m_skipping || !admit())
            return true;
        if (!countString(value.size()) || !countValue())
            return false;
        place(json(std::move(value)));
        return true;
    }
    bool binary(json::binary_t &) { return fail("binary values are not JSON text"); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool key(json::string_t &name)
    {
        if (m_skipping)
            return true;
        if (!countString(name.size()) || !countValue())
            return false;
        m_slot = &(*m_open.back().value)[name];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        if (const auto *syntax = dynamic_cast<const json::parse_error *>(&e)) {
            const json::parse_error bounded = boundedSyntaxError(*syntax);
            m_error = bounded.what();
            syntaxError = std::make_exception_ptr(bounded);
        } else {
            m_error = JsonReader::excerpt(e.what(), kMessageBytes);
        }
        return false;
    }

    json root;
    std::exception_ptr syntaxError; // the parser's own error for malformed text
    std::size_t cut = 0; // array elements dropped

    const std::string &error() const { return m_error; }

private:
    struct Open
    {
        json *value;
        std::size_t items;
    };

    bool fail(std::string why)
    {
        m_error = std::move(why);
        return false;
    }
    bool countValue()
    {
        if (++m_values <= m_limits.maxValues)
            return true;
        return fail("more than " + std::to_string(m_limits.maxValues) + " values");
    }
    bool countString(std::size_t bytes)
    {
        if (bytes > m_limits.maxString)
            return fail("a string of more than " + std::to_string(m_limits.maxString) + " bytes");
        m_stringBytes += bytes;
        if (m_stringBytes > m_limits.maxStringTotal)
            return fail("more than " + std::to_string(m_limits.maxStringTotal) + " bytes of strings");
        return true;
    }

    // Whether the next element is kept: false once its array holds maxItems elements.
    bool admit()
    {
        if (m_open.empty() || !m_open.back().value->is_array())
            return true;
        if (m_open.back().items++ < m_limits.maxItems)
            return true;
        ++cut;
        return false;
    }

    // Stores a value where the text has it; the stored value.
    json *place(json &&value)
    {
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        json &parent = *m_open.back().value;
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }

    bool keep(json &&value)
    {
        if (m_skipping || !admit())
            return true;
        if (!countValue())
            return false;
        place(std::move(value));
        return true;
    }

    // The nesting was bounded before the text came here.
    bool open(json::value_t type)
    {
        if (m_skipping) {
            ++m_skipping;
            return true;
        }
        if (!admit()) {
            m_skipping = 1;
            return true;
        }
        if (!countValue())
            return false;
        m_open.push_back({place(json(type)), 0});
        return true;
    }

    bool close()
    {
        if (m_skipping) {
            --m_skipping;
            return true;
        }
        m_open.pop_back();
        return true;
    }

    const JsonReader::Limits &m_limits;
    std::vector<Open> m_open;
    json *m_slot = nullptr;
    std::string m_error;
    std::size_t m_skipping = 0; // depth inside a container that is not kept
    std::size_t m_values = 0;
    std::size_t m_stringBytes = 0;
};

bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Why a text is not handed to the parser; no reason when it may be.
struct Refusal
{
    std::string why;
    bool malformed = false; // a syntax error (otherwise a limit)
    std::size_t byte = 0;   // where the syntax error is (1 = the first byte)
};

// The parser's lexer holds the whole of a string or number while it reads it (a number twice),
// and every byte read since the last one began (that token and the run after it); a syntax
// error copies all of that into its message, line ends written out eight bytes each. So the
// text is read here first, at no cost beyond a byte a level of nesting: a token far beyond the
// limits, a run longer than maxRun with no string or number, nesting deeper than maxDepth and
// any error of the layout (brackets, commas, colons, literals, what follows the value) are
// refused before the parser sees them. What the parser can still stumble on lies inside one
// string or number, which its message holds at most. A string's written form is at most six
// bytes a character (\uXXXX), so only a string that is surely too long is refused; its content
// is the parser's to check.
Refusal precheck(std::string_view text, const JsonReader::Limits &limits)
{
    // What may come next.
    enum class Want { Value, ValueOrEnd, Key, KeyOrEnd, Colon, CommaOrEnd };
    const std::size_t written = limits.maxString > kUnlimited / 6 ? kUnlimited : limits.maxString * 6;
    std::vector<char> open; // the brackets of the containers around
    Want want = Want::Value;
    std::size_t run = 0; // bytes since the last string or number ended
    // The parser skips a byte-order mark at the start.
    std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const auto malformed = [&](const char *what) { return Refusal{std::string("syntax error: ") + what, true, i + 1}; };
    while (i < text.size()) {
        const char c = text[i];
        const std::size_t from = i;
        if (isBlank(c)) {
            ++i;
        } else if (want == Want::Colon) {
            if (c != ':')
                return malformed("a colon expected after an object key");
            want = Want::Value;
            ++i;
        } else if (want == Want::CommaOrEnd || (want == Want::ValueOrEnd && c == ']') ||
                   (want == Want::KeyOrEnd && c == '}')) {
            if (open.empty())
                return malformed("text after the value");
            if (c == ',') {
                want = open.back() == '[' ? Want::Value : Want::Key;
            } else if ((c == ']' && open.back() == '[') || (c == '}' && open.back() == '{')) {
                open.pop_back();
                want = Want::CommaOrEnd;
            } else {
                return malformed("a comma or the container's end expected");
            }
            ++i;
        } else if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            if (i - std::min(i, from + 1) > written)
                return {"a string of more than " + std::to_string(limits.maxString) + " bytes"};
            if (i >= text.size())
                return malformed("a string without its end");
            ++i;
            run = 0;
            want = want == Want::Key || want == Want::KeyOrEnd ? Want::Colon : Want::CommaOrEnd;
            continue;
        } else if (want == Want::Key || want == Want::KeyOrEnd) {
            return malformed("an object key expected");
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // In valid text the run is the number; in other text it is at least as long, and
            // the parser finds what is wrong in it.
            while (i < text.size() && isNumberByte(text[i]))
                ++i;
            if (i - from > limits.maxNumber)
                return {"a number of more than " + std::to_string(limits.maxNumber) + " characters"};
            run = 0;
            want = Want::CommaOrEnd;
            continue;
        } else if (c == '[' || c == '{') {
            if (open.size() >= limits.maxDepth)
                return {"nesting deeper than " + std::to_string(limits.maxDepth) + " levels"};
            open.push_back(c);
            want = c == '[' ? Want::ValueOrEnd : Want::KeyOrEnd;
            ++i;
        } else {
            for (std::string_view literal : {"true", "false", "null"}) {
                if (text.substr(i, literal.size()) == literal) {
                    i += literal.size();
                    break;
                }
            }
            if (i == from)
                return malformed("a value expected");
            want = Want::CommaOrEnd;
        }
        run += i - from;
        if (run > limits.maxRun)
            return {"more than " + std::to_string(limits.maxRun) + " bytes without a string or number"};
    }
    if (want != Want::CommaOrEnd || !open.empty())
        return malformed("the text ends inside its value");
    return {};
}

// A pretty printer in the layout of json::dump that stops once the text is long enough.
class CutWriter
{
public:
    CutWriter(int indent, std::size_t maxBytes) : m_indent(indent), m_max(maxBytes) {}

    void write(const json &value, std::size_t depth)
    {
        if (full())
            return;
        if (!value.is_structured()) {
            m_out += value.dump(-1, ' ', false, json::error_handler_t::replace);
            return;
        }
        const bool array = value.is_array();
        if (value.empty()) {
            m_out += array ? "[]" : "{}";
            return;
        }
        if (depth >= JsonReader::replyLimits().maxDepth) {
            m_out += "...";
            return;
        }
        m_out += array ? '[' : '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (full())
                return;
            if (!first)
                m_out += ',';
            first = false;
            newline(depth + 1);
            if (!array) {
                m_out += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace);
                m_out += m_indent >= 0 ? ": " : ":";
            }
            write(*it, depth + 1);
        }
        newline(depth);
        m_out += array ? ']' : '}';
    }

    std::string take()
    {
        if (full()) {
            m_out.resize(m_max);
            m_out += "...(cut)";
        }
        return std::move(m_out);
    }

private:
    bool full() const { return m_out.size() > m_max; }
    void newline(std::size_t depth)
    {
        if (m_indent < 0)
            return;
        m_out += '\n';
        m_out.append(depth * static_cast<std::size_t>(m_indent), ' ');
    }

    int m_indent;
    std::size_t m_max;
    std::string m_out;
};

// A short malformed text costs the parser next to nothing, and the parser's own message (line,
// column, what it read) is the one callers and the log have always shown: only longer ones are
// refused with the pre-check's words. The parser takes a NUL byte for the end of the text, so
// whatever follows one after the value passes it: such a text is refused with the pre-check's
// words once the parser has read it.
constexpr std::size_t kLibraryMessageText = 64 * 1024;

bool refusedBeforeParsing(const Refusal &refusal, std::string_view text)
{
    if (refusal.why.empty())
        return false;
    return !refusal.malformed || text.size() > kLibraryMessageText;
}

} // namespace

const JsonReader::Limits &JsonReader::replyLimits()
{
    // A game of the catalogue is some 120 values (keys counted) and 2 kB; the largest reply of
    // the service, the featured page's eight lists, holds a few hundred games, and a page of the
    // game list asks for forty. No number needs more than a few dozen characters. Between two
    // strings or numbers lie a few hundred bytes even in indented text; a list of 20,000 nulls,
    // one a line, takes 200 kB.
    static const Limits limits{
        .maxDepth = 64,
        .maxValues = 100000,
        .maxItems = 500,
        .maxString = 64 * 1024,
        .maxStringTotal = 4 * 1024 * 1024,
        .maxNumber = 256,
        .maxRun = 1024 * 1024,
    };
    return limits;
}

const JsonReader::Limits &JsonReader::columnLimits()
{
    // Lists the program wrote itself: flat, but as long as a game's file list may be.
    static const Limits limits{
        .maxDepth = 16,
        .maxValues = 1000000,
        .maxItems = kUnlimited,
        .maxString = 64 * 1024,
        .maxStringTotal = 64 * 1024 * 1024,
        .maxNumber = 256,
        .maxRun = 1024 * 1024,
    };
    return limits;
}

bool JsonReader::tryParse(std::string_view text, const Limits &limits, nlohmann::json &out,
                          std::string *why)
{
    Refusal refusal = precheck(text, limits);
    if (refusedBeforeParsing(refusal, text)) {
        if (why)
            *why = refusal.malformed ? json::parse_error::create(101, refusal.byte, refusal.why, nullptr).what()
                                     : std::move(refusal.why);
        return false;
    }
    BoundedBuilder builder(limits);
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder);
    if (ok && refusal.malformed) {
        if (why)
            *why = json::parse_error::create(101, refusal.byte, refusal.why, nullptr).what();
        return false;
    }
    if (!ok) {
        if (why)
            *why = builder.error();
        return false;
    }
    if (builder.cut > 0)
        SPDLOG_WARN("json lists cut to {} entries, {} dropped", limits.maxItems, builder.cut);
    out = std::move(builder.root);
    return true;
}

nlohmann::json JsonReader::parse(std::string_view text, const Limits &limits)
{
    const Refusal refusal = precheck(text, limits);
    if (refusedBeforeParsing(refusal, text)) {
        if (refusal.malformed)
            throw json::parse_error::create(101, refusal.byte, refusal.why, nullptr);
        throw json::out_of_range::create(408, "json refused: " + refusal.why, nullptr);
    }
    BoundedBuilder builder(limits);
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder);
    if (ok && refusal.malformed)
        throw json::parse_error::create(101, refusal.byte, refusal.why, nullptr);
    if (!ok) {
        if (builder.syntaxError)
            std::rethrow_exception(builder.syntaxError);
        throw json::out_of_range::create(408, "json refused: " + builder.error(), nullptr);
    }
    if (builder.cut > 0)
        SPDLOG_WARN("json lists cut to {} entries, {} dropped", limits.maxItems, builder.cut);
    return std::move(builder.root);
}

std::string JsonReader::dumpForLog(const nlohmann::json &value, int indent, std::size_t maxBytes)
{
    CutWriter writer(indent, maxBytes);
    writer.write(value, 0);
    return writer.take();
}

std::string JsonReader::excerpt(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    return std::string(text.substr(0, maxBytes)) + "...(" + std::to_string(text.size()) + " bytes)";
}
