#pragma once
// What a shaped piece of a text run writes into its result box: the piece's
// extents, then, in a fixed order, the marks the output handlers and the
// export read back (template box name, the piece's areas, its text as a
// signal, list-symbol brackets) around the glyph run, and the position
// marker of the piece's end.
#include <string>
#include <string_view>
#include <vector>

#include "Common/Types.h"
#include "FontSupport/ShapedGlyph.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::FT {
class FreeTypeFace;
}

namespace kzr::Layout {

class PaginationContext;
class iContentHandler;
class iTextStyle;

// Opens and closes a run's id around what the run writes (the run's
// information recorder).
class iTextRunRecorder {
public:
    virtual ~iTextRunRecorder() = default;
    virtual void OpenRun(Int32 id, iContentHandler& block) = 0;
    virtual void CloseRun(Int32 id, iContentHandler& block) = 0;
};

// The shaped piece: glyph records in visual order (positions and advances in
// the face's units), its UTF-8 text and its extents.
struct TextRunPiece {
    std::vector<FT::ShapedGlyph> m_glyphs;
    std::string m_text;
    BoxExtent m_extents;
    void Clear() {
        m_glyphs.clear();
        m_text.clear();
        m_extents = BoxExtent{};
    }
};

// What the run gives besides the piece.
struct TextRunOutputSource {
    Int32 m_id = 0;
    iTextRunRecorder* m_recorder = nullptr;
    bool m_list_symbol = false;
    std::string_view m_template_box;
    // Face units to layout units (the text style's scale).
    double m_scale = 1.0;
    // The current face's line metrics: upper and lower extent, baseline offset.
    Int32 m_upper = 0;
    Int32 m_lower = 0;
    Int32 m_baseline = 0;
    // The core's current line counter (list-symbol brackets).
    Int32 m_line_counter = 0;
    // The run's text style: its precise ascender and descender switches.
    const iTextStyle* m_style = nullptr;
};

inline constexpr std::string_view kTemplateBoxSignal = "{{template_box}} ";
inline constexpr std::string_view kListSymbolSignal = "{{ExpectListSymbol}}";
// A position marker: internal data of type 1 holding the point (x, y) from
// the pen in its first pair and the advance and the marker kind 6 in its
// second.
inline constexpr Int32 kCharPositionDataType = 1;
inline constexpr Int32 kCharPositionMarker = 6;
void MarkCharPosition(iContentHandler& block, Int32 x, Int32 y, Int32 advance);

// Writes the piece into the box's block. False when the piece's text is
// empty (the piece is cleared then); a piece without glyphs only gives the
// box its extents. The zero-width no-break space alone writes no glyphs and
// no signals but still marks its position.
bool EmitTextRun(const TextRunOutputSource& run, TextRunPiece& piece, PaginationContext& context, ResultBox& box);

// The ink of glyphs on one baseline at the face's current size: the top of
// the union of their outline boxes (26.6 units, y down, so negative above the
// baseline) and its height. `across` offsets (layout units, down) of marks
// are undone by `face_scale` into face units.
struct TextInkMetrics {
    Int32 m_position = 0;
    Int32 m_thickness = 0;
};
TextInkMetrics MeasureTextInk(FT::FreeTypeFace& face, const FT::ShapedGlyph* glyphs, UInt32 count, bool horizontal,
                              double face_scale);

// A style with the precise ascender takes the text's own ink above the
// baseline instead of the face's line, the precise descender its ink below:
// `extents` is raised on the side opposite the context's block direction to
// the ink's top, on the block direction to its bottom, read from the current
// face (the one the glyphs come from). Glyphs without ink (spaces alone, or
// none) and glyphs the face cannot load take the face's line instead.
void RaiseToTextInk(PaginationContext& context, const iTextStyle& style, const FT::ShapedGlyph* glyphs, UInt32 count,
                    BoxExtent& extents);

}  // namespace kzr::Layout
