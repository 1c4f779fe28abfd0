#pragma once
// kzr::PDF::TextOutputState: the text side of the flow output handler. It
// turns runs of positioned glyphs into PDF text objects through the
// handler's builder and writer, keeps the text state that SetTextState and
// SetFont change, and opens and closes the text object (with its marked
// content) for the rest of the handler.
//
// The builder, writer, pen and tag tree are the handler's and are bound
// once (Bind); the state only borrows them. Before any text it asks the
// handler to write its pending path (the hook given to Bind).
//
// Characters that reach the PDF without a glyph of their own (a glyph the
// face does not have, a ligature standing for several characters, a
// character drawn with several glyphs) are written with their text as
// ActualText, so that copying and searching see them; uncovered ones are
// also reported to the run information when a sink is set.
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFFwd.h"

namespace kzr::Layout {
struct PositionedGlyph;
class RunInfoSink;
class StructElement;
class StructTreeBuilder;
}  // namespace kzr::Layout

namespace kzr::PDF {

class Element;
class ElementBuilder;
class ElementWriter;

class TextOutputState {
public:
    // Writing directions: index into Left, Up, Right, Down.
    enum Direction : UInt8 { e_left = 0, e_up = 1, e_right = 2, e_down = 3 };
    // Text modes.
    static constexpr Int32 kGlyphIndexMode = 0;
    static constexpr Int32 kUnicodeMode = 1;
    // The slant of synthetic italic.
    static constexpr double kSyntheticItalicSkew = 0.3333;

    TextOutputState() = default;
    TextOutputState(const TextOutputState&) = delete;
    TextOutputState& operator=(const TextOutputState&) = delete;

    // The handler's pieces (borrowed; all but the tag tree and the hook
    // required before text is written). The pen is in PDF points.
    void Bind(ElementBuilder* builder, ElementBuilder* marker_builder, ElementWriter* writer, const double* pen_x,
              const double* pen_y, Layout::StructTreeBuilder* tag_tree, std::function<void()> write_pending_path);
    // Where uncovered characters are reported (borrowed; null: nowhere).
    void SetRunInfo(Layout::RunInfoSink* sink) noexcept { mp_run_info = sink; }

    // Opens a text object unless one is open; with a tag node the object is
    // wrapped in a "Span" with the node's next marked-content id.
    void BeginTextObject(Layout::StructElement* tag_node);
    // Ends the open text object and its marked content, if any.
    void CloseTextObject();
    bool IsTextObjectOpen() const noexcept { return mp_element != nullptr; }

    // The font chosen by SetFont (mode from the font) at m_font_size; put
    // into the open text object too.
    void SelectFont(const Font& font);
    // Outline stroke of synthetic bold (or of the text state): colour and
    // width in points; applied to the open text object too.
    void SetSyntheticBold(UInt32 color, double width);
    // Brings the open text object's state up to date with the members
    // (font, size, colours, outline), as SetTextState changes them.
    void ApplyStateToOpenObject();

    // Writes a non-empty run at the pen (the document lock held by the
    // caller): opens a text object if needed (tagged with the node), then
    // the glyphs in the current mode.
    void WriteRun(const Layout::PositionedGlyph* glyphs, UInt32 count, Layout::StructElement* tag_node);

    // The run matrix: pen, inverse direction, then stretch, skew and the
    // Unicode mode's first-glyph shift.
    Common::Matrix2D RunMatrix(const Layout::PositionedGlyph* glyphs, UInt32 count) const;

    // Characters written without a glyph that shows them (glyph 0 or a
    // character with no preceding glyph), for this state's life.
    UInt64 GetUncoveredCount() const noexcept { return m_uncovered_count; }
    // The glyphs written in glyph-index mode, by font dictionary.
    const std::map<SDF::Obj*, std::vector<bool>>& GetUsedGlyphs() const noexcept { return m_used_glyphs; }

    // Text state (set by SetTextState and SetFont).
    double m_stretch = 1.0;
    double m_skew = 0.0;
    UInt32 m_fill_color = 0xFF000000u;
    UInt32 m_outline_color = 0xFF000000u;
    double m_outline_width = 0.0;
    ColorSpace m_color_space = ColorSpace::CreateDeviceRGB();
    double m_font_size = 12.0;
    Font m_font;
    Int32 m_text_mode = kGlyphIndexMode;
    Int32 m_char_spacing = 0;
    UInt8 m_direction = e_right;

private:
    void WriteGlyphIndexRun(const Layout::PositionedGlyph* glyphs, UInt32 count, const Common::Matrix2D& m);
    void WriteUnicodeRun(const Layout::PositionedGlyph* glyphs, UInt32 count, const Common::Matrix2D& m);
    void ApplyColors(Element& element) const;
    void ReportUncovered(UInt32 code_point);
    void BeginActualText(const std::u32string& text);
    void EndActualText();
    void WriteElement(Element& element);
    // Records the ligature text of a glyph in the font's ToUnicode
    // supplement when the font has no text for the glyph.
    void AddToUnicodeSupplement(UInt32 glyph, const std::u32string& text);
    // Per glyph of the current face: its width and its text in the font,
    // looked up once (both are asked for every glyph written).
    struct GlyphFacts {
        double width = 0.0;
        std::u32string text;
        bool known = false;
    };
    const GlyphFacts& FactsOf(SDF::Obj* font_dict, UInt32 glyph);
    // Glyphs of one baseline that follow without adjustment are written as
    // one run: the writer joins such runs into one string anyway.
    void FlushGlyphGroup();

    ElementBuilder* mp_builder = nullptr;
    ElementBuilder* mp_marker_builder = nullptr;
    ElementWriter* mp_writer = nullptr;
    const double* mp_pen_x = nullptr;
    const double* mp_pen_y = nullptr;
    Layout::StructTreeBuilder* mp_tag_tree = nullptr;
    std::function<void()> m_write_pending_path;
    Layout::RunInfoSink* mp_run_info = nullptr;
    Element* mp_element = nullptr;
    bool m_mcid_span_open = false;
    UInt64 m_uncovered_count = 0;
    std::map<SDF::Obj*, std::vector<bool>> m_used_glyphs;
    std::map<SDF::Obj*, std::unordered_map<UInt32, GlyphFacts>> m_glyph_facts;
    SDF::Obj* mp_facts_font = nullptr;
    std::unordered_map<UInt32, GlyphFacts>* mp_facts = nullptr;
    std::vector<UInt16> m_group;
    Common::Matrix2D m_group_matrix;
    double m_group_adjustment = 0.0;
    bool m_group_has_matrix = false;
};

}  // namespace kzr::PDF
