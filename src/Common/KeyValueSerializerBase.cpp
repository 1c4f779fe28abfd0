/*
 * Reduces the wide set of typed puts to the few an implementation must provide. Integers go
 * through PutDouble, integer keys become decimal text and go on to the put that takes a text key,
 * and worker values, dictionaries and bytes are taken apart into further puts. These steps are
 * virtual calls, so an override of PutInt32, for example, also receives what PutInt32AtIndex and
 * the integers inside a WorkerVar send. Nothing is kept between calls.
 */
#include "Common/KeyValueSerializerBase.h"

#include "Common/IntegerText.h"
#include "Common/StringStream.h"
#include "Common/WorkerVar.h"

namespace kzr {
namespace {

// The decimal text of an integer key.
class KvIndexKey {
public:
    // The conversion fills m_text and answers the length, so one call sets both fields.
    explicit KvIndexKey(Int32 key) noexcept : m_size(Int32ToBaseString(key, m_text, 10)) {}
    // The view points into this object. A temporary passed as an argument lives until the put
    // returns, so an implementation that needs the key later must copy its bytes.
    operator StringRef() const noexcept { return StringRef(m_text, m_size); }

private:
    char m_text[kInt32TextBytes];
    UInt32 m_size;
};

double KvUInt64ToDouble(UInt64 value) noexcept {
    // Below 2^63 the value fits a signed 64-bit integer and converts directly, with one rounding.
    if (value < (UInt64(1) << 63)) return static_cast<double>(static_cast<Int64>(value));
    // Halving with the dropped bit kept (sticky) rounds the same way as the
    // full value would.
    UInt64 half = (value >> 1) | (value & 1);
    // The doubling is exact, so only the conversion rounds. For 2^63 + 1025, half is 2^62 + 513,
    // which rounds up to 2^62 + 1024 and doubles to 2^63 + 2048. Without the kept bit it would be
    // the tie 2^62 + 512, which rounds to even and ends as 2^63.
    return static_cast<double>(static_cast<Int64>(half)) * 2.0;
}

}  // namespace

KeyValueSerializerBase& KeyValueSerializerBase::PutInt8(StringRef key, Int8 value) {
    return PutDouble(key, static_cast<double>(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt32(StringRef key, Int32 value) {
    return PutDouble(key, static_cast<double>(value));
}

// Integers up to 2^53 in magnitude stay exact; beyond that neighbours can merge, as
// 9007199254740993 becomes 9007199254740992. PutInt64AsPair keeps all the bits.
KeyValueSerializerBase& KeyValueSerializerBase::PutInt64(StringRef key, Int64 value) {
    return PutDouble(key, static_cast<double>(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutUInt32(StringRef key, UInt32 value) {
    return PutDouble(key, static_cast<double>(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutUInt64(StringRef key, UInt64 value) {
    return PutDouble(key, KvUInt64ToDouble(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt64AsPair(StringRef key, Int64 value) {
    const UInt64 bits = static_cast<UInt64>(value);
    KeyValueSerializerBase& items = StartArray(key);
    // Low half first: 2^32 + 5 gives 5 and 1, and -2 gives -2 and -1. A reader must turn the low
    // half back into an unsigned number before joining the two.
    items.PutInt32(StringRef(), static_cast<Int32>(static_cast<UInt32>(bits)));
    items.PutInt32(StringRef(), static_cast<Int32>(static_cast<UInt32>(bits >> 32)));
    return EndArray();
}

KeyValueSerializerBase& KeyValueSerializerBase::PutDoublePair(StringRef key, double first,
                                                              double second) {
    KeyValueSerializerBase& items = StartArray(key);
    items.PutDouble(StringRef(), first);
    items.PutDouble(StringRef(), second);
    return EndArray();
}

KeyValueSerializerBase& KeyValueSerializerBase::PutSize(StringRef key, UInt64 value) {
    return PutUInt64(key, value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutCString(StringRef key, const char* value) {
    return PutString(key, StringRef(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutStringAtIndex(Int32 key, StringRef value) {
    return PutString(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutNullAtIndex(Int32 key) {
    return PutNull(KvIndexKey(key));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutBoolAtIndex(Int32 key, bool value) {
    return PutBool(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt8AtIndex(Int32 key, Int8 value) {
    return PutInt8(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt32AtIndex(Int32 key, Int32 value) {
    return PutInt32(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt64AtIndex(Int32 key, Int64 value) {
    return PutInt64(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutUInt32AtIndex(Int32 key, UInt32 value) {
    return PutUInt32(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutUInt64AtIndex(Int32 key, UInt64 value) {
    return PutUInt64(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutDoubleAtIndex(Int32 key, double value) {
    return PutDouble(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt64AsPairAtIndex(Int32 key, Int64 value) {
    return PutInt64AsPair(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutSizeAtIndex(Int32 key, UInt64 value) {
    return PutSize(KvIndexKey(key), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutCStringAtIndex(Int32 key, const char* value) {
    return PutStringAtIndex(key, StringRef(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutWorkerVar(StringRef key, const WorkerVar& value) {
    switch (value.GetType()) {
        case WorkerVar::e_null:
            return PutNull(key);
        case WorkerVar::e_bool:
            return PutBool(key, value.AsBool());
        case WorkerVar::e_int:
            return PutInt32(key, value.AsInt());
        case WorkerVar::e_double:
            return PutDouble(key, value.AsDouble());
        case WorkerVar::e_string:
            return PutString(key, value.AsStringRef());
        case WorkerVar::e_dict:
            StartObject(key);
            PutWorkerVarMembers(value);
            return EndObject();
        case WorkerVar::e_array: {
            StartArray(key);
            const UInt32 count = value.Size();
            // Elements carry no index, and an undefined one writes nothing, so those after it move
            // up one place in the output.
            for (UInt32 i = 0; i < count; ++i) PutWorkerVar(StringRef(), value.At(i));
            return EndArray();
        }
        case WorkerVar::e_array_buffer: {
            StartObject(key);
            const UInt8* data = value.ArrayBufferData();
            // The address and the size are written, not the bytes, so the output is of use only in
            // this process and while the buffer lives.
            PutSize("__kzr_ab_ptr", reinterpret_cast<UInt64>(data));
            PutUInt32("__kzr_ab_size", value.ArrayBufferSize());
            return EndObject();
        }
        default:
            return *this;
    }
}

KeyValueSerializerBase& KeyValueSerializerBase::PutWorkerVarMembers(const WorkerVar& dict) {
    for (const auto& entry : dict.DictRange()) {
        const WorkerVar& key = entry.first;
        if (key.GetType() == WorkerVar::e_int) {
            // An integer key 5 and a string key "5" both come out as "5"; nothing here merges
            // them.
            PutWorkerVar(KvIndexKey(key.AsInt()), entry.second);
        } else if (key.GetType() == WorkerVar::e_string) {
            PutWorkerVar(key.AsStringRef(), entry.second);
        }
    }
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerBase::PutBytes(StringRef key, StringRef bytes) {
    static const char kDigits[] = "0123456789abcdef";
    FlexStringStream<256> text;
    UInt32 left = bytes.size();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
    // In chunks so that the doubled length never wraps past 32 bits; the
    // stream reports a text beyond its limit.
    while (left != 0) {
        // At most 2^30 bytes a round, so chunk * 2 is at most 2^31. An input of 0x50000000 bytes
        // takes two rounds, 0x40000000 and then 0x10000000; an empty one takes none and puts an
        // empty text.
        const UInt32 chunk = left < 0x40000000u ? left : 0x40000000u;
        char* out = text.Extend(chunk * 2);
        for (UInt32 i = 0; i < chunk; ++i) {
            // High four bits first, so the byte 0xAF gives "af". Reading through unsigned char
            // keeps the index within 0 to 15.
            out[2 * i] = kDigits[in[i] >> 4];
            out[2 * i + 1] = kDigits[in[i] & 15];
        }
        in += chunk;
        left -= chunk;
    }
    return PutString(key, text.GetStringRef());
}

KeyValueSerializerBase& KeyValueSerializerBase::StartArrayAtIndex(Int32 key) {
    return StartArray(KvIndexKey(key));
}

KeyValueSerializerBase& KeyValueSerializerBase::StartObjectWithMembers(StringRef key,
                                                                       const WorkerVar& dict) {
    // The members go to the serializer that StartObject answered, and the caller gets that same
    // one to add members or close the object.
    KeyValueSerializerBase& members = StartObject(key);
    members.PutWorkerVarMembers(dict);
    return members;
}

KeyValueSerializerBase& KeyValueSerializerBase::StartObjectAtIndex(Int32 key) {
    return StartObject(KvIndexKey(key));
}

// The base has no state to clear; an implementation that keeps some between calls overrides this.
KeyValueSerializerBase& KeyValueSerializerBase::Reset() { return *this; }

}  // namespace kzr
