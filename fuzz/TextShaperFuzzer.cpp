// Fuzz target for shaping text in untrusted fonts: the input is one control
// byte, one byte n, n bytes of text and then font data. The font is opened as
// a FreeTypeFace; the input's text and fixed Latin, Arabic, Devanagari and
// ill-formed texts are shaped left-to-right and right-to-left under several
// feature masks, at two sizes.
// Contract: every step returns or throws kzr::Common::Exception (caught
// here: FreeType refusing the font, or a glyph of byte-coded symbol text);
// every run accounts for each byte of its text exactly once (checked here);
// no sanitizer report; bounded time and memory (input capped at 256 KiB).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/TextShaper.h"

namespace {

using namespace kzr;

void ShapeAndCheck(ShapingBuffers& buffers, FT::FreeTypeFace& face, StringRef text, FeatureMask mask, bool rtl,
                   double scale) {
    const FeatureArrayPtr features = buffers.GetFeatureArray(mask);
    GlyphRun run;
    ShapeText(run, buffers, text, face.GetTextShaper(), PackShapingPair(100, -50), PackShapingPair(3, 0), scale,
              scale * 0.75, features, rtl);
    UInt64 bytes = 0;
    for (UInt32 i = 0; i < run.glyph_count; ++i) bytes += run.glyphs[i].cluster_length;
    if (run.glyph_count != 0 && bytes != text.size()) std::abort();
    if (run.text != text.data() || run.text_length != text.size() || run.flag) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 256 * 1024) return 0;
    static FT::FreeTypeLibrary library(UString(), nullptr);
    static ShapingBuffers buffers;
    const unsigned control = data[0];
    const std::size_t text_length = data[1];
    if (size < 2 + text_length) return 0;
    const StringRef text(reinterpret_cast<const char*>(data + 2), static_cast<UInt32>(text_length));
    const unsigned char* font = data + 2 + text_length;
    const UInt32 font_length = static_cast<UInt32>(size - 2 - text_length);

    const FeatureMask masks[] = {
        FeatureMask(),
        FeatureMask(UInt64{0x3FFFFF}),
        FeatureMask(UInt64{0x3FFFFF} << 32),
        FeatureMask(UInt64{control} << 8 | UInt64{control} << 40 | 0xFFFFFFFFu),
    };
    const StringRef fixed[] = {
        StringRef("office fi AV a"),
        StringRef("\xD9\x84\xD8\xA7 (\xD8\xA8\xD9\x8E\xD9\x8A\xD8\xAA)"),
        StringRef("\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF \xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\x95"),
        StringRef("A\xE9 \xFF\xE2\x82\xC2\xA0\xF0\x9F\x98"),
    };
    try {
        // Borrowed, so that a read past the input's exact end is caught.
        FT::FreeTypeFace face(library, font, font_length, FT::kMeasuringSizeKey);
        for (const bool rtl : {false, true}) {
            ShapeAndCheck(buffers, face, text, masks[control & 3], rtl, 1.0);
            for (const StringRef f : fixed) ShapeAndCheck(buffers, face, f, masks[(control >> 2) & 3], rtl, 0.015625);
        }
        face.SetCharSize(1024, 2048);
        ShapeAndCheck(buffers, face, text, masks[(control >> 4) & 3], (control & 0x40) != 0, 2.5);
    } catch (const Common::Exception&) {
    }
    return 0;
}
