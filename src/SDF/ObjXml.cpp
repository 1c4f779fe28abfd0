// The XML form of objects: one element per object, upper-case names, the
// dictionary key (when there is one) in the attribute KEY. The writer emits
// queued attributes in the reverse order of queuing, so each kind queues KEY
// first and its own attributes after it.
#include "SDF/ObjXml.h"

#include <climits>
#include <cmath>
#include <string>

#include "Common/Format.h"
#include "Common/FloatCompare.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/XmlWriter.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjText.h"
#include "SDF/Str.h"
#include "SDF/WalkGuard.h"

namespace kzr::SDF {

namespace {

void QueueKey(XmlWriter& writer, const char* key) {
    if (key) writer.AddAttribute(StringRef("KEY"), StringRef(key));
}

void EmptyElement(XmlWriter& writer, const char* name) {
    writer.StartElement(StringRef(name));
    writer.EndElement();
}

// Holds a container in the set of containers being written for the time it
// writes its contents, also when writing fails.
class WritingScope {
public:
    WritingScope(ObjSet& written, const Obj* container) : m_written(written), m_container(container) {
        m_written.insert(m_container);
    }
    ~WritingScope() { m_written.erase(m_container); }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

private:
    ObjSet& m_written;
    const Obj* m_container;
};

}  // namespace

// Helpers --------------------------------------------------------------------------------

bool PassesXmlAsciiTest(StringRef data) noexcept {
    if (data.size() > 4095) return false;
    for (UInt32 i = 0; i < data.size(); ++i) {
        const unsigned c = data[i];
        const bool ok = c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0x21 ||
                        (c >= 0x23 && c <= 0x25) || (c >= 0x27 && c <= 0x3B) || c == 0x3D ||
                        (c >= 0x3F && c <= 0x7E);
        if (!ok) return false;
    }
    return true;
}

namespace {

void QueueDataAttributes(XmlWriter& writer, bool mode, bool hex) {
    if (mode) writer.AddAttribute(StringRef("MODE"), StringRef(hex ? "RAW" : "FILTERED"));
    writer.AddAttribute(StringRef("ENCODING"), StringRef(hex ? "HEX" : "ASCII"));
}

}  // namespace

void WriteXmlDataElement(XmlWriter& writer, StringRef name, StringRef data, bool mode,
                         XmlDataEncoding encoding) {
    bool hex = encoding == XmlDataEncoding::e_hex;
    if (encoding == XmlDataEncoding::e_decide) hex = !PassesXmlAsciiTest(data);
    QueueDataAttributes(writer, mode, hex);
    static const unsigned char kNoBytes[1] = {0};
    const auto* bytes = data.empty() ? kNoBytes : reinterpret_cast<const unsigned char*>(data.data());
    Filters::ExtBufInputFilter source(bytes, data.size());
    Filters::FilterReader reader(&source);
    writer.WriteDataElement(name, reader, hex, true);
}

void WriteXmlDataElement(XmlWriter& writer, StringRef name, Filters::FilterReader& data, bool mode,
                         XmlDataEncoding encoding) {
    const bool hex = encoding != XmlDataEncoding::e_ascii;
    QueueDataAttributes(writer, mode, hex);
    writer.WriteDataElement(name, data, hex, true);
}

void WriteLineEndingAttributes(XmlWriter& writer, const Obj& value) {
    if (!value.IsArray()) {
        writer.AddAttribute(StringRef("head"), StringRef(value.GetName()));
        return;
    }
    if (value.Size() < 2) return;
    if (const Obj* tail = value.GetAt(1)) writer.AddAttribute(StringRef("tail"), StringRef(tail->GetName()));
    if (const Obj* head = value.GetAt(0)) writer.AddAttribute(StringRef("head"), StringRef(head->GetName()));
}

// Scalars ------------------------------------------------------------------------------------

void Null::WriteXML(XmlWriter& writer, const char* key, ObjSet&) const {
    QueueKey(writer, key);
    EmptyElement(writer, "NULL");
}

void Bool::WriteXML(XmlWriter& writer, const char* key, ObjSet&) const {
    QueueKey(writer, key);
    writer.AddAttribute(StringRef("VAL"), StringRef(m_value ? "true" : "false"));
    EmptyElement(writer, "BOOL");
}

void Number::WriteXML(XmlWriter& writer, const char* key, ObjSet&) const {
    QueueKey(writer, key);
    std::string text;
    // Converting a double outside the 32-bit range is undefined; such a value
    // is never equal to its conversion anyway, so it is written as FIXED.
    const double truncated = std::trunc(m_value);
    if (truncated >= static_cast<double>(INT_MIN) && truncated <= static_cast<double>(INT_MAX) &&
        ApproximatelyEqual(m_value, truncated)) {
        Common::FormatString(text, "%d", static_cast<int>(truncated));
        writer.AddAttribute(StringRef("VAL"), StringRef(text));
        EmptyElement(writer, "INT");
    } else {
        Common::FormatString(text, "%f", m_value);
        writer.AddAttribute(StringRef("VAL"), StringRef(text));
        EmptyElement(writer, "FIXED");
    }
}

void Name::WriteXML(XmlWriter& writer, const char* key, ObjSet&) const {
    QueueKey(writer, key);
    writer.AddAttribute(StringRef("VAL"), StringRef(GetNameText()));
    EmptyElement(writer, "NAME");
}

void Str::WriteXML(XmlWriter& writer, const char* key, ObjSet&) const {
    const std::string text = StrTextUtf8(*this);
    QueueKey(writer, key);
    WriteXmlDataElement(writer, StringRef("STRING"), StringRef(text), false, XmlDataEncoding::e_decide);
}

// Containers -----------------------------------------------------------------------------------

void Array::WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const {
    // A container already on the way is a reference cycle: written once.
    if (written.count(this)) return;
    WalkGuard guard("WriteXML");
    WritingScope scope(written, this);
    QueueKey(writer, key);
    writer.StartElement(StringRef("ARRAY"));
    for (const Obj* item : m_items) {
        if (item) item->WriteXML(writer, nullptr, written);
    }
    writer.EndElement();
}

void Dict::WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const {
    if (written.count(this)) return;
    // Object 0 is the trailer, which has no XML form. Fails without owner.
    if (GetObjNum() == 0) return;
    WalkGuard guard("WriteXML");
    WritingScope scope(written, this);
    QueueKey(writer, key);
    writer.StartElement(StringRef("DICT"));
    for (const auto& entry : m_map) {
        if (entry.second) entry.second->WriteXML(writer, entry.first->GetNameText(), written);
    }
    writer.EndElement();
}

}  // namespace kzr::SDF
