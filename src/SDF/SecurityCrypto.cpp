/*
 * Wraps OpenSSL's digest, random, compare and wipe calls, and implements a byte vector that owns
 * one malloc block. Growth runs from Append or Resize through Reserve, and Release is the single
 * place that frees a block, wiping it first. Size stays at or below capacity, and a null block
 * goes with zero for both.
 */
#include "SDF/SecurityCrypto.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "Common/Exception.h"
#include "Filters/OpenSSLProviders.h"

namespace kzr::SDF {

void SecureWipe(void* data, std::size_t size) noexcept {
    if (data && size) OPENSSL_cleanse(data, size);
}

bool SecureEqual(const void* a, const void* b, std::size_t size) noexcept {
    // Size zero counts as equal before either pointer is read, so both may then be null.
    return size == 0 || CRYPTO_memcmp(a, b, size) == 0;
}

void Sha2Digest(int bits, const UInt8* data, std::size_t size, UInt8* out) {
    Filters::EnsureOpenSSLProviders();
    const EVP_MD* md = nullptr;
    switch (bits) {
        case 256: md = EVP_sha256(); break;
        case 384: md = EVP_sha384(); break;
        case 512: md = EVP_sha512(); break;
        default: KZR_FAIL("unsupported SHA-2 digest size %d", bits);
    }
    unsigned int out_len = 0;
    // Empty input may come with a null pointer; the digest call then gets a valid address and
    // length 0.
    static const UInt8 kNothing = 0;
    KZR_VERIFY(EVP_Digest(size ? data : &kNothing, size, out, &out_len, md, nullptr) == 1,
               "SHA-2 digest failed");
}

void StrongRandomBytes(UInt8* out, std::size_t size) {
    Filters::EnsureOpenSSLProviders();
    while (size) {
        // RAND_bytes takes an int count, so larger requests are split: 3221225472 bytes go as
        // 2147483647, then 1073741825.
        const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        KZR_VERIFY(RAND_bytes(out, chunk) == 1, "the random generator failed");
        out += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity) {
    other.m_data = nullptr;
    other.m_size = other.m_capacity = 0;
}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    if (this != &other) Assign(other.m_data, other.m_size);
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        Release();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }
    return *this;
}

void SecretBytes::Release() noexcept {
    if (m_data) {
        // Wipes the capacity rather than the size, so the whole block is cleared whatever its
        // current length.
        SecureWipe(m_data, m_capacity);
        std::free(m_data);
    }
    m_data = nullptr;
    m_size = m_capacity = 0;
}

void SecretBytes::Reserve(std::size_t capacity) {
    if (capacity <= m_capacity) return;
    // A new block and a copy, because realloc could free the old block unwiped. If malloc fails,
    // the old contents are still intact.
    UInt8* block = static_cast<UInt8*>(std::malloc(capacity));
    if (!block) throw std::bad_alloc();
    if (m_size) std::memcpy(block, m_data, m_size);
    // Release zeroes m_size, so the length is saved across it.
    const std::size_t size = m_size;
    Release();
    m_data = block;
    m_size = size;
    m_capacity = capacity;
}

void SecretBytes::Assign(const void* data, std::size_t size) {
    if (data == m_data && size <= m_size) {  // a part of itself
        Truncate(size);
        return;
    }
    SecureWipe(m_data, m_size);
    // The capacity is kept for reuse. If Append throws, the vector is left empty, not with its
    // former contents.
    m_size = 0;
    Append(data, size);
}

void SecretBytes::Append(const void* data, std::size_t size) {
    if (!size) return;
    // Keeping the total within SIZE_MAX / 2 means neither the sum nor the doubling below can wrap.
    // With 60 bytes held in 64, adding 80 needs 140, so capacity goes 64, 128, 256.
    KZR_VERIFY(size <= SIZE_MAX / 2 - m_size, "secret of %zu bytes is too long", size);
    if (m_size + size > m_capacity) {
        std::size_t capacity = m_capacity ? m_capacity : 64;
        while (capacity < m_size + size) capacity *= 2;
        Reserve(capacity);
    }
    std::memcpy(m_data + m_size, data, size);
    m_size += size;
}

void SecretBytes::Resize(std::size_t size) {
    if (size <= m_size) {
        Truncate(size);
        return;
    }
    KZR_VERIFY(size <= SIZE_MAX / 2, "secret of %zu bytes is too long", size);
    Reserve(size);
    // malloc leaves its bytes undefined, so the added tail is cleared here.
    std::memset(m_data + m_size, 0, size - m_size);
    m_size = size;
}

void SecretBytes::Truncate(std::size_t size) noexcept {
    if (size >= m_size) return;
    SecureWipe(m_data + size, m_size - size);
    m_size = size;
}

bool SecretBytes::operator==(const SecretBytes& other) const noexcept {
    return m_size == other.m_size && (m_size == 0 || std::memcmp(m_data, other.m_data, m_size) == 0);
}

}  // namespace kzr::SDF
