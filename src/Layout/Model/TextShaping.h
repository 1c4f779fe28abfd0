#pragma once
// Text of a span turned into glyph records in layout units (1/40 pt) on the
// face the pagination context selected, positioned along the line.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "Common/Types.h"
#include "FontSupport/TextShaper.h"
#include "Layout/Model/RunPlacementState.h"
#include "Layout/Style/Hyphenation.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::FT {
class FreeTypeFace;
}
namespace kzr {
class FontRequest;
}

namespace kzr::Layout {

class PaginationContext;
class iTextStyle;

struct ShapedText {
    std::string_view text;  // what was shaped (after substitution)
    const GlyphRecord* glyphs = nullptr;
    UInt32 count = 0;
    Int32 value = 0;        // what the shaper reports with the run
    char direction = 'L';   // 'L', 'R' or 'N' (the placeholder)
    bool uncovered = false; // the face lacks some code point of the text
    bool shared = false;    // the records live in the context's glyph buffer
    bool fallback = false;  // some records are glyphs of other faces than the current one
};

// Letters, digits and Greek of a mathematical text class (3 to 8) moved to
// their mathematical alphanumeric forms; bold and italic from the style's
// flag word. Bytes that do not decode become U+FFFD.
std::string MapMathAlphanumerics(std::string_view text, Int32 text_class, UInt32 style_flags);
// One code point of the mapping.
UInt32 MapMathCodePoint(UInt32 code_point, Int32 text_class, UInt32 style_flags);

// Positions rotated into a line direction: (x, y) becomes
// x * dir(d) + y * dir(d + 1).
void RotateIntoDirection(GlyphRecord* glyphs, UInt32 count, UInt32 direction);

// Records shaped at kShapingPenSteps steps a layout unit back in layout
// units: each advance is the rounded pen after it less the rounded pen
// before it, so a run's advances add up to its width rounded once.
constexpr Int32 kShapingPenSteps = 256;
void RoundShapedPen(GlyphRecord* glyphs, UInt32 count);

// What a shaping may keep between calls; the result points into it.
struct ShapingScratch {
    ShapingBuffers buffers;
    GlyphRun run;
    std::string mapped;
    std::vector<GlyphRecord> glyphs;
    GlyphRecord placeholder{};  // the paragraph mark's empty glyph
    // The last style's features (style, its flag word, layout mode).
    const iTextStyle* feature_style = nullptr;
    UInt32 feature_flags = 0;
    Int32 feature_mode = -1;
    FeatureArrayPtr features;
    // Which ASCII code points the last face covers.
    const FT::FreeTypeFace* ascii_face = nullptr;
    UInt64 ascii_covered[2] = {0, 0};
};

struct ShapeSettings {
    Int32 layout_mode = 0;
    double scale = 1.0;  // the face's units to layout units
    UInt32 direction = eRightDir;
    bool rtl = false;
    bool show_hidden_marks = false;
};

// The steps of ShapeText that need only the face: features and letter
// spacing of the style, mathematical text, middle dots for spaces shown as
// hidden marks, and positions turned into the line direction.
ShapedText ShapeTextWithFace(ShapingScratch& scratch, std::string_view text, FT::FreeTypeFace& face,
                             const iTextStyle& style, const ShapeSettings& settings);

// Measures in layout units, scaled by the style's XScaling (rounded to
// nearest, ties to even) along the line direction.
Int32 TotalAdvance(const GlyphRecord* glyphs, UInt32 count, double scale);
// To the end of the last record that draws (trailing cluster records are
// skipped); from the first record's position unless the run reads 'L'.
Int32 ExtentToLastGlyph(const ShapedText& shaped, double scale, UInt32 direction);
// What the spaces after the last non-space placed glyph take on the line.
Int32 TrailingSpaceExtent(const RunPlacementState& state, double scale);

// The font side the text placement asks: the pagination's font state
// answers (a test, a fake). One per pagination, not owned by the core.
class iTextFontState {
public:
    virtual ~iTextFontState() = default;
    // Makes the style current; `placeholder`: the run is only the paragraph
    // mark (empty or U+FEFF).
    virtual void SetCurrentTextStyle(const iTextStyle& style, bool placeholder) = 0;
    // The style made current last (null before the first).
    virtual const iTextStyle* CurrentStyle() const = 0;
    // The face for the current style; null when none can be found.
    virtual FT::FreeTypeFace* CurrentFace() = 0;
    // The current face's OS/2 (and hhea) values; false without an OS/2 table.
    virtual bool CurrentFaceOS2(OS2Metrics& out) = 0;
    // The box font library's face for characters the style's face lacks.
    virtual FT::FreeTypeFace* FallbackFace(const iTextStyle& style) = 0;
    // A face of the fallback providers that has `code_point`; null for none.
    virtual FT::FreeTypeFace* FallbackFaceFor(const iTextStyle& style, UInt32 code_point) {
        FT::FreeTypeFace* face = FallbackFace(style);
        return face && FaceHas(*face, code_point) ? face : nullptr;
    }
    // The working style's super/subscript baseline shift (1/40 pt, y down).
    virtual Int32 SuperSubscriptShift() { return 0; }
    // The request the current face was found for (null: describe the face).
    virtual const FontRequest* ActiveRequest() { return nullptr; }
    // The current face, kept alive until the output no longer names it.
    virtual FT::FreeTypeFace* CurrentFaceForOutput() { return CurrentFace(); }

protected:
    static bool FaceHas(FT::FreeTypeFace& face, UInt32 code_point);
};

class iRunLineServices;

// A style derived from another for a fallback piece (text class) or for
// small capitals (size); -1 and 0 leave the value.
struct TextDerivedKey {
    const iTextStyle* base = nullptr;
    Int32 text_class = -1;
    double size = 0;
    bool operator<(const TextDerivedKey& o) const {
        if (base != o.base) return std::less<const iTextStyle*>()(base, o.base);
        if (text_class != o.text_class) return text_class < o.text_class;
        return size < o.size;
    }
};

// What the text placement keeps per pagination: the shaping buffers, the
// glyphs of the last shaping (a split span reuses them), the hyphenators,
// the last line metrics and the document's text options.
struct TextPlacementScratch {
    ShapingScratch shaping;
    std::vector<GlyphRecord> last_shaping;
    HyphenatorCache hyphenators;
    LineMetrics last_metrics;
    iTextFontState* fonts = nullptr;      // lent; none in a measuring core
    iRunLineServices* line = nullptr;     // the line being built, while a run is placed
    bool east_asian_punctuation = false;  // EastAsianPunctuationClasses
    bool auto_hyphenation = false;
    bool no_break_at_hyphens = false;
    Int32 hyphenation_zone = 720;
    Int32 compat_version = 0;
    Int32 mode_level = 0;
    // Glyphs to place up to a hyphenation point chosen by a look-ahead,
    // counted from the current run's start (-1: none).
    Int32 pending_hyphen = -1;
    std::map<TextDerivedKey, std::unique_ptr<SimpleTextStyle>> derived_styles;
};

class PaginationContextCore;
// Takes the document's text options into the core's text scratch: the
// hyphenation zone (the options' integer value), the text switches, and the
// layout version as the mode level the text rules compare with 14 and 15.
void ApplyDocumentTextOptions(PaginationContextCore& core);
// The layout version as a whole level (15 for the current rules).
Int32 LayoutModeLevel(double layout_version);

// The document's layout mode (0 without a document).
Int32 TextLayoutMode(const PaginationContext& context);
bool ShowsHiddenMarks(const PaginationContext& context);
// The context's line direction (the side line content advances toward).
inline UInt32 LineDirectionOf(UInt8 cross_side) { return cross_side & 3u; }

// Shapes the text with `face` (the context's current one when null) and the
// style along the context's line direction. No face: no glyphs, uncovered.
ShapedText ShapeText(PaginationContext& context, std::string_view text, FT::FreeTypeFace* face,
                     const iTextStyle& style, bool reversed);

// Brings the context's current face to the char size (26.6 width, height)
// and the context's resolution; true when the size changed.
bool ApplyFaceSize(PaginationContext& context, Int32 width, Int32 height);

}  // namespace kzr::Layout
