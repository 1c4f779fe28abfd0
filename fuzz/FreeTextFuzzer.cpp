// Fuzz target for free-text annotations: the input is a PDF file; for every
// free-text annotation of its first pages the style is resolved (text and
// line colour, font name and size, the generated DS, the style read back
// from its appearance) and the appearance is generated; the /DS and /RC
// texts also go through the rich-text style attribute reader from every
// double quote. The appearance is generated twice: through the rich-text
// hook, whose layout sends the lines through a content buffer into the flow
// PDF output, and with the annotations' own box layout; the /RC text (else
// the Contents) is also laid out by the hook's provider on its own, in a box
// of the annotation's size, with defaults taken from the input.
// Contract: every call returns or throws kzr::Common::Exception (caught
// here); a font size read is above 0 and at most the largest size taken; a
// colour count is 1, 3 or 4 and at most 4; the provider's alignment is 1
// to 3 and its first run size positive or -1; no sanitizer report; time and
// memory in proportion to the input (capped at 64 KiB, at most 16 pages of
// 256 annotations).
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FuzzDocs.h"
#include "FuzzFonts.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/FreeTextAppearance.h"
#include "PDF/Annots/FreeTextStyle.h"
#include "PDF/Annots/RichTextLayoutHook.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/BoxTextAppearance.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFLimits.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;

template <class Call>
void FreeTextFuzzCall(const Call& call) {
    try {
        call();
    } catch (const Common::Exception&) {
    }
}

void FreeTextFuzzStyleText(SDF::Obj* dict, const char* key) {
    SDF::Obj* obj = dict->FindObj(SDF::Name(key));
    if (!obj || !obj->IsString()) return;
    UString text;
    obj->GetAsPDFText(text);
    const std::string bytes = text.ConvertToUtf8();
    for (std::size_t at = 0; at <= bytes.size(); at = bytes.find('"', at) + 1) {
        FreeTextFuzzCall([&] {
            std::string family;
            double size = 0, line_height = 0;
            Common::ColorComponents color;
            PDF::ColorSpace space;
            PDF::Annots::ReadStyleAttribute(bytes, static_cast<UInt32>(at), family, size, color, space, line_height);
        });
        if (bytes.find('"', at) == std::string::npos) break;
    }
}

// The /RC text (as markup), else the Contents, laid out by the hook's
// provider into a new stream of the annotation's document: size and
// alignment from the annotation, the box its rectangle's (capped).
void FreeTextFuzzProvider(PDF::Annots::FreeText& annot) {
    SDF::Obj* dict = annot.GetSDFObj();
    SDF::SDFDoc* doc = dict->GetDoc();
    const PDF::Annots::RichTextLayoutHook* hook = PDF::Annots::GetRichTextLayoutHook();
    if (!doc || !hook || !hook->make_provider) return;
    UString text;
    bool markup = false;
    if (SDF::Obj* rc = dict->FindObj(SDF::Name("RC")); rc && rc->IsString()) {
        rc->GetAsPDFText(text);
        markup = true;
    } else if (SDF::Obj* contents = dict->FindObj(SDF::Name("Contents")); contents && contents->IsString()) {
        contents->GetAsPDFText(text);
    }
    Common::RichTextDefaults defaults;
    defaults.m_font_size = annot.GetFontSize();
    if (SDF::Obj* q = dict->FindObj(SDF::Name("Q")); q && q->IsNumber()) {
        defaults.m_quadding = static_cast<Int32>(std::fmod(q->GetNumber(), 4));
    }
    if (SDF::Obj* ds = dict->FindObj(SDF::Name("DS")); ds && ds->IsString()) {
        UString style;
        ds->GetAsPDFText(style);
        defaults.m_default_style = style.ConvertToUtf8();
    }
    const PDF::Rect rect = annot.GetRect();
    const double width = std::fmin(std::fabs(rect.Width()), 2000);
    const double height = std::fmin(std::fabs(rect.Height()), 2000);
    std::unique_ptr<PDF::Annots::iRichTextProvider> provider = hook->make_provider(text, defaults, markup);
    const int alignment = provider->GetFirstParagraphAlignment();
    if (alignment < 1 || alignment > 3) std::abort();
    PDF::ElementWriter writer;
    writer.Begin(*doc);
    const double first = provider->LayoutIntoAppearance(*doc, writer, width, height);
    writer.End();
    if (first != -1 && !(first > 0)) std::abort();
}

void FreeTextFuzzAnnot(SDF::Obj* obj) {
    try {
        PDF::Annots::FreeText annot(obj);
        if (!annot.IsValid() || annot.GetType() != PDF::Annot::e_FreeText) return;
        const auto check_color = [&](bool text) {
            Common::ColorComponents color;
            int count = -1;
            if (text) annot.GetTextColor(color, count);
            else annot.GetLineColor(color, count);
            if (count < 1 || count > 4) std::abort();
        };
        FreeTextFuzzCall([&] { check_color(true); });
        FreeTextFuzzCall([&] { check_color(false); });
        FreeTextFuzzCall([&] { annot.GetFontName(); });
        FreeTextFuzzCall([&] {
            const double size = annot.GetFontSize();
            if (!(size > 0) || size > PDF::kMaxAppearanceFontSize) std::abort();
        });
        FreeTextFuzzCall([&] {
            std::string style, color;
            PDF::Annots::DeriveStyleFromAppearance(obj, style, color, false);
            PDF::Annots::GetEffectiveDefaultStyle(obj);
        });
        FreeTextFuzzStyleText(obj, "DS");
        FreeTextFuzzStyleText(obj, "RC");
        // Through the hook, then with the box layout alone.
        for (const bool hook : {true, false}) {
            if (hook) PDF::InstallRichTextLayout();
            else PDF::Annots::SetRichTextLayoutHook(nullptr);
            FreeTextFuzzCall([&] {
                const PDF::AppearanceRefreshOptions options;
                annot.RefreshAppearanceImpl(&options);
            });
        }
        PDF::InstallRichTextLayout();
        FreeTextFuzzCall([&] { FreeTextFuzzProvider(annot); });
        FreeTextFuzzCall([&] { annot.GetOrGenerateDefaultStyle(); });
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::StartFuzzFonts();
    fuzz::ForEachAnnotOfInput(data, size, FreeTextFuzzAnnot);
    return 0;
}
