#include "db/StringListBinder.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "records/JsonReader.h"

namespace db {

namespace {

// Reads the stored lists (compact arrays of plain strings) without building a JSON tree; the
// library page reads one per game. Anything it does not fully understand is left to the JSON
// library, so the accepted values and the error texts stay the library's.
class FastListReader
{
public:
    explicit FastListReader(std::string_view text) : m_text(text) {}

    std::optional<std::vector<std::string>> read()
    {
        std::vector<std::string> list;
        skipSpace();
        if (!take('['))
            return std::nullopt;
        skipSpace();
        if (!take(']')) {
            for (;;) {
                skipSpace();
                std::string item;
                if (!readString(item))
                    return std::nullopt;
                list.push_back(std::move(item));
                skipSpace();
                if (take(']'))
                    break;
                if (!take(','))
                    return std::nullopt;
            }
        }
        skipSpace();
        // Anything after the closing bracket, such as a second value, sends the text to the
        // library, which rejects it.
        if (m_pos != m_text.size())
            return std::nullopt;
        return list;
    }

private:
    bool take(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size()
               && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    // Plain escapes only; \u escapes go to the library.
    bool readString(std::string &out)
    {
        if (!take('"'))
            return false;
        while (m_pos < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            // Raw control characters are not allowed inside JSON strings; the library reports
            // them.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (m_pos + 1 >= m_text.size())
                    return false;
                switch (m_text[m_pos + 1]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                default: return false;
                }
                m_pos += 2;
            } else if (c < 0x80) {
                size_t end = m_pos + 1;
                while (end < m_text.size()) {
                    const auto d = static_cast<unsigned char>(m_text[end]);
                    if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\')
                        break;
                    ++end;
                }
                out.append(m_text.substr(m_pos, end - m_pos));
                m_pos = end;
            } else {
                // Multi-byte characters are copied unchanged once found well-formed; ill-formed
                // UTF-8 is left to the library to reject.
                const size_t length = utf8Length();
                if (!length)
                    return false;
                out.append(m_text.substr(m_pos, length));
                m_pos += length;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    // Length of the well-formed UTF-8 sequence at the position (RFC 3629), 0 when ill-formed.
    size_t utf8Length() const
    {
        // Positions past the end read as 0, which fails every continuation test, so a truncated
        // sequence yields 0.
        auto byte = [&](size_t i) -> unsigned {
            return m_pos + i < m_text.size() ? static_cast<unsigned char>(m_text[m_pos + i]) : 0u;
        };
        auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
            return byte(i) >= lo && byte(i) <= hi;
        };
        const unsigned b0 = byte(0);
        if (b0 >= 0xC2 && b0 <= 0xDF)
            return cont(1) ? 2 : 0;
        // The narrowed second-byte ranges reject overlong forms (after E0 and F0), UTF-16
        // surrogates (after ED) and values past the Unicode maximum (after F4). Lead bytes C0, C1
        // and F5 to FF fall through to 0.
        if (b0 == 0xE0)
            return cont(1, 0xA0) && cont(2) ? 3 : 0;
        if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF)
            return cont(1) && cont(2) ? 3 : 0;
        if (b0 == 0xED)
            return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        if (b0 == 0xF0)
            return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        if (b0 >= 0xF1 && b0 <= 0xF3)
            return cont(1) && cont(2) && cont(3) ? 4 : 0;
        if (b0 == 0xF4)
            return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

} // namespace

std::string StringListBinder::toText(const std::vector<std::string> &list)
{
    return nlohmann::json(list).dump();
}

std::vector<std::string> StringListBinder::fromText(std::string_view text)
{
    if (auto list = FastListReader(text).read())
        return std::move(*list);
    // No comments, no trailing content: anything but one array of strings is a damaged value.
    return JsonReader::parse(text, JsonReader::columnLimits()).get<std::vector<std::string>>();
}

} // namespace db
