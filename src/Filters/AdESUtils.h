#pragma once
// The ESS signing-certificate attribute that PAdES signatures carry in their
// signed attributes: version 1 (SHA-1 certificate hash) or version 2 (the
// signature's own digest). Used by GenerateCMSImpl (SignDigestImpl.h).
//
// Failures follow OpenSSL's conventions (0 or null, with an entry on the
// OpenSSL error queue), since these sit among OpenSSL calls.
#include "Filters/OpenSSLTypes.h"

namespace kzr::Filters {

// Adds the attribute for `signer_cert` to `si`: version 2 with `dgst` when a
// digest other than SHA-1 is given, else version 1; either with the issuer
// and serial number and without further certificates. Returns si, or null.
PKCS7_SIGNER_INFO* PKCS7_add_signer_cert_norvance(const EVP_MD* dgst, X509* signer_cert, PKCS7_SIGNER_INFO* si);

// Encode the structure and add it as the signed attribute
// id-aa-signingCertificate (1.2.840.113549.1.9.16.2.12) or
// id-aa-signingCertificateV2 (1.2.840.113549.1.9.16.2.47). 1, or 0 after
// raising "out of memory" on the OpenSSL error queue.
int pkcs7_add1_signing_cert_norvance(PKCS7_SIGNER_INFO* si, ESS_SIGNING_CERT* sc);
int pkcs7_add1_signing_cert_v2_norvance(PKCS7_SIGNER_INFO* si, ESS_SIGNING_CERT_V2* sc);

}  // namespace kzr::Filters
