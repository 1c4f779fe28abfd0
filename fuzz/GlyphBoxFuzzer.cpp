// Fuzz target for the glyph boxes of text extraction: the input, cut at NUL
// bytes, gives the glyph procedures of codes 0 and 1 of a Type 3 font, the
// content of a form both may draw and the page content; the font's
// resources name the form (/F), an image (/Im), a shading without box (/Sh)
// and the font itself (/T), so procedures can show each other's glyphs.
// Codes 0 to 3 are measured through the document's glyph box cache (ink
// boxes, procedure walks with clips, forms and nested Type 3 text), the
// font's selection box is updated, and on the page every text element's
// characters get their metric box and every element its bounding box.
// Contract: opening and every measurement return or throw
// kzr::Common::Exception (caught here); no sanitizer report; walks end
// (procedures and forms being walked are not entered again, and at most
// kMaxGlyphWalkDepth deep), so time follows the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Text/GlyphBox.h"
#include "PDF/Text/GlyphBoxPlacement.h"
#include "PDF/Text/TRunState.h"
#include "SDF/GlyphBboxCache.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

std::string StreamObject(unsigned number, const std::string& entries, const std::string& data) {
    return std::to_string(number) + " 0 obj\n<< " + entries + " /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

// The next part of the input up to a NUL (or its end).
std::string NextPart(const std::uint8_t*& at, const std::uint8_t* end) {
    const std::uint8_t* start = at;
    while (at < end && *at != 0) ++at;
    std::string part(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at - start));
    if (at < end) ++at;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    static const bool ready = [] {
        PDF::InstallType3GlyphReader();
        PDF::InstallGlyphBoxSource();
        return true;
    }();
    (void)ready;
    const std::uint8_t* at = data;
    const std::uint8_t* end = data + size;
    const std::string glyph0 = NextPart(at, end);
    const std::string glyph1 = NextPart(at, end);
    const std::string form = NextPart(at, end);
    std::string page = NextPart(at, end);
    if (page.empty()) page = "BT /T 12 Tf (\\000\\001\\002\\003) Tj ET";

    std::string file = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                       "2 0 obj\n<< /Type /Pages /Count 1 /Kids [3 0 R] >>\nendobj\n"
                       "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
                       " /Resources << /Font << /T 5 0 R >> /XObject << /F 8 0 R >> >> >>\nendobj\n";
    file += StreamObject(4, "", page);
    file += "5 0 obj\n<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0]"
            " /CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Differences [0 /a /b /none] >>"
            " /FirstChar 0 /LastChar 3 /Widths [500 0 700 -1]"
            " /Resources << /Font << /T 5 0 R >> /XObject << /F 8 0 R /Im 9 0 R >> /Shading << /Sh 10 0 R >> >>"
            " >>\nendobj\n";
    file += StreamObject(6, "", glyph0);
    file += StreamObject(7, "", glyph1);
    file += StreamObject(8, "/Subtype /Form /BBox [0 0 800 900] /Resources 11 0 R", form);
    file += StreamObject(9, "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x");
    file += "10 0 obj\n<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0]"
            " /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>\nendobj\n";
    file += "11 0 obj\n<< /Font << /T 5 0 R >> /XObject << /F 8 0 R /Im 9 0 R >> >>\nendobj\n";
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        SDF::GlyphBboxCache& cache = PDF::GlyphBboxCache::OfDocument(*doc.GetSDFDoc());
        volatile double sink = 0;
        try {
            const PDF::Font font(doc.GetSDFDoc()->GetObj(5));
            PDF::VisitedForms visited;
            for (UInt32 code = 0; code < 4; ++code) {
                for (bool visible : {false, true}) {
                    PDF::Rect box;
                    sink = sink + PDF::GlyphBboxCache::GetCharBBox(cache, font, code, box, visited, visible) + box.x2;
                }
            }
            PDF::GlyphBboxCache::GetSelectionBBox(cache, font);
        } catch (const Common::Exception&) {
        }
        PDF::ElementReader reader;
        reader.Begin(doc.GetPage(1));
        for (PDF::Element* element = reader.Next(); element; element = reader.Next()) {
            try {
                PDF::Rect box;
                sink = sink + element->GetBBox(box) + box.y2;
                if (element->GetType() != PDF::Element::e_text) continue;
                PDF::TRunState state;
                state.m_font = element->GetGState().GetFont();
                state.m_font_type = state.m_font.GetType();
                state.m_font_size = element->GetGState().GetFontSize();
                state.m_horizontal_scale = element->GetGState().GetHorizontalScale() / 100;
                state.m_type3_scale = state.m_font.GetType3FontMatrix().a;
                for (PDF::CharIterator c = element->GetCharIterator(); !c.IsEnd(); c.Next()) {
                    PDF::ComputeCharBox(c, state, reader, box);
                    sink = sink + box.x1;
                }
            } catch (const Common::Exception&) {
            }
        }
        reader.End();
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
