// Fuzz target for the CSS readers of templates. Input: one control byte, then
// the text. Control bits 0-1 pick the reader: 0 declarations applied to a
// text style and a list level (bit 2: no style, bit 3: no level), 1 a colour,
// 2 a length (bit 2: with a units context), 3 the rgb and rgba argument
// lists.
// Checks: a colour read twice is the same; rgb() and hsl() colours are
// opaque; "transparent" is no colour.
// Contract: returns, or throws kzr::Common::Exception (TemplateException and
// the style's own checks), for every input; anything else escapes and is a
// finding. Input capped at 64 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "Layout/Markup/TemplateCss.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace {

namespace T = kzr::Layout::Template;

void CheckColor(kzr::StringRef text) {
    kzr::UInt32 first = 0;
    try {
        first = T::ReadCSSColor(text);
    } catch (const kzr::Common::Exception&) {
        return;
    }
    if (T::ReadCSSColor(text) != first) std::abort();
    const bool opaque = text.StartsWith(kzr::StringRef("rgb(")) || text.StartsWith(kzr::StringRef("hsl("));
    if (opaque && (first >> 24) != 0xFF) std::abort();
    if (text == kzr::StringRef("transparent") && first != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (64u << 10)) return 0;
    const unsigned control = data[0];
    const kzr::StringRef text(reinterpret_cast<const char*>(data + 1), static_cast<kzr::UInt32>(size - 1));
    try {
        switch (control & 3) {
        case 0: {
            kzr::Layout::SimpleTextStyle style;
            kzr::Layout::SimpleListStyleLevel level(static_cast<kzr::Int32>(control >> 4));
            const T::CSSUnitsContext units{12.0};
            T::ApplyCSS(text, (control & 4) ? nullptr : &style, (control & 8) ? nullptr : &level, &units);
            break;
        }
        case 1: CheckColor(text); break;
        case 2: {
            const T::CSSUnitsContext units{10.0};
            const double length = T::ReadCSSLength(text, 12.0, (control & 4) ? &units : nullptr, "px");
            (void)length;
            break;
        }
        default: {
            kzr::UInt32 r = 0, g = 0, b = 0;
            double a = 0;
            T::ReadCSSArgumentList4(text, r, g, b, a);
            T::ReadCSSArgumentList3(text, r, g, b);
            break;
        }
        }
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
