#pragma once
// Glyph boxes of text extraction: for a font and character code, the box of
// what the glyph paints (its ink box, widened to its advance so that the
// boxes of a word touch) in glyph space, and whether it paints anything at
// all; a glyph without ink is read as a space. Outline glyphs are measured
// from their outline, Type 3 glyphs by walking their glyph procedure.
//
// Every box is measured once per document: the answers are kept in the
// document's glyph box cache (SDF/GlyphBboxCache.h), whose mutex guards each
// look-up and store; the measuring itself runs unlocked, so two threads may
// measure one glyph and the first store stays. The cache also keeps each
// font's selection box, grown from the boxes with ink.
//
// Glyph space: a Type 3 font's glyph matrix is its /FontMatrix; any other
// font's is (1 / upm, 0, 0, -1 / upm, 0, 0) (outline y points down), upm
// being its units per em, 1000 when it reports 0.
//
// Input is untrusted: procedure walks are bounded by the set of procedures
// and forms being walked (a procedure or form met again ends its walk) and
// by kMaxGlyphWalkDepth (PDF/Text/TextLimits.h); font failures ("Bad
// font") reach the caller.
#include <cstddef>
#include <deque>
#include <set>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Text/TextLimits.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {
class GlyphBboxCache;
}

namespace kzr::PDF {

class ElementReader;
class Font;

// The glyph procedures and forms being walked; a walk adds what it enters
// and removes it again, so the caller gets the set back unchanged.
using VisitedForms = std::set<const SDF::Obj*>;

// The clip box a glyph procedure walk starts with.
constexpr double kGlyphWalkClipExtent = 10000000.0;

class GlyphBboxCache {
public:
    GlyphBboxCache() = delete;

    // The glyph's box in glyph space: 1 when the glyph has ink, else 0 (the
    // box is then that of a space). The first answer for a (font, code) pair
    // is kept, so visible (the glyph is drawn visibly) matters only for the
    // first request of the pair in the document.
    // no_outline, when given, tells whether the font could not give this
    // glyph's outline at all (a damaged program, a composite glyph that
    // contains itself) rather than an empty one: the answer is then 0 with
    // the advance as box, and text placement measures the glyph by the
    // font's metrics instead.
    static int GetCharBBox(SDF::GlyphBboxCache& cache, const Font& font, UInt32 char_code, Rect& box,
                           VisitedForms& visited, bool visible, bool* no_outline = nullptr);
    // Measures the ink box and widens it from x = 0 to the glyph's advance.
    static bool CreateGlyphBBox(SDF::GlyphBboxCache& cache, const Font& font, UInt32 char_code, Rect& box,
                                VisitedForms& visited, bool visible, bool* no_outline = nullptr);
    // The ink box alone; false when the glyph has no ink. no_outline as for
    // GetCharBBox; it is set only when the outline could not be read.
    static bool CalcTightBbox(SDF::GlyphBboxCache& cache, const Font& font, UInt32 char_code, Rect& box,
                              VisitedForms& visited, bool visible, bool* no_outline = nullptr);
    // The ink box of a Type 3 glyph procedure, read against the font's
    // /Resources; false when it paints nothing or is being walked already.
    static bool CalcType3GlyphBox(SDF::GlyphBboxCache& cache, const Font& font, SDF::Obj* procedure, Rect& box,
                                  VisitedForms& visited);
    // Unites into box the painted boxes of the elements the reader yields,
    // each cut by the clip box on top of clips; true when an element had a
    // box (even one clipped away). clips holds at least one box.
    static bool AccumulateBox(SDF::GlyphBboxCache& cache, VisitedForms& visited, ElementReader& reader,
                              std::deque<Rect>& clips, Rect& box);
    // Grows the font's selection box by the vertical extent of its selection
    // metrics, unless that would make it more than four times as high; a
    // font without a selection box gets none here. Called at the end of
    // every text element.
    static void GetSelectionBBox(SDF::GlyphBboxCache& cache, const Font& font);
    // Tells the cache the units per em the font's boxes are measured in.
    static void SetUnitsPerEm(SDF::GlyphBboxCache& cache, const Font& font, Int32 units_per_em);

    // The glyph matrix of the font (see above).
    static Common::Matrix2D GlyphMatrix(const Font& font);
    // The cache of the document.
    static SDF::GlyphBboxCache& OfDocument(SDF::SDFDoc& doc) noexcept;
};

// Bounds of a path given as operator bytes and coordinates (x and y
// alternating; coordinate_count counts doubles): move-to and line-to take
// one point, a cubic three, a quadratic two, a rectangle (x, y, w, h) its two
// corners; a move-to that is the last operator takes none; other codes take
// nothing. False when the coordinates run short or no point was taken.
bool CalcTextBBox(const double* coordinates, std::size_t coordinate_count, const UInt8* operators,
                  std::size_t operator_count, double& x1, double& y1, double& x2, double& y2) noexcept;

// Lets element boxes of Type 3 text (Element::GetBBox) measure glyphs
// through the document's glyph box cache; idempotent.
void InstallGlyphBoxSource() noexcept;

}  // namespace kzr::PDF
