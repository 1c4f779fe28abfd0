#pragma once
// kzr::KeyValueSerializerBase: the interface through which the toolkit writes
// structured data as keyed, typed values, arrays and objects, in document
// order. An implementation decides what the calls become (JSON text, binary
// records, a digest, nothing).
//
// Calling order: a stream is a sequence of values; each is a scalar put, or a
// StartArray/StartObject followed by the values inside it and the matching
// EndArray/EndObject. Inside an object every value has a non-empty key;
// inside an array, and for the root value, the key is empty ("no key", and
// nothing is written for it). Implementations do not check the order. Every
// operation returns the serializer on which the next call is made (the
// serializer itself for scalar puts), so calls chain.
//
// Only PutString, PutNull, PutBool, PutDouble, StartArray, EndArray,
// StartObject and EndObject must be provided; every other operation has a
// default that reduces it to those, and an implementation overrides one only
// where its format has a better form. Integer keys default to their signed
// decimal text ("-5", "12"). The base has no state and throws nothing of its
// own (a very long PutBytes text may fail to allocate); whatever an
// implementation throws passes through the defaults unchanged.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class WorkerVar;

class KeyValueSerializerBase {
public:
    virtual ~KeyValueSerializerBase() = default;

    virtual KeyValueSerializerBase& PutString(StringRef key, StringRef value) = 0;
    virtual KeyValueSerializerBase& PutNull(StringRef key) = 0;
    virtual KeyValueSerializerBase& PutBool(StringRef key, bool value) = 0;
    // Formats without integers take the number as a double (an unsigned
    // 64-bit value correctly rounded).
    virtual KeyValueSerializerBase& PutInt8(StringRef key, Int8 value);
    virtual KeyValueSerializerBase& PutInt32(StringRef key, Int32 value);
    virtual KeyValueSerializerBase& PutInt64(StringRef key, Int64 value);
    virtual KeyValueSerializerBase& PutUInt32(StringRef key, UInt32 value);
    virtual KeyValueSerializerBase& PutUInt64(StringRef key, UInt64 value);
    virtual KeyValueSerializerBase& PutDouble(StringRef key, double value) = 0;
    // A 64-bit integer that must survive formats whose numbers are doubles:
    // an array of its low and its high 32 bits, each as a signed 32-bit put.
    virtual KeyValueSerializerBase& PutInt64AsPair(StringRef key, Int64 value);
    // An array of the two doubles.
    virtual KeyValueSerializerBase& PutDoublePair(StringRef key, double first, double second);
    // A size or an address.
    virtual KeyValueSerializerBase& PutSize(StringRef key, UInt64 value);
    // A null text is written as the empty string.
    virtual KeyValueSerializerBase& PutCString(StringRef key, const char* value);

    virtual KeyValueSerializerBase& PutStringAtIndex(Int32 key, StringRef value);
    virtual KeyValueSerializerBase& PutNullAtIndex(Int32 key);
    virtual KeyValueSerializerBase& PutBoolAtIndex(Int32 key, bool value);
    virtual KeyValueSerializerBase& PutInt8AtIndex(Int32 key, Int8 value);
    virtual KeyValueSerializerBase& PutInt32AtIndex(Int32 key, Int32 value);
    virtual KeyValueSerializerBase& PutInt64AtIndex(Int32 key, Int64 value);
    virtual KeyValueSerializerBase& PutUInt32AtIndex(Int32 key, UInt32 value);
    virtual KeyValueSerializerBase& PutUInt64AtIndex(Int32 key, UInt64 value);
    virtual KeyValueSerializerBase& PutDoubleAtIndex(Int32 key, double value);
    virtual KeyValueSerializerBase& PutInt64AsPairAtIndex(Int32 key, Int64 value);
    virtual KeyValueSerializerBase& PutSizeAtIndex(Int32 key, UInt64 value);
    // Goes to PutStringAtIndex; a null text is the empty string.
    virtual KeyValueSerializerBase& PutCStringAtIndex(Int32 key, const char* value);

    // By the value's kind: undefined writes nothing (not even the key),
    // dictionaries become objects, arrays arrays (elements without keys),
    // an array buffer an object of "__kzr_ab_ptr" (PutSize) and
    // "__kzr_ab_size" (PutUInt32); other kinds go to the matching put
    // (integers PutInt32).
    virtual KeyValueSerializerBase& PutWorkerVar(StringRef key, const WorkerVar& value);
    // The members of a dictionary in its key order, without a start or end
    // of object: integer keys as their decimal text, string keys as they
    // are; members with keys of other kinds are skipped.
    virtual KeyValueSerializerBase& PutWorkerVarMembers(const WorkerVar& dict);
    // Lower-case hexadecimal text, two digits a byte, through PutString.
    virtual KeyValueSerializerBase& PutBytes(StringRef key, StringRef bytes);

    // Return the serializer that takes the members.
    virtual KeyValueSerializerBase& StartArray(StringRef key) = 0;
    virtual KeyValueSerializerBase& StartArrayAtIndex(Int32 key);
    virtual KeyValueSerializerBase& EndArray() = 0;
    virtual KeyValueSerializerBase& StartObject(StringRef key) = 0;
    // StartObject, then the dictionary's members; the object stays open for
    // the caller to close with EndObject.
    virtual KeyValueSerializerBase& StartObjectWithMembers(StringRef key, const WorkerVar& dict);
    virtual KeyValueSerializerBase& StartObjectAtIndex(Int32 key);
    virtual KeyValueSerializerBase& EndObject() = 0;

    // Makes the serializer ready for a new stream; nothing here.
    virtual KeyValueSerializerBase& Reset();

protected:
    KeyValueSerializerBase() = default;
    KeyValueSerializerBase(const KeyValueSerializerBase&) = default;
    KeyValueSerializerBase& operator=(const KeyValueSerializerBase&) = default;
};

}  // namespace kzr
