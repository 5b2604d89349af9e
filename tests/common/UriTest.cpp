/*
 * Table-driven checks of the Uri parser: each accepted address is compared field by field with a
 * Parsed row, and each malformed one with the exact text of the exception it throws. Port limits
 * are checked against out_of_range messages. The parser's own messages end with the supplied()
 * suffix quoting the address, while the stoul ones come straight from the standard library
 * conversion. A last test assigns one Uri over another and checks that the fields read back follow
 * the source.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Uri.h"

namespace {

using QueryMap = std::map<std::string, std::string>;

struct Parsed
{
    std::string uri;
    std::string scheme, username, password, host;
    uint32_t port;
    std::string path;
    bool rooted;
    std::string query, fragment;
    QueryMap queryMap;
};

// Builds the suffix the parser appends to its own messages. For example, supplied("X.", "ab c")
// gives X. Supplied URI was: "ab c".
std::string supplied(const std::string &what, const std::string &uri)
{
    return what + " Supplied URI was: \"" + uri + "\".";
}

} // namespace

TEST(Uri, SplitsAddressesIntoTheirComponents)
{
    const Parsed cases[] = {
        {"x://h/files/a.zip", "x", "", "", "h", 0, "files/a.zip", true, "", "", {}},
        {"x://u:secret@h:8080/p?k=1&m=a=b#top", "x", "u", "secret", "h", 8080, "p", true,
         "k=1&m=a=b", "top", {{"k", "1"}, {"m", "a=b"}}},
        {"x://h", "x", "", "", "h", 0, "", false, "", "", {}},
        {"x://h/", "x", "", "", "h", 0, "", true, "", "", {}},
        {"x://[::1]:80/p", "x", "", "", "[::1]", 80, "p", true, "", "", {}},
        {"x://[::1]", "x", "", "", "[::1]", 0, "", false, "", "", {}},
        // Only a bracketed host can be followed by something else: the path is then the content.
        {"x://[::1]z/p", "x", "", "", "[::1]", 0, "//[::1]z/p", false, "", "", {}},
        {"mailto:someone", "mailto", "", "", "", 0, "someone", false, "", "", {}},
        {"file:/etc/hosts", "file", "", "", "", 0, "etc/hosts", true, "", "", {}},
        {"x:", "x", "", "", "", 0, "", false, "", "", {}},
        {"x:?q", "x", "", "", "", 0, "", false, "q", "", {{"q", ""}}},
        {"x://h#frag?not-query", "x", "", "", "h", 0, "", false, "", "frag?not-query", {}},
        {"x://h/p?a&", "x", "", "", "h", 0, "p", true, "a&", "", {{"a", ""}, {"", ""}}},
        {"x://h/p?#f", "x", "", "", "h", 0, "p", true, "", "f", {}},
        {"x://u:@h:0/", "x", "u", "", "h", 0, "", true, "", "", {}},
        {"x://:p@h", "x", "", "p", "h", 0, "", false, "", "", {}},
        {"http://127.0.0.1:65535/a%20b/C.zip", "http", "", "", "127.0.0.1", 65535, "a%20b/C.zip",
         true, "", "", {}},
        {"1a+b-c.d://H/P", "1a+b-c.d", "", "", "H", 0, "P", true, "", "", {}},
        // An '@' after the authority belongs to the path.
        {"x://h/a@b", "x", "", "", "h", 0, "a@b", true, "", "", {}},
        {"x://h:80/a@b", "x", "", "", "h", 80, "a@b", true, "", "", {}},
        {"x://u:p@h/a@b", "x", "u", "p", "h", 0, "a@b", true, "", "", {}},
    };
    for (const auto &c : cases) {
        // SCOPED_TRACE tags every failure below with the address of its row.
        SCOPED_TRACE(c.uri);
        const Uri uri(c.uri);
        EXPECT_EQ(uri.getScheme(), c.scheme);
        EXPECT_EQ(uri.getUsername(), c.username);
        EXPECT_EQ(uri.getPassword(), c.password);
        EXPECT_EQ(uri.getHost(), c.host);
        EXPECT_EQ(uri.getPort(), c.port);
        EXPECT_EQ(uri.getPath(), c.path);
        EXPECT_EQ(uri.isPathRooted(), c.rooted);
        EXPECT_EQ(uri.getQuery(), c.query);
        EXPECT_EQ(uri.getFragment(), c.fragment);
        EXPECT_EQ(uri.getQueryMap(), c.queryMap);
    }
}

TEST(Uri, RefusesMalformedAddresses)
{
    // Returns the message of the invalid_argument the constructor throws, or a marker text when
    // none is thrown. A missing throw then shows up as a mismatch instead of ending the test.
    auto invalid = [](const std::string &u) {
        try {
            Uri{u};
        } catch (const std::invalid_argument &e) {
            return std::string(e.what());
        }
        return std::string("no invalid_argument");
    };
    const std::pair<std::string, std::string> cases[] = {
        {"", "URIs cannot be of zero length."},
        {"ab!c:x", supplied("Invalid character found in the scheme component.", "ab!c:x")},
        {"ab c", supplied("Invalid character found in the scheme component.", "ab c")},
        {"abc", supplied("End of URI found while parsing the scheme.", "abc")},
        {":x", supplied("Scheme component cannot be zero-length.", ":x")},
        {"x://u@h/", supplied("Username must be followed by a password.", "x://u@h/")},
        {"x://[::1/p", supplied("End of content component encountered while parsing the host component.", "x://[::1/p")},
        {"x://h:8a/", supplied("Invalid character while parsing the port.", "x://h:8a/")},
        {"x://h:-1", supplied("Invalid character while parsing the port.", "x://h:-1")},
        {"x://h:/p", "invalid stoul argument"},
        {"x://h:", "invalid stoul argument"},
        {"x://h/p?a=1&a=2", "Bad key in the query string!"},
        {"x://h/p?&", "Bad key in the query string!"},
    };
    for (const auto &[uri, message] : cases)
        EXPECT_EQ(invalid(uri), message) << uri;
}

TEST(Uri, RefusesPortsBeyondTheTcpRange)
{
    // Same pattern as the invalid_argument helper, but for out_of_range, so a wrong exception type
    // counts as no throw.
    auto outOfRange = [](const std::string &u) {
        try {
            Uri{u};
        } catch (const std::out_of_range &e) {
            return std::string(e.what());
        }
        return std::string("no out_of_range");
    };
    // Values above 65535 that the conversion can still produce get the parser's own message.
    // 4294967296 and longer digit strings already fail in the conversion step, so its message
    // comes out instead.
    EXPECT_EQ(outOfRange("x://h:65536/p"), supplied("Port number out of range.", "x://h:65536/p"));
    EXPECT_EQ(outOfRange("x://h:4294967295"), supplied("Port number out of range.", "x://h:4294967295"));
    EXPECT_EQ(outOfRange("x://h:4294967296/"), "stoul argument out of range");
    EXPECT_EQ(outOfRange("x://h:99999999999999999999999"), "stoul argument out of range");
    // Leading zeros do not count against the limit: the value is checked, not the number of
    // digits.
    EXPECT_EQ(Uri("x://h:0000065535").getPort(), 65535u);
}

TEST(Uri, IsAPlainValue)
{
    // Both sides start with every field set, so a field the assignment left unchanged would still
    // show its old value.
    Uri copy("x://a:b@h:1/p?k=v#f");
    const Uri original("x://u:p@host:21/dir/file?x=1#frag");
    copy = original;
    EXPECT_EQ(copy.getHost(), "host");
    EXPECT_EQ(copy.getPort(), 21u);
    EXPECT_EQ(copy.getQueryMap(), (QueryMap{{"x", "1"}}));
    EXPECT_EQ(copy.getFragment(), "frag");
}
