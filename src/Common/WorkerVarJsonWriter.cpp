// WorkerVar::ToJson: writes worker values as JSON text. The open containers
// live on a stack of their own (32 levels inline, then the heap), so a value
// nested any depth costs memory, never call depth. Text is staged in a
// 4096-byte buffer and reaches the sink in pieces of at most that size;
// long string runs skip the buffer.
#include <charconv>
#include <cmath>
#include <cstring>

#include "Common/FlexVector.h"
#include "Common/StringStream.h"
#include "Common/UTF8Repair.h"
#include "Common/WorkerVar.h"

namespace kzr {

namespace {

constexpr UInt32 kStageSize = 4096;
// Room kept for the punctuation and number text around one value.
constexpr UInt32 kValueRoom = 64;
// Room kept beside a piece of string text; pieces longer than the buffer
// less this go to the sink directly.
constexpr UInt32 kPieceRoom = 32;

class StagedText {
public:
    explicit StagedText(iStringStream& sink) noexcept : m_sink(sink) {}

    void Flush() {
        if (m_length) m_sink.Write(StringRef(m_buffer, m_length));
        m_length = 0;
    }
    // Makes sure room bytes fit behind the staged text.
    void Reserve(UInt64 room) {
        if (m_length + room > kStageSize) Flush();
    }
    // A few bytes of punctuation or number text.
    void Small(const char* bytes, UInt32 count) {
        if (m_length + count > kStageSize) Flush();
        std::memcpy(m_buffer + m_length, bytes, count);
        m_length += count;
    }
    void Char(char c) {
        if (m_length == kStageSize) Flush();
        m_buffer[m_length++] = c;
    }
    // A run of string text.
    void Piece(const char* bytes, UInt32 count) {
        if (count >= kStageSize - kPieceRoom) {
            Flush();
            m_sink.Write(StringRef(bytes, count));
            return;
        }
        if (m_length + count + kPieceRoom > kStageSize) Flush();
        std::memcpy(m_buffer + m_length, bytes, count);
        m_length += count;
    }
    // An indent: may be longer than the buffer.
    void Tabs(UInt64 count) {
        while (count) {
            if (m_length == kStageSize) Flush();
            const UInt64 room = kStageSize - m_length;
            const UInt32 n = static_cast<UInt32>(count < room ? count : room);
            std::memset(m_buffer + m_length, '\t', n);
            m_length += n;
            count -= n;
        }
    }
    iStringStream& Sink() noexcept { return m_sink; }

private:
    iStringStream& m_sink;
    UInt32 m_length = 0;
    char m_buffer[kStageSize];
};

struct OpenContainer {
    const WorkerVar* container;
    WorkerVarDictMap::const_iterator next;  // dictionaries
    WorkerVarDictMap::const_iterator end;
    UInt32 index;  // arrays
    UInt32 count;
    bool dict;
    bool first;
};

class JsonWriter {
public:
    JsonWriter(iStringStream& sink, WorkerVarArrayBufferWriter* buffer_writer, bool pretty) noexcept
        : m_out(sink), mp_buffer_writer(buffer_writer), m_pretty(pretty) {}

    void Write(const WorkerVar& root);

private:
    UInt64 Depth() const noexcept { return m_open.size(); }
    void NewLine() {
        m_out.Char('\n');
        m_out.Tabs(Depth());
    }
    // A scalar is written whole; a container is opened and pushed.
    void Value(const WorkerVar& value);
    void Key(const WorkerVar& key);
    void String(StringRef text);
    void Integer(long long value);
    // As "%g" with the precision; the shortest text that reads back the
    // same value for a precision below 0.
    void Double(double value, int precision);
    void DoubleValue(double value);

    StagedText m_out;
    WorkerVarArrayBufferWriter* mp_buffer_writer;
    const bool m_pretty;
    FlexVector<OpenContainer, 32> m_open;
};

void JsonWriter::Write(const WorkerVar& root) {
    Value(root);
    while (!m_open.empty()) {
        OpenContainer& top = m_open.back();
        const bool done = top.dict ? top.next == top.end : top.index == top.count;
        if (done) {
            const char close = top.dict ? '}' : ']';
            m_open.PopBack();
            if (m_pretty) NewLine();
            m_out.Char(close);
            continue;
        }
        if (!top.first) {
            m_out.Char(',');
            if (m_pretty) NewLine();
        }
        top.first = false;
        // Value may push and move the stack: take what it needs first.
        const WorkerVar* next;
        if (top.dict) {
            const auto entry = top.next++;
            Key(entry->first);
            m_out.Char(':');
            if (m_pretty) m_out.Char(' ');
            next = &entry->second;
        } else {
            next = &top.container->At(top.index++);
        }
        Value(*next);
    }
    m_out.Flush();
}

void JsonWriter::Value(const WorkerVar& value) {
    m_out.Reserve(kValueRoom + (m_pretty ? Depth() : 0));
    switch (value.GetType()) {
    case WorkerVar::e_bool:
        if (value.AsBool()) m_out.Small("true", 4);
        else m_out.Small("false", 5);
        return;
    case WorkerVar::e_int: Integer(value.AsInt()); return;
    case WorkerVar::e_double: DoubleValue(value.AsDouble()); return;
    case WorkerVar::e_string: String(value.AsStringRef()); return;
    case WorkerVar::e_dict:
    case WorkerVar::e_array: {
        const bool dict = value.IsDict();
        OpenContainer open{&value, {}, {}, 0, 0, dict, true};
        if (dict) {
            open.next = value.DictRange().begin();
            open.end = value.DictRange().end();
        } else {
            open.count = value.Size();
        }
        m_open.PushBack(open);
        m_out.Char(dict ? '{' : '[');
        if (m_pretty) NewLine();
        return;
    }
    case WorkerVar::e_array_buffer:
        if (mp_buffer_writer) {
            m_out.Flush();
            mp_buffer_writer->WriteArrayBuffer(value, m_out.Sink());
        } else {
            m_out.Small("{\"type\":\"arraybuf\"}", 19);
        }
        return;
    default: m_out.Small("null", 4); return;
    }
}

void JsonWriter::Key(const WorkerVar& key) {
    switch (key.GetType()) {
    case WorkerVar::e_string: String(key.AsStringRef()); return;
    case WorkerVar::e_int:
        m_out.Char('"');
        Integer(key.AsInt());
        m_out.Char('"');
        return;
    case WorkerVar::e_double:
        m_out.Char('"');
        Double(key.AsDouble(), 6);
        m_out.Char('"');
        return;
    default: m_out.Small("\"\"", 2); return;
    }
}

void JsonWriter::String(StringRef text) {
    // JSON text is UTF-8: bytes that start no well-formed sequence go out as
    // U+FFFD, so that what is written reads back.
    std::string repaired;
    if (FirstInvalidUTF8(text) != text.size()) {
        repaired = RepairUTF8(text);
        text = StringRef(repaired);
    }
    m_out.Char('"');
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == '"' || c == '\\') break;
            ++p;
        }
        if (p > run) m_out.Piece(run, static_cast<UInt32>(p - run));
        if (p == end) break;
        const unsigned char c = static_cast<unsigned char>(*p++);
        char escape[6] = {'\\', 0, 0, 0, 0, 0};
        UInt32 length = 2;
        switch (c) {
        case 0: continue;  // JSON text cannot carry it unescaped; dropped
        case '"': escape[1] = '"'; break;
        case '\\': escape[1] = '\\'; break;
        case 0x08: escape[1] = 'b'; break;
        case 0x09: escape[1] = 't'; break;
        case 0x0A: escape[1] = 'n'; break;
        case 0x0C: escape[1] = 'f'; break;
        case 0x0D: escape[1] = 'r'; break;
        default: {
            static const char kHex[] = "0123456789abcdef";
            escape[1] = 'u';
            escape[2] = '0';
            escape[3] = '0';
            escape[4] = kHex[c >> 4];
            escape[5] = kHex[c & 15];
            length = 6;
        }
        }
        m_out.Small(escape, length);
    }
    m_out.Char('"');
}

void JsonWriter::Integer(long long value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    m_out.Small(text, static_cast<UInt32>(result.ptr - text));
}

void JsonWriter::Double(double value, int precision) {
    // to_chars formats as printf does in the C locale, whatever the
    // process locale's decimal point.
    char text[40];
    const auto result = precision < 0
        ? std::to_chars(text, text + sizeof text, value)
        : std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    m_out.Small(text, static_cast<UInt32>(result.ptr - text));
}

void JsonWriter::DoubleValue(double value) {
    // JSON has no text for NaN or the infinities.
    if (!std::isfinite(value)) {
        m_out.Small("null", 4);
        return;
    }
    if (value - std::floor(value) != 0) {
        Double(value, 6);
        return;
    }
    // An integral double is its own integer: no rounding step, which could
    // move odd values between 2^52 and 2^53 to the next one up.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        Integer(static_cast<long long>(value));
        return;
    }
    // Past the 64-bit range: the shortest text that reads back the same.
    Double(value, -1);
}

}  // namespace

StringRef WorkerVar::ToJson(const WorkerVar& value, iStringStream& sink, WorkerVarArrayBufferWriter* buffer_writer,
                            bool pretty) {
    sink.Clear();
    JsonWriter(sink, buffer_writer, pretty).Write(value);
    return sink.GetStringRef();
}

}  // namespace kzr
