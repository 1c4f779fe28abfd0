#include "Common/JsonSerializer.h"

#include <cstdio>

#include "Common/WorkerVar.h"

namespace kzr {

JsonTextWriter::Form JsonSerializer::FormOf(bool pretty, bool compatible) {
    if (pretty) return JsonTextWriter::Form::e_pretty;
    return compatible ? JsonTextWriter::Form::e_compatible : JsonTextWriter::Form::e_plain;
}

JsonSerializer::JsonSerializer(bool pretty, bool compatible, bool start_object)
    : m_writer(FormOf(pretty, compatible)), m_pretty(pretty), m_compatible(compatible), m_start_object(start_object) {
    if (m_start_object) m_writer.StartObject();
}

// After GetJsonText the next value begins a new root object.
void JsonSerializer::BeforeValue(StringRef key) {
    if (m_root_closed) {
        m_root_closed = false;
        if (m_start_object) m_writer.StartObject();
    }
    if (key.size() != 0) m_writer.Key(key);
}

JsonSerializer& JsonSerializer::PutString(StringRef key, StringRef value) {
    BeforeValue(key);
    m_writer.String(value);
    return *this;
}

JsonSerializer& JsonSerializer::PutCString(StringRef key, const char* value) {
    return PutString(key, StringRef(value));
}

JsonSerializer& JsonSerializer::PutNull(StringRef key) {
    BeforeValue(key);
    m_writer.Null();
    return *this;
}

JsonSerializer& JsonSerializer::PutBool(StringRef key, bool value) {
    BeforeValue(key);
    m_writer.Bool(value);
    return *this;
}

JsonSerializer& JsonSerializer::PutInt8(StringRef key, Int8 value) { return PutInt32(key, value); }

JsonSerializer& JsonSerializer::PutInt32(StringRef key, Int32 value) {
    BeforeValue(key);
    m_writer.Int(value);
    return *this;
}

JsonSerializer& JsonSerializer::PutInt64(StringRef key, Int64 value) {
    BeforeValue(key);
    m_writer.Int64(value);
    return *this;
}

JsonSerializer& JsonSerializer::PutUInt32(StringRef key, UInt32 value) {
    BeforeValue(key);
    m_writer.Uint(value);
    return *this;
}

JsonSerializer& JsonSerializer::PutUInt64(StringRef key, UInt64 value) {
    BeforeValue(key);
    m_writer.Uint64(value);
    return *this;
}

// A size goes out as a signed 64-bit number (at 2^63 and above it shows
// negative).
JsonSerializer& JsonSerializer::PutSize(StringRef key, UInt64 value) {
    return PutInt64(key, static_cast<Int64>(value));
}

JsonSerializer& JsonSerializer::PutDouble(StringRef key, double value) {
    BeforeValue(key);
    m_writer.Double(value);
    return *this;
}

// As the default, but a member under the empty string keeps its name: the
// empty key means "no key" to PutWorkerVar.
JsonSerializer& JsonSerializer::PutWorkerVarMembers(const WorkerVar& dict) {
    for (const auto& [key, value] : dict.DictRange()) {
        if (key.GetType() == WorkerVar::e_int) {
            char text[16];
            std::snprintf(text, sizeof text, "%i", key.AsInt());
            PutWorkerVar(StringRef(text), value);
        } else if (key.GetType() == WorkerVar::e_string) {
            const StringRef name = key.AsStringRef();
            if (name.size() == 0) {
                // Only kinds that write a value get the name.
                const auto type = value.GetType();
                if (type < WorkerVar::e_null || type > WorkerVar::e_array_buffer) continue;
                BeforeValue(StringRef());
                m_writer.Key(StringRef());
            }
            PutWorkerVar(name, value);
        }
    }
    return *this;
}

JsonSerializer& JsonSerializer::StartArray(StringRef key) {
    BeforeValue(key);
    m_writer.StartArray();
    return *this;
}

JsonSerializer& JsonSerializer::EndArray() {
    m_writer.EndArray();
    return *this;
}

JsonSerializer& JsonSerializer::StartObject(StringRef key) {
    BeforeValue(key);
    m_writer.StartObject();
    return *this;
}

JsonSerializer& JsonSerializer::EndObject() {
    m_writer.EndObject();
    return *this;
}

JsonSerializer& JsonSerializer::Reset() {
    m_writer = JsonTextWriter(FormOf(m_pretty, m_compatible));
    m_root_closed = false;
    if (m_start_object) m_writer.StartObject();
    return *this;
}

StringRef JsonSerializer::GetJsonText() {
    if (!m_root_closed && m_start_object) m_writer.EndObject();
    m_root_closed = true;
    return m_writer.GetText();
}

}  // namespace kzr
