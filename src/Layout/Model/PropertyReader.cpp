#include "Layout/Model/PropertyReader.h"

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/KeyValueSerializerBase.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Layout {

namespace {

constexpr UInt32 kMaxJsonDepth = 2 * Limits::kMaxNesting;

class JsonPropertyScanner {
public:
    JsonPropertyScanner(StringRef text, KeyValueSerializerBase& out)
        : m_p(text.data()), m_begin(text.data()), m_end(text.data() + text.size()), m_out(out) {}

    void Run();

private:
    enum class Frame : UInt8 { eObject, eArray };

    [[noreturn]] void Fail(const char* what) const {
        KZR_FAIL("malformed JSON at byte %llu: %s", static_cast<unsigned long long>(m_p - m_begin), what);
    }
    void SkipSpace() noexcept {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }
    bool Take(char c) noexcept {
        SkipSpace();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    void Expect(char c, const char* what) {
        if (!Take(c)) Fail(what);
    }
    void ReadString(std::string& out);
    void AppendUtf8(std::string& out, UInt32 cp);
    UInt32 ReadHex4();
    void CountValue() {
        if (++m_values > Limits::kMaxElements) Fail("too many values");
    }
    // One value under the key; containers are opened and pushed.
    void ReadValue(StringRef key);
    void Push(Frame frame) {
        if (m_stack.size() >= kMaxJsonDepth) Fail("nested too deeply");
        m_stack.push_back(frame);
    }

    const char* m_p;
    const char* m_begin;
    const char* m_end;
    KeyValueSerializerBase& m_out;
    std::vector<Frame> m_stack;
    std::vector<bool> m_first;  // per frame: no member read yet
    UInt64 m_values = 0;
    std::string m_key;
    std::string m_text;
};

UInt32 JsonPropertyScanner::ReadHex4() {
    if (m_end - m_p < 4) Fail("short \\u escape");
    UInt32 v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *m_p++;
        v <<= 4;
        if (c >= '0' && c <= '9') v |= UInt32(c - '0');
        else if (c >= 'a' && c <= 'f') v |= UInt32(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= UInt32(c - 'A' + 10);
        else Fail("bad \\u escape");
    }
    return v;
}

void JsonPropertyScanner::AppendUtf8(std::string& out, UInt32 cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

void JsonPropertyScanner::ReadString(std::string& out) {
    out.clear();
    SkipSpace();
    if (m_p >= m_end || *m_p != '"') Fail("a string expected");
    ++m_p;
    for (;;) {
        if (m_p >= m_end) Fail("unterminated string");
        const unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            ++m_p;
            return;
        }
        if (c < 0x20) Fail("control character in string");
        if (c == '\\') {
            ++m_p;
            if (m_p >= m_end) Fail("unterminated string");
            const char e = *m_p++;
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
                UInt32 cp = ReadHex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF) Fail("lone low surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') Fail("lone high surrogate");
                    m_p += 2;
                    const UInt32 low = ReadHex4();
                    if (low < 0xDC00 || low > 0xDFFF) Fail("lone high surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default: Fail("bad escape");
            }
            continue;
        }
        // Plain bytes: UTF-8 checked sequence by sequence.
        UInt32 n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (n == 0 || m_end - m_p < static_cast<std::ptrdiff_t>(n)) Fail("bad UTF-8");
        const auto* u = reinterpret_cast<const unsigned char*>(m_p);
        for (UInt32 i = 1; i < n; ++i) {
            if ((u[i] & 0xC0) != 0x80) Fail("bad UTF-8");
        }
        if ((n == 3 && c == 0xE0 && u[1] < 0xA0) || (n == 3 && c == 0xED && u[1] >= 0xA0) ||
            (n == 4 && c == 0xF0 && u[1] < 0x90) || (n == 4 && c == 0xF4 && u[1] >= 0x90)) {
            Fail("bad UTF-8");
        }
        out.append(m_p, n);
        m_p += n;
    }
}

void JsonPropertyScanner::ReadValue(StringRef key) {
    CountValue();
    SkipSpace();
    if (m_p >= m_end) Fail("a value expected");
    const char c = *m_p;
    if (c == '{') {
        ++m_p;
        Push(Frame::eObject);
        m_first.push_back(true);
        m_out.StartObject(key);
        return;
    }
    if (c == '[') {
        ++m_p;
        Push(Frame::eArray);
        m_first.push_back(true);
        m_out.StartArray(key);
        return;
    }
    if (c == '"') {
        ReadString(m_text);
        if (m_text.size() > 0xFFFFFFF0u) Fail("string too long");
        m_out.PutString(key, m_text);
        return;
    }
    auto word = [&](const char* w, UInt32 n) {
        if (static_cast<UInt64>(m_end - m_p) < n || std::string(m_p, n) != w) Fail("a value expected");
        m_p += n;
    };
    if (c == 't') {
        word("true", 4);
        m_out.PutBool(key, true);
        return;
    }
    if (c == 'f') {
        word("false", 5);
        m_out.PutBool(key, false);
        return;
    }
    if (c == 'n') {
        word("null", 4);
        m_out.PutNull(key);
        return;
    }
    // A number by the JSON grammar.
    const char* start = m_p;
    if (m_p < m_end && *m_p == '-') ++m_p;
    if (m_p >= m_end) Fail("a value expected");
    if (*m_p == '0') {
        ++m_p;
    } else if (*m_p >= '1' && *m_p <= '9') {
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    } else {
        Fail("a value expected");
    }
    if (m_p < m_end && *m_p == '.') {
        ++m_p;
        if (m_p >= m_end || *m_p < '0' || *m_p > '9') Fail("bad number");
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
        ++m_p;
        if (m_p < m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
        if (m_p >= m_end || *m_p < '0' || *m_p > '9') Fail("bad number");
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    }
    double d = 0;
    if (!JsonNumberToDouble(StringRef(start, m_p), d)) Fail("number too big");
    m_out.PutDouble(key, d);
}

void JsonPropertyScanner::Run() {
    SkipSpace();
    if (!Take('{')) Fail("an object expected");
    // The root's members go out without a start and end of their own.
    Push(Frame::eObject);
    m_first.push_back(true);
    while (!m_stack.empty()) {
        const bool first = m_first.back();
        if (m_stack.back() == Frame::eObject) {
            if (Take('}')) {
                m_stack.pop_back();
                m_first.pop_back();
                if (!m_stack.empty()) m_out.EndObject();
                continue;
            }
            if (!first) Expect(',', "',' or '}' expected");
            m_first.back() = false;
            ReadString(m_key);
            Expect(':', "':' expected");
            ReadValue(m_key);
        } else {
            if (Take(']')) {
                m_stack.pop_back();
                m_first.pop_back();
                m_out.EndArray();
                continue;
            }
            if (!first) Expect(',', "',' or ']' expected");
            m_first.back() = false;
            ReadValue(StringRef());
        }
    }
    SkipSpace();
    if (m_p != m_end) Fail("text after the object");
}

}  // namespace

void ReplayJsonProperties(StringRef text, KeyValueSerializerBase& out) {
    JsonPropertyScanner(text, out).Run();
}

}  // namespace kzr::Layout
