/*
 * Parses a URI into its parts: scheme, the content between ':' and the first '?' or '#', user name
 * and password, host, port, path with a rooted flag, query, fragment, and a map of query keys.
 * parse runs in a fixed order, because parseContent and parseQuery read the content and query
 * members set just before them. Malformed input throws invalid_argument, and an oversized port
 * throws out_of_range.
 */
#include "common/Uri.h"

#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string &what, const std::string &uri)
{
    // The whole input is quoted in the message, so a log shows which URI failed.
    throw std::invalid_argument(what + " Supplied URI was: \"" + uri + "\".");
}

bool isSchemeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '-' || c == '.';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr uint32_t maxPort = 65535;

} // namespace

Uri::Uri(const std::string &uri)
{
    parse(uri);
}

void Uri::parse(const std::string &uri)
{
    if (uri.empty())
        throw std::invalid_argument("URIs cannot be of zero length.");

    const std::size_t contentStart = parseScheme(uri);
    std::size_t contentEnd = uri.find_first_of("?#", contentStart);
    if (contentEnd == std::string::npos)
        contentEnd = uri.size();
    content = uri.substr(contentStart, contentEnd - contentStart);
    parseContent(uri);

    if (contentEnd < uri.size()) {
        if (uri[contentEnd] == '?') {
            // A '#' after '?' splits off the fragment. When '#' comes first, any later '?' stays
            // inside the fragment.
            const std::size_t hash = uri.find('#', contentEnd + 1);
            if (hash == std::string::npos) {
                query = uri.substr(contentEnd + 1);
            } else {
                query = uri.substr(contentEnd + 1, hash - contentEnd - 1);
                fragment = uri.substr(hash + 1);
            }
        } else {
            fragment = uri.substr(contentEnd + 1);
        }
    }
    parseQuery();
}

std::size_t Uri::parseScheme(const std::string &uri)
{
    std::size_t i = 0;
    // The scheme runs up to the first ':' and may hold only letters, digits, '+', '-' and '.'. No
    // ':' at all, or a ':' at the very start, throws.
    for (; i < uri.size() && uri[i] != ':'; ++i) {
        if (!isSchemeChar(uri[i]))
            fail("Invalid character found in the scheme component.", uri);
    }
    if (i == uri.size())
        fail("End of URI found while parsing the scheme.", uri);
    if (i == 0)
        fail("Scheme component cannot be zero-length.", uri);
    scheme = uri.substr(0, i);
    return i + 1;
}

void Uri::parseContent(const std::string &uri)
{
    if (content.empty())
        return;

    // Without "//" there is no authority: "mailto:a@b" gives the path "a@b". A leading '/' sets
    // pathRooted and is dropped.
    if (content.compare(0, 2, "//") != 0) {
        if (content[0] == '/') {
            pathRooted = true;
            path = content.substr(1);
        } else {
            path = content;
        }
        return;
    }

    // User information can only stand in the authority, before the path's first '/': an '@'
    // in the path (a mirror's file named "a@b.zip") is an ordinary character.
    std::size_t authorityEnd = content.find('/', 2);
    if (authorityEnd == std::string::npos)
        authorityEnd = content.size();
    std::size_t hostStart = 2;
    // npos is larger than any authorityEnd, so a URI with no '@' skips user parsing.
    const std::size_t at = content.find('@', 2);
    if (at < authorityEnd) {
        // For "//u:p@h", the ':' at 3 comes before the '@' at 5, giving user "u", password "p" and
        // a host starting at 6. An '@' found before any ':' throws.
        const std::size_t colon = content.find_first_of(":@", 2);
        if (content[colon] == '@')
            fail("Username must be followed by a password.", uri);
        username = content.substr(2, colon - 2);
        password = content.substr(colon + 1, at - colon - 1);
        hostStart = at + 1;
    }

    // The host ends at ':' or '/', or just after ']' when bracketed: "[::1]:80" gives the host
    // "[::1]" and the port 80.
    std::size_t i = parseHost(uri, hostStart);
    host = content.substr(hostStart, i - hostStart);
    if (i < content.size() && content[i] == ':')
        i = parsePort(uri, i + 1);

    if (i == content.size())
        return;
    if (content[i] == '/') {
        pathRooted = true;
        path = content.substr(i + 1);
    } else {
        path = content;
    }
}

std::size_t Uri::parseHost(const std::string &uri, std::size_t at)
{
    for (std::size_t i = at; i < content.size(); ++i) {
        const char c = content[i];
        if (c == ':' || c == '/')
            return i;
        if (c == '[') {
            const std::size_t close = content.find(']', i + 1);
            if (close == std::string::npos)
                fail("End of content component encountered while parsing the host component.", uri);
            return close + 1;
        }
    }
    return content.size();
}

std::size_t Uri::parsePort(const std::string &uri, std::size_t at)
{
    std::size_t end = at;
    // The port runs until '/' and must be all digits. An empty port throws.
    for (; end < content.size() && content[end] != '/'; ++end) {
        if (!isDigit(content[end]))
            fail("Invalid character while parsing the port.", uri);
    }
    if (end == at)
        throw std::invalid_argument("invalid stoul argument");

    // Digits only, so the value is counted here; a port beyond 16 bits names no TCP port.
    uint64_t value = 0;
    // The overflow check on each digit stops long digit strings early. The 16-bit cap then rejects
    // "70000", while "65535" passes.
    for (std::size_t i = at; i < end; ++i) {
        value = value * 10 + static_cast<uint64_t>(content[i] - '0');
        if (value > UINT32_MAX)
            throw std::out_of_range("stoul argument out of range");
    }
    if (value > maxPort)
        throw std::out_of_range("Port number out of range. Supplied URI was: \"" + uri + "\".");
    port = static_cast<uint32_t>(value);
    return end;
}

void Uri::parseQuery()
{
    if (query.empty())
        return;
    // The query is split at '&' and each piece at its first '='. A piece with no '=' gets an empty
    // value, so "a=1&b" maps a to "1" and b to "". A repeated key, including two empty pieces,
    // throws.
    std::size_t start = 0;
    while (true) {
        const std::size_t amp = query.find('&', start);
        const std::string piece =
            query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const std::size_t eq = piece.find('=');
        std::string key = piece.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
        if (!queryMap.emplace(std::move(key), std::move(value)).second)
            throw std::invalid_argument("Bad key in the query string!");
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
}
