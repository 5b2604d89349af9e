#pragma once
// Strict splitter of an address into its components, parsed completely in the constructor.
// No percent decoding, no case changes, no host validation. A plain value: any thread.
#include <cstdint>
#include <map>
#include <string>

class Uri
{
public:
    // Raises std::invalid_argument quoting the whole address for a malformed one, and
    // std::out_of_range for a port above 65535.
    explicit Uri(const std::string &uri);

    const std::string &getScheme() const { return scheme; }
    const std::string &getUsername() const { return username; }
    const std::string &getPassword() const { return password; }
    const std::string &getHost() const { return host; }
    // 0 when the address names no port.
    uint32_t getPort() const { return port; }
    // Without its leading '/'.
    const std::string &getPath() const { return path; }
    // True when a '/' preceded the path.
    bool isPathRooted() const { return pathRooted; }
    const std::string &getQuery() const { return query; }
    const std::string &getFragment() const { return fragment; }
    const std::map<std::string, std::string> &getQueryMap() const { return queryMap; }

private:
    void parse(const std::string &uri);
    // Each returns the index just past what it consumed.
    std::size_t parseScheme(const std::string &uri);
    void parseContent(const std::string &uri);
    std::size_t parseHost(const std::string &uri, std::size_t at);
    std::size_t parsePort(const std::string &uri, std::size_t at);
    void parseQuery();

    std::string scheme;
    std::string content;
    std::string username;
    std::string password;
    std::string host;
    std::string path;
    std::string query;
    std::string fragment;
    std::map<std::string, std::string> queryMap;
    uint32_t port = 0;
    bool pathRooted = false;
};
