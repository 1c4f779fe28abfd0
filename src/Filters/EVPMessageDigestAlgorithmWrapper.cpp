/*
 * Computes message digests through OpenSSL's EVP interface. The constructor turns the algorithm
 * value into a name, looks up the digest method by that name and allocates a context. InitDigest
 * then binds method and context, UpdateDigest feeds bytes in, and FinalizeAndGetDigest takes the
 * result out. Those three OpenSSL calls return 1 on success, so any other result is reported as an
 * error.
 */
#include "Filters/EVPMessageDigestAlgorithmWrapper.h"

#include <openssl/evp.h>

#include "Common/Exception.h"
#include "Filters/OpenSSLProviders.h"

namespace kzr::Filters {

const char* GetDigestAlgorithmOpenSSLName(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case e_sha1: return "SHA1";
        case e_sha256: return "SHA256";
        case e_sha384: return "SHA384";
        case e_sha512: return "SHA512";
        case e_ripemd160: return "RIPEMD160";
    }
    Common::ReportText(KZR_SITE("false", "GetDigestAlgorithmOpenSSLName"), "unrecognized digest algorithm");
}

namespace {

// The providers come first: RIPEMD-160 is the legacy provider's.
const EVP_MD* NamedDigest(DigestAlgorithm algorithm) {
    // Resolved first, so an unrecognized value is reported before any provider is loaded.
    const char* name = GetDigestAlgorithmOpenSSLName(algorithm);
    EnsureOpenSSLProviders();
    return EVP_get_digestbyname(name);
}

}  // namespace

void EVPMessageDigestAlgorithmWrapper::ContextDeleter::operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }

EVPMessageDigestAlgorithmWrapper::EVPMessageDigestAlgorithmWrapper(DigestAlgorithm algorithm)
    : m_md(NamedDigest(algorithm)),
      m_mdctx(EVP_MD_CTX_new()),
      m_algorithm(algorithm) {
    // If this check or the next one throws, the wrapper's destructor does not run, but the
    // finished m_mdctx member is still destroyed and frees its context.
    KZR_VERIFY(m_md, "OpenSSL does not know the digest %s", GetDigestAlgorithmOpenSSLName(algorithm));
    if (!m_mdctx) {
        Common::ReportText<Common::BadAllocException>(KZR_SITE("m_mdctx", "EVPMessageDigestAlgorithmWrapper"),
                                                      "Bad Allocation");
    }
}

EVPMessageDigestAlgorithmWrapper::~EVPMessageDigestAlgorithmWrapper() = default;

void EVPMessageDigestAlgorithmWrapper::InitDigest() {
    if (EVP_DigestInit_ex(m_mdctx.get(), m_md, NULL) != 1)
        Common::ReportText({"EVP_DigestInit_ex(m_mdctx.get(), m_md, NULL) == 1", __LINE__, __FILE__, "InitDigest"},
                           "Could not initialize digest.");
}

void EVPMessageDigestAlgorithmWrapper::UpdateDigest(const void* in_data, std::size_t in_count) {
    if (EVP_DigestUpdate(m_mdctx.get(), in_data, in_count) != 1)
        Common::ReportText({"EVP_DigestUpdate(m_mdctx.get(), in_data, in_count) == 1", __LINE__, __FILE__,
                            "UpdateDigest"}, "Could not update digest.");
}

std::vector<UInt8> EVPMessageDigestAlgorithmWrapper::FinalizeAndGetDigest() {
    // The buffer has room for the largest digest OpenSSL produces. SHA256 fills 32 bytes and sets
    // md_len to 32, and the resize below drops the unused zero bytes.
    std::vector<UInt8> md_value(EVP_MAX_MD_SIZE, 0);
    unsigned int md_len = 0;
    if (EVP_DigestFinal_ex(m_mdctx.get(), static_cast<unsigned char*>(&md_value[0]), &md_len) != 1)
        Common::ReportText({"EVP_DigestFinal_ex(m_mdctx.get(), static_cast<unsigned char*>(&md_value[0]), &md_len) == 1", __LINE__,
                            __FILE__, "FinalizeAndGetDigest"},
                           "Could not finalize digest.");
    md_value.resize(md_len);
    return md_value;
}

}  // namespace kzr::Filters
