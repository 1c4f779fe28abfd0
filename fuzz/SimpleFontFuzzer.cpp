// Fuzz target for simple fonts: the input is the body of object 3, a font
// dictionary, and may go on with further objects ("endobj 4 0 obj ...", for
// a ToUnicode stream, a descriptor or a /Differences array). The bytes are
// wrapped into a file whose table the opening rebuilds, the font class its
// /Subtype selects is made from object 3 (Type1, MMType1, TrueType, Type3;
// without a FreeType library, so programs stay closed), and all 256 codes
// are mapped to widths, glyph names, Unicode (with and without the ToUnicode
// CMap), Type 3 glyph procedures and back to codes.
// Contract: opening and the font's constructor return or throw
// kzr::Common::Exception (caught here); every mapping returns; no sanitizer
// report; time and memory in proportion to the input (glyph names are
// bounded by kGlyphNameMaxBytes, CMaps by their own limits).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/SimpleFont.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size > 64 * 1024) return 0;
    static const bool widths = (PDF::Fnt::BuildBase14WidthTables(), true);
    (void)widths;
    const std::string file = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                             "2 0 obj\n<< /Type /Pages /Count 0 /Kids [] >>\nendobj\n3 0 obj\n" +
                             std::string(reinterpret_cast<const char*>(data), size) +
                             "\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        const PDF::Font handle(doc.GetSDFDoc()->GetObj(3));
        if (handle.IsEmpty() || !handle.IsSimple()) return 0;
        auto& font = *static_cast<PDF::Fnt::SimpleFont*>(handle.GetImpl());
        const bool type3 = handle.GetType() == PDF::Font::e_Type3;
        volatile double sink = font.GetMaxWidth();
        for (UInt32 code = 0; code < 256; ++code) {
            sink = sink + font.GetWidth(code);
            const char* name = font.GetGlyphName(code);
            sink = sink + (name ? name[0] : 0);
            if (type3) sink = sink + (font.GetType3GlyphStream(code) != nullptr);
            UInt16 units[4];
            Int32 count = 0;
            UInt32 first = 0;
            for (const bool use_to_unicode : {true, false}) {
                font.MapToUnicode(code, &first, units, 1 + static_cast<Int32>(code & 3), &count, use_to_unicode);
                UInt32 back = 0;
                sink = sink + count + font.MapToCharcode(first, &back) + back;
            }
        }
        const UInt16 text[] = {0x41, 0x0A, 0xE9, 0};
        sink = sink + font.CanMapToByteEncoding(UString(text), true);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
