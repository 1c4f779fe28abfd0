/*
 * Builds an ESS signing-certificate structure for a signer and attaches its DER encoding to a
 * PKCS7 signer info as a signed attribute. PKCS7_add_signer_cert_norvance picks the version by
 * digest and frees the structure afterwards, which it may do because the attribute holds encoded
 * bytes. The two pkcs7_add1 functions pass their encoder and attribute identifier to the shared
 * AddEncodedAttribute.
 */
#include "Filters/AdESUtils.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace kzr::Filters {

namespace {

// ERR_new opens the queue entry that the next two calls fill in, so it has to come first.
void RaiseOutOfMemory(int line, const char* function) {
    ERR_new();
    ERR_set_debug(__FILE__, line, function);
    ERR_set_error(ERR_LIB_PKCS7, ERR_R_MALLOC_FAILURE, nullptr);
}

// Encodes `sc` with `i2d` and adds it to `si` as the SEQUENCE attribute `nid`.
template <class T>
int AddEncodedAttribute(PKCS7_SIGNER_INFO* si, T* sc, int (*i2d)(const T*, unsigned char**), int nid,
                        const char* function) {
    ASN1_STRING* seq = nullptr;
    unsigned char* der = nullptr;
    // The first i2d call has no buffer and just measures; a null sc gives -1 and falls through to
    // the error exit.
    const int len = sc ? i2d(sc, nullptr) : -1;
    if (len > 0) der = static_cast<unsigned char*>(OPENSSL_malloc(static_cast<size_t>(len)));
    if (der) {
        // i2d advances the pointer it is given, so p moves while der keeps the start for copying
        // and freeing.
        unsigned char* p = der;
        if (i2d(sc, &p) == len && (seq = ASN1_STRING_new()) != nullptr && ASN1_STRING_set(seq, der, len)) {
            OPENSSL_free(der);
            // ASN1_STRING_set has copied the bytes; the null keeps the error exit from freeing der
            // a second time.
            der = nullptr;
            // On success the attribute owns the string.
            if (PKCS7_add_signed_attribute(si, nid, V_ASN1_SEQUENCE, seq)) return 1;
        }
    }
    RaiseOutOfMemory(__LINE__, function);
    ASN1_STRING_free(seq);
    OPENSSL_free(der);
    return 0;
}

}  // namespace

int pkcs7_add1_signing_cert_norvance(PKCS7_SIGNER_INFO* si, ESS_SIGNING_CERT* sc) {
    return AddEncodedAttribute<ESS_SIGNING_CERT>(si, sc, i2d_ESS_SIGNING_CERT, NID_id_smime_aa_signingCertificate,
                                                 "pkcs7_add1_signing_cert_norvance");
}

int pkcs7_add1_signing_cert_v2_norvance(PKCS7_SIGNER_INFO* si, ESS_SIGNING_CERT_V2* sc) {
    return AddEncodedAttribute<ESS_SIGNING_CERT_V2>(si, sc, i2d_ESS_SIGNING_CERT_V2,
                                                    NID_id_smime_aa_signingCertificateV2,
                                                    "pkcs7_add1_signing_cert_v2_norvance");
}

PKCS7_SIGNER_INFO* PKCS7_add_signer_cert_norvance(const EVP_MD* dgst, X509* signer_cert, PKCS7_SIGNER_INFO* si) {
    if (dgst && EVP_MD_get_type(dgst) != NID_sha1) {
        ESS_SIGNING_CERT_V2* sc = OSSL_ESS_signing_cert_v2_new_init(dgst, signer_cert, nullptr, 1);
        const int ok = sc && pkcs7_add1_signing_cert_v2_norvance(si, sc);
        ESS_SIGNING_CERT_V2_free(sc);
        return ok ? si : nullptr;
    }
    ESS_SIGNING_CERT* sc = OSSL_ESS_signing_cert_new_init(signer_cert, nullptr, 1);
    const int ok = sc && pkcs7_add1_signing_cert_norvance(si, sc);
    ESS_SIGNING_CERT_free(sc);
    return ok ? si : nullptr;
}

}  // namespace kzr::Filters
