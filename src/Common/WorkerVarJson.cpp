// WorkerVar::FromJson: a JSON reader that builds worker values directly. It
// keeps the open arrays and objects on a heap stack of its own, so nesting
// costs memory (bounded by the input's length), never call depth.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Common/JsonDom.h"
#include "Common/UnicodeUtils.h"
#include "Common/WorkerVar.h"

namespace kzr {

namespace {

enum JsonError : int {
    kJsonOk = 0,
    kJsonEmpty = 1,
    kJsonRootNotSingular = 2,
    kJsonValueInvalid = 3,
    kJsonObjectMissName = 4,
    kJsonObjectMissColon = 5,
    kJsonObjectMissCommaOrBrace = 6,
    kJsonArrayMissCommaOrBracket = 7,
    kJsonUnicodeEscapeInvalidHex = 8,
    kJsonUnicodeSurrogateInvalid = 9,
    kJsonEscapeInvalid = 10,
    kJsonMissQuotationMark = 11,
    kJsonInvalidEncoding = 12,
    kJsonNumberTooBig = 13,
    kJsonNumberMissFraction = 14,
    kJsonNumberMissExponent = 15,
};

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at p (at most available
// bytes), or 0: overlong forms, surrogates and values past 0x10FFFF are not
// well formed, as the document layer and other strict readers hold.
UInt32 ValidUtf8SequenceLength(const unsigned char* p, UInt32 available) {
    const unsigned char lead = p[0];
    UInt32 length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (available < length || p[1] < low || p[1] > high) return 0;
    for (UInt32 i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return length;
}

void AppendUtf8(std::string& out, UInt32 cp) {
    char buffer[8];
    const StringRef bytes = Uni::CodePointToUTF8Ref(cp, buffer);
    out.append(bytes.data(), bytes.size());
}

// A JSON number as a worker value: an integer when the double is integral
// and inside the signed 32-bit range, else the double.
WorkerVar NumberValue(double d) {
    if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::nearbyint(d)) {
        return WorkerVar(static_cast<Int32>(d));
    }
    return WorkerVar(d);
}

class JsonReader {
public:
    JsonReader(const char* text, UInt32 size) : m_text(text), m_size(size) {}

    // True and the root value on success; else the error code and offset.
    bool Parse(WorkerVar& root);

    JsonError Error() const { return m_error; }
    UInt32 ErrorOffset() const { return m_error_offset; }

private:
    struct Frame {
        WorkerVar container;
        WorkerVar key;  // objects: the key of the value being read
        bool object;
    };

    bool AtEnd() const { return m_pos >= m_size; }
    unsigned char Peek() const { return AtEnd() ? 0 : static_cast<unsigned char>(m_text[m_pos]); }
    void SkipSpace() {
        while (!AtEnd()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++m_pos;
        }
    }
    bool Fail(JsonError error, UInt32 offset) {
        m_error = error;
        m_error_offset = offset;
        return false;
    }

    // Reads one value at the position. A scalar, or an empty array or
    // object, is complete (opened false); a non-empty container is pushed
    // and its first value is next (opened true).
    bool BeginValue(WorkerVar& value, bool& opened);
    // The member name and colon of the frame's next value.
    bool ReadKey(Frame& frame);
    bool ReadString(std::string& out);
    bool ReadLiteral(const char* word, UInt32 length);
    bool ReadNumber(WorkerVar& value);
    bool ReadHex4(UInt32& value);

    const char* m_text;
    UInt32 m_size;
    UInt32 m_pos = 0;
    JsonError m_error = kJsonOk;
    UInt32 m_error_offset = 0;
    std::vector<Frame> m_stack;
    std::string m_buffer;
};

bool JsonReader::Parse(WorkerVar& root) {
    SkipSpace();
    if (AtEnd()) return Fail(kJsonEmpty, m_pos);
    // The document layer's parser reports punctuation where the root should
    // start as an empty document; so does this one, so that both agree.
    const unsigned char first = Peek();
    if (first == ':' || first == ',' || first == ']' || first == '}') return Fail(kJsonEmpty, m_pos);
    WorkerVar value;
    for (;;) {
        bool opened = false;
        if (!BeginValue(value, opened)) return false;
        if (opened) continue;
        // A complete value: attach it to the innermost container, closing
        // containers that end with it, until one wants another value.
        for (;;) {
            if (m_stack.empty()) {
                SkipSpace();
                if (!AtEnd()) return Fail(kJsonRootNotSingular, m_pos);
                root = std::move(value);
                return true;
            }
            Frame& frame = m_stack.back();
            if (frame.object) {
                // A repeated name keeps its first value.
                if (!frame.container.HasKey(frame.key)) frame.container.Put(frame.key, value);
            } else {
                frame.container.PushBack(value);
            }
            SkipSpace();
            const unsigned char c = Peek();
            if (c == ',') {
                ++m_pos;
                SkipSpace();
                if (frame.object && !ReadKey(frame)) return false;
                break;
            }
            if (c == (frame.object ? '}' : ']')) {
                ++m_pos;
                value = std::move(frame.container);
                m_stack.pop_back();
                continue;
            }
            return Fail(frame.object ? kJsonObjectMissCommaOrBrace : kJsonArrayMissCommaOrBracket, m_pos);
        }
    }
}

bool JsonReader::BeginValue(WorkerVar& value, bool& opened) {
    SkipSpace();
    opened = false;
    switch (Peek()) {
    case '{':
    case '[': {
        const bool object = Peek() == '{';
        ++m_pos;
        SkipSpace();
        WorkerVar container = object ? WorkerVar::NewDict() : WorkerVar::NewArray();
        if (Peek() == (object ? '}' : ']')) {
            ++m_pos;
            value = std::move(container);
            return true;
        }
        m_stack.push_back(Frame{std::move(container), WorkerVar(), object});
        opened = true;
        return object ? ReadKey(m_stack.back()) : true;
    }
    case '"':
        if (!ReadString(m_buffer)) return false;
        value = WorkerVar::FromString(m_buffer);
        return true;
    case 'n':
        if (!ReadLiteral("null", 4)) return false;
        value = WorkerVar(WorkerVar::kNull);
        return true;
    case 't':
        if (!ReadLiteral("true", 4)) return false;
        value = WorkerVar(true);
        return true;
    case 'f':
        if (!ReadLiteral("false", 5)) return false;
        value = WorkerVar(false);
        return true;
    default:
        if (Peek() == '-' || IsDigit(Peek())) return ReadNumber(value);
        return Fail(kJsonValueInvalid, m_pos);
    }
}

bool JsonReader::ReadKey(Frame& frame) {
    if (Peek() != '"') return Fail(kJsonObjectMissName, m_pos);
    if (!ReadString(m_buffer)) return false;
    // Member names end at their first zero byte.
    frame.key = WorkerVar::FromString(StringRef(m_buffer.c_str()));
    SkipSpace();
    if (Peek() != ':') return Fail(kJsonObjectMissColon, m_pos);
    ++m_pos;
    return true;
}

bool JsonReader::ReadLiteral(const char* word, UInt32 length) {
    // A failure is reported at the first byte that differs, as the document
    // layer reports it.
    UInt32 matched = 1;
    while (matched < length && m_pos + matched < m_size && m_text[m_pos + matched] == word[matched]) ++matched;
    if (matched < length) return Fail(kJsonValueInvalid, m_pos + matched);
    m_pos += length;
    return true;
}

bool JsonReader::ReadHex4(UInt32& value) {
    if (m_size - m_pos < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexValue(static_cast<unsigned char>(m_text[m_pos + i]));
        if (digit < 0) return false;
        value = value * 16 + static_cast<UInt32>(digit);
    }
    m_pos += 4;
    return true;
}

bool JsonReader::ReadString(std::string& out) {
    out.clear();
    ++m_pos;  // the opening quotation mark
    for (;;) {
        // Copy a run of plain bytes at once.
        const UInt32 run_start = m_pos;
        while (!AtEnd()) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            if (c < 0x80) {
                ++m_pos;
                continue;
            }
            const UInt32 length = ValidUtf8SequenceLength(reinterpret_cast<const unsigned char*>(m_text) + m_pos,
                                                          m_size - m_pos);
            if (length == 0) return Fail(kJsonInvalidEncoding, m_pos);
            m_pos += length;
        }
        out.append(m_text + run_start, m_pos - run_start);
        if (AtEnd()) return Fail(kJsonMissQuotationMark, m_pos);
        const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"') {
            ++m_pos;
            return true;
        }
        // A raw control character is refused as the document layer does.
        if (c < 0x20) return Fail(kJsonEscapeInvalid, m_pos);
        const UInt32 escape = m_pos;
        ++m_pos;
        if (AtEnd()) return Fail(kJsonEscapeInvalid, escape);
        const char e = m_text[m_pos++];
        switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            UInt32 cp = 0;
            if (!ReadHex4(cp)) return Fail(kJsonUnicodeEscapeInvalidHex, escape);
            if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail(kJsonUnicodeSurrogateInvalid, escape);
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                UInt32 low = 0;
                if (m_size - m_pos < 2 || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') {
                    return Fail(kJsonUnicodeSurrogateInvalid, escape);
                }
                m_pos += 2;
                if (!ReadHex4(low)) return Fail(kJsonUnicodeEscapeInvalidHex, escape);
                if (low < 0xDC00 || low > 0xDFFF) return Fail(kJsonUnicodeSurrogateInvalid, escape);
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(out, cp);
            break;
        }
        default: return Fail(kJsonEscapeInvalid, escape);
        }
    }
}

bool JsonReader::ReadNumber(WorkerVar& value) {
    const UInt32 start = m_pos;
    if (Peek() == '-') ++m_pos;
    if (!IsDigit(Peek())) return Fail(kJsonValueInvalid, m_pos);
    if (Peek() == '0') {
        ++m_pos;
    } else {
        while (IsDigit(Peek())) ++m_pos;
    }
    if (Peek() == '.') {
        ++m_pos;
        if (!IsDigit(Peek())) return Fail(kJsonNumberMissFraction, m_pos);
        while (IsDigit(Peek())) ++m_pos;
    }
    if (Peek() == 'e' || Peek() == 'E') {
        ++m_pos;
        if (Peek() == '+' || Peek() == '-') ++m_pos;
        if (!IsDigit(Peek())) return Fail(kJsonNumberMissExponent, m_pos);
        while (IsDigit(Peek())) ++m_pos;
    }
    double d = 0;
    if (!JsonNumberToDouble(StringRef(m_text + start, m_pos - start), d)) return Fail(kJsonNumberTooBig, start);
    value = NumberValue(d);
    return true;
}

// One value of a parsed document; containers come back empty, to be filled
// by the walk below.
WorkerVar DocumentValueToWorkerVar(const JsonValue& v) {
    switch (v.GetType()) {
    case rapidjson::kNullType: return WorkerVar(WorkerVar::kNull);
    case rapidjson::kFalseType: return WorkerVar(false);
    case rapidjson::kTrueType: return WorkerVar(true);
    case rapidjson::kObjectType: return WorkerVar::NewDict();
    case rapidjson::kArrayType: return WorkerVar::NewArray();
    case rapidjson::kStringType: return WorkerVar::FromString(StringRef(v.GetString(), v.GetStringLength()));
    case rapidjson::kNumberType: return NumberValue(v.GetDouble());
    }
    return WorkerVar();
}

// Fills target (an empty dictionary or array made for source) and, through
// a stack of its own, every container below it.
void FillFromDocument(const JsonValue& source, WorkerVar target) {
    struct Pending {
        const JsonValue* source;
        WorkerVar target;
    };
    std::vector<Pending> pending;
    pending.push_back(Pending{&source, std::move(target)});
    while (!pending.empty()) {
        Pending item = std::move(pending.back());
        pending.pop_back();
        const JsonValue& from = *item.source;
        WorkerVar& to = item.target;
        const auto place = [&pending](const JsonValue& child, const WorkerVar& made) {
            if (child.IsObject() || child.IsArray()) pending.push_back(Pending{&child, made});
        };
        if (from.IsObject()) {
            for (auto it = from.MemberBegin(); it != from.MemberEnd(); ++it) {
                // Names end at their first zero byte; a repeated one keeps its first value.
                const WorkerVar key = WorkerVar::FromString(StringRef(it->name.GetString()));
                if (to.HasKey(key)) continue;
                const WorkerVar value = DocumentValueToWorkerVar(it->value);
                to.Put(key, value);
                place(it->value, value);
            }
        } else if (from.IsArray()) {
            const UInt32 count = from.Size();
            to.Resize(count);
            for (UInt32 i = 0; i < count; ++i) {
                const WorkerVar value = DocumentValueToWorkerVar(from[i]);
                to.SetAt(i, value);
                place(from[i], value);
            }
        }
    }
}

}  // namespace

WorkerVar WorkerVar::FromJsonObject(const JsonValue* object) {
    WorkerVar dict = NewDict();
    if (object && object->IsObject()) FillFromDocument(*object, dict);
    return dict;
}

WorkerVar WorkerVar::FromJsonArray(const JsonValue* array) {
    WorkerVar items = NewArray();
    if (array && array->IsArray()) FillFromDocument(*array, items);
    return items;
}

WorkerVar WorkerVar::FromJson(StringRef text, Int32* error_offset, const char** error_message) {
    // The text ends at its first zero byte.
    UInt32 size = text.size();
    if (size) {
        if (const void* nul = std::memchr(text.data(), 0, size)) {
            size = static_cast<UInt32>(static_cast<const char*>(nul) - text.data());
        }
    }
    JsonReader reader(text.data(), size);
    WorkerVar root;
    if (reader.Parse(root)) {
        if (root.IsDict() || root.IsArray()) return root;
    } else {
        if (error_offset) *error_offset = static_cast<Int32>(reader.ErrorOffset());
        if (error_message) *error_message = reader.Error() == 0 ? "No error." : JsonDomMessage(static_cast<int>(reader.Error()));
    }
    return FromString(text);
}

}  // namespace kzr
