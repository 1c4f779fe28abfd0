#include "Filters/XmlWriter.h"

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"

namespace kzr {

namespace XmlText {

namespace {

// Bytes written as they are in both modes.
struct PlainTable {
    bool plain[256] = {};
    constexpr PlainTable() {
        for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
        plain[static_cast<unsigned char>('"')] = false;
        plain[static_cast<unsigned char>('&')] = false;
        plain[static_cast<unsigned char>('<')] = false;
        plain[static_cast<unsigned char>('>')] = false;
    }
};
constexpr PlainTable kPlain;

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The sequence at p of at most `avail` bytes, lead byte 0x80 or above:
// its length when it is well-formed UTF-8 of a character XML allows; 0 when it
// is not, with *bad the length of its longest well-formed prefix (at least 1),
// which is replaced by one U+FFFD; -1 when the data ends inside a sequence
// that is well-formed so far.
int Utf8Sequence(const unsigned char* p, UInt64 avail, UInt64* bad) {
    const unsigned lead = p[0];
    int need;
    unsigned lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead == 0xE0) {
        need = 2, lo = 0xA0;  // no overlong forms
    } else if (lead == 0xED) {
        need = 2, hi = 0x9F;  // no surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        need = 2;
    } else if (lead == 0xF0) {
        need = 3, lo = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        need = 3;
    } else if (lead == 0xF4) {
        need = 3, hi = 0x8F;  // nothing above U+10FFFF
    } else {
        *bad = 1;
        return 0;
    }
    for (int i = 1; i <= need; ++i) {
        if (static_cast<UInt64>(i) >= avail) return -1;
        const unsigned c = p[i];
        if (c < lo || c > hi) {
            *bad = static_cast<UInt64>(i);
            return 0;
        }
        lo = 0x80, hi = 0xBF;
    }
    // U+FFFE and U+FFFF are no XML characters.
    if (lead == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) {
        *bad = 3;
        return 0;
    }
    return need + 1;
}

UInt64 WriteEscaped(Filters::FilterWriter& w, const unsigned char* p, UInt64 n, bool final, bool attribute) {
    UInt64 i = 0;
    UInt64 run = 0;  // start of the bytes that go out unchanged
    auto flush = [&](UInt64 end) {
        if (end > run) w.WriteBuffer(p + run, end - run);
        run = end;
    };
    while (i < n) {
        const unsigned char c = p[i];
        if (kPlain.plain[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            UInt64 bad = 0;
            const int length = Utf8Sequence(p + i, n - i, &bad);
            if (length > 0) {
                i += static_cast<UInt64>(length);
                continue;
            }
            flush(i);
            if (length < 0) {
                if (!final) return i;
                bad = n - i;
            }
            w.WriteBuffer(kReplacement, 3);
            i += bad;
            run = i;
            continue;
        }
        flush(i);
        const char* entity = nullptr;
        switch (c) {
            case '"': entity = "&quot;"; break;
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '\t':
                if (attribute) entity = "&#9;";
                break;
            case '\n':
                if (attribute) entity = "&#10;";
                break;
            case '\r':
                // A reader turns a carriage return it reads into a line feed.
                entity = "&#13;";
                break;
            default:
                entity = "&#9;";  // XML 1.0 has no other control characters
                break;
        }
        if (entity) {
            w.WriteString(entity);
            run = i + 1;
        }
        ++i;
    }
    flush(n);
    return n;
}

}  // namespace

UInt64 WriteEscapedText(Filters::FilterWriter& writer, const void* data, UInt64 size, bool final) {
    return WriteEscaped(writer, static_cast<const unsigned char*>(data), size, final, false);
}

UInt64 WriteEscapedAttribute(Filters::FilterWriter& writer, const void* data, UInt64 size, bool final) {
    return WriteEscaped(writer, static_cast<const unsigned char*>(data), size, final, true);
}

}  // namespace XmlText

XmlWriter::XmlWriter(Filters::FilterWriter& writer, bool no_declaration, bool indent)
    : m_writer(writer), m_indent(indent) {
    if (!no_declaration) m_writer.WriteString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

XmlWriter::~XmlWriter() = default;

void XmlWriter::AddAttribute(StringRef name, StringRef value) {
    m_attributes.emplace_back(name.ToString(), value.ToString());
}

void XmlWriter::AddAttributeUnlessDefault(StringRef name, StringRef value, StringRef default_value) {
    if (value != default_value) AddAttribute(name, value);
}

void XmlWriter::CloseOpenTag() {
    if (m_tag_open) {
        m_writer.WriteUChar('>');
        m_tag_open = false;
    }
}

void XmlWriter::Indent() {
    if (!m_indent) return;
    m_writer.WriteUChar('\n');
    for (Int32 i = 0; i < m_depth; ++i) m_writer.WriteUChar('\t');
}

void XmlWriter::WriteName(StringRef name) { XmlText::WriteEscapedText(m_writer, name.data(), name.size()); }

// "<", the name and the queued attributes, last queued first; the queue empties.
void XmlWriter::WriteTagStart(StringRef name) {
    m_writer.WriteUChar('<');
    WriteName(name);
    for (auto it = m_attributes.rbegin(); it != m_attributes.rend(); ++it) {
        m_writer.WriteUChar(' ');
        WriteName(it->first);
        m_writer.WriteBuffer("=\"", 2);
        XmlText::WriteEscapedAttribute(m_writer, it->second.data(), it->second.size());
        m_writer.WriteUChar('"');
    }
    m_attributes.clear();
}

void XmlWriter::WriteEndTag(const std::string& name) {
    m_writer.WriteBuffer("</", 2);
    WriteName(name);
    m_writer.WriteUChar('>');
}

void XmlWriter::StartElement(StringRef name) {
    CloseOpenTag();
    Indent();
    // The name is kept first, so a failed allocation leaves nothing half-written.
    m_elements.push_back(name.ToString());
    WriteTagStart(name);
    ++m_depth;
    m_tag_open = true;
}

void XmlWriter::EndElement() {
    KZR_VERIFY(!m_elements.empty(), "EndElement without an open element");
    --m_depth;
    if (m_tag_open) {
        m_writer.WriteBuffer(" />", 3);
    } else {
        Indent();
        WriteEndTag(m_elements.back());
    }
    m_elements.pop_back();
    m_tag_open = false;
}

void XmlWriter::EndAllElements() {
    while (!m_elements.empty()) EndElement();
}

void XmlWriter::CreateChild(StringRef name, StringRef text, bool escape) {
    CloseOpenTag();
    Indent();
    WriteTagStart(name);
    m_writer.WriteUChar('>');
    if (escape) {
        XmlText::WriteEscapedText(m_writer, text.data(), text.size());
    } else {
        m_writer.WriteBuffer(text.data(), text.size());
    }
    m_writer.WriteBuffer("</", 2);
    WriteName(name);
    m_writer.WriteUChar('>');
}

void XmlWriter::CreateChild(StringRef name, Filters::FilterReader& reader, bool hex, bool escape) {
    constexpr UInt64 kBlock = 4096;
    CloseOpenTag();
    Indent();
    WriteTagStart(name);
    m_writer.WriteUChar('>');
    // Escaping keeps back an unfinished UTF-8 sequence at the end of a
    // block (at most 3 bytes) for the next one.
    unsigned char block[kBlock + 4];
    UInt64 kept = 0;
    for (;;) {
        const UInt64 got = reader.Read(block + kept, kBlock);
        const UInt64 have = kept + got;
        if (hex) {
            m_writer.WriteHex(block, got);
        } else if (!escape) {
            m_writer.WriteBuffer(block, got);
        } else {
            const UInt64 done = XmlText::WriteEscapedText(m_writer, block, have, got == 0);
            kept = have - done;
            for (UInt64 i = 0; i < kept; ++i) block[i] = block[done + i];
        }
        if (got == 0) break;
    }
    m_writer.WriteBuffer("</", 2);
    WriteName(name);
    m_writer.WriteUChar('>');
}

}  // namespace kzr
