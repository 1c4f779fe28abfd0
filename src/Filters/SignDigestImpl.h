#pragma once
// Detached CMS (PKCS#7) SignedData over a digest the caller has already
// computed (EVPMessageDigestAlgorithmWrapper), as a PDF signature's contents.
//
// Signed attributes: content type (data), the ESS signing-certificate
// attribute when asked for (PAdES), and the message digest. Certificates: the
// signer's, then the further ones in their order. Every failure throws
// kzr::Common::Exception naming the step; nothing of the key is copied.
#include <memory>

#include "Common/AlignedBuffer.h"
#include "Common/Types.h"
#include "Filters/EVPMessageDigestAlgorithmWrapper.h"
#include "Filters/OpenSSLTypes.h"

namespace kzr::Filters {

// The DER encoding, in a buffer of exactly its length. `further_certs` may
// be null (none). The credentials stay the caller's.
std::unique_ptr<AlignedBuffer<16>> GenerateCMSImpl(const UInt8* in_digest, UInt32 in_digest_size, EVP_PKEY* pkey,
                                                   X509* x509, stack_st_X509* further_certs, bool add_ess_attribute,
                                                   DigestAlgorithm algorithm);

}  // namespace kzr::Filters
