/*
 * The constructor generates an EC P-256 key and a self-signed authority certificate; each issue
 * call then makes a fresh leaf key and a server certificate signed with the authority key, writing
 * both as PEM files into the folder. One counter hands out serials: the authority takes 1 and each
 * leaf the next. Trust swaps SSL_CERT_FILE for its lifetime and restores the earlier state when
 * destroyed.
 */
#include "support/TestAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tenrik::test {
namespace {

bool addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // A self-signed certificate is its own issuer, so key identifiers can still be worked out from
    // it.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for `key` named `commonName`, signed by the issuer (itself when none).
X509 *makeCertificate(EVP_PKEY *key, const std::string &commonName, X509 *issuer, EVP_PKEY *issuerKey, long serial,
                      int validDays, const std::vector<std::string> &altNames)
{
    X509 *cert = X509_new();
    if (!cert)
        return nullptr;
    const long day = 24L * 3600;
    // Version 2 means X.509 v3, which extensions need. A positive validDays starts validity an
    // hour back; otherwise the start is one day before the end, so validDays -2 gives notBefore
    // three days ago and notAfter two days ago.
    bool ok = X509_set_version(cert, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(cert), serial) == 1
              && X509_gmtime_adj(X509_getm_notBefore(cert), validDays > 0 ? -3600 : validDays * day - day)
              && X509_gmtime_adj(X509_getm_notAfter(cert), validDays * day) && X509_set_pubkey(cert, key) == 1;
    X509_NAME *name = X509_get_subject_name(cert);
    ok = ok
         && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0)
                == 1
         && X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name) == 1;
    const bool authority = issuer == nullptr;
    ok = ok && addExtension(cert, issuer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE")
         && addExtension(cert, issuer, NID_key_usage,
                         authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature")
         && addExtension(cert, issuer, NID_subject_key_identifier, "hash");
    if (!authority) {
        std::string names;
        for (const std::string &n : altNames)
            names += (names.empty() ? "" : ",") + n;
        ok = ok && addExtension(cert, issuer, NID_authority_key_identifier, "keyid:always")
             && addExtension(cert, issuer, NID_ext_key_usage, "serverAuth")
             && (names.empty() || addExtension(cert, issuer, NID_subject_alt_name, names));
    }
    // A leaf is signed with the issuer's key, the authority with its own, both over SHA-256; any
    // failed step frees the certificate and yields null.
    ok = ok && X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

bool writeCertificate(const std::string &file, X509 *cert)
{
    FILE *f = std::fopen(file.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = PEM_write_X509(f, cert) == 1;
    // The close result counts too, so data that fails to flush reports failure.
    return std::fclose(f) == 0 && ok;
}

bool writeKey(const std::string &file, EVP_PKEY *key)
{
    FILE *f = std::fopen(file.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(f) == 0 && ok;
}

} // namespace

TestAuthority::TestAuthority(const std::string &dir, const std::string &name) : m_dir(dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    m_key = EVP_EC_gen("P-256");
    if (!m_key)
        return;
    m_cert = makeCertificate(m_key, name, nullptr, nullptr, m_serial++, 3650, {});
    // A failed key, certificate or write leaves m_certFile empty, which valid() reports; folder
    // creation errors are not checked on their own.
    if (m_cert && writeCertificate(dir + "/authority.pem", m_cert))
        m_certFile = dir + "/authority.pem";
}

TestAuthority::~TestAuthority()
{
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
}

TestAuthority::Leaf TestAuthority::issue(const std::string &stem, const std::vector<std::string> &altNames,
                                         int validDays)
{
    Leaf leaf;
    if (!valid())
        return leaf;
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key)
        return leaf;
    X509 *cert = makeCertificate(key, stem, m_cert, m_key, m_serial++, validDays, altNames);
    const std::string certFile = m_dir + "/" + stem + ".pem";
    const std::string keyFile = m_dir + "/" + stem + ".key";
    // Files take the stem's name, so a repeated stem overwrites them; on failure both paths stay
    // empty. The key is freed here, leaving the file its only copy.
    if (cert && writeCertificate(certFile, cert) && writeKey(keyFile, key))
        leaf = {certFile, keyFile};
    X509_free(cert);
    EVP_PKEY_free(key);
    return leaf;
}

TestAuthority::Trust::Trust(const TestAuthority &authority)
{
    // The old value is copied into a string, since the pointer getenv returns need not stay valid
    // after setenv.
    if (const char *old = std::getenv("SSL_CERT_FILE")) {
        m_had = true;
        m_old = old;
    }
    setenv("SSL_CERT_FILE", authority.certFile().c_str(), 1);
}

TestAuthority::Trust::~Trust()
{
    if (m_had)
        setenv("SSL_CERT_FILE", m_old.c_str(), 1);
    else
        unsetenv("SSL_CERT_FILE");
}

} // namespace tenrik::test
