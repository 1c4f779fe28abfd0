#pragma once
// kzr::BinaryKeyValueSerializer: records the serializer calls as compact
// binary records in one growable byte buffer, which can be replayed into any
// other serializer, taken out as bytes and turned back into a serializer, and
// digested into a 128-bit cache key.
//
// Records, with no header and no padding, numbers little-endian, doubles
// IEEE binary64: a value record is one type byte and its payload, and may be
// preceded by one key record.
//   1 text: the bytes, then a 0 byte      2 string: u32 length, bytes
//   3 byte string: u32 length, bytes      4 double (8 bytes)   5 null
//   6 size (u64)   7 int8   8 int32   9 int64   10 uint32   11 uint64
//   12 64-bit pair (low, then high 32 bits)   13/14 start/end of array
//   15/16 start/end of object   17 true   18 false
// Key records: 0x13 u8 length + bytes (1 to 255 bytes), 0x14 u32 length +
// bytes (longer), 0x15 int16 key, 0x16 int32 key. An empty key writes none.
// Type bytes 0 and 23 to 255 are not written; replay passes over them.
//
// Growth: the first block holds 128 bytes, later blocks double; a buffer past
// 0xFFFFF000 bytes throws StorageCapacityException ("required buffer exceeds
// maximum size"), a failed allocation BadAllocException; either way the
// buffer keeps what it had before the failing record.
//
// Bytes given to the constructor are taken unchecked; Replay reads them as
// untrusted: a record that runs past the end of the buffer (or a text with
// no 0 byte) stops the replay with kzr::Common::Exception, after the records
// before it have been replayed. Nothing outside the buffer is read.
//
// One thread at a time; GetBytes lends the buffer.
#include "Common/AlignedBufferStorage.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class BinaryKeyValueSerializer : public KeyValueSerializerBase {
public:
    // Empty, with no block.
    BinaryKeyValueSerializer() noexcept = default;
    // A copy of recorded bytes (no block for none).
    explicit BinaryKeyValueSerializer(StringRef buffer);
    BinaryKeyValueSerializer(const BinaryKeyValueSerializer&) = delete;
    BinaryKeyValueSerializer& operator=(const BinaryKeyValueSerializer&) = delete;
    ~BinaryKeyValueSerializer() override;

    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override;
    KeyValueSerializerBase& PutNull(StringRef key) override;
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override;
    KeyValueSerializerBase& PutInt8(StringRef key, Int8 value) override;
    KeyValueSerializerBase& PutInt32(StringRef key, Int32 value) override;
    KeyValueSerializerBase& PutInt64(StringRef key, Int64 value) override;
    KeyValueSerializerBase& PutUInt32(StringRef key, UInt32 value) override;
    KeyValueSerializerBase& PutUInt64(StringRef key, UInt64 value) override;
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override;
    KeyValueSerializerBase& PutInt64AsPair(StringRef key, Int64 value) override;
    KeyValueSerializerBase& PutSize(StringRef key, UInt64 value) override;
    KeyValueSerializerBase& PutCString(StringRef key, const char* value) override;

    KeyValueSerializerBase& PutStringAtIndex(Int32 key, StringRef value) override;
    KeyValueSerializerBase& PutNullAtIndex(Int32 key) override;
    KeyValueSerializerBase& PutBoolAtIndex(Int32 key, bool value) override;
    KeyValueSerializerBase& PutInt8AtIndex(Int32 key, Int8 value) override;
    KeyValueSerializerBase& PutInt32AtIndex(Int32 key, Int32 value) override;
    KeyValueSerializerBase& PutInt64AtIndex(Int32 key, Int64 value) override;
    KeyValueSerializerBase& PutUInt32AtIndex(Int32 key, UInt32 value) override;
    KeyValueSerializerBase& PutUInt64AtIndex(Int32 key, UInt64 value) override;
    KeyValueSerializerBase& PutDoubleAtIndex(Int32 key, double value) override;
    KeyValueSerializerBase& PutSizeAtIndex(Int32 key, UInt64 value) override;

    KeyValueSerializerBase& PutBytes(StringRef key, StringRef bytes) override;

    KeyValueSerializerBase& StartArray(StringRef key) override;
    KeyValueSerializerBase& StartArrayAtIndex(Int32 key) override;
    KeyValueSerializerBase& EndArray() override;
    KeyValueSerializerBase& StartObject(StringRef key) override;
    KeyValueSerializerBase& StartObjectAtIndex(Int32 key) override;
    KeyValueSerializerBase& EndObject() override;

    // Empties the buffer; the block stays for reuse.
    KeyValueSerializerBase& Reset() override;

    // The recorded bytes (null and 0 when empty); valid until the next
    // write, Reset or destruction.
    StringRef GetBytes() const noexcept;
    // Calls the target with the recorded stream, in recorded form.
    void Replay(KeyValueSerializerBase& target) const;

    struct Digest {
        UInt32 parts[4];
    };
    // The bytes cut in four parts of (size + 3) / 4 bytes (the last one
    // shorter or empty), each hashed with 32-bit xxHash; an empty part is 0.
    // Cached until the next write.
    Digest GetDigest();

private:
    // Reserves key and value record in one step and answers where the
    // payload goes.
    unsigned char* AppendKeyed(StringRef key, UInt8 type, UInt64 payload_bytes);
    unsigned char* AppendIndexed(Int32 key, UInt8 type, UInt64 payload_bytes);
    // Zero-filled room for n more bytes.
    unsigned char* Extend(UInt64 n);

    AlignedBufferStorage<unsigned char> m_buffer;
    UInt32 m_size = 0;
    Digest m_digest = {};
    bool m_digest_valid = false;
};

}  // namespace kzr
