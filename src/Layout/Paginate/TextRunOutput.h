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

namespace kzr::Layout {

class PaginationContext;
class iContentHandler;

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

}  // namespace kzr::Layout
