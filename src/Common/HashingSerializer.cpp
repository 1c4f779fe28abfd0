/*
 * Each put turns its key and value into bytes and passes them to Feed, which keeps their order
 * across a fixed buffer and, once that overflows, an xxHash32 state. Every path ends in the same
 * few feed helpers, so two calls that feed the same bytes are the same to the digest, whatever
 * their types. GetHash closes the path: it hashes the buffer directly or finishes the running
 * state. Reset has to come between two streams hashed with one object, since both the fed bytes
 * and the kept result carry over otherwise.
 */
#include "Common/HashingSerializer.h"

#include <cstring>
#include <new>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace kzr {

// The 64 and the 8 repeat the size and alignment of m_state in the header, so they have to change
// together. The check needs the full state struct, which xxhash.h shows only with
// XXH_STATIC_LINKING_ONLY defined.
static_assert(sizeof(XXH32_state_t) <= sizeof(unsigned char[64]) && alignof(XXH32_state_t) <= 8,
              "HashingSerializer's storage holds an XXH32 state");

namespace {

// Distinct tokens for what has no bytes of its own.
constexpr UInt64 kHashNullToken = 0x4E554C4C5F4B5A52ull;
constexpr UInt64 kHashArrayStartToken = 0x5B41525241595F31ull;
constexpr UInt64 kHashObjectStartToken = 0x7B4F424A4543545Full;
constexpr UInt64 kHashArrayEndToken = 0x5D4152524159455Eull;
constexpr UInt64 kHashObjectEndToken = 0x7D4F424A45435445ull;

// Valid only once Flush has constructed a state in the storage; before that the array holds plain
// bytes and no XXH32 object.
XXH32_state_t* HashStateOf(unsigned char* storage) {
    return std::launder(reinterpret_cast<XXH32_state_t*>(storage));
}

}  // namespace

// m_buffer stays uninitialised; m_buffered bounds every read of it.
HashingSerializer::HashingSerializer(bool values_only, UInt32 seed) noexcept
    : m_values_only(values_only), m_seed(seed), m_state{} {}

void HashingSerializer::Feed(const void* data, std::size_t size) noexcept {
    m_started = true;
    if (size == 0) return;
    // m_buffered never exceeds kBufferBytes, so the subtraction cannot wrap. With 100 bytes held,
    // 28 more still fit; 40 more make Flush pass on the 100, after which the buffer holds just the
    // 40.
    if (size <= kBufferBytes - m_buffered) {
        std::memcpy(m_buffer + m_buffered, data, size);
        m_buffered += static_cast<UInt32>(size);
        return;
    }
    // The older bytes must enter the state before the new ones, as the digest depends on order.
    Flush();
    if (size >= kBufferBytes) {
        XXH32_update(HashStateOf(m_state), data, size);
        return;
    }
    std::memcpy(m_buffer, data, size);
    m_buffered = static_cast<UInt32>(size);
}

void HashingSerializer::Flush() noexcept {
    if (!m_streaming) {
        // Placement new starts the state's lifetime inside m_state, and the reset seeds it. This
        // happens once per stream, at the first overflow; a second reset would lose the bytes
        // already taken in.
        XXH32_reset(::new (static_cast<void*>(m_state)) XXH32_state_t, m_seed);
        m_streaming = true;
    }
    if (m_buffered != 0) XXH32_update(HashStateOf(m_state), m_buffer, m_buffered);
    m_buffered = 0;
}

// An empty key adds no bytes, so it hashes like no key at all.
void HashingSerializer::FeedKey(StringRef key) noexcept {
    if (!m_values_only && key.size() != 0) Feed(key.data(), key.size());
}

// The index goes in as four binary bytes, not as decimal text, so index 1 and the key "1" give
// different bytes.
void HashingSerializer::FeedIndex(Int32 key) noexcept {
    if (!m_values_only) FeedUInt32(static_cast<UInt32>(key));
}

void HashingSerializer::FeedUInt32(UInt32 value) noexcept {
    // Shifts fix the byte order whatever the machine's own is: 0x01020304 is fed as 04 03 02 01.
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value),
        static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 24),
    };
    Feed(bytes, sizeof bytes);
}

void HashingSerializer::FeedUInt64(UInt64 value) noexcept {
    FeedUInt32(static_cast<UInt32>(value));
    FeedUInt32(static_cast<UInt32>(value >> 32));
}

void HashingSerializer::FeedMarker(UInt64 token) noexcept { FeedUInt64(token); }

HashingSerializer& HashingSerializer::PutString(StringRef key, StringRef value) {
    FeedKey(key);
    if (value.size() != 0) Feed(value.data(), value.size());
    return *this;
}

HashingSerializer& HashingSerializer::PutNull(StringRef key) {
    FeedKey(key);
    // Fed in values-only mode too, so that a null still differs from an absent value.
    FeedMarker(kHashNullToken);
    return *this;
}

HashingSerializer& HashingSerializer::PutBool(StringRef key, bool value) {
    FeedKey(key);
    FeedUInt32(value ? 1u : 0u);
    return *this;
}

HashingSerializer& HashingSerializer::PutInt8(StringRef key, Int8 value) {
    FeedKey(key);
    // Sign-extended to four bytes, so -1 feeds FF FF FF FF, the same as PutInt32 would. The
    // indexed form feeds a single byte instead.
    FeedUInt32(static_cast<UInt32>(static_cast<Int32>(value)));
    return *this;
}

HashingSerializer& HashingSerializer::PutInt32(StringRef key, Int32 value) {
    FeedKey(key);
    FeedUInt32(static_cast<UInt32>(value));
    return *this;
}

HashingSerializer& HashingSerializer::PutInt64(StringRef key, Int64 value) {
    FeedKey(key);
    FeedUInt64(static_cast<UInt64>(value));
    return *this;
}

HashingSerializer& HashingSerializer::PutUInt32(StringRef key, UInt32 value) {
    FeedKey(key);
    FeedUInt32(value);
    return *this;
}

HashingSerializer& HashingSerializer::PutUInt64(StringRef key, UInt64 value) {
    FeedKey(key);
    FeedUInt64(value);
    return *this;
}

HashingSerializer& HashingSerializer::PutDoubleAtIndex(Int32 key, double value) {
    // Values only: the key's decimal text would not be fed, so it is not made.
    if (!m_values_only) {
        KeyValueSerializerBase::PutDoubleAtIndex(key, value);
        return *this;
    }
    return PutDouble(StringRef(), value);
}

HashingSerializer& HashingSerializer::PutDouble(StringRef key, double value) {
    UInt64 bits = 0;
    // The bit pattern is hashed, not the numeric value: 0.0 and -0.0 compare equal yet feed
    // different bytes.
    std::memcpy(&bits, &value, sizeof bits);
    FeedKey(key);
    FeedUInt64(bits);
    return *this;
}

HashingSerializer& HashingSerializer::PutInt64AsPair(StringRef key, Int64 value) {
    // The low half first, then the high half: the same bytes as the value.
    FeedKey(key);
    FeedUInt64(static_cast<UInt64>(value));
    return *this;
}

HashingSerializer& HashingSerializer::PutSize(StringRef key, UInt64 value) { return PutUInt64(key, value); }

HashingSerializer& HashingSerializer::PutStringAtIndex(Int32 key, StringRef value) {
    FeedIndex(key);
    if (value.size() != 0) Feed(value.data(), value.size());
    return *this;
}

HashingSerializer& HashingSerializer::PutCStringAtIndex(Int32 key, const char* value) {
    return PutStringAtIndex(key, StringRef(value));
}

HashingSerializer& HashingSerializer::PutNullAtIndex(Int32 key) {
    FeedIndex(key);
    FeedMarker(kHashNullToken);
    return *this;
}

HashingSerializer& HashingSerializer::PutBoolAtIndex(Int32 key, bool value) {
    FeedIndex(key);
    FeedUInt32(value ? 1u : 0u);
    return *this;
}

HashingSerializer& HashingSerializer::PutInt8AtIndex(Int32 key, Int8 value) {
    FeedIndex(key);
    const auto byte = static_cast<unsigned char>(value);
    Feed(&byte, 1);
    return *this;
}

HashingSerializer& HashingSerializer::PutInt32AtIndex(Int32 key, Int32 value) {
    FeedIndex(key);
    FeedUInt32(static_cast<UInt32>(value));
    return *this;
}

HashingSerializer& HashingSerializer::PutInt64AtIndex(Int32 key, Int64 value) {
    FeedIndex(key);
    FeedUInt64(static_cast<UInt64>(value));
    return *this;
}

HashingSerializer& HashingSerializer::PutUInt32AtIndex(Int32 key, UInt32 value) {
    FeedIndex(key);
    FeedUInt32(value);
    return *this;
}

HashingSerializer& HashingSerializer::PutUInt64AtIndex(Int32 key, UInt64 value) {
    FeedIndex(key);
    FeedUInt64(value);
    return *this;
}

HashingSerializer& HashingSerializer::StartArray(StringRef key) {
    if (!m_values_only) {
        // The marker comes before the key here, while the puts feed their key first. In
        // values-only mode neither is fed, so nesting leaves no trace: [1, [2]] and [1, 2] feed
        // the same bytes.
        FeedMarker(kHashArrayStartToken);
        FeedKey(key);
    }
    return *this;
}

HashingSerializer& HashingSerializer::EndArray() {
    if (!m_values_only) FeedMarker(kHashArrayEndToken);
    return *this;
}

HashingSerializer& HashingSerializer::StartObject(StringRef key) {
    if (!m_values_only) {
        FeedMarker(kHashObjectStartToken);
        FeedKey(key);
    }
    return *this;
}

HashingSerializer& HashingSerializer::EndObject() {
    if (!m_values_only) FeedMarker(kHashObjectEndToken);
    return *this;
}

// The old state's bytes may stay in m_state: with m_streaming false, the next overflow constructs
// and seeds a new one over them. The seed and the values-only choice are kept.
HashingSerializer& HashingSerializer::Reset() {
    m_started = false;
    m_streaming = false;
    m_buffered = 0;
    m_digest = 0;
    m_cached = 0;
    return *this;
}

UInt32 HashingSerializer::GetHash() {
    if (m_cached != 0) return m_cached;
    // Streaming has to be tested first: by then the buffer holds only the stream's tail, and
    // hashing it alone would miss everything flushed earlier.
    if (m_streaming) {
        Flush();
        m_digest = XXH32_digest(HashStateOf(m_state));
    } else if (m_started) {
        // Reached while all fed bytes still fit in the buffer, up to and including 128; no state
        // is set up.
        m_digest = XXH32(m_buffer, m_buffered, m_seed);
    }
    m_cached = m_digest;
    return m_cached;
}

}  // namespace kzr
