// Fuzz target for the content reader: the input is the content of a page
// whose resources hold a font, a Type 3 font, an image, a form that draws
// itself, a tiling pattern and an ExtGState with a soft mask. Every element
// is read; forms, patterns, soft masks and Type 3 glyphs are entered as a
// consumer would.
// Contract: Begin and Next return or throw kzr::Common::Exception (caught
// here); nesting is bounded by the reader; no sanitizer report; time and
// memory in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFDoc.h"

namespace {

using namespace kzr;

void Walk(PDF::ElementReader& reader, int depth) {
    while (PDF::Element* e = reader.Next()) {
        if (depth > 8) continue;
        const int type = e->GetType();
        if (type == PDF::Element::e_form) {
            reader.FormBegin();
            Walk(reader, depth + 1);
            reader.End();
        } else if (type == PDF::Element::e_text && e->GetGState().GetFont().GetType() == PDF::Font::e_Type3) {
            PDF::CharIterator it = e->GetCharIterator();
            if (!it.IsEnd()) {
                reader.Type3FontBegin(PDF::Type3GlyphRecord{it.GetCharCode(), it.GetGlyphX(), it.GetGlyphY()},
                                      nullptr);
                Walk(reader, depth + 1);
                reader.End();
            }
        } else if (type == PDF::Element::e_path && e->IsFilled() &&
                   e->GetGState().GetFillPattern().GetSDFObj()) {
            reader.PatternBegin(&e->GetGState(), true, false);
            Walk(reader, depth + 1);
            reader.End();
        }
        if (e && e->GetGState().GetSoftMask() && type == PDF::Element::e_path) {
            reader.SoftMaskBegin(false);
            Walk(reader, depth + 1);
            reader.End();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    static const bool widths = (PDF::Fnt::BuildBase14WidthTables(), true);
    (void)widths;
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string file = fuzz::NestedContentPage(content);
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        PDF::ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        Walk(reader, 0);
        reader.End();
    } catch (const Common::Exception&) {
    }
    return 0;
}
