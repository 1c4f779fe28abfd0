// Fuzz target for free-text annotations: the input is a PDF file; for every
// free-text annotation of its first pages the style is resolved (text and
// line colour, font name and size, the generated DS, the style read back
// from its appearance) and the appearance is generated; the /DS and /RC
// texts also go through the rich-text style attribute reader from every
// double quote.
// Contract: every call returns or throws kzr::Common::Exception (caught
// here); a font size read is above 0 and at most the largest size taken; a
// colour count is 1, 3 or 4 and at most 4; no sanitizer report; time and
// memory in proportion to the input (capped at 64 KiB, at most 16 pages of
// 256 annotations).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
#include "PDF/Annots/FreeTextStyle.h"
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
        FreeTextFuzzCall([&] {
            const PDF::AppearanceRefreshOptions options;
            annot.RefreshAppearanceImpl(&options);
        });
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
