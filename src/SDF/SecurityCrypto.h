#pragma once
// Cryptographic helpers of the security handlers: SHA-2 digests, a strong
// random source, wiping, and a byte vector for passwords and keys that is
// wiped before its memory is given back. OpenSSL stays inside the .cpp.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::SDF {

// Overwrites the bytes so that the compiler cannot drop the store.
void SecureWipe(void* data, std::size_t size) noexcept;

// Compares in time independent of where the bytes differ.
bool SecureEqual(const void* a, const void* b, std::size_t size) noexcept;

// SHA-256, SHA-384 or SHA-512 (bits 256, 384, 512) of the bytes into out
// (bits / 8 bytes). Any other bit count raises kzr::Common::Exception.
void Sha2Digest(int bits, const UInt8* data, std::size_t size, UInt8* out);

// Bytes from the cryptographically strong generator; a failing generator
// raises kzr::Common::Exception (never weaker bytes).
void StrongRandomBytes(UInt8* out, std::size_t size);

// A growable byte vector for secrets: every block it lets go of is wiped
// first (on growth, Clear, assignment and destruction).
class SecretBytes {
public:
    SecretBytes() noexcept = default;
    SecretBytes(const void* data, std::size_t size) { Assign(data, size); }
    SecretBytes(const SecretBytes& other) { Assign(other.m_data, other.m_size); }
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes() { Release(); }

    void Assign(const void* data, std::size_t size);
    void Append(const void* data, std::size_t size);
    void Append(UInt8 byte) { Append(&byte, 1); }
    // Wipes and frees.
    void Clear() noexcept { Release(); }
    // Grows with zero bytes or shrinks (wiping what is cut).
    void Resize(std::size_t size);
    // Keeps the first size bytes (wiping the rest); never grows.
    void Truncate(std::size_t size) noexcept;

    const UInt8* data() const noexcept { return m_data; }
    UInt8* data() noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    bool operator==(const SecretBytes& other) const noexcept;
    bool operator!=(const SecretBytes& other) const noexcept { return !(*this == other); }

private:
    void Release() noexcept;
    void Reserve(std::size_t capacity);

    UInt8* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace kzr::SDF
