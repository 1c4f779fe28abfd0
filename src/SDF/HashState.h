#pragma once
// kzr::SDF::HashState: the running 32-bit xxHash (XXH32) that AddToHash and
// AddShallowToHash feed. The state is seeded with 0x0B3F21C0 on the first
// update, so a state that is never fed costs nothing and digests to 0.
// Integers are fed as their four bytes, least significant first.
#include <cstddef>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::SDF {

class HashState {
public:
    static constexpr UInt32 kSeed = 0x0B3F21C0u;

    HashState() noexcept = default;
    HashState(const HashState&) = delete;
    HashState& operator=(const HashState&) = delete;

    // Seeds the state unless that happened already.
    void Start() noexcept;
    bool IsStarted() const noexcept { return mp_state != nullptr; }

    // Each update starts the state when needed; an empty range feeds nothing.
    void Update(const void* data, std::size_t size) noexcept;
    void Update(StringRef bytes) noexcept { Update(bytes.data(), bytes.size()); }
    void UpdateInt32(Int32 value) noexcept { UpdateUInt32(static_cast<UInt32>(value)); }
    void UpdateUInt32(UInt32 value) noexcept;

    // The digest of everything fed so far; 0 when the state was never started.
    UInt32 Digest() const noexcept;

private:
    // Room for the library's XXH32 state (48 bytes in xxHash 0.8), which
    // stays out of this header; HashState.cpp checks that it fits.
    alignas(8) unsigned char m_storage[64];
    void* mp_state = nullptr;
};

}  // namespace kzr::SDF
