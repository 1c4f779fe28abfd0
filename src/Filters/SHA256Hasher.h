#pragma once
// SHA-256 of data handed in pieces, computed here without OpenSSL: a run
// that needs no other cryptography then never loads the OpenSSL library,
// its providers or its configuration. For a digest that every run needs (the
// identity of a converted document); its result is the same as
// EVPMessageDigestAlgorithmWrapper's with e_sha256.
#include <array>
#include <cstddef>

#include "Common/Types.h"

namespace kzr::Filters {

class SHA256Hasher {
public:
    SHA256Hasher() noexcept;
    SHA256Hasher(const SHA256Hasher&) = delete;
    SHA256Hasher& operator=(const SHA256Hasher&) = delete;

    // Whether it runs on the processor's SHA instructions, at about the
    // speed of OpenSSL's digest; otherwise it is several times slower on
    // long inputs. (A vector level capped below 2 asks for the plain code.)
    static bool IsFast() noexcept;

    void Update(const void* data, std::size_t size) noexcept;
    // The digest of everything handed in; the hasher then starts again empty.
    std::array<UInt8, 32> Finish() noexcept;

private:
    void Reset() noexcept;

    UInt32 m_state[8];
    UInt64 m_length;  // bytes handed in, modulo 2^64
    UInt8 m_block[64];
    std::size_t m_filled;  // bytes of m_block in use, below 64
};

}  // namespace kzr::Filters
