/*
 * Writes key/value calls as a compact run of byte records and plays such a run back into another
 * serializer. A record is an optional key prefix, a type byte and a payload whose size follows
 * from the type, from a stored length or from a closing zero. The Put and Start methods go through
 * AppendKeyed or AppendIndexed, which reserve the whole record with one Extend and return the
 * place for the payload. Replay parses the same layout, holding a key until the record after it.
 * GetDigest hashes the bytes and keeps the result until Extend or Reset marks it stale.
 */
#include "Common/BinaryKeyValueSerializer.h"

#include <xxhash.h>

#include <cstring>

#include "Common/Exception.h"

namespace kzr {
namespace {

// These values are the bytes in the buffer, so renumbering them makes existing buffers unreadable
// and changes their digests. The last four mark key prefixes, not values; they continue at 19 to
// 22, clear of the value types that end at 18.
enum KvRecordType : UInt8 {
    kKvText = 1,
    kKvString = 2,
    kKvByteString = 3,
    kKvDouble = 4,
    kKvNull = 5,
    kKvSize = 6,
    kKvInt8 = 7,
    kKvInt32 = 8,
    kKvInt64 = 9,
    kKvUInt32 = 10,
    kKvUInt64 = 11,
    kKvPair = 12,
    kKvStartArray = 13,
    kKvEndArray = 14,
    kKvStartObject = 15,
    kKvEndObject = 16,
    kKvTrue = 17,
    kKvFalse = 18,
    kKvShortKey = 0x13,
    kKvLongKey = 0x14,
    kKvSmallIndex = 0x15,
    kKvIndex = 0x16,
};

// Part of every digest: with another seed, equal buffers no longer match digests computed before.
constexpr UInt32 kKvDigestSeed = 0x0B3F21C0u;

// The store and load helpers work byte by byte, lowest byte first. That makes the format
// independent of the host's byte order and lets numbers sit at unaligned offsets, which they do
// after keys of arbitrary length.
void KvStore16(unsigned char* p, UInt16 v) noexcept {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void KvStore32(unsigned char* p, UInt32 v) noexcept {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void KvStore64(unsigned char* p, UInt64 v) noexcept {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

UInt16 KvLoad16(const unsigned char* p) noexcept { return static_cast<UInt16>(p[0] | (p[1] << 8)); }

UInt32 KvLoad32(const unsigned char* p) noexcept {
    UInt32 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

UInt64 KvLoad64(const unsigned char* p) noexcept {
    UInt64 v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Copies the bit pattern, so negative zero and NaN payloads survive a round trip.
UInt64 KvDoubleBits(double value) noexcept {
    UInt64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double KvBitsDouble(UInt64 bits) noexcept {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

[[noreturn]] void KvReportTruncated(UInt32 offset) {
    KZR_FAIL("Truncated key/value record at offset %u", offset);
}

}  // namespace

// Takes over a copy of recorded bytes without checking them; a malformed record shows up only when
// Replay reaches it.
BinaryKeyValueSerializer::BinaryKeyValueSerializer(StringRef buffer) {
    if (buffer.empty()) return;
    std::memcpy(Extend(buffer.size()), buffer.data(), buffer.size());
}

BinaryKeyValueSerializer::~BinaryKeyValueSerializer() { m_buffer.Free(); }

// Appends n zeroed bytes and returns a pointer to the first. Growing may move the buffer, so the
// pointer holds only until the next Extend, and views handed to the Put methods must not point
// into this buffer.
unsigned char* BinaryKeyValueSerializer::Extend(UInt64 n) {
    // Added in 64 bits, so a large n cannot wrap to a small number and pass the capacity test.
    const UInt64 required = UInt64{m_size} + n;
    if (required > m_buffer.Capacity()) m_buffer.GrowHeapArray(m_size, required);
    unsigned char* out = m_buffer.Data() + m_size;
    // After Reset the block still holds old bytes. PutCString depends on this clearing for its
    // closing zero.
    std::memset(out, 0, static_cast<std::size_t>(n));
    m_size = static_cast<UInt32>(required);
    m_digest_valid = false;
    return out;
}

// Reserves prefix, type and payload together and returns the start of the payload, which the
// caller must fill with no more than payload_bytes. An Int32 under a key of 3 bytes takes 3 + 3 +
// 4 = 10 bytes: marker, length, key, type, value.
unsigned char* BinaryKeyValueSerializer::AppendKeyed(StringRef key, UInt8 type, UInt64 payload_bytes) {
    const UInt32 k = key.size();
    unsigned char* out;
    // No prefix is written for an empty key; Replay then passes an empty key by itself.
    if (k == 0) {
        out = Extend(1 + payload_bytes);
    } else if (k <= 255) {
        // The 3 extra bytes are the marker, a one-byte length and the type, which is why this form
        // ends at 255.
        out = Extend(UInt64{k} + 3 + payload_bytes);
        *out++ = kKvShortKey;
        *out++ = static_cast<unsigned char>(k);
        std::memcpy(out, key.data(), k);
        out += k;
    } else {
        // Here the extra bytes are the marker, four bytes of length and the type.
        out = Extend(UInt64{k} + 6 + payload_bytes);
        *out++ = kKvLongKey;
        KvStore32(out, k);
        out += 4;
        std::memcpy(out, key.data(), k);
        out += k;
    }
    *out++ = type;
    return out;
}

// The counterpart of AppendKeyed for integer keys, with the same contract for the returned
// pointer.
unsigned char* BinaryKeyValueSerializer::AppendIndexed(Int32 key, UInt8 type, UInt64 payload_bytes) {
    unsigned char* out;
    // Keys that fit 16 signed bits save two bytes: 32767 takes the short form, 32768 the long one.
    // The choice depends on the key alone, so the same calls always give the same bytes and the
    // same digest.
    if (key >= -32768 && key <= 32767) {
        out = Extend(4 + payload_bytes);
        *out++ = kKvSmallIndex;
        KvStore16(out, static_cast<UInt16>(key));
        out += 2;
    } else {
        out = Extend(6 + payload_bytes);
        *out++ = kKvIndex;
        KvStore32(out, static_cast<UInt32>(key));
        out += 4;
    }
    *out++ = type;
    return out;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutString(StringRef key, StringRef value) {
    // The payload is a four-byte length and the bytes, so the value may contain zero bytes. An
    // empty value is just the length 0.
    unsigned char* out = AppendKeyed(key, kKvString, UInt64{4} + value.size());
    KvStore32(out, value.size());
    if (!value.empty()) std::memcpy(out + 4, value.data(), value.size());
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutNull(StringRef key) {
    AppendKeyed(key, kKvNull, 0);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutBool(StringRef key, bool value) {
    // The type byte itself carries the value, so there is no payload.
    AppendKeyed(key, value ? kKvTrue : kKvFalse, 0);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt8(StringRef key, Int8 value) {
    *AppendKeyed(key, kKvInt8, 1) = static_cast<unsigned char>(value);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt32(StringRef key, Int32 value) {
    KvStore32(AppendKeyed(key, kKvInt32, 4), static_cast<UInt32>(value));
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt64(StringRef key, Int64 value) {
    KvStore64(AppendKeyed(key, kKvInt64, 8), static_cast<UInt64>(value));
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutUInt32(StringRef key, UInt32 value) {
    KvStore32(AppendKeyed(key, kKvUInt32, 4), value);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutUInt64(StringRef key, UInt64 value) {
    KvStore64(AppendKeyed(key, kKvUInt64, 8), value);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutDouble(StringRef key, double value) {
    KvStore64(AppendKeyed(key, kKvDouble, 8), KvDoubleBits(value));
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt64AsPair(StringRef key, Int64 value) {
    // Low half first, then the high one: the bytes of a little-endian value.
    KvStore64(AppendKeyed(key, kKvPair, 8), static_cast<UInt64>(value));
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutSize(StringRef key, UInt64 value) {
    // Stored like an unsigned 64-bit value, but under its own type so that Replay reaches PutSize.
    KvStore64(AppendKeyed(key, kKvSize, 8), value);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutCString(StringRef key, const char* value) {
    const StringRef text(value);
    // One byte more than the text is reserved and left as Extend zeroed it; that is the terminator
    // Replay searches for.
    unsigned char* out = AppendKeyed(key, kKvText, UInt64{text.size()} + 1);
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutStringAtIndex(Int32 key, StringRef value) {
    unsigned char* out = AppendIndexed(key, kKvString, UInt64{4} + value.size());
    KvStore32(out, value.size());
    if (!value.empty()) std::memcpy(out + 4, value.data(), value.size());
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutNullAtIndex(Int32 key) {
    AppendIndexed(key, kKvNull, 0);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutBoolAtIndex(Int32 key, bool value) {
    AppendIndexed(key, value ? kKvTrue : kKvFalse, 0);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt8AtIndex(Int32 key, Int8 value) {
    *AppendIndexed(key, kKvInt8, 1) = static_cast<unsigned char>(value);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt32AtIndex(Int32 key, Int32 value) {
    KvStore32(AppendIndexed(key, kKvInt32, 4), static_cast<UInt32>(value));
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutInt64AtIndex(Int32 key, Int64 value) {
    KvStore64(AppendIndexed(key, kKvInt64, 8), static_cast<UInt64>(value));
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutUInt32AtIndex(Int32 key, UInt32 value) {
    KvStore32(AppendIndexed(key, kKvUInt32, 4), value);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutUInt64AtIndex(Int32 key, UInt64 value) {
    KvStore64(AppendIndexed(key, kKvUInt64, 8), value);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutDoubleAtIndex(Int32 key, double value) {
    KvStore64(AppendIndexed(key, kKvDouble, 8), KvDoubleBits(value));
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutSizeAtIndex(Int32 key, UInt64 value) {
    KvStore64(AppendIndexed(key, kKvSize, 8), value);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::PutBytes(StringRef key, StringRef bytes) {
    // Laid out like PutString; only the type byte tells Replay to hand the value to PutBytes.
    unsigned char* out = AppendKeyed(key, kKvByteString, UInt64{4} + bytes.size());
    KvStore32(out, bytes.size());
    if (!bytes.empty()) std::memcpy(out + 4, bytes.data(), bytes.size());
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::StartArray(StringRef key) {
    // The start record holds no element count or length. Nothing here checks nesting, so the
    // caller has to pair each start with its end.
    AppendKeyed(key, kKvStartArray, 0);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::StartArrayAtIndex(Int32 key) {
    AppendIndexed(key, kKvStartArray, 0);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::EndArray() {
    *Extend(1) = kKvEndArray;
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::StartObject(StringRef key) {
    AppendKeyed(key, kKvStartObject, 0);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::StartObjectAtIndex(Int32 key) {
    AppendIndexed(key, kKvStartObject, 0);
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::EndObject() {
    *Extend(1) = kKvEndObject;
    return *this;
}

KeyValueSerializerBase& BinaryKeyValueSerializer::Reset() {
    // Only the length is dropped; the block stays for the next records.
    m_size = 0;
    m_digest_valid = false;
    return *this;
}

StringRef BinaryKeyValueSerializer::GetBytes() const noexcept {
    // A view into the live buffer: a later write may move the bytes or, after Reset, overwrite
    // them.
    return StringRef(reinterpret_cast<const char*>(m_buffer.Data()), m_size);
}

// Turns each record back into the call that wrote it, in order. Keys and string values reach the
// target as views into this buffer, so it must stay unchanged for the duration. A truncated record
// throws after the calls for the earlier records have already been made.
void BinaryKeyValueSerializer::Replay(KeyValueSerializerBase& target) const {
    if (&target == this) {
        // Writing into the buffer being read would move it under the reader:
        // replay a copy, which appends the records once more.
        BinaryKeyValueSerializer copy(GetBytes());
        // The target differs from the copy, so this goes only one level deep.
        copy.Replay(target);
        return;
    }
    const unsigned char* const data = m_buffer.Data();
    const UInt32 size = m_size;
    UInt32 pos = 0;
    StringRef text_key;
    Int32 index_key = 0;
    bool has_index_key = false;

    // Every read is checked against the bytes left: the buffer may come
    // from outside.
    auto need = [&](UInt64 n) {
        // Since pos does not pass size, the subtraction cannot wrap. With 10 bytes in total and
        // pos at 7, need(4) fails because 3 are left.
        if (n > size - pos) KvReportTruncated(pos);
    };
    // Reads a four-byte length and checks that as many bytes follow it. On return pos stands at
    // the first of them, and the caller moves past them.
    auto take_length = [&]() -> UInt32 {
        need(4);
        const UInt32 n = KvLoad32(data + pos);
        pos += 4;
        need(n);
        return n;
    };

    while (pos < size) {
        // Remembers where the type byte is, for the report of a text without a terminator.
        const UInt32 record = pos;
        const UInt8 type = data[pos++];
        const char* const at = reinterpret_cast<const char*>(data + pos);
        switch (type) {
            // The key cases end in continue, which skips the clearing at the bottom of the loop
            // and so carries the key to the next record. Of several prefixes in a row the last one
            // counts, as each replaces the kind set before.
            case kKvShortKey: {
                need(1);
                const UInt32 n = data[pos++];
                need(n);
                text_key = StringRef(reinterpret_cast<const char*>(data + pos), n);
                has_index_key = false;
                pos += n;
                continue;
            }
            case kKvLongKey: {
                const UInt32 n = take_length();
                text_key = StringRef(reinterpret_cast<const char*>(data + pos), n);
                has_index_key = false;
                pos += n;
                continue;
            }
            case kKvSmallIndex:
                need(2);
                // The cast through Int16 restores the sign: stored 0xFFFF becomes -1, not 65535.
                index_key = static_cast<Int16>(KvLoad16(data + pos));
                has_index_key = true;
                text_key = StringRef();
                pos += 2;
                continue;
            case kKvIndex:
                need(4);
                index_key = static_cast<Int32>(KvLoad32(data + pos));
                has_index_key = true;
                text_key = StringRef();
                pos += 4;
                continue;
            case kKvText: {
                // The target gets a bare pointer, so a zero byte must be found within the buffer
                // first. The search is bounded by the bytes left; with none left it finds nothing
                // and the record is reported.
                const void* end = std::memchr(at, 0, size - pos);
                if (!end) KvReportTruncated(record);
                if (has_index_key) {
                    target.PutCStringAtIndex(index_key, at);
                } else {
                    target.PutCString(text_key, at);
                }
                // Continues behind the terminator: text at 5 with its zero at 7 leaves pos at 8.
                pos = static_cast<UInt32>(static_cast<const unsigned char*>(end) - data) + 1;
                break;
            }
            case kKvString: {
                const UInt32 n = take_length();
                const StringRef value(reinterpret_cast<const char*>(data + pos), n);
                if (has_index_key) {
                    target.PutStringAtIndex(index_key, value);
                } else {
                    target.PutString(text_key, value);
                }
                pos += n;
                break;
            }
            case kKvByteString: {
                const UInt32 n = take_length();
                // PutBytes writes this type with a text key or with none, so there is no index
                // form to choose.
                target.PutBytes(text_key, StringRef(reinterpret_cast<const char*>(data + pos), n));
                pos += n;
                break;
            }
            case kKvDouble: {
                need(8);
                const double value = KvBitsDouble(KvLoad64(data + pos));
                if (has_index_key) {
                    target.PutDoubleAtIndex(index_key, value);
                } else {
                    target.PutDouble(text_key, value);
                }
                pos += 8;
                break;
            }
            case kKvNull:
                if (has_index_key) {
                    target.PutNullAtIndex(index_key);
                } else {
                    target.PutNull(text_key);
                }
                break;
            case kKvSize: {
                need(8);
                const UInt64 value = KvLoad64(data + pos);
                if (has_index_key) {
                    target.PutSizeAtIndex(index_key, value);
                } else {
                    target.PutSize(text_key, value);
                }
                pos += 8;
                break;
            }
            case kKvInt8: {
                need(1);
                const Int8 value = static_cast<Int8>(data[pos]);
                if (has_index_key) {
                    target.PutInt8AtIndex(index_key, value);
                } else {
                    target.PutInt8(text_key, value);
                }
                pos += 1;
                break;
            }
            case kKvInt32: {
                need(4);
                const Int32 value = static_cast<Int32>(KvLoad32(data + pos));
                if (has_index_key) {
                    target.PutInt32AtIndex(index_key, value);
                } else {
                    target.PutInt32(text_key, value);
                }
                pos += 4;
                break;
            }
            case kKvInt64: {
                need(8);
                const Int64 value = static_cast<Int64>(KvLoad64(data + pos));
                if (has_index_key) {
                    target.PutInt64AtIndex(index_key, value);
                } else {
                    target.PutInt64(text_key, value);
                }
                pos += 8;
                break;
            }
            case kKvUInt32: {
                need(4);
                const UInt32 value = KvLoad32(data + pos);
                if (has_index_key) {
                    target.PutUInt32AtIndex(index_key, value);
                } else {
                    target.PutUInt32(text_key, value);
                }
                pos += 4;
                break;
            }
            case kKvUInt64: {
                need(8);
                const UInt64 value = KvLoad64(data + pos);
                if (has_index_key) {
                    target.PutUInt64AtIndex(index_key, value);
                } else {
                    target.PutUInt64(text_key, value);
                }
                pos += 8;
                break;
            }
            case kKvPair: {
                need(8);
                // Rebuilt from two halves, the low one first: low = 1 and high = 2 give
                // 0x200000001.
                const UInt64 low = KvLoad32(data + pos);
                const UInt64 high = KvLoad32(data + pos + 4);
                const Int64 value = static_cast<Int64>((high << 32) | low);
                if (has_index_key) {
                    target.PutInt64AsPairAtIndex(index_key, value);
                } else {
                    target.PutInt64AsPair(text_key, value);
                }
                pos += 8;
                break;
            }
            case kKvStartArray:
                if (has_index_key) {
                    target.StartArrayAtIndex(index_key);
                } else {
                    target.StartArray(text_key);
                }
                break;
            case kKvEndArray:
                // An end record takes no key; one that precedes it is dropped by the clearing
                // below.
                target.EndArray();
                break;
            case kKvStartObject:
                if (has_index_key) {
                    target.StartObjectAtIndex(index_key);
                } else {
                    target.StartObject(text_key);
                }
                break;
            case kKvEndObject:
                target.EndObject();
                break;
            case kKvTrue:
            case kKvFalse:
                if (has_index_key) {
                    target.PutBoolAtIndex(index_key, type == kKvTrue);
                } else {
                    target.PutBool(text_key, type == kKvTrue);
                }
                break;
            // The position is already past the type byte, so reading resumes at the very next
            // byte, and a pending key is discarded.
            default:
                // Not a type this class writes: a one-byte record.
                break;
        }
        // A key applies to the one record after it.
        text_key = StringRef();
        has_index_key = false;
    }
}

// Hashes the buffer as four consecutive quarters, one 32-bit hash each, and caches the result, so
// repeated calls without a write between them cost nothing. It covers the raw bytes: the same
// number written as Int32 and as Int64 gives different digests.
BinaryKeyValueSerializer::Digest BinaryKeyValueSerializer::GetDigest() {
    if (m_digest_valid) return m_digest;
    const UInt32 n = m_size;
    // The quarter size rounded up, in 64 bits so that adding 3 cannot wrap. For 10 bytes q is 3,
    // and the ranges are 0-3, 3-6, 6-9 and 9-10.
    const UInt64 q = (UInt64{n} + 3) / 4;
    const unsigned char* data = m_buffer.Data();
    for (UInt32 i = 0; i < 4; ++i) {
        // Both bounds are clamped to n, as rounding up can push the later quarters past the end.
        // With 5 bytes q is 2 and the last quarter would begin at 6; it becomes 5-5, is empty, and
        // its part is 0.
        const UInt64 begin = q * i < n ? q * i : n;
        const UInt64 end = i == 3 ? n : (q * (i + 1) < n ? q * (i + 1) : n);
        m_digest.parts[i] =
            end > begin ? XXH32(data + begin, static_cast<std::size_t>(end - begin), kKvDigestSeed) : 0;
    }
    m_digest_valid = true;
    return m_digest;
}

}  // namespace kzr
