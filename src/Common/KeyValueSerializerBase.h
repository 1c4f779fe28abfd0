#pragma once
// kzr::KeyValueSerializerBase: the interface through which the toolkit writes
// structured data as keyed, typed values, arrays and objects, in document
// order. An implementation decides what the calls become (JSON text, binary
// records, a digest, nothing).
//
// Calling order: a stream is a sequence of values; each is a scalar put, or a
// StartArray/StartObject followed by the values inside it and the matching
// EndArray/EndObject. Inside an object every value has a non-empty key;
// inside an array, and for the root value, the key is empty ("no key").
// Implementations do not check the order. Every operation returns the
// serializer on which the next call is made (the serializer itself for
// scalar puts), so calls chain. The base has no state and throws nothing of
// its own.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class KeyValueSerializerBase {
public:
    virtual ~KeyValueSerializerBase() = default;

    virtual KeyValueSerializerBase& PutString(StringRef key, StringRef value) = 0;
    virtual KeyValueSerializerBase& PutBool(StringRef key, bool value) = 0;
    // Formats without integers take the number as a double.
    virtual KeyValueSerializerBase& PutInt32(StringRef key, Int32 value) {
        return PutDouble(key, static_cast<double>(value));
    }
    virtual KeyValueSerializerBase& PutUInt32(StringRef key, UInt32 value) {
        return PutDouble(key, static_cast<double>(value));
    }
    virtual KeyValueSerializerBase& PutDouble(StringRef key, double value) = 0;
    // A null text is written as the empty string.
    virtual KeyValueSerializerBase& PutCString(StringRef key, const char* value) {
        return PutString(key, StringRef(value));
    }
    // Return the serializer that takes the members.
    virtual KeyValueSerializerBase& StartArray(StringRef key) = 0;
    virtual KeyValueSerializerBase& EndArray() = 0;
    virtual KeyValueSerializerBase& StartObject(StringRef key) = 0;
    virtual KeyValueSerializerBase& EndObject() = 0;

protected:
    KeyValueSerializerBase() = default;
    KeyValueSerializerBase(const KeyValueSerializerBase&) = default;
    KeyValueSerializerBase& operator=(const KeyValueSerializerBase&) = default;
};

}  // namespace kzr
