#pragma once
// SHA-256 of data handed in pieces, computed without OpenSSL's library
// context: no provider is loaded and no configuration is read. For a digest
// that every run needs (the identity of a converted document), where that
// set-up would cost more than hashing a small file. The result is the same
// as EVPMessageDigestAlgorithmWrapper's with e_sha256.
#include <array>
#include <cstddef>

#include "Common/Types.h"

namespace kzr::Filters {

class SHA256Hasher {
public:
    SHA256Hasher() noexcept;
    SHA256Hasher(const SHA256Hasher&) = delete;
    SHA256Hasher& operator=(const SHA256Hasher&) = delete;

    void Update(const void* data, std::size_t size) noexcept;
    // The digest of everything handed in; the hasher then starts again empty.
    std::array<UInt8, 32> Finish() noexcept;

private:
    // OpenSSL's SHA256_CTX (checked against its size where it is used).
    alignas(8) unsigned char m_context[112];
};

}  // namespace kzr::Filters
