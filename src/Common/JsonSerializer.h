#pragma once
// kzr::JsonSerializer: writes a serializer call stream as JSON text.
// Every keyed call writes its key as a member name when the key is not empty,
// then the value. With start-object set the stream goes into a root object
// that the serializer opens at construction and closes in GetJsonText; a
// value written after that starts a second root object right after the
// first. The callers' usual form is pretty with start-object.
//
// Forms (see JsonTextWriter): pretty wins over compatible; compatible writes
// integral doubles as integers and others with six significant digits.
#include "Common/JsonTextWriter.h"
#include "Common/KeyValueSerializerBase.h"

namespace kzr {

class JsonSerializer : public KeyValueSerializerBase {
public:
    JsonSerializer(bool pretty, bool compatible, bool start_object);

    JsonSerializer& PutString(StringRef key, StringRef value) override;
    JsonSerializer& PutCString(StringRef key, const char* value) override;
    JsonSerializer& PutNull(StringRef key) override;
    JsonSerializer& PutBool(StringRef key, bool value) override;
    JsonSerializer& PutInt8(StringRef key, Int8 value) override;
    JsonSerializer& PutInt32(StringRef key, Int32 value) override;
    JsonSerializer& PutInt64(StringRef key, Int64 value) override;
    JsonSerializer& PutUInt32(StringRef key, UInt32 value) override;
    JsonSerializer& PutUInt64(StringRef key, UInt64 value) override;
    JsonSerializer& PutSize(StringRef key, UInt64 value) override;
    JsonSerializer& PutDouble(StringRef key, double value) override;
    JsonSerializer& PutWorkerVarMembers(const WorkerVar& dict) override;
    JsonSerializer& StartArray(StringRef key) override;
    JsonSerializer& EndArray() override;
    JsonSerializer& StartObject(StringRef key) override;
    JsonSerializer& EndObject() override;

    // A fresh, empty text of the same form (the root object open again when
    // start-object is set).
    JsonSerializer& Reset() override;

    // The text so far, after closing the root object (once) when
    // start-object is set. Followed in memory by a 0 byte that is not
    // counted; valid until the next write, Reset or destruction.
    StringRef GetJsonText();

private:
    static JsonTextWriter::Form FormOf(bool pretty, bool compatible);
    void BeforeValue(StringRef key);

    JsonTextWriter m_writer;
    bool m_root_closed = false;
    bool m_pretty;
    bool m_compatible;
    bool m_start_object;
};

}  // namespace kzr
