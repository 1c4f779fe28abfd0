/*
 * Keeps the XXH32 state in storage inside the object, so hashing needs no heap allocation. Update
 * goes through Start, which builds and seeds the state once, and Digest reads it without ending
 * the run.
 */
#include "SDF/HashState.h"

#include <new>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace kzr::SDF {

static_assert(sizeof(XXH32_state_t) <= sizeof(unsigned char[64]) && alignof(XXH32_state_t) <= 8,
              "HashState's storage holds an XXH32 state");

void HashState::Start() noexcept {
    if (mp_state) return;
    auto* state = ::new (static_cast<void*>(m_storage)) XXH32_state_t;
    XXH32_reset(state, kSeed);
    mp_state = state;
}

void HashState::Update(const void* data, std::size_t size) noexcept {
    Start();
    if (size == 0) return;
    XXH32_update(static_cast<XXH32_state_t*>(mp_state), data, size);
}

void HashState::UpdateUInt32(UInt32 value) noexcept {
    // Shifting fixes the byte order on every host: 0x01020304 is fed as 04 03 02 01.
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value),
        static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 24),
    };
    Update(bytes, sizeof bytes);
}

UInt32 HashState::Digest() const noexcept {
    return mp_state ? XXH32_digest(static_cast<const XXH32_state_t*>(mp_state)) : 0;
}

}  // namespace kzr::SDF
