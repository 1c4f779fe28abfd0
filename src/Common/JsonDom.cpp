#include "Common/JsonDom.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

namespace kzr {

namespace {

// Iterative: nested input costs the parser's heap stack, never call depth.
// Numbers come to the handler below as text: the library's own conversion
// rounds long or extreme numbers to a neighbouring double (a halfway
// subnormal even to 0), and its full-precision one counts the leading zero
// bits of a zero.
constexpr unsigned kJsonDomParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;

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
// before it, among the escapes that start before limit; or -1. The library
// stores such an escape as the UTF-8 bytes of a surrogate, which is no valid
// UTF-8; it checks only high surrogates. The text before limit is what the
// library read without error: every backslash there lies in a string and
// starts a whole escape, a high surrogate's followed by its low one.
Int64 JsonDomLoneLowSurrogate(const char* text, std::size_t limit) noexcept {
    for (const char* p = std::strchr(text, '\\'); p != nullptr && std::size_t(p - text) < limit;
         p = std::strchr(p, '\\')) {
        if (p[1] != 'u') {
            p += 2;
            continue;
        }
        UInt32 unit = 0;
        for (int i = 2; i < 6; ++i) {
            if (p[i] == 0) return -1;
            unit = unit * 16 + static_cast<UInt32>(JsonDomHexDigit(p[i]));
        }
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

// The parser's events go to the document; numbers, which arrive as text,
// are converted here.
class JsonDomHandler {
public:
    JsonDomHandler(JsonDocument& document, const rapidjson::StringStream& in) noexcept
        : m_document(document), m_in(in) {}

    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned u) { return m_document.Uint(u); }
    bool Int64(std::int64_t i) { return m_document.Int64(i); }
    bool Uint64(std::uint64_t u) { return m_document.Uint64(u); }
    bool Double(double d) { return m_document.Double(d); }
    bool String(const char* str, rapidjson::SizeType length, bool copy) {
        return m_document.String(str, length, copy);
    }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) { return m_document.Key(str, length, copy); }
    bool StartObject() { return m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { return m_document.EndObject(members); }
    bool StartArray() { return m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return m_document.EndArray(elements); }

    // An integer that fits 64 bits is stored as one, as the library stores
    // it; any other number as the nearest double.
    bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
        const char* const end = str + length;
        if (std::find_if(str, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            if (*str == '-') {
                std::int64_t i = 0;
                const auto r = std::from_chars(str, end, i);
                if (r.ec == std::errc() && r.ptr == end) return m_document.Int64(i);
            } else {
                std::uint64_t u = 0;
                const auto r = std::from_chars(str, end, u);
                if (r.ec == std::errc() && r.ptr == end) return m_document.Uint64(u);
            }
        }
        double d = 0;
        if (!JsonNumberToDouble(StringRef(str, length), d)) {
            // While the handler runs, the stream still stands at the number.
            m_too_big_at = m_in.Tell();
            return false;
        }
        return m_document.Double(d);
    }

    // Where a number too big for a double starts; -1 when there was none.
    std::int64_t TooBigAt() const noexcept { return m_too_big_at; }

private:
    JsonDocument& m_document;
    const rapidjson::StringStream& m_in;
    std::int64_t m_too_big_at = -1;
};

// Parses the text into the document through the handler.
struct JsonDomGenerator {
    const char* text;
    rapidjson::ParseResult result;

    bool operator()(JsonDocument& document) {
        rapidjson::StringStream in(text);
        JsonDomHandler handler(document, in);
        rapidjson::GenericReader<rapidjson::UTF8<char>, rapidjson::UTF8<char>, rapidjson::CrtAllocator> reader(
            nullptr, kJsonDomStackBytes);
        result = reader.Parse<kJsonDomParseFlags>(in, handler);
        if (result.IsError() && handler.TooBigAt() >= 0) {
            result.Set(rapidjson::kParseErrorNumberTooBig, static_cast<std::size_t>(handler.TooBigAt()));
        }
        return !result.IsError();
    }
};

}  // namespace

bool JsonNumberToDouble(StringRef text, double& out) noexcept {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const auto result = std::from_chars(begin, end, out, std::chars_format::general);
    if (result.ec != std::errc::result_out_of_range) return result.ec == std::errc() && result.ptr == end;
    // Out of range: too big when the first significant digit stands at a
    // positive decimal exponent, else too small, which reads as zero.
    const char* p = begin;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    Int64 magnitude = 0;
    bool significant = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (significant || *p != '0') {
            significant = true;
            ++magnitude;
        }
    }
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (significant) continue;
            if (*p != '0') significant = true;
            else --magnitude;
        }
    }
    Int64 exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool exponent_negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (significant && magnitude + exponent > 0) return false;
    out = negative ? -0.0 : 0.0;
    return true;
}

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
    JsonDomGenerator generator{copy.data(), {}};
    m_document->Populate(generator);
    const bool failed = generator.result.IsError();
    const std::size_t read = failed ? generator.result.Offset() : std::strlen(copy.data());
    const Int64 lone = JsonDomLoneLowSurrogate(copy.data(), read);
    if (lone >= 0) {
        // The first fault of the text: it comes before anything the library found.
        m_document->SetNull();
        m_error_offset = static_cast<Int32>(lone);
        m_error_message = JsonDomMessage(rapidjson::kParseErrorStringUnicodeSurrogateInvalid);
    } else if (failed) {
        m_document->SetNull();
        m_error_offset = static_cast<Int32>(generator.result.Offset());
        m_error_message = JsonDomMessage(static_cast<int>(generator.result.Code()));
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

Int32 JsonDom::GetMemberAt(UInt32 index, StringRef& name, JsonTypedValue& result) const noexcept {
    const JsonValue* v = Value();
    if (v == nullptr || !v->IsObject() || index >= v->MemberCount()) return kJsonNull;
    const auto& member = *(v->MemberBegin() + index);
    name = StringRef(member.name.GetString(), member.name.GetStringLength());
    return FillTyped(member.value, result);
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
