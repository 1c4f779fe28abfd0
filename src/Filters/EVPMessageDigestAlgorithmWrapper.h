#pragma once
// Message digests over OpenSSL for the signature handler: the digest
// algorithms the toolkit names, their OpenSSL names, and a wrapper that
// digests data handed in pieces.
//
// A wrapper owns one digest context and serves one signing at a time:
// InitDigest, any number of UpdateDigest calls, FinalizeAndGetDigest; a new
// signing starts again with InitDigest. OpenSSL failures throw
// kzr::Common::Exception. RIPEMD-160 needs a provider that offers it (see
// OpenSSLProviders.h); without one InitDigest fails.
#include <cstddef>
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "Filters/OpenSSLTypes.h"

namespace kzr::Filters {

// Values are stored and passed as signed 32-bit numbers.
enum DigestAlgorithm : Int32 {
    e_sha1 = 0,
    e_sha256 = 1,
    e_sha384 = 2,
    e_sha512 = 3,
    e_ripemd160 = 4,
};

// "SHA1", "SHA256", "SHA384", "SHA512" or "RIPEMD160"; any other value throws
// "unrecognized digest algorithm".
const char* GetDigestAlgorithmOpenSSLName(DigestAlgorithm algorithm);

class EVPMessageDigestAlgorithmWrapper {
public:
    // Throws for an unrecognised algorithm or when the context cannot be made.
    explicit EVPMessageDigestAlgorithmWrapper(DigestAlgorithm algorithm);
    EVPMessageDigestAlgorithmWrapper(const EVPMessageDigestAlgorithmWrapper&) = delete;
    EVPMessageDigestAlgorithmWrapper& operator=(const EVPMessageDigestAlgorithmWrapper&) = delete;
    ~EVPMessageDigestAlgorithmWrapper();

    void InitDigest();
    void UpdateDigest(const void* in_data, std::size_t in_count);
    // The digest, as many bytes as the algorithm gives (at most 64).
    std::vector<UInt8> FinalizeAndGetDigest();

    DigestAlgorithm GetDigestAlgorithm() const { return static_cast<DigestAlgorithm>(m_algorithm); }
    // The OpenSSL method, for building a signature with the same digest.
    const EVP_MD* GetMethod() const { return m_md; }

private:
    struct ContextDeleter {
        void operator()(EVP_MD_CTX* ctx) const;
    };

    const EVP_MD* m_md;
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> m_mdctx;
    Int32 m_algorithm;
};

}  // namespace kzr::Filters
