#pragma once
// Two answers about a Type 3 glyph procedure need its content read, which
// the content layer above this one knows how to do. The content layer
// installs its reader here at start-up (as the form layer does its field
// access for signing); without one, Type 3 fonts answer as if no glyph
// procedure said anything: no d0/d1 metrics, and glyphs not known empty.
#include <vector>

#include "SDF/SDFFwd.h"

namespace kzr::PDF::Fnt {

class iType3GlyphReader {
public:
    virtual ~iType3GlyphReader() = default;
    // The d0 (2 numbers) or d1 (6 numbers) operands in force at the first
    // element of the procedure, or at its end when it yields none; empty
    // when there are none. resources may be null.
    virtual std::vector<double> GetGlyphMetrics(SDF::Obj* glyph_proc, SDF::Obj* resources) = 0;
    // Whether reading the procedure yields at least one element.
    virtual bool YieldsElement(SDF::Obj* glyph_proc, SDF::Obj* resources) = 0;
};

// Installs the reader (null removes it); answers the one it replaces.
iType3GlyphReader* SetType3GlyphReader(iType3GlyphReader* reader) noexcept;
// The installed reader, or null.
iType3GlyphReader* GetType3GlyphReader() noexcept;

}  // namespace kzr::PDF::Fnt
