#pragma once
// kzr::NullKeyValueSerializer: a serializer on which every call has no
// effect; the defaults reduce every operation to the eight below, which do
// nothing. kzr::GetSharedNullKeyValueSerializer answers one process-wide
// instance (created on first use, thread-safe; it has no state, so any
// number of threads may use it at once).
#include "Common/KeyValueSerializerBase.h"

namespace kzr {

class NullKeyValueSerializer : public KeyValueSerializerBase {
public:
    KeyValueSerializerBase& PutString(StringRef, StringRef) override { return *this; }
    KeyValueSerializerBase& PutNull(StringRef) override { return *this; }
    KeyValueSerializerBase& PutBool(StringRef, bool) override { return *this; }
    KeyValueSerializerBase& PutDouble(StringRef, double) override { return *this; }
    KeyValueSerializerBase& StartArray(StringRef) override { return *this; }
    KeyValueSerializerBase& EndArray() override { return *this; }
    KeyValueSerializerBase& StartObject(StringRef) override { return *this; }
    KeyValueSerializerBase& EndObject() override { return *this; }
};

NullKeyValueSerializer& GetSharedNullKeyValueSerializer() noexcept;

}  // namespace kzr
