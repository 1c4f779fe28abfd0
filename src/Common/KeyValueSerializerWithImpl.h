#pragma once
// kzr::KeyValueSerializerWithImpl: passes every call on, unchanged, to an
// exchangeable inner serializer and returns itself. Subclasses override
// single operations to watch or alter the stream. Variant values
// (PutWorkerVar, PutWorkerVarMembers, StartObjectWithMembers) keep the
// defaults, so they are broken down into calls on this serializer first,
// where a subclass sees them. Reset keeps the default too: it does not
// reset the inner serializer.
//
// The inner serializer is never null: the shared null serializer stands in
// when none is set. It is not owned; the caller keeps the one it sets alive
// while it is set.
#include "Common/KeyValueSerializerBase.h"

namespace kzr {

class KeyValueSerializerWithImpl : public KeyValueSerializerBase {
public:
    KeyValueSerializerWithImpl() noexcept;

    void SetImpl(KeyValueSerializerBase& impl) noexcept { mp_impl = &impl; }
    // Back to the shared null serializer.
    void ClearImpl() noexcept;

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
    KeyValueSerializerBase& PutDoublePair(StringRef key, double first, double second) override;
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
    KeyValueSerializerBase& PutInt64AsPairAtIndex(Int32 key, Int64 value) override;
    KeyValueSerializerBase& PutSizeAtIndex(Int32 key, UInt64 value) override;
    KeyValueSerializerBase& PutCStringAtIndex(Int32 key, const char* value) override;
    KeyValueSerializerBase& PutBytes(StringRef key, StringRef bytes) override;
    KeyValueSerializerBase& StartArray(StringRef key) override;
    KeyValueSerializerBase& StartArrayAtIndex(Int32 key) override;
    KeyValueSerializerBase& EndArray() override;
    KeyValueSerializerBase& StartObject(StringRef key) override;
    KeyValueSerializerBase& StartObjectAtIndex(Int32 key) override;
    KeyValueSerializerBase& EndObject() override;

private:
    KeyValueSerializerBase* mp_impl;
};

}  // namespace kzr
