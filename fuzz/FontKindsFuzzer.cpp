// Fuzz target for every font kind with an embedded program: byte 0 picks
// the kind (Type1, TrueType, Type3, Type0 over a CIDFontType0, Type0 over a
// CIDFontType2) and byte 1 the program entry; the bytes up to the next NUL
// are dictionary entries, split at the first '|' into those of the font
// dictionary (object 3) and those of the descendant CIDFont (object 4); the
// rest is the embedded program (object 6). Object 7 is a small binary
// stream (a /CIDToGIDMap) and object 8 a ToUnicode CMap the entries may
// name. The font is made with the process FreeType library, so programs
// open, and a bounded run of codes is mapped to CIDs, glyph indices,
// outlines, widths, vertical metrics and Unicode; the entry bytes are also
// cut into codes.
// Contract: opening and the font's constructor return or throw
// kzr::Common::Exception (caught here); every mapping returns or throws
// such an exception; no sanitizer report; time and memory in proportion to
// the input (CIDFont width maps follow their entries, /CIDToGIDMap is read
// for at most 65,536 CIDs).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

std::string Stream(unsigned number, const std::string& entries, const std::string& data) {
    return std::to_string(number) + " 0 obj\n<< " + entries + " /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

// The font dictionary, descendant and descriptor of a kind.
std::string FontObjects(unsigned kind, unsigned entry, const std::string& font_extra, const std::string& cid_extra) {
    static const char* const kSimple[] = {"Type1", "TrueType", "Type3"};
    static const char* const kFile[] = {"FontFile", "FontFile2", "FontFile3"};
    const char* file = kFile[entry % 3];
    std::string out;
    if (kind < 3) {
        out = "3 0 obj\n<< /Type /Font /Subtype /" + std::string(kSimple[kind]) +
              " /BaseFont /ABCDEF+Fuzz /FirstChar 0 /LastChar 3 /Widths [500 600 700 800] /FontDescriptor 5 0 R"
              " /CharProcs << /a 7 0 R >> /FontMatrix [0.001 0 0 0.001 0 0] /Encoding << /Differences [0 /a /b] >> " +
              font_extra + " >>\nendobj\n";
    } else {
        out = "3 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Fuzz /Encoding /Identity-H"
              " /DescendantFonts [4 0 R] " +
              font_extra + " >>\nendobj\n";
        out += "4 0 obj\n<< /Type /Font /Subtype /" + std::string(kind == 3 ? "CIDFontType0" : "CIDFontType2") +
               " /BaseFont /ABCDEF+Fuzz /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
               " /FontDescriptor 5 0 R " +
               cid_extra + " >>\nendobj\n";
    }
    out += "5 0 obj\n<< /Type /FontDescriptor /FontName /ABCDEF+Fuzz /Flags 4 /FontBBox [0 -200 1000 900] /" +
           std::string(file) + " 6 0 R >>\nendobj\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 256 * 1024) return 0;
    static const bool ready = [] {
        PDF::Fnt::BuildBase14WidthTables();
        FT::CreateFreeTypeLibrary(UString(), nullptr);
        return true;
    }();
    (void)ready;
    const unsigned kind = data[0] % 5;
    const unsigned entry = data[1];
    const char* text = reinterpret_cast<const char*>(data + 2);
    const std::size_t rest = size - 2;
    const void* nul = std::memchr(text, 0, rest);
    const std::size_t text_size = nul ? static_cast<const char*>(nul) - text : rest;
    const std::string entries(text, text_size);
    const std::string program = nul ? std::string(text + text_size + 1, rest - text_size - 1) : std::string();
    const std::size_t bar = entries.find('|');
    const std::string font_extra = entries.substr(0, bar);
    const std::string cid_extra = bar == std::string::npos ? std::string() : entries.substr(bar + 1);
    static const char* const kSubtypes[] = {"", "/Subtype /CIDFontType0C", "/Subtype /OpenType", "/Subtype /Type1C"};

    std::string file = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                       "2 0 obj\n<< /Type /Pages /Count 0 /Kids [] >>\nendobj\n";
    file += FontObjects(kind, entry, font_extra, cid_extra);
    file += Stream(6, kSubtypes[(entry >> 2) % 4], program);
    file += Stream(7, "", std::string("\x00\x03\x00\x01\x00\x02\x01", 7));
    file += Stream(8, "", "2 begincodespacerange <00> <FF> <0000> <FFFF> endcodespacerange "
                          "2 beginbfchar <0003> <0041> <01> <D835DC00> endbfchar "
                          "1 beginbfrange <0010> <0020> <0061> endbfrange");
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        const PDF::Font font(doc.GetSDFDoc()->GetObj(3));
        if (font.IsEmpty()) return 0;
        const bool type0 = font.GetType() == PDF::Font::e_Type0;
        volatile double sink = font.GetMaxWidth() + font.GetMissingWidth();
        const UInt32 codes = type0 ? 320 : 256;
        for (UInt32 i = 0; i < codes; ++i) {
            // Past the first 256, codes spread over the two-byte space.
            const UInt32 code = i < 256 ? i : (i - 256) * 1031;
            try {
                sink = sink + font.GetWidth(code);
                UInt32 glyph = 0;
                sink = sink + font.GetGlyphIndex(type0 ? font.MapToCID(code) : code, &glyph) + glyph;
                if (i % 4 == 0) {
                    std::vector<UInt8> oprs;
                    std::vector<double> points;
                    sink = sink + font.GetGlyphPath(code, oprs, points, nullptr, false) + oprs.size();
                }
                UInt16 units[4];
                Int32 count = 0;
                sink = sink + font.MapToUnicode(code, units, 1 + static_cast<Int32>(code & 3), &count, true) + count;
                if (type0) {
                    double vx = 0, vy = 0;
                    sink = sink + font.GetVerticalAdvance(code, &vx, &vy) + vx + vy;
                }
            } catch (const Common::Exception&) {
            }
        }
        if (type0) {
            const auto* bytes = reinterpret_cast<const UInt8*>(entries.data());
            const int n = static_cast<int>(entries.size());
            for (int at = 0; at < n;) {
                UInt32 code = 0, cid = 0;
                const int used = font.MapToCID(bytes + at, n - at, &code, &cid);
                sink = sink + code + cid;
                at += used > 0 ? used : 1;
            }
        }
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
