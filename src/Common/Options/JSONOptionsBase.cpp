#include "Common/Options/JSONOptionsBase.h"

#include <cstdio>

#include "Common/Exception.h"
#include "Common/JsonTextWriter.h"

namespace kzr {

namespace {

// Callers match the read-only report on these texts and lines.
constexpr const char* kJsonOptionsSource = "Common/Options/JSONOptionsBase";
constexpr int kReadOnlyPutNumberLine = 121;
constexpr int kReadOnlyPutStringLine = 132;
constexpr int kReadOnlyPutBoolLine = 197;
constexpr int kReadOnlyPutRectLine = 208;
constexpr int kReadOnlyStartSubOptionsLine = 224;
constexpr int kReadOnlyStartSubArrayLine = 235;
constexpr int kReadOnlyEndSubOptionsLine = 246;
constexpr int kReadOnlyEndSubArrayLine = 257;

}  // namespace

JSONOptionsBase::JSONOptionsBase() : m_writer(std::make_unique<JsonTextWriter>(JsonTextWriter::Form::e_pretty)) {
    m_writer->StartObject();
}

JSONOptionsBase::JSONOptionsBase(const JsonValue* value)
    : m_dom(std::make_unique<JsonDom>(value)), m_closed(true) {}

// The document goes first: a view's wrapper frees nothing.
JSONOptionsBase::~JSONOptionsBase() {
    if (m_dom) m_dom->Free();
    m_dom.reset();
    m_writer.reset();
}

void JSONOptionsBase::CheckWritable(const char* function, int line) const {
    if (!m_writer) {
        Common::ReportText(Common::ReportSite{"m_writer", line, kJsonOptionsSource, function},
                           "Read-only JSONOptionBase Object!");
    }
}

JSONOptionsBase& JSONOptionsBase::PutNumber(StringRef key, double value) {
    CheckWritable("PutNumber", kReadOnlyPutNumberLine);
    m_writer->Key(key);
    m_writer->Double(value);
    return *this;
}

JSONOptionsBase& JSONOptionsBase::PutString(StringRef key, StringRef value) {
    CheckWritable("PutString", kReadOnlyPutStringLine);
    m_writer->Key(key);
    m_writer->String(value);
    return *this;
}

JSONOptionsBase& JSONOptionsBase::PutBool(StringRef key, bool value) {
    CheckWritable("PutBool", kReadOnlyPutBoolLine);
    m_writer->Key(key);
    m_writer->Bool(value);
    return *this;
}

JSONOptionsBase& JSONOptionsBase::PutRect(StringRef key, double x1, double y1, double x2, double y2) {
    CheckWritable("PutRect", kReadOnlyPutRectLine);
    m_writer->Key(key);
    m_writer->StartArray();
    m_writer->Double(x1);
    m_writer->Double(y1);
    m_writer->Double(x2);
    m_writer->Double(y2);
    m_writer->EndArray();
    return *this;
}

JSONOptionsBase& JSONOptionsBase::StartSubOptions(StringRef key) {
    CheckWritable("StartSubOptions", kReadOnlyStartSubOptionsLine);
    m_writer->Key(key);
    m_writer->StartObject();
    return *this;
}

JSONOptionsBase& JSONOptionsBase::StartSubArray(StringRef key) {
    CheckWritable("StartSubArray", kReadOnlyStartSubArrayLine);
    m_writer->Key(key);
    m_writer->StartArray();
    return *this;
}

JSONOptionsBase& JSONOptionsBase::EndSubOptions() {
    CheckWritable("EndSubOptions", kReadOnlyEndSubOptionsLine);
    m_writer->EndObject();
    return *this;
}

JSONOptionsBase& JSONOptionsBase::EndSubArray() {
    CheckWritable("EndSubArray", kReadOnlyEndSubArrayLine);
    m_writer->EndArray();
    return *this;
}

StringRef JSONOptionsBase::GetJsonText() const { return m_writer ? m_writer->GetText() : StringRef(); }

const JsonDom& JSONOptionsBase::Parsed() {
    if (!m_closed && m_writer) {
        m_writer->EndObject();
        m_closed = true;
    }
    if (!m_dom) {
        // A text that does not parse leaves a null root for good.
        auto dom = std::make_unique<JsonDom>();
        dom->ParseText(m_writer->GetText());
        m_dom = std::move(dom);
    }
    return *m_dom;
}

Int32 JSONOptionsBase::GetValue(StringRef key, OptionValue& value) {
    const JsonDom& dom = Parsed();
    Int32 type = kJsonNull;
    if (dom.IsObject()) {
        type = dom.GetMember(key, value.m_value);
    } else if (dom.IsArray()) {
        UInt32 index = 0;
        if (key.ToUInt(index)) type = dom.GetElement(index, value.m_value);
    }
    value.m_val_type = type;
    return type;
}

Int32 JSONOptionsBase::GetValue(UInt32 index, StringRef key, OptionValue& value) {
    const JsonDom& dom = Parsed();
    Int32 type = kJsonNull;
    if (dom.IsObject()) {
        type = dom.GetMember(key, value.m_value);
    } else if (dom.IsArray()) {
        type = dom.GetElement(index, value.m_value);
    }
    value.m_val_type = type;
    return type;
}

OptionValue JSONOptionsBase::GetValue(StringRef key) {
    m_key.Assign(key);
    OptionValue result;
    result.m_key = StringRef(m_key.data(), m_key.size());
    GetValue(result.m_key, result);
    return result;
}

OptionValue JSONOptionsBase::GetValue(UInt32 index) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%u", index);
    m_key.Assign(StringRef(text, static_cast<UInt32>(length)));
    OptionValue result;
    result.m_key = StringRef(m_key.data(), m_key.size());
    GetValue(index, result.m_key, result);
    return result;
}

FlexVector<StringRef> JSONOptionsBase::GetKeys() { return Parsed().GetMemberNames(); }

UInt32 JSONOptionsBase::GetSize() {
    const JsonDom& dom = Parsed();
    return dom.IsArray() || dom.IsObject() ? dom.Size() : 0;
}

OwnedOrBorrowedPointer<OptionsBase> JSONOptionsBase::MakeSubOptions(const JsonValue* value) {
    return OwnedOrBorrowedPointer<OptionsBase>::Owned(new JSONOptionsBase(value));
}

}  // namespace kzr
