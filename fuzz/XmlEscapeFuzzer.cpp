// Fuzz target for the escaping of the XML writer: element text and attribute
// values made of any bytes, written whole and in chunks.
// Contract: returns for every input; aborts when the output could break the
// markup (a raw "<", ">", "&" or quote, a control byte that XML does not
// allow, bytes that are not well-formed UTF-8 of XML characters) or when the
// chunks give other output than the whole; no sanitizer report; linear time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Filters/FilterWriter.h"
#include "Filters/XmlWriter.h"

namespace {

using kzr::UInt64;
using namespace kzr::Filters;

class StringOut : public BufFilter {
public:
    StringOut() : BufFilter(nullptr, 5, false) {}
    const char* GetName() const override { return "StringOut"; }
    void Flush() override {
        m_size = Process();
        mp_begin = mp_buf_begin;
    }
    UInt64 Process() override {
        m_out.append(reinterpret_cast<char*>(mp_buf_begin), static_cast<std::size_t>(mp_begin - mp_buf_begin));
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    std::string m_out;
};

using EscapeFn = UInt64 (*)(FilterWriter&, const void*, UInt64, bool);

std::string Whole(EscapeFn escape, const std::uint8_t* data, std::size_t size) {
    StringOut out;
    FilterWriter w(&out);
    if (escape(w, data, size, true) != size) std::abort();
    w.Flush();
    return out.m_out;
}

// Chunks of the given lengths; what a chunk leaves unwritten goes in front of
// the next one, as the writer's streamed form does.
std::string Chunks(EscapeFn escape, const std::uint8_t* data, std::size_t size, std::uint8_t step) {
    StringOut out;
    FilterWriter w(&out);
    std::string pending;
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t n = std::min<std::size_t>(size - pos, 1 + step % 9);
        pending.append(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        const UInt64 done = escape(w, pending.data(), pending.size(), false);
        if (pending.size() - done > 3) std::abort();
        pending.erase(0, done);
    }
    escape(w, pending.data(), pending.size(), true);
    w.Flush();
    return out.m_out;
}

void CheckSafe(const std::string& s, bool attribute) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c == '<' || c == '>' || c == '"') std::abort();
        if (c == '&') {
            static const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#9;", "&#10;", "&#13;"};
            bool known = false;
            for (const char* e : kEntities) {
                const std::size_t len = std::strlen(e);
                if (s.compare(i, len, e) == 0) {
                    i += len;
                    known = true;
                    break;
                }
            }
            if (!known) std::abort();
            continue;
        }
        if (c < 0x20) {
            if (attribute || (c != '\t' && c != '\n' && c != '\r')) std::abort();
            ++i;
            continue;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Well-formed UTF-8, no surrogates, nothing above U+10FFFF, no U+FFFE/U+FFFF.
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (len == 0 || i + len > n) std::abort();
        std::uint32_t cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) std::abort();
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            std::abort();
        i += len;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    const std::uint8_t step = data[0];
    ++data, --size;
    for (bool attribute : {false, true}) {
        const EscapeFn escape = attribute ? kzr::XmlText::WriteEscapedAttribute : kzr::XmlText::WriteEscapedText;
        const std::string whole = Whole(escape, data, size);
        CheckSafe(whole, attribute);
        if (Chunks(escape, data, size, step) != whole) std::abort();
    }
    return 0;
}
