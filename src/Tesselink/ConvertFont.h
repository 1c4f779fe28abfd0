#pragma once
// kzr::tesselink::XPSFont: the font part of one PDF font. It records which
// char codes the glyph runs used, the glyph index each got in the part, its
// Unicode text and the cmap code point that reaches it; the part holds the
// embedded program or one rebuilt from the outlines, obfuscated.
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "Tesselink/TesselinkResources.h"

namespace kzr::tesselink {

class XPSFont : public XPSResource {
public:
    int GetType() const override { return e_xps_font; }

    // The glyph of a char code of byte_length bytes: its index in the part,
    // its UTF-16 units (at most kMaxUnits) and whether the run must write the
    // index explicitly (true) or the cmap reaches it from the text (false).
    static constexpr int kMaxUnits = 10;
    struct Glyph {
        UInt32 glyph_index = 0;
        Unicode units[kMaxUnits] = {};
        int unit_count = 0;
        bool has_index = false;
    };
    Glyph MapCharCode(UInt32 char_code, int byte_length);
};

}  // namespace kzr::tesselink
