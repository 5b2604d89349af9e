// The bounded reader of outside JSON: what it refuses, what it cuts, and the log form of a value.
#include <gtest/gtest.h>

#include "records/JsonReader.h"

#include <string>
#include <vector>

using nlohmann::json;

namespace {

// nested(3) gives "[[[1]]]": depth brackets on each side, so depth is the number of array levels
// around inner.
std::string nested(size_t depth, const std::string &inner = "1")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// repeated("0", 3) gives "[0,0,0]". Nested once more it builds arrays of arrays:
// repeated(repeated("0", 498), 200) holds 200 × 498 = 99,600 numbers, 200 inner arrays and the
// outer one, 99,801 values in all.
std::string repeated(const std::string &item, size_t count)
{
    std::string text = "[";
    for (size_t i = 0; i < count; ++i)
        text += (i ? "," : "") + item;
    return text + "]";
}

// A refusal's message, at most: where and why, not the text.
constexpr size_t kLongestMessage = 1200;

// "item,item,...," of about `bytes` bytes.
std::string filled(const std::string &item, size_t bytes)
{
    // The text grows by whole items until it reaches bytes, so it can overshoot by less than one
    // item; reserving bytes + item.size() covers that overshoot.
    std::string text;
    text.reserve(bytes + item.size());
    while (text.size() < bytes)
        text += item;
    return text;
}

// Why the text was refused, "" when it was read.
std::string refusal(const std::string &text, const JsonReader::Limits &limits = JsonReader::replyLimits())
{
    // out and why are local: the caller sees only the reason, and an empty string when tryParse
    // returned true.
    json out;
    std::string why;
    return JsonReader::tryParse(text, limits, out, &why) ? std::string() : why;
}

} // namespace

TEST(JsonReader, RefusesWhatGoesBeyondTheLimitsOfAReply)
{
    struct Case
    {
        const char *what;
        std::string text;
        std::string refused; // part of the reason; "" when read
    };
    // 65536 bytes of 'x', the longest string the reply limits accept; the cases below add one byte
    // to pass the limit.
    const std::string big(64 * 1024, 'x');
    // The 1001-byte "[0,...,0]" cut to 1000 bytes drops only its closing bracket, so appending ","
    // leaves the next entry as the 501st, past the 500 kept.
    const std::string kept = repeated("0", 500).substr(0, 1000) + ","; // "[0,0,...,0," of the kept 500
    // Each case names its input, builds it and gives a piece of the expected reason, "" when the
    // text must be read. Sizes sit at and just past each reply limit: 64 levels, 100000 values,
    // 65536 bytes a string, 4194304 bytes of strings (65 strings of 65536 bytes make 4,259,840),
    // 256 characters a number and 1048576 bytes between strings or numbers.
    const std::vector<Case> cases = {
        {"64 levels", nested(64), ""},
        {"65 levels", nested(65), "nesting deeper than 64 levels"},
        {"200,000 levels of arrays", nested(200000), "nesting deeper than 64"},
        {"200,000 levels of objects", [] {
             // Each "{\"a\":" opens one object level, so 200000 of them need 200000 closing
             // braces.
             std::string t;
             for (int i = 0; i < 200000; ++i)
                 t += "{\"a\":";
             return t + "1" + std::string(200000, '}');
         }(), "nesting deeper than 64"},
        {"deep inside an element past the kept ones", "[" + repeated("0", 500) + "," + nested(60) + "]", ""},
        {"too deep inside an element past the kept ones", "[" + repeated("0", 500) + "," + nested(70) + "]",
         "nesting deeper than 64"},
        {"99,801 values", repeated(repeated("0", 498), 200), ""},
        {"100,001 values", repeated(repeated("0", 499), 200), "more than 100000 values"},
        {"a string of 64 KiB", "[\"" + big + "\"]", ""},
        {"a string longer than 64 KiB", "[\"" + big + "x\"]", "a string of more than 65536 bytes"},
        {"10 MiB in one string", "[\"" + std::string(10 * 1024 * 1024, 'x') + "\"]", "a string of more than 65536 bytes"},
        {"64 KiB written as escapes", [] {
             // 32768 escapes of six bytes make 196608 bytes of text that decode to two bytes each,
             // exactly 65536. The text reads, so the string limit counts decoded bytes, not the
             // escaped text.
             std::string t = "[\"";
             for (int i = 0; i < 32768; ++i)
                 t += "\\u00e9";
             return t + "\"]";
         }(), ""},
        {"a key longer than 64 KiB", "{\"" + big + "x\":1}", "a string of more than 65536 bytes"},
        {"more than 4 MiB of strings", repeated("\"" + big + "\"", 65), "more than 4194304 bytes of strings"},
        {"a number of 256 characters", "[0." + std::string(253, '0') + "1]", ""},
        {"a number of 257 characters", "[1" + std::string(256, '0') + "]", "a number of more than 256 characters"},
        {"10 MB in one number", "[" + std::string(10'000'000, '7') + "]", "a number of more than 256"},
        {"10 MB of a number's fraction", "{\"a\":0." + std::string(10'000'000, '0') + "1}", "a number of more than 256"},
        {"an exponent of 10 MB", "[1e" + std::string(10'000'000, '9') + "]", "a number of more than 256"},
        {"64 KiB of blanks", "[" + std::string(64 * 1024, ' ') + "1]", ""},
        {"10 MB of blanks then a bad character", "[" + std::string(10'000'000, ' ') + "x]",
         "more than 1048576 bytes without a string or number"},
        {"10 MB of blanks between strings", "[\"a\"," + std::string(10'000'000, '\n') + "\"b\"]",
         "more than 1048576 bytes without a string or number"},
        {"100 KB of blanks among empty arrays", repeated("[]" + std::string(1000, ' '), 100), ""},
        // The parser keeps every byte since the last string or number, and its message quotes them.
        {"10 MB of nulls past the kept entries then a bad character", kept + filled("null,", 10'000'000) + "x]",
         "more than 1048576 bytes without a string or number"},
        {"16 MiB of nulls past the kept entries then a bad character",
         kept + filled("null,", 16 * 1024 * 1024) + "x]", "more than 1048576 bytes without a string or number"},
        {"10 MB of nulls past the kept entries", kept + filled("null,", 10'000'000) + "null]",
         "more than 1048576 bytes without a string or number"},
        {"10 MB of trues then a bad character", kept + filled("true,", 10'000'000) + "x]",
         "more than 1048576 bytes without a string or number"},
        {"10 MB of empty arrays then a bad character", kept + filled("[],", 10'000'000) + "x]",
         "more than 1048576 bytes without a string or number"},
        {"10 MB of empty objects then a bad character", kept + filled("{},", 10'000'000) + "x]",
         "more than 1048576 bytes without a string or number"},
        {"10 MB of nulls a line then a bad character", kept + filled("null,\n", 10'000'000) + "x]",
         "more than 1048576 bytes without a string or number"},
        {"1 MB of nulls past the kept entries", kept + filled("null,", 1'040'000) + "null]", ""},
        {"20,000 nulls one a line, indented", [] {
             // Each of the 20000 lines "    null,\n" is ten bytes, about 200 KB with no string or
             // number, far under the 1048576-byte run limit.
             std::string t = "[\n";
             for (int i = 0; i < 20000; ++i)
                 t += std::string("    null") + (i + 1 < 20000 ? ",\n" : "\n");
             return t + "]";
         }(), ""},
        {"literals and containers, indented", "\xEF\xBB\xBF {\r\n\t\"a\" : [ true , false , null , -1.5e3 , { } , [ ] ] ,\n \"b\":\"\" } ", ""},
        {"a number alone", "-0.5E+2", ""},
        {"a string of 380 KB with a bad escape", "[\"" + std::string(380'000, 'x') + "\\q\"]", "parse error"},
        {"a string of 300 KB without its end", "[\"" + std::string(300'000, 'x'), "parse error"},
        {"a misspelt literal", "[nul]", "parse error"},
        {"a literal run on", "[nullx]", "parse error"},
        {"a key without its colon", "{\"a\" 1}", "parse error"},
        {"a comma too many", "[1,]", "parse error"},
        {"no value", " ", "parse error"},
        {"an object key that is no string", "{1:2}", "parse error"},
        {"a container left open", "[[]", "parse error"},
        {"malformed", "{\"a\":[1,2}", "parse error"},
        {"trailing text", "{} x", "parse error"},
        // The parser stops at a NUL byte; nothing may follow the value at any length.
        {"text after a NUL", std::string("[1]\0garbage", 12), "text after the value"},
        {"a NUL alone after the value", std::string("[1]\0", 4), "text after the value"},
        {"64 KB after a NUL", std::string("{\"a\":1}\0", 8) + std::string(65'000, 'x'), "text after the value"},
        {"70 KB after a NUL", std::string("{\"a\":1}\0", 8) + std::string(70'000, 'x'), "text after the value"},
        {"a NUL inside the value", std::string("[1,\0 2]", 7), "parse error"},
        {"literals run on", "truenull", "parse error"},
        {"literals run on in an array", "[truefalse]", "parse error"},
        {"literals run on in an object", "{\"a\":truenull}", "parse error"},
        {"literals run on past 64 KiB", "[" + std::string(70'000, ' ') + "falsenull]",
         "a comma or the container's end expected"},
        // The run counts the bytes between two strings or numbers, not the tokens themselves.
        {"a long string then a long run", [] {
             // 65000 escapes of six bytes are 390,000 bytes of text decoding to 65000 bytes, under
             // the string limit. With the 700,000 blanks that follow they total 1,090,000 bytes,
             // over the run limit, but the text reads because the run starts after the string.
             std::string t = "[\"";
             for (int i = 0; i < 65000; ++i)
                 t += "\\u0041";
             return t + "\"," + std::string(700'000, ' ') + "null]";
         }(), ""},
        {"a long number then a long run", "[" + std::string(256, '1') + "," + std::string(1024 * 1024 - 6, ' ') + "null]", ""},
        {"a run of exactly the limit between strings", "[\"a\"," + std::string(1024 * 1024 - 1, ' ') + "\"b\"]", ""},
        {"a run one byte beyond the limit between strings", "[\"a\"," + std::string(1024 * 1024, ' ') + "\"b\"]",
         "more than 1048576 bytes without a string or number"},
    };
    // The reason must contain the expected piece, or be empty, and must stay within
    // kLongestMessage. For refused texts, parse must also throw a json::exception carrying the
    // same piece within the same bound, so both entry points refuse alike.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = refusal(c.text);
        if (c.refused.empty())
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.refused), std::string::npos) << why.substr(0, 200);
        // No refusal quotes the text at length (the log shows it).
        EXPECT_LE(why.size(), kLongestMessage);
        // parse is checked only on refused texts; texts that read are covered through tryParse.
        if (!c.refused.empty()) {
            try {
                JsonReader::parse(c.text, JsonReader::replyLimits());
                ADD_FAILURE() << "parse read what tryParse refused";
            } catch (const json::exception &e) {
                EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos);
                EXPECT_LE(std::string(e.what()).size(), kLongestMessage);
            }
        }
    }
}

// An array longer than a page could ever be keeps its first entries; what follows is still read,
// so a malformed tail is still refused.
TEST(JsonReader, LongArraysKeepTheirFirstEntries)
{
    // 5000 game objects are ten times the 500 entries the reply limits keep for an array.
    std::string games = "[";
    for (int i = 0; i < 5000; ++i)
        games += (i ? "," : "") + std::string(R"({"gameid":")") + std::to_string(i) + R"(","tags":[1,2]})";
    games += "]";
    // gamelist comes back cut to 500 entries, yet "status", which follows it, is still read.
    // Reading therefore goes on past the cut.
    const json list = JsonReader::parse(R"({"status":1,"gamelist":)" + games + "}", JsonReader::replyLimits());
    ASSERT_EQ(list["gamelist"].size(), 500u);
    EXPECT_EQ(list["gamelist"][0]["gameid"], "0");
    EXPECT_EQ(list["gamelist"][499]["gameid"], "499");
    EXPECT_EQ(list["gamelist"][499]["tags"], json::array({1, 2}));
    EXPECT_EQ(list["status"], 1);

    // 501 strings give 500, so the cut falls at exactly 500 entries.
    EXPECT_EQ(JsonReader::parse(repeated("\"a\"", 501), JsonReader::replyLimits()).size(), 500u);
    // The 100 dropped numbers and the "x" after the closing bracket are still parsed, so the
    // trailing text is refused.
    EXPECT_NE(refusal(repeated("1", 600) + "x").find("parse error"), std::string::npos);
    // Our own columns keep every entry.
    EXPECT_EQ(JsonReader::parse(repeated("\"a\"", 5000), JsonReader::columnLimits()).size(), 5000u);
}

TEST(JsonReader, ExceptionsAreTheJsonLibrarys)
{
    // A broken text surfaces as json::parse_error, the library's own exception type.
    EXPECT_THROW(JsonReader::parse("[1,", JsonReader::replyLimits()), json::parse_error);
    try {
        // columnLimits allow at most 16 levels, so 20 levels throw json::out_of_range with id 408
        // and a reason naming that limit.
        JsonReader::parse(nested(20), JsonReader::columnLimits());
        FAIL() << "a column nested 20 deep was read";
    } catch (const json::out_of_range &e) {
        EXPECT_EQ(e.id, 408);
        EXPECT_NE(std::string(e.what()).find("nesting deeper than 16 levels"), std::string::npos) << e.what();
    }
    // On refusal tryParse returns false and leaves out unchanged; the reason pointer may be left
    // off.
    json untouched = "kept";
    EXPECT_FALSE(JsonReader::tryParse("nope", JsonReader::replyLimits(), untouched));
    EXPECT_EQ(untouched, "kept");
}

TEST(JsonReader, LogFormIsTheLibrarysDumpCutToItsSize)
{
    const json small = {{"a", {1, 2, {{"b", "中文"}}}}, {"c", json::object()}, {"d", json::array()}, {"e", nullptr}};
    // For values within the size limit, dumpForLog must equal dump(indent) for the compact form
    // (-1) and for indents 0, 2 and 4.
    for (int indent : {-1, 0, 2, 4})
        EXPECT_EQ(JsonReader::dumpForLog(small, indent, 1000), small.dump(indent)) << indent;
    // The invalid byte 0xFF comes out as U+FFFD, the bytes EF BF BD, in the log form.
    EXPECT_EQ(JsonReader::dumpForLog(json("bad \xFF byte"), 4, 100), "\"bad \xEF\xBF\xBD byte\"");

    // A reply as deep and as long as the reader lets through comes out in the bounded size.
    json deep = 1;
    // 64 levels, each adding a 1000-byte string, make a dump(4) far longer than 4096 bytes, while
    // staying within the reader's depth limit.
    for (int i = 0; i < 64; ++i)
        deep = json::array({deep, std::string(1000, 'x')});
    const std::string cut = JsonReader::dumpForLog(deep, 4, 4096);
    // The cut form is the first 4096 bytes of the full dump followed by the eight bytes of
    // "...(cut)".
    EXPECT_EQ(cut.size(), 4096u + 8u);
    EXPECT_EQ(cut.substr(4096), "...(cut)");
    EXPECT_EQ(cut.rfind(deep.dump(4).substr(0, 4096), 0), 0u);

    // excerpt returns a text of at most the limit unchanged; a longer one gives its first bytes
    // plus its full length, as "abc...(7 bytes)" for seven bytes cut to three.
    EXPECT_EQ(JsonReader::excerpt("abcdef", 6), "abcdef");
    EXPECT_EQ(JsonReader::excerpt("abcdefg", 3), "abc...(7 bytes)");
}
