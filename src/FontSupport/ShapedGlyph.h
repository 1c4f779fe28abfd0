#pragma once
// One glyph of a laid-out run: its pen position and advance in 26.6 pixel
// units, its glyph index, the code point it came from and how many code
// units of the text it stands for.
#include "Common/Types.h"

namespace kzr::FT {

struct ShapedGlyph {
    Int32 x = 0;
    Int32 y = 0;
    UInt32 glyph = 0;
    Int32 advance = 0;
    UInt32 codepoint = 0;
    UInt32 cluster_length = 0;
};

}  // namespace kzr::FT
