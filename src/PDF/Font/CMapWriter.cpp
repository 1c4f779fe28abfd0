#include "PDF/Font/CMapWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "Filters/Flate.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontLimits.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"

namespace kzr::PDF::Fnt {

namespace {

constexpr const char* kModule = "PDF/Font/CMapWriter";

constexpr const char kHeader[] =
    "/CIDInit /ProcSet findresource begin\n\n12 dict begin\n\nbegincmap\n\n/CIDSystemInfo 3 dict dup begin\n"
    "  /Registry (Vantrel) def\n  /Ordering (Identity) def\n  /Supplement 0 def\nend def\n\n/CMapName /Generic";
constexpr const char kTrailer[] =
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n\n%%EndResource\n%%EOF\n";

// A CMap block holds at most this many entries; the CID writer splits there.
constexpr UInt32 kBlockEntries = 100;

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, UInt32 byte) {
    out += kHexDigits[(byte >> 4) & 0xF];
    out += kHexDigits[byte & 0xF];
}

// The bytes of a code as written: its value in `length` bytes, most
// significant first; a 4-byte code as its UTF-16 surrogate pair.
struct CodeBytes {
    UInt32 value = 0;  // the bytes, big-endian in the low `length` bytes
    UInt32 length = 0;
};

UInt32 ByteAt(UInt32 value, UInt32 length, UInt32 i) { return (value >> (8 * (length - 1 - i))) & 0xFF; }
UInt32 Prefix(UInt32 value, UInt32 length, UInt32 k) { return value >> (8 * (length - k)); }

CodeBytes SurrogateBytes(UInt32 code_point) {
    Unicode units[2] = {0, 0};
    // Throws above U+10FFFF ("UTF32 codepoint is out of range").
    Uni::CodePoint_to_UTF16Nat(code_point, units, 2);
    return {(UInt32{units[0]} << 16) | units[1], 4};
}

CodeBytes BytesOfCode(UInt32 code, UInt32 length) {
    if (length < 1 || length > 4) {
        Common::Report({"length >= 1 && length <= 4", __LINE__, kModule, "WriteToUnicodeCMap"},
                       "Invalid code length %u for code 0x%X", length, code);
    }
    if (length == 4) {
        if (code < 0x10000) {
            Common::Report({"code >= 0x10000", __LINE__, kModule, "WriteToUnicodeCMap"},
                           "A 4-byte code must be a code point above U+FFFF: 0x%X", code);
        }
        return SurrogateBytes(code);
    }
    if (code >> (8 * length)) {
        Common::Report({"code < 256^length", __LINE__, kModule, "WriteToUnicodeCMap"},
                       "Code 0x%X does not fit in %u bytes", code, length);
    }
    return {code, length};
}

void AppendCode(std::string& out, const CodeBytes& code) {
    out += '<';
    for (UInt32 i = 0; i < code.length; ++i) AppendHexByte(out, ByteAt(code.value, code.length, i));
    out += '>';
}

// The code space of a ToUnicode CMap. A range is a box: each byte of a code
// lies between the bytes of its ends, so a run of codes gets the bytewise
// least and greatest ends (first and last alone miss codes whose low bytes
// wrap). A box must not cover the leading bytes of a code of another
// length, nor a shorter code cover the leading bytes of a box, or readers
// that cut strings by the code space would cut differently; a run is split
// where that would happen, and a code that is itself the leading bytes of a
// longer one cannot be written at all.
class CodeSpace {
public:
    explicit CodeSpace(const std::vector<CodeBytes>& codes) {
        for (const CodeBytes& c : codes) m_by_length[c.length].push_back(c.value);
        for (auto& values : m_by_length) std::sort(values.begin(), values.end());
    }

    struct Box {
        UInt32 lo = 0, hi = 0, length = 0;
    };

    // Whether the box meets a code of another length.
    bool Conflicts(const Box& box) const {
        for (UInt32 n = 1; n <= 4; ++n) {
            if (n == box.length || m_by_length[n].empty()) continue;
            const UInt32 k = std::min(n, box.length);
            const UInt32 lo_k = Prefix(box.lo, box.length, k), hi_k = Prefix(box.hi, box.length, k);
            const UInt32 shift = 8 * (n - k);
            const UInt64 first = UInt64{lo_k} << shift;
            const UInt64 last = ((UInt64{hi_k} + 1) << shift) - 1;
            const auto& values = m_by_length[n];
            for (auto it = std::lower_bound(values.begin(), values.end(), first); it != values.end() && *it <= last;
                 ++it) {
                const UInt32 v = Prefix(*it, n, k);
                bool inside = true;
                for (UInt32 i = 0; i < k && inside; ++i) {
                    const UInt32 b = ByteAt(v, k, i);
                    inside = b >= ByteAt(lo_k, k, i) && b <= ByteAt(hi_k, k, i);
                }
                if (inside) return true;
            }
        }
        return false;
    }

    static Box Extend(const Box& box, UInt32 value) {
        Box out = box;
        out.lo = out.hi = 0;
        for (UInt32 i = 0; i < box.length; ++i) {
            const UInt32 b = ByteAt(value, box.length, i);
            out.lo = (out.lo << 8) | std::min(b, ByteAt(box.lo, box.length, i));
            out.hi = (out.hi << 8) | std::max(b, ByteAt(box.hi, box.length, i));
        }
        return out;
    }

private:
    std::vector<UInt32> m_by_length[5];
};

std::vector<CodeSpace::Box> CodeSpaceRanges(const std::vector<CodeBytes>& codes) {
    const CodeSpace space(codes);
    std::vector<CodeSpace::Box> ranges;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const CodeSpace::Box single{codes[i].value, codes[i].value, codes[i].length};
        if (space.Conflicts(single)) {
            Common::Report({"!space.Conflicts(single)", __LINE__, kModule, "WriteToUnicodeCMap"},
                           "Codes of several lengths overlap: a %u-byte code and the leading bytes of another "
                           "code are alike",
                           codes[i].length);
        }
        if (!ranges.empty() && ranges.back().length == codes[i].length && i > 0 &&
            codes[i - 1].length == codes[i].length) {
            const CodeSpace::Box grown = CodeSpace::Extend(ranges.back(), codes[i].value);
            if (!space.Conflicts(grown)) {
                ranges.back() = grown;
                continue;
            }
        }
        ranges.push_back(single);
    }
    return ranges;
}

bool IsWellFormedUTF16(const Unicode* units, Int32 count) {
    for (Int32 i = 0; i < count; ++i) {
        const Unicode u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The text of a code, or false for none that can be written.
bool LookUpText(iUnicodeSource& source, UInt32 code, std::vector<Unicode>& text) {
    Unicode buffer[kCMapMaxDestinationUnits];
    Int32 count = 0;
    const bool mapped = source.MapToUnicode(code, buffer, kCMapMaxDestinationUnits, &count);
    if (count > kCMapMaxDestinationUnits) {
        KZR_WARN("count <= kCMapMaxDestinationUnits",
                 "The text of code 0x%X (%d units) is too long for a CMap entry; it is left out", code, count);
        return false;
    }
    if (count < 1) return false;
    if (!mapped) {
        // Codes without text keep their private-use stand-in.
        if (count != 1 || UInt32{buffer[0]} != 0xE000 + code) return false;
    } else if (!IsWellFormedUTF16(buffer, count)) {
        KZR_WARN("IsWellFormedUTF16", "The text of code 0x%X holds a lone surrogate; it is left out", code);
        return false;
    }
    text.assign(buffer, buffer + count);
    return true;
}

class FontUnicodeSource : public iUnicodeSource {
public:
    explicit FontUnicodeSource(const Font& font) : m_font(font) {}
    bool MapToUnicode(UInt32 code, Unicode* out, Int32 cap, Int32* count) override {
        return m_font.MapToUnicode(code, out, cap, count, true);
    }

private:
    const Font& m_font;
};

SDF::Obj* StoreFlate(SDF::SDFDoc& doc, const std::string& text) {
    return SDF::CreateIndirectStream(doc, StringRef(text), std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
}

}  // namespace

void AppendHexUnits(std::string& out, const Unicode* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        AppendHexByte(out, units[i] >> 8);
        AppendHexByte(out, units[i] & 0xFF);
    }
}

std::string EscapeCMapName(StringRef name) {
    std::string out;
    for (UInt32 i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name.data()[i]);
        const bool regular = b > 0x20 && b < 0x7F && !std::strchr("()<>[]{}/%#", b);
        if (regular) {
            out += static_cast<char>(b);
        } else {
            out += '#';
            AppendHexByte(out, b);
        }
    }
    return out;
}

std::string BuildToUnicodeCMapText(const CodeLengthMap& codes, iUnicodeSource& source, bool& long_codes) {
    std::string out = kHeader;
    out += " def\n/CMapType 2 def\n";
    if (codes.empty()) {
        out += "1 begincodespacerange\n<00> <00>\nendcodespacerange\n\n1 beginbfchar\n<00> <0000>\n";
    } else {
        std::vector<CodeBytes> bytes;
        bytes.reserve(codes.size());
        for (const auto& [code, length] : codes) bytes.push_back(BytesOfCode(code, length));
        const std::vector<CodeSpace::Box> ranges = CodeSpaceRanges(bytes);
        out += std::to_string(ranges.size()) + " begincodespacerange\n";
        for (const CodeSpace::Box& r : ranges) {
            AppendCode(out, {r.lo, r.length});
            out += ' ';
            AppendCode(out, {r.hi, r.length});
            out += '\n';
        }
        out += "endcodespacerange\n\n";
        if (bytes.back().length >= 3) long_codes = true;

        std::string entries;
        std::size_t count = 0;
        std::vector<Unicode> text;
        std::size_t i = 0;
        for (auto it = codes.begin(); it != codes.end(); ++it, ++i) {
            if (!LookUpText(source, it->first, text)) continue;
            AppendCode(entries, bytes[i]);
            entries += " <";
            AppendHexUnits(entries, text.data(), text.size());
            entries += ">\n";
            ++count;
        }
        out += std::to_string(count) + " beginbfchar\n" + entries;
    }
    out += "endbfchar\n\n";
    out += kTrailer;
    return out;
}

std::string BuildCIDCMapText(const CodeToCIDList& list) {
    const std::vector<UInt32>& codes = list.codes;
    if (codes.size() > UInt64{kCMapMaxWrittenCIDs} + 1) {
        Common::Report({"codes.size() <= kCMapMaxWrittenCIDs + 1", __LINE__, kModule, "WriteCIDCMap"},
                       "Too many codes for 16-bit CIDs: %zu", codes.size() - 1);
    }
    std::vector<CodeBytes> bytes(codes.size());
    for (std::size_t i = 1; i < codes.size(); ++i) {
        const UInt32 code = codes[i];
        if (code >= 0xD800 && code <= 0xDFFF) {
            // Outside the UTF-16 code space written below: no reader would
            // reach the entry.
            Common::Report({"code < 0xD800 || code > 0xDFFF", __LINE__, kModule, "WriteCIDCMap"},
                           "Code 0x%X is a surrogate and has no place in the UTF-16 code space", code);
        }
        bytes[i] = code <= 0xFFFF ? CodeBytes{code, 2} : SurrogateBytes(code);
    }
    std::string out = kHeader;
    out += " def\n/CMapType 2 def\n\n";
    out += "3 begincodespacerange\n<0000> <D7FF>\n<D800DC00> <DBFFDFFF>\n<E000> <FFFF>\nendcodespacerange\n\n";
    std::size_t i = 1;
    while (i < codes.size()) {
        const bool above = codes[i] > 0xFFFF;
        std::size_t end = i;
        while (end < codes.size() && end - i < kBlockEntries && (codes[end] > 0xFFFF) == above) ++end;
        out += std::to_string(end - i) + " begincidchar\n";
        for (; i < end; ++i) {
            AppendCode(out, bytes[i]);
            out += ' ' + std::to_string(i) + '\n';
        }
        out += "endcidchar\n\n";
    }
    out += kTrailer;
    return out;
}

SDF::Obj* WriteToUnicodeCMap(SDF::SDFDoc& doc, const CodeLengthMap& codes, const Font& old_font, bool& long_codes) {
    FontUnicodeSource source(old_font);
    bool flag = long_codes;
    const std::string text = BuildToUnicodeCMapText(codes, source, flag);
    SDF::Obj* stream = StoreFlate(doc, text);
    long_codes = flag;
    return stream;
}

SDF::Obj* WriteCIDCMap(const CodeToCIDList& list, SDF::SDFDoc& doc) { return StoreFlate(doc, BuildCIDCMapText(list)); }

}  // namespace kzr::PDF::Fnt
