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
    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override { return *this; }
    KeyValueSerializerBase& PutNull(StringRef key) override { return *this; }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override { return *this; }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override { return *this; }
    KeyValueSerializerBase& StartArray(StringRef key) override { return *this; }
    KeyValueSerializerBase& EndArray() override { return *this; }
    KeyValueSerializerBase& StartObject(StringRef key) override { return *this; }
    KeyValueSerializerBase& EndObject() override { return *this; }
};

NullKeyValueSerializer& GetSharedNullKeyValueSerializer() noexcept;

}  // namespace kzr
