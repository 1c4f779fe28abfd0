/*
 * Passes each call on to the serializer that mp_impl points at and answers the wrapper itself, so
 * a chain of calls keeps running through the wrapper. What the target returns is dropped, and the
 * next call goes to mp_impl again; a target must therefore take the members of an array or object
 * on itself, not on another serializer it returns from a start. Calls that have a default in the
 * base are forwarded too, so that the target's own overrides decide the form.
 */
#include "Common/KeyValueSerializerWithImpl.h"

#include "Common/NullKeyValueSerializer.h"

namespace kzr {

// Starts on the shared null serializer, so the forwarding calls can use mp_impl without a null
// test.
KeyValueSerializerWithImpl::KeyValueSerializerWithImpl() noexcept
    : mp_impl(&GetSharedNullKeyValueSerializer()) {}

// Only moves the pointer: the former target gets no EndArray, EndObject or Reset call, so arrays
// and objects still open there stay open.
void KeyValueSerializerWithImpl::ClearImpl() noexcept { mp_impl = &GetSharedNullKeyValueSerializer(); }

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutString(StringRef key, StringRef value) {
    mp_impl->PutString(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutNull(StringRef key) {
    mp_impl->PutNull(key);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutBool(StringRef key, bool value) {
    mp_impl->PutBool(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt8(StringRef key, Int8 value) {
    mp_impl->PutInt8(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt32(StringRef key, Int32 value) {
    mp_impl->PutInt32(key, value);
    return *this;
}

// Forwarded as an integer. The base default would turn it into PutDouble before the target saw it,
// and 2^53 + 1 would lose its last bit even for a target that can store 64-bit integers.
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt64(StringRef key, Int64 value) {
    mp_impl->PutInt64(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutUInt32(StringRef key, UInt32 value) {
    mp_impl->PutUInt32(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutUInt64(StringRef key, UInt64 value) {
    mp_impl->PutUInt64(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutDouble(StringRef key, double value) {
    mp_impl->PutDouble(key, value);
    return *this;
}

// The target chooses between the default array of two halves and a form of its own.
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt64AsPair(StringRef key, Int64 value) {
    mp_impl->PutInt64AsPair(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutDoublePair(StringRef key, double first, double second) {
    mp_impl->PutDoublePair(key, first, second);
    return *this;
}

// Kept apart from PutUInt64, so a target can treat sizes and addresses differently from plain
// numbers.
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutSize(StringRef key, UInt64 value) {
    mp_impl->PutSize(key, value);
    return *this;
}

// The pointer goes on as it is, null included; turning it into text is left to the target.
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutCString(StringRef key, const char* value) {
    mp_impl->PutCString(key, value);
    return *this;
}

// This and the other calls with an integer key pass the number itself, so a target with a form for
// integer keys can use it. The decimal text is made only if the target falls back on the base
// default.
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutStringAtIndex(Int32 key, StringRef value) {
    mp_impl->PutStringAtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutNullAtIndex(Int32 key) {
    mp_impl->PutNullAtIndex(key);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutBoolAtIndex(Int32 key, bool value) {
    mp_impl->PutBoolAtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt8AtIndex(Int32 key, Int8 value) {
    mp_impl->PutInt8AtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt32AtIndex(Int32 key, Int32 value) {
    mp_impl->PutInt32AtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt64AtIndex(Int32 key, Int64 value) {
    mp_impl->PutInt64AtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutUInt32AtIndex(Int32 key, UInt32 value) {
    mp_impl->PutUInt32AtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutUInt64AtIndex(Int32 key, UInt64 value) {
    mp_impl->PutUInt64AtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutDoubleAtIndex(Int32 key, double value) {
    mp_impl->PutDoubleAtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt64AsPairAtIndex(Int32 key, Int64 value) {
    mp_impl->PutInt64AsPairAtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutSizeAtIndex(Int32 key, UInt64 value) {
    mp_impl->PutSizeAtIndex(key, value);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutCStringAtIndex(Int32 key, const char* value) {
    mp_impl->PutCStringAtIndex(key, value);
    return *this;
}

// The raw bytes reach the target, so the hexadecimal text is built only where the target keeps the
// default.
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutBytes(StringRef key, StringRef bytes) {
    mp_impl->PutBytes(key, bytes);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::StartArray(StringRef key) {
    mp_impl->StartArray(key);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::StartArrayAtIndex(Int32 key) {
    mp_impl->StartArrayAtIndex(key);
    return *this;
}

// No nesting is tracked here. A start and its end must reach the same target, so mp_impl should
// not change between them.
KeyValueSerializerBase& KeyValueSerializerWithImpl::EndArray() {
    mp_impl->EndArray();
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::StartObject(StringRef key) {
    mp_impl->StartObject(key);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::StartObjectAtIndex(Int32 key) {
    mp_impl->StartObjectAtIndex(key);
    return *this;
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::EndObject() {
    mp_impl->EndObject();
    return *this;
}
}  // namespace kzr
