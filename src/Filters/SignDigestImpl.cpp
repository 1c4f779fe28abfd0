/*
 * Builds a detached PKCS#7 SignedData structure with OpenSSL and returns its DER bytes; the signed
 * content itself never enters, only its digest as an attribute. The attributes must all be in
 * place before PKCS7_SIGNER_INFO_sign, because the signature covers them, and encoding comes last.
 * Each step is tested through Check, and the owning pointer frees the structure when one fails.
 */
#include "Filters/SignDigestImpl.h"

#include <cstring>
#include <vector>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "Common/Exception.h"
#include "Filters/AdESUtils.h"
#include "Filters/OpenSSLProviders.h"

namespace kzr::Filters {

namespace {

// The condition's text and the line come from the call site, so a report points to the failed step
// and not to this helper.
void Check(bool ok, const char* condition, int line, const char* message) {
    if (!ok) Common::ReportText({condition, line, __FILE__, "GenerateCMSImpl"}, message);
}

struct PKCS7Deleter {
    void operator()(PKCS7* p7) const { PKCS7_free(p7); }
};

}  // namespace

std::unique_ptr<AlignedBuffer<16>> GenerateCMSImpl(const UInt8* in_digest, UInt32 in_digest_size, EVP_PKEY* pkey,
                                                   X509* x509, stack_st_X509* further_certs, bool add_ess_attribute,
                                                   DigestAlgorithm algorithm) {
    EnsureOpenSSLProviders();
    std::unique_ptr<PKCS7, PKCS7Deleter> owner(PKCS7_new());
    PKCS7* p7 = owner.get();
    Check(p7 != nullptr, "p7", __LINE__, "Could not allocate PKCS7 structure.");
    Check(1 == PKCS7_set_type(p7, NID_pkcs7_signed), "1 == PKCS7_set_type(p7, NID_pkcs7_signed)", __LINE__,
          "Error setting type on PKCS7 structure.");
    // Tested up front: a signature made with another key would not verify against the certificate
    // embedded here.
    Check(1 == X509_check_private_key(x509, pkey), "1 == X509_check_private_key(x509, pkey)", __LINE__,
          "Private key does not match certificate.");

    const EVP_MD* dgst = EVP_get_digestbyname(GetDigestAlgorithmOpenSSLName(algorithm));
    // p7Si belongs to p7 and is freed with it, so it has no owner of its own.
    PKCS7_SIGNER_INFO* p7Si = PKCS7_add_signature(p7, x509, pkey, dgst);
    Check(p7Si != nullptr, "p7Si", __LINE__, "Error in PKCS7_add_signature.");
    Check(PKCS7_add_attrib_content_type(p7Si, OBJ_nid2obj(NID_pkcs7_data)),
          "PKCS7_add_attrib_content_type(p7Si, OBJ_nid2obj(NID_pkcs7_data))", __LINE__,
          "Error adding content type attribute to signature.");
    if (add_ess_attribute) {
        Check(PKCS7_add_signer_cert_norvance(dgst, x509, p7Si) != nullptr,
              "PKCS7_add_signer_cert_norvance(dgst, x509, p7Si)", __LINE__,
              "Error adding ESS signingCertificate attribute to signature.");
    }
    // Digests are at most 64 bytes; a larger count is refused, not narrowed.
    Check(in_digest_size <= EVP_MAX_MD_SIZE &&
              PKCS7_add1_attrib_digest(p7Si, in_digest, static_cast<int>(in_digest_size)),
          "PKCS7_add1_attrib_digest(p7Si, in_digest, in_digest_size)", __LINE__,
          "Error adding digest attribute to signature.");
    // OpenSSL takes its own reference to an added certificate, so freeing p7 leaves the caller's
    // intact.
    Check(PKCS7_add_certificate(p7, x509), "PKCS7_add_certificate(p7, x509)", __LINE__,
          "Error adding signer's certificate to signature.");
    const int further = further_certs ? sk_X509_num(further_certs) : 0;
    for (int i = 0; i < further; ++i) {
        X509* cert = sk_X509_value(further_certs, i);
        Check(cert != nullptr, "cert", __LINE__, "Error retrieving issuer certificate.");
        Check(PKCS7_add_certificate(p7, cert), "PKCS7_add_certificate(p7, cert)", __LINE__,
              "Error adding issuer certificate to signature.");
    }
    // The content must exist before the structure can be marked detached; PKCS7_set_detached then
    // drops the data from it.
    Check(PKCS7_content_new(p7, NID_pkcs7_data), "PKCS7_content_new(p7, NID_pkcs7_data)", __LINE__,
          "Error setting PKCS7 content data.");
    Check(PKCS7_set_detached(p7, 1), "PKCS7_set_detached(p7, 1)", __LINE__, "Error setting signature as detached.");
    Check(PKCS7_SIGNER_INFO_sign(p7Si), "PKCS7_SIGNER_INFO_sign(p7Si)", __LINE__, "Error signing SignerInfo.");

    // With a null target, i2d_PKCS7 only measures; the second call writes.
    const int p7Len = i2d_PKCS7(p7, nullptr);
    Check(p7Len > 0, "p7Len > 0", __LINE__, "Error getting encoded signature length.");
    std::vector<unsigned char> encoded(static_cast<std::size_t>(p7Len), 0);
    // i2d_PKCS7 advances the pointer it is given past the output, so it gets this copy and the
    // start stays available from `encoded`.
    unsigned char* pP7Buf_do_not_reuse = encoded.data();
    Check(i2d_PKCS7(p7, &pP7Buf_do_not_reuse) > 0, "i2d_PKCS7(p7, &pP7Buf_do_not_reuse) > 0", __LINE__,
          "Error encoding signature.");

    auto result = std::make_unique<AlignedBuffer<16>>();
    result->Allocate(static_cast<UInt32>(p7Len));
    std::memcpy(result->GetData(), encoded.data(), encoded.size());
    return result;
}

}  // namespace kzr::Filters
