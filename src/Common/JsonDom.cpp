#include "Common/JsonDom.h"

#include <cstring>

#include <rapidjson/document.h>

namespace kzr {

namespace {

// Iterative: nested input costs the parser's heap stack, never call depth.
// Full precision: the plain path rounds long or extreme numbers to a
// neighbouring double (a halfway subnormal even to 0).
constexpr unsigned kJsonDomParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

constexpr std::size_t kJsonDomStackBytes = 1024;

// The messages of the parse error codes 1 to 17; index 0 stands for anything
// beyond them.
const char* const kJsonDomMessages[] = {
    "Unknown error.",
    "The document is empty.",
    "The document root must not follow by other values.",
    "Invalid value.",
    "Missing a name for object member.",
    "Missing a colon after a name of object member.",
    "Missing a comma or '}' after an object member.",
    "Missing a comma or ']' after an array element.",
    "Incorrect hex digit after \\u escape in string.",
    "The surrogate pair in string is invalid.",
    "Invalid escape character in string.",
    "Missing a closing quotation mark in string.",
    "Invalid encoding in string.",
    "Number too big to be stored in double.",
    "Miss fraction part in number.",
    "Miss exponent in number.",
    "Terminate parsing due to Handler error.",
    "Unspecific syntax error.",
};

int JsonDomHexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// The offset of the first \u escape of a low surrogate with no high one
// before it, or -1. The library stores such an escape as the UTF-8 bytes of
// a surrogate, which is no valid UTF-8; it checks only high surrogates.
// Called on a text that parsed, where every backslash lies in a string and
// a high surrogate's escape is followed by its low one.
Int64 JsonDomLoneLowSurrogate(const char* text) noexcept {
    for (const char* p = std::strchr(text, '\\'); p != nullptr; p = std::strchr(p, '\\')) {
        if (p[1] != 'u') {
            p += 2;
            continue;
        }
        UInt32 unit = 0;
        for (int i = 2; i < 6; ++i) unit = unit * 16 + static_cast<UInt32>(JsonDomHexDigit(p[i]));
        if (unit >= 0xDC00 && unit <= 0xDFFF) return p - text;
        p += unit >= 0xD800 && unit <= 0xDBFF ? 12 : 6;
    }
    return -1;
}

// What a missing member reads as: shared by every wrapper of the process.
const JsonValue& JsonDomNull() noexcept {
    static const JsonValue null_value;
    return null_value;
}

bool SameName(const JsonValue& name, StringRef wanted) noexcept {
    return name.GetStringLength() == wanted.size() &&
           (wanted.empty() || std::memcmp(name.GetString(), wanted.data(), wanted.size()) == 0);
}

Int32 FillTyped(const JsonValue& v, JsonTypedValue& result) noexcept {
    switch (v.GetType()) {
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            result.m_bool = v.IsTrue();
            return kJsonBool;
        case rapidjson::kObjectType:
            result.m_value = &v;
            return kJsonObject;
        case rapidjson::kArrayType:
            result.m_value = &v;
            return kJsonArray;
        case rapidjson::kStringType:
            result.m_chars = v.GetString();
            result.m_string_length = v.GetStringLength();
            return kJsonString;
        case rapidjson::kNumberType:
            // Integers convert by plain conversion; unsigned 64-bit ones of
            // 2^63 and above round correctly.
            result.m_number = v.GetDouble();
            return kJsonNumber;
        case rapidjson::kNullType:
            break;
    }
    return kJsonNull;
}

}  // namespace

const char* JsonDomMessage(int code) noexcept {
    constexpr int kCount = static_cast<int>(sizeof kJsonDomMessages / sizeof kJsonDomMessages[0]);
    return code > 0 && code < kCount ? kJsonDomMessages[code] : kJsonDomMessages[0];
}

JsonDom JsonDom::Parse(StringRef text) {
    JsonDom dom;
    dom.ParseText(text);
    return dom;
}

void JsonDom::ParseText(StringRef text) {
    if (m_document == nullptr) {
        m_document = new JsonDocument(nullptr, kJsonDomStackBytes);
    }
    m_error_offset = 0;
    m_error_message = nullptr;

    // The parser reads a 0-terminated text.
    FlexVector<char, 256> copy(text);

    m_document->SetNull();
    m_document->Parse<kJsonDomParseFlags>(copy.data());
    if (m_document->HasParseError()) {
        m_document->SetNull();
        m_error_offset = static_cast<Int32>(m_document->GetErrorOffset());
        m_error_message = JsonDomMessage(static_cast<int>(m_document->GetParseError()));
        return;
    }
    const Int64 lone = JsonDomLoneLowSurrogate(copy.data());
    if (lone >= 0) {
        m_document->SetNull();
        m_error_offset = static_cast<Int32>(lone);
        m_error_message = JsonDomMessage(rapidjson::kParseErrorStringUnicodeSurrogateInvalid);
    }
}

void JsonDom::Free() noexcept {
    delete m_document;
    m_document = nullptr;
}

const JsonValue* JsonDom::Value() const noexcept {
    if (m_document != nullptr) return m_document;
    return m_value;
}

bool JsonDom::IsObject() const noexcept {
    const JsonValue* v = Value();
    return v != nullptr && v->IsObject();
}

bool JsonDom::IsArray() const noexcept {
    const JsonValue* v = Value();
    return v != nullptr && v->IsArray();
}

UInt32 JsonDom::Size() const noexcept {
    const JsonValue* v = Value();
    if (v == nullptr) return 0;
    if (v->IsObject()) return v->MemberCount();
    if (v->IsArray()) return v->Size();
    return 0;
}

Int32 JsonDom::GetElement(UInt32 index, JsonTypedValue& result) const noexcept {
    const JsonValue* v = Value();
    if (v == nullptr || !v->IsArray() || index >= v->Size()) return kJsonNull;
    return FillTyped((*v)[index], result);
}

const JsonValue& JsonDom::MemberOrNull(StringRef name) const noexcept {
    const JsonValue* v = Value();
    if (v != nullptr && v->IsObject()) {
        for (auto it = v->MemberBegin(); it != v->MemberEnd(); ++it) {
            if (SameName(it->name, name)) return it->value;
        }
    }
    return JsonDomNull();
}

Int32 JsonDom::GetMember(StringRef name, JsonTypedValue& result) const noexcept {
    return FillTyped(MemberOrNull(name), result);
}

bool JsonDom::FindMember(StringRef name) const noexcept {
    const JsonValue* v = Value();
    if (v == nullptr || !v->IsObject()) return false;
    for (auto it = v->MemberBegin(); it != v->MemberEnd(); ++it) {
        if (SameName(it->name, name)) return true;
    }
    return false;
}

FlexVector<StringRef> JsonDom::GetMemberNames() const {
    FlexVector<StringRef> names;
    const JsonValue* v = Value();
    if (v == nullptr || !v->IsObject()) return names;
    names.Reserve(v->MemberCount());
    for (auto it = v->MemberBegin(); it != v->MemberEnd(); ++it) {
        names.PushBack(StringRef(it->name.GetString()));
    }
    return names;
}

bool JsonDom::GetBoolMember(StringRef name, bool& out) const noexcept {
    const JsonValue& m = MemberOrNull(name);
    if (!m.IsBool()) return false;
    out = m.IsTrue();
    return true;
}

bool JsonDom::GetIntMember(StringRef name, Int32& out) const noexcept {
    const JsonValue& m = MemberOrNull(name);
    if (!m.IsInt()) return false;
    out = m.GetInt();
    return true;
}

bool JsonDom::GetInt64Member(StringRef name, Int64& out) const noexcept {
    const JsonValue& m = MemberOrNull(name);
    if (!m.IsInt64()) return false;
    out = m.GetInt64();
    return true;
}

bool JsonDom::GetDoubleMember(StringRef name, double& out) const noexcept {
    const JsonValue& m = MemberOrNull(name);
    if (!m.IsDouble()) return false;
    out = m.GetDouble();
    return true;
}

bool JsonDom::GetStringMember(StringRef name, StringRef& out) const noexcept {
    const JsonValue& m = MemberOrNull(name);
    if (!m.IsString()) return false;
    out = StringRef(m.GetString(), m.GetStringLength());
    return true;
}

}  // namespace kzr
