#pragma once
// How a nested level (form, transparency group, soft mask, tiling pattern,
// Type 3 glyph) sets up its builder once it is open. Shared by the content
// reader and the display-list reader, which must give their levels the same
// matrices and states; each keeps its own way of opening and closing them.
#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/PatternColor.h"
#include "Common/Types.h"

namespace kzr::SDF {
class Obj;
}  // namespace kzr::SDF

namespace kzr::PDF {

class GState;
class ContentResources;
class ElementBuilderImpl;
class GStateImpl;
struct Type3GlyphRecord;

// The level's own default spaces (DefaultRGB, DefaultCMYK, DefaultGray in
// the top resources), also in place of the state's device spaces. A space
// that does not load is passed over with a warning naming source and
// function.
void InstallDefaultColorSpaces(ElementBuilderImpl& builder, const ContentResources& resources, const char* source,
                               const char* function);
// A form's level: its Matrix concatenated after level (the parent's).
void SetFormLevel(ElementBuilderImpl& builder, Common::Matrix2D level, SDF::Obj* form, Int32 index);
// A transparency group: the form's level, painted without alpha, soft mask
// or blending.
void SetGroupLevel(ElementBuilderImpl& builder);
// A soft mask's group: placed by the mask's matrix (or at identity), with the
// parent's colours.
void SetSoftMaskLevel(ElementBuilderImpl& builder, const GStateImpl& parent, SDF::Obj* group,
                      bool identity_level_matrix, Int32 index);
// The pattern a state paints with (fill or stroke), its object and the
// colour it was set with, taken before any builder is reset. Fails (the
// report names source) without a state or a pattern object.
struct PatternInUse {
    PatternColor pattern;
    SDF::Obj* object;
    ColorSpace space;
    Common::ColorComponents color;
};
PatternInUse GetPatternInUse(GState* gs, bool fill, const char* source);
// The state a pattern's level starts from, copied from source; a group
// level's pattern starts at the source's level matrix, unblended.
void CopyPatternSourceState(GStateImpl& copied, const ElementBuilderImpl& source, bool group_level);
// A pattern's level: at level (the level it was set in) with the pattern's
// Matrix, or with no transform at all.
void SetPatternLevel(ElementBuilderImpl& builder, Common::Matrix2D level, SDF::Obj* pattern, bool reset_transform,
                     Int32 index);
// An uncoloured tiling pattern paints in the colour it was set with.
void SetUncoloredPatternColor(GStateImpl& state, const PatternColor& pattern, const ColorSpace& source_space,
                              const Common::ColorComponents& source_color);
// Where a pattern's level takes its state from: the state of a level, or a
// default state placed by a level's matrix (-1: neither).
struct PatternSource {
    Int32 state = -1;
    Int32 matrix = -1;
};

// The source of the pattern set in level h (0 < h < depth); level_at(i) is
// the builder of level i. Level indices point below their level, so the walk
// ends; the bound is only a guard against a builder whose level data came
// from elsewhere.
template <class LevelAt>
PatternSource FindPatternSource(Int32 h, Int32 depth, LevelAt level_at) {
    auto kind = [&](Int32 i) { return level_at(i).GetLevelKind(); };
    auto index = [&](Int32 i) { return level_at(i).GetLevelIndex(); };
    PatternSource none;
    Int32 i = h;
    for (Int32 steps = 0; i != 0 && i < depth && i > 0 && steps <= depth; ++steps) {
        const Int32 k = kind(i);
        Int32 p = index(i);
        Int32 matrix = -1;
        if (p < i) {
            matrix = k == 1 ? i : -1;
        } else {
            p = i - 1;
        }
        if (p < 0) return none;
        if (k == 1 || k == 2 || k == 3) return PatternSource{p, matrix};
        const Int32 k2 = kind(p);
        i = index(p);
        if (k2 == 1) return i < 0 ? none : PatternSource{-1, i};
        if (k2 == 3 || i < 0) return i < 0 ? none : PatternSource{i, -1};
    }
    return none;
}

// Glyph space of a Type 3 glyph: the font matrix, the font size and
// horizontal scale, the glyph origin, then the text matrix; the rise is not
// applied.
Common::Matrix2D Type3GlyphMatrix(const ElementBuilderImpl& parent, const Type3GlyphRecord& glyph);
// Glyphs of d0 paint in the text's fill colour, also when they stroke.
void StrokeInFillColor(GStateImpl& gs);

}  // namespace kzr::PDF
