#include "Common/JsonDom.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

namespace kzr {

namespace {

// Iterative: nested input costs the parser's heap stack, never call depth.
// Numbers come as their text and are converted here (JsonDomHandler): the
// library's fast reading is off by a unit in the last place for about a
// quarter of all doubles (3421.8506787330318 reads as 3421.8506787330321),
// so the shortest text of a double written by JsonTextWriter would not read
// back as that double, and its full-precision mode misreads long integers
// (184467440737095516155808 as 1.8e-15).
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

// The document's handler, with two checks of its own.
// - Numbers arrive as text (already checked against the JSON grammar) and
//   are stored as the library stores them itself: an integer that fits as a
//   32- or 64-bit integer, any other number as the nearest double, which
//   from_chars gives whatever the locale. A number below the smallest double
//   reads as zero; one beyond the double range stops the parse.
// - The library refuses a lone high surrogate escape but turns a lone low
//   one ("\udc00") into the three bytes of a surrogate, which are no UTF-8:
//   such a string stops the parse too, so that every string of a document is
//   UTF-8 (text written from it parses again).
class JsonDomHandler {
public:
    explicit JsonDomHandler(JsonDocument& document) : m_document(document) {}

    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned i) { return m_document.Uint(i); }
    bool Int64(std::int64_t i) { return m_document.Int64(i); }
    bool Uint64(std::uint64_t i) { return m_document.Uint64(i); }
    bool Double(double d) { return m_document.Double(d); }
    bool String(const char* str, rapidjson::SizeType length, bool copy) {
        return HasNoSurrogate(str, length) && m_document.String(str, length, copy);
    }
    bool StartObject() { return m_document.StartObject(); }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) {
        return HasNoSurrogate(str, length) && m_document.Key(str, length, copy);
    }
    bool EndObject(rapidjson::SizeType members) { return m_document.EndObject(members); }
    bool StartArray() { return m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return m_document.EndArray(elements); }

    // The text is 0-terminated.
    bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
        const bool minus = length != 0 && str[0] == '-';
        bool integer = true;
        std::uint64_t magnitude = 0;
        for (rapidjson::SizeType k = minus ? 1 : 0; k < length && integer; ++k) {
            const unsigned digit = static_cast<unsigned>(str[k] - '0');
            if (digit > 9 || magnitude > (UINT64_MAX - digit) / 10) {
                integer = false;  // a fraction, an exponent or beyond 64 bits
            } else {
                magnitude = magnitude * 10 + digit;
            }
        }
        if (integer && !minus) {
            return magnitude <= UINT32_MAX ? m_document.Uint(static_cast<unsigned>(magnitude))
                                           : m_document.Uint64(magnitude);
        }
        constexpr std::uint64_t kInt64Magnitude = std::uint64_t{1} << 63;
        if (integer && magnitude <= kInt64Magnitude) {
            const std::int64_t value = magnitude == kInt64Magnitude ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
            return value >= INT32_MIN ? m_document.Int(static_cast<int>(value)) : m_document.Int64(value);
        }
        double d = 0.0;
        if (std::from_chars(str, str + length, d).ec == std::errc::result_out_of_range) {
            if (BeyondDoubles(str, length)) {
                m_too_big = true;
                return false;
            }
            d = minus ? -0.0 : 0.0;  // below the smallest double
        }
        return m_document.Double(d);
    }

    // Whether a number out of the double range is too large rather than too
    // small: the decimal exponent of its first significant digit is positive.
    static bool BeyondDoubles(const char* str, rapidjson::SizeType length) {
        auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
        rapidjson::SizeType k = str[0] == '-' ? 1 : 0;
        const rapidjson::SizeType int_start = k;
        while (k < length && is_digit(str[k])) ++k;
        rapidjson::SizeType first = int_start;
        while (first < k && str[first] == '0') ++first;
        bool significant = first < k;
        std::int64_t lead = significant ? static_cast<std::int64_t>(k - first) - 1 : 0;
        if (k < length && str[k] == '.') {
            const rapidjson::SizeType fraction = ++k;
            while (k < length && is_digit(str[k])) ++k;
            rapidjson::SizeType z = fraction;
            while (!significant && z < k && str[z] == '0') ++z;
            if (!significant && z < k) {
                significant = true;
                lead = -static_cast<std::int64_t>(z - fraction) - 1;
            }
        }
        std::int64_t exponent = 0;
        if (k < length && (str[k] == 'e' || str[k] == 'E')) {
            ++k;
            const bool negative = k < length && str[k] == '-';
            if (k < length && (str[k] == '+' || str[k] == '-')) ++k;
            constexpr std::int64_t kSaturated = 1000000000;  // far past any double
            for (; k < length && is_digit(str[k]); ++k) {
                if (exponent < kSaturated) exponent = exponent * 10 + (str[k] - '0');
            }
            if (negative) exponent = -exponent;
        }
        return significant && lead + exponent > 0;
    }

    // What stopped the parse, when this handler did.
    bool StoppedAtTooBig() const { return m_too_big; }
    bool StoppedAtSurrogate() const { return m_surrogate; }

private:
    // A surrogate's UTF-8 form starts with 0xED and 0xA0 to 0xBF; strings
    // that the parser validated hold no other 0xED pair of that kind.
    bool HasNoSurrogate(const char* str, rapidjson::SizeType length) {
        const char* end = str + length;
        for (const char* p = str; (p = static_cast<const char*>(std::memchr(p, 0xED, end - p))) != nullptr; ++p) {
            if (end - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xE0) == 0xA0) {
                m_surrogate = true;
                return false;
            }
        }
        return true;
    }

    JsonDocument& m_document;
    bool m_too_big = false;
    bool m_surrogate = false;
};

// Populates a document from the text through JsonDomHandler, keeping the
// parse outcome.
struct JsonDomParseRun {
    const char* text;
    rapidjson::ParseResult result;

    bool operator()(JsonDocument& document) {
        rapidjson::StringStream in(text);
        JsonDomHandler handler(document);
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator> reader;
        result = reader.Parse<kJsonDomParseFlags>(in, handler);
        // The library reports a stop by the handler at the number's start,
        // or after the string's closing quotation mark.
        if (handler.StoppedAtTooBig()) result.Set(rapidjson::kParseErrorNumberTooBig, result.Offset());
        if (handler.StoppedAtSurrogate()) result.Set(rapidjson::kParseErrorStringUnicodeSurrogateInvalid, result.Offset());
        return !result.IsError();
    }
};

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
    JsonDomParseRun run{copy.data(), {}};
    m_document->Populate(run);
    if (run.result.IsError()) {
        m_document->SetNull();
        m_error_offset = static_cast<Int32>(run.result.Offset());
        m_error_message = JsonDomMessage(static_cast<int>(run.result.Code()));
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
