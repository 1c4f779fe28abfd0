#pragma once
// Shapes a text with hb-shape on a font file, so that tests can check our
// advances against an independent shaper. The tool's size is given in its
// own units (--font-size); scale the advances to layout units yourself.
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::support {

struct HbShapeRequest {
    std::string font_file;
    std::string text;
    Int64 font_size = 64000;
    // "--features=" value; empty: the tool's defaults.
    std::string features;
    // "ltr", "rtl" or empty (the tool guesses).
    std::string direction;
    bool utf8_clusters = false;
};

struct HbShapeGlyph {
    UInt32 glyph = 0;
    UInt32 cluster = 0;
    Int64 x_advance = 0;
};

struct HbShapeResult {
    bool ok = false;     // the tool ran, ended with 0 and printed a glyph array
    std::string output;  // what it printed (for failure messages)
    std::vector<HbShapeGlyph> glyphs;
    Int64 TotalAdvance() const;
};

// Runs hb-shape with FreeType's font functions and no glyph names; the text
// goes through a file in a scratch folder.
HbShapeResult RunHbShape(const HbShapeRequest& request);

}  // namespace kzr::support
