#pragma once
// kzr::HashingSerializer: reduces a serializer call stream to one 32-bit
// xxHash32 digest, so that equal streams (equal styles, say) can be found in
// a hash table. Digests are equal for equal streams within one run; they are
// never stored, so the marker tokens below may change between builds.
//
// Values are fed as their little-endian bytes (doubles as their 8 IEEE 754
// bytes); texts as their bytes. With values-only set, keys and the array and
// object markers are left out, so only the values (and nulls) count. Nothing
// is allocated: the fed bytes gather in a small buffer inside the
// serializer, a short stream is hashed in one pass, and the streaming state
// is set up only when the buffer overflows (the digest is the same).
#include <cstddef>

#include "Common/KeyValueSerializerBase.h"

namespace kzr {

class HashingSerializer : public KeyValueSerializerBase {
public:
    static constexpr UInt32 kSeed = 0x0B3F21C0u;

    // The seed is for checking the digests against other tools.
    explicit HashingSerializer(bool values_only, UInt32 seed = kSeed) noexcept;

    HashingSerializer& PutString(StringRef key, StringRef value) override;
    HashingSerializer& PutNull(StringRef key) override;
    HashingSerializer& PutBool(StringRef key, bool value) override;
    HashingSerializer& PutInt8(StringRef key, Int8 value) override;
    HashingSerializer& PutInt32(StringRef key, Int32 value) override;
    HashingSerializer& PutInt64(StringRef key, Int64 value) override;
    HashingSerializer& PutUInt32(StringRef key, UInt32 value) override;
    HashingSerializer& PutUInt64(StringRef key, UInt64 value) override;
    HashingSerializer& PutDouble(StringRef key, double value) override;
    HashingSerializer& PutInt64AsPair(StringRef key, Int64 value) override;
    HashingSerializer& PutSize(StringRef key, UInt64 value) override;

    HashingSerializer& PutStringAtIndex(Int32 key, StringRef value) override;
    HashingSerializer& PutCStringAtIndex(Int32 key, const char* value) override;
    HashingSerializer& PutNullAtIndex(Int32 key) override;
    HashingSerializer& PutBoolAtIndex(Int32 key, bool value) override;
    HashingSerializer& PutInt8AtIndex(Int32 key, Int8 value) override;
    HashingSerializer& PutInt32AtIndex(Int32 key, Int32 value) override;
    HashingSerializer& PutInt64AtIndex(Int32 key, Int64 value) override;
    HashingSerializer& PutUInt32AtIndex(Int32 key, UInt32 value) override;
    HashingSerializer& PutUInt64AtIndex(Int32 key, UInt64 value) override;
    HashingSerializer& PutDoubleAtIndex(Int32 key, double value) override;

    HashingSerializer& StartArray(StringRef key) override;
    HashingSerializer& EndArray() override;
    HashingSerializer& StartObject(StringRef key) override;
    HashingSerializer& EndObject() override;

    // Forgets everything fed: the next feed starts again from the seed.
    HashingSerializer& Reset() override;

    // The digest of everything fed so far, 0 when nothing was. The first
    // result is kept: later calls return it even after further puts, until
    // Reset.
    UInt32 GetHash();

private:
    static constexpr std::size_t kBufferBytes = 128;

    void Feed(const void* data, std::size_t size) noexcept;
    // Moves the buffered bytes into the streaming state (set up first).
    void Flush() noexcept;
    void FeedKey(StringRef key) noexcept;
    void FeedIndex(Int32 key) noexcept;
    void FeedUInt32(UInt32 value) noexcept;
    void FeedUInt64(UInt64 value) noexcept;
    void FeedMarker(UInt64 token) noexcept;

    bool m_values_only;
    UInt32 m_seed;
    // The xxHash32 streaming state, kept here so no call allocates.
    alignas(8) unsigned char m_state[64];
    bool m_started = false;
    bool m_streaming = false;  // the state holds the bytes before the buffer's
    UInt32 m_buffered = 0;
    unsigned char m_buffer[kBufferBytes];
    UInt32 m_digest = 0;
    UInt32 m_cached = 0;  // 0: none
};

}  // namespace kzr
