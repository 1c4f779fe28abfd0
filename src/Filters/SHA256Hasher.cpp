#include "Filters/SHA256Hasher.h"

#include <openssl/sha.h>

// The block functions below are OpenSSL's own (with its processor-specific
// code) but are marked deprecated in favour of the EVP calls, which need a
// fetched digest and so a loaded configuration.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace kzr::Filters {

namespace {

SHA256_CTX* Context(unsigned char* storage) noexcept { return reinterpret_cast<SHA256_CTX*>(storage); }

}  // namespace

static_assert(sizeof(SHA256_CTX) <= 112, "SHA256Hasher's storage is too small");

SHA256Hasher::SHA256Hasher() noexcept { SHA256_Init(Context(m_context)); }

void SHA256Hasher::Update(const void* data, std::size_t size) noexcept {
    if (size) SHA256_Update(Context(m_context), data, size);
}

std::array<UInt8, 32> SHA256Hasher::Finish() noexcept {
    std::array<UInt8, 32> out{};
    SHA256_Final(out.data(), Context(m_context));
    SHA256_Init(Context(m_context));
    return out;
}

}  // namespace kzr::Filters
