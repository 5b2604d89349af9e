#pragma once
// A certificate authority a test makes for itself, and the server certificates it signs, as PEM
// files in a folder of the test's own. Keys are made afresh (EC P-256) for every authority and
// never leave that folder; nothing is committed. A test hands the authority to the program the
// way a system does, through OpenSSL's default trust store:
//     TestAuthority ca(tmp.file("ca"));
//     TestAuthority::Trust trusted(ca);            // SSL_CERT_FILE names it while it lives
//     auto leaf = ca.issue("server", {"IP:127.0.0.1", "DNS:localhost"});
//     TlsFileServer server(leaf);
// Thread affinity: any thread; one object is used by one thread.
#include <string>
#include <vector>

struct evp_pkey_st;
struct x509_st;

namespace tenrik::test {

class TestAuthority
{
public:
    struct Leaf
    {
        std::string certFile;
        std::string keyFile;
    };

    // Makes the authority ("CN=<name>") in `dir` (created when missing). Check valid().
    explicit TestAuthority(const std::string &dir, const std::string &name = "Tenrik Test Authority");
    ~TestAuthority();
    TestAuthority(const TestAuthority &) = delete;
    TestAuthority &operator=(const TestAuthority &) = delete;

    bool valid() const { return m_key && m_cert && !m_certFile.empty(); }
    // The authority's own certificate, the file a trust store takes.
    const std::string &certFile() const { return m_certFile; }

    // A server certificate for the subject alternative names ("IP:127.0.0.1", "DNS:localhost"),
    // signed by this authority, valid from an hour ago for `validDays` (negative: expired that
    // many days ago). Empty files on failure.
    Leaf issue(const std::string &stem, const std::vector<std::string> &altNames, int validDays = 30);

    // Sets SSL_CERT_FILE to the authority's certificate while it lives (the earlier value back
    // afterwards). The system's own authorities stay trusted through its certificate folder.
    class Trust
    {
    public:
        explicit Trust(const TestAuthority &authority);
        ~Trust();
        Trust(const Trust &) = delete;
        Trust &operator=(const Trust &) = delete;

    private:
        bool m_had = false;
        std::string m_old;
    };

private:
    std::string m_dir;
    std::string m_certFile;
    evp_pkey_st *m_key = nullptr;
    x509_st *m_cert = nullptr;
    long m_serial = 1;
};

} // namespace tenrik::test
