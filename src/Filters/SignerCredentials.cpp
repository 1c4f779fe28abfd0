/*
 * Reads a signer's key, certificate and chain from PKCS#12 or PEM files with OpenSSL and keeps
 * them in owning members. Both factories open files through OpenFile, put parsed objects into the
 * result before testing them, so that a throwing Fail releases them, and check that key and
 * certificate belong together.
 */
#include "Filters/SignerCredentials.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>
#include <utility>

#include "Common/Exception.h"
#include "Filters/OpenSSLProviders.h"

namespace kzr::Filters {

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Names the file and the step; OpenSSL's error queue is dropped, not
// copied into the message, since its texts can quote what was parsed.
[[noreturn]] void Fail(const char* step, const std::string& path) {
    ERR_clear_error();
    KZR_FAIL("Could not %s %s.", step, path.c_str());
}

// Both readers start here: PKCS#12 files may be encrypted with the legacy
// provider's ciphers.
BioPtr OpenFile(const std::string& path) {
    EnsureOpenSSLProviders();
    BioPtr bio(BIO_new_file(path.c_str(), "rb"));
    if (!bio) Fail("open the file", path);
    return bio;
}

// OpenSSL asks for the password through this; it copies it into its own
// buffer and cleanses that.
int PasswordCallback(char* buffer, int size, int, void* user) {
    const std::string& password = *static_cast<const std::string*>(user);
    // A password that does not fit is refused, since a shortened one would be a different
    // password. No terminator is written, because the returned length delimits it.
    if (size <= 0 || password.size() > static_cast<std::size_t>(size)) return -1;
    std::memcpy(buffer, password.data(), password.size());
    return static_cast<int>(password.size());
}

}  // namespace

void SignerCredentials::KeyDeleter::operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
void SignerCredentials::CertDeleter::operator()(X509* cert) const noexcept { X509_free(cert); }
void SignerCredentials::ChainDeleter::operator()(stack_st_X509* chain) const noexcept {
    // Frees the certificates in the stack as well as the stack.
    sk_X509_pop_free(chain, X509_free);
}

SignerCredentials::SignerCredentials() noexcept = default;
// Moving leaves null pointers in the source, so its Empty() is then true.
SignerCredentials::SignerCredentials(SignerCredentials&& other) noexcept = default;
SignerCredentials& SignerCredentials::operator=(SignerCredentials&& other) noexcept = default;
SignerCredentials::~SignerCredentials() = default;

SignerCredentials SignerCredentials::FromPKCS12(const std::string& path_utf8, const std::string& password) {
    BioPtr bio = OpenFile(path_utf8);
    PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr);
    if (!p12) Fail("read the PKCS#12 data of", path_utf8);
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const int ok = PKCS12_parse(p12, password.c_str(), &key, &cert, &chain);
    PKCS12_free(p12);
    SignerCredentials out;
    // Ownership is taken before `ok` is looked at, so the failures below free whatever was parsed.
    out.m_key.reset(key);
    out.m_cert.reset(cert);
    out.m_chain.reset(chain);
    if (!ok) Fail("decrypt (wrong password?) the PKCS#12 data of", path_utf8);
    // Parsing can succeed on a file that holds, say, only certificates.
    if (!key || !cert) Fail("find a key and a certificate in", path_utf8);
    // An empty stack becomes null, which is how FurtherCertificates reports that there are none.
    if (out.m_chain && sk_X509_num(out.m_chain.get()) == 0) out.m_chain.reset();
    if (X509_check_private_key(cert, key) != 1) Fail("match the key and the certificate of", path_utf8);
    return out;
}

SignerCredentials SignerCredentials::FromPEM(const std::string& key_path_utf8, const std::string& cert_path_utf8,
                                             const std::string& password) {
    SignerCredentials out;
    {
        BioPtr bio = OpenFile(key_path_utf8);
        // The cast is needed because OpenSSL passes the argument as void*; PasswordCallback only
        // reads it.
        out.m_key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, PasswordCallback,
                                                const_cast<std::string*>(&password)));
        if (!out.m_key) Fail("read (wrong password?) the private key in", key_path_utf8);
    }
    {
        BioPtr bio = OpenFile(cert_path_utf8);
        out.m_cert.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!out.m_cert) Fail("read a certificate in", cert_path_utf8);
        // Each read continues where the last one stopped, so a file with three certificates gives
        // the signer's and a chain of two, in file order.
        while (X509* further = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            // Created on the first further certificate, so the chain stays null without one.
            if (!out.m_chain) out.m_chain.reset(sk_X509_new_null());
            if (!out.m_chain || !sk_X509_push(out.m_chain.get(), further)) {
                // A failed push does not take ownership, so the certificate must be freed here.
                X509_free(further);
                Fail("keep the certificates of", cert_path_utf8);
            }
        }
        // The loop ends on the end of the file, which OpenSSL queues as an error.
        ERR_clear_error();
    }
    if (X509_check_private_key(out.m_cert.get(), out.m_key.get()) != 1) {
        Fail("match the key and the certificate of", cert_path_utf8);
    }
    return out;
}

}  // namespace kzr::Filters
