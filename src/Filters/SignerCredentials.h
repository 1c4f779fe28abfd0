#pragma once
// kzr::Filters::SignerCredentials: a signer's private key, its certificate
// and any further certificates of its chain, read from a PKCS#12 file or
// from PEM files, for building CMS signatures (GenerateCMSImpl).
//
// The password is used once to decrypt and is neither kept nor copied nor
// written into any message; failure messages name the file and the step
// only. OpenSSL failures throw kzr::Common::Exception. Move-only.
#include <memory>
#include <string>

#include "Filters/OpenSSLTypes.h"

namespace kzr::Filters {

class SignerCredentials {
public:
    SignerCredentials() noexcept;
    SignerCredentials(SignerCredentials&& other) noexcept;
    SignerCredentials& operator=(SignerCredentials&& other) noexcept;
    ~SignerCredentials();

    // A PKCS#12 file (key, certificate, chain). Fails when the file cannot
    // be read, the password is wrong, or it holds no key or no certificate
    // or the two do not match.
    static SignerCredentials FromPKCS12(const std::string& path_utf8, const std::string& password);
    // A PEM private key (encrypted or not; the password is ignored for a
    // clear key) and a PEM file whose first certificate is the signer's;
    // further certificates in it form the chain.
    static SignerCredentials FromPEM(const std::string& key_path_utf8, const std::string& cert_path_utf8,
                                     const std::string& password);

    bool Empty() const noexcept { return !m_key || !m_cert; }
    // Borrowed; valid while this object lives.
    EVP_PKEY* Key() const noexcept { return m_key.get(); }
    X509* Certificate() const noexcept { return m_cert.get(); }
    // Null when there are none.
    stack_st_X509* FurtherCertificates() const noexcept { return m_chain.get(); }

private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const noexcept;
    };
    struct CertDeleter {
        void operator()(X509* cert) const noexcept;
    };
    struct ChainDeleter {
        void operator()(stack_st_X509* chain) const noexcept;
    };

    std::unique_ptr<EVP_PKEY, KeyDeleter> m_key;
    std::unique_ptr<X509, CertDeleter> m_cert;
    std::unique_ptr<stack_st_X509, ChainDeleter> m_chain;
};

}  // namespace kzr::Filters
