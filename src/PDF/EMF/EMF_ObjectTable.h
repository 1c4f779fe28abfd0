#pragma once
// kzr::PDF::EMF::EMF_ObjectTable: the GDI objects (pens, brushes, fonts) a
// metafile creates in numbered slots, the stock objects after them, and the
// decoding of the records that create, select and delete them.
//
// The table knows nothing of the converter: what a decoding needs of it (the
// mapping of pen widths, the options' line width and pattern pixel size, the
// output scale, the picture name for warnings) comes in an
// EMF_ObjectContext, and the device context's selection in an
// EMF_Selection the converter owns. A record that cannot be applied is
// dropped with a warning and changes nothing; only out-of-bounds bitmap
// offsets of a pattern-brush record throw (the record loop skips it).
#include <functional>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "PDF/PatternColor.h"

namespace kzr::PDF {
class Element;
}

namespace kzr::PDF::EMF {

class EmfRecord;

enum EmfObjectKind : Int32 {
    e_emf_solid_brush = 0,
    e_emf_null_brush = 1,
    e_emf_pattern_brush = 2,  // hatch or bitmap pattern
    e_emf_font = 4,
    e_emf_pen = 6,
    e_emf_null_pen = 7,
    e_emf_empty_slot = 8
};

// What the text output keeps of a created font; filled by the font records.
struct EMF_FontPart {
    Int32 font_index = 0;  // into the converter's font list
    double height = 0;
    double escapement = 0;
    double orientation = 0;
    UInt8 underline = 0;
    UInt8 strike_out = 0;
    UInt8 clip_precision = 0;
    Int32 char_set = 0;
    UInt8 glyph_index_mode = 0;
};

// Where the bitmap of a pattern brush is: inside the record that made it
// (valid while the picture's bytes live) or the built-in hatch bitmaps. The
// sizes are checked against the record; the pattern itself is made from
// them when the brush is first needed.
struct EMF_BrushBitmap {
    const UInt8* header = nullptr;
    UInt64 header_size = 0;
    const UInt8* bits = nullptr;
    UInt64 bits_size = 0;
    UInt32 usage = 0;
    bool stencil = false;
    Int32 hatch = -1;  // 0..5 for a hatched brush
    Int32 width = 0;   // from the bitmap header
    Int32 height = 0;
    UInt16 bit_count = 0;
};

struct EMF_ObjectEntry {
    Int32 kind = e_emf_empty_slot;
    std::vector<Int32> style_entries;
    Common::ColorComponents pen_colour;
    PatternColor pen_pattern{nullptr, -1};
    Int32 line_cap = 0;   // PDF cap: 0 butt, 1 round, 2 projecting square
    Int32 line_join = 0;  // PDF join: 0 miter, 1 round, 2 bevel
    double line_width = 1.0;
    double line_width_second = 0;
    double dash_phase = 0;
    std::vector<double> dash_array;
    Common::ColorComponents brush_colour;
    PatternColor brush_pattern{nullptr, -1};
    double brush_origin_x = 0;
    double brush_origin_y = 0;
    double brush_opacity = 1.0;
    EMF_BrushBitmap brush_bitmap;
    EMF_FontPart font;

    bool IsPen() const noexcept { return kind == e_emf_pen; }
    bool IsBrush() const noexcept {
        return kind == e_emf_solid_brush || kind == e_emf_null_brush || kind == e_emf_pattern_brush;
    }
};

// What the decodings read of the converter.
struct EMF_ObjectContext {
    // The options' thin-line width and pattern pixel size.
    double thin_line_width = 1.0;
    double pattern_pixel_size = 1.0;
    // The horizontal output scale.
    double output_scale_x = 1.0;
    // The horizontal mapped distance of a logical (dx, dy); the identity of
    // dx when empty.
    std::function<double(double dx, double dy)> map_distance_x;
    // Appended to warnings.
    std::string picture_name;
};

// The device context's selection: table indices, 0 for none.
struct EMF_Selection {
    UInt32 pen = 0;
    UInt32 brush = 0;
    UInt32 font = 0;
};

// Stock objects, in table order after the handle-count entries.
enum EmfStockObject : UInt32 {
    e_stock_black_pen = 0,
    e_stock_white_pen,
    e_stock_white_brush,
    e_stock_ltgray_brush,
    e_stock_gray_brush,
    e_stock_dkgray_brush,
    e_stock_black_brush,
    e_stock_default_font,
    e_stock_count
};

// Appends the dash array of a pen style (raw numbers, not mapped).
// `pen_type`: style & 0xF0000; `style_kind`: style & 0xF.
void AppendPenDashPattern(UInt32 pen_type, UInt32 style_kind, std::vector<double>& dashes,
                          UInt64 entry_count, const Int32* entries);

// The 8 by 8 one-bit DIB of a hatch style 0..5 (header with its two-entry
// colour table, then the rows); false for other styles.
bool HatchBitmap(Int32 hatch, EMF_BrushBitmap& out);

// The translation of a pattern brush's matrix for a brush origin: the
// origin's remainder by the pattern box's integer sides, scaled by the
// pattern pixel size and the output scale. False (nothing written) when a
// side truncates to 0 or is not a 32-bit integer.
bool BrushPatternPhase(Int32 x, Int32 y, double bbox_x2, double bbox_y2, double pixel_size,
                       double scale_x, double& h, double& v);

// True when the text shows a space wider than the scaled pen factor, or a
// private-use first character in the Symbol face: such runs are placed
// glyph by glyph. `placements`: the first double of each glyph placement.
bool HasWideSpaceOrSymbolText(int mode, const std::vector<double>& advances,
                              const std::vector<UInt16>& text, const std::vector<double>& placements,
                              const std::string& face_name, double pen_scale, double scale);

// EMR_GDICOMMENT and EMR_EXTESCAPE are passed over without output.
bool IsSkippedCommentRecord(UInt32 type) noexcept;

// The path of an open path bracket, in the element's path encoding.
struct EMF_SavedPath {
    std::vector<double> points;
    std::vector<UInt8> types;
};
// Copies the element's path; no element (or one of type 0) empties it.
void CopyBuilderPath(EMF_SavedPath& saved, const Element* element);
inline void SavePath(EMF_SavedPath& saved, const Element* element) { CopyBuilderPath(saved, element); }

class EMF_ObjectTable {
public:
    EMF_ObjectTable() = default;

    // The header's handle count of empty slots (capped), then the stock
    // objects; the stock pens' width is the options' thin-line width, not
    // scaled. The default font's entry gets `default_font`.
    void Reset(UInt32 handle_count, double thin_line_width, const EMF_FontPart& default_font = {});

    UInt32 HandleCount() const noexcept { return m_handle_count; }
    UInt64 Size() const noexcept { return m_entries.size(); }
    // Null outside the table.
    const EMF_ObjectEntry* Entry(UInt64 index) const noexcept;
    EMF_ObjectEntry* Entry(UInt64 index) noexcept;
    UInt32 StockIndex(EmfStockObject stock) const noexcept { return m_handle_count + UInt32(stock); }
    // A create record's index names a slot: 1 .. handle count - 1.
    bool IsSlot(UInt32 index) const noexcept { return index >= 1 && index < m_handle_count; }

    // The record handlers' table side. Each returns whether the record was
    // applied; a dropped record leaves the table and the selection as they
    // were, with a warning.
    bool CreatePen(const EmfRecord& record, const EMF_ObjectContext& context);
    bool ExtCreatePen(const EmfRecord& record, const EMF_ObjectContext& context);
    bool CreateBrushIndirect(const EmfRecord& record, const EMF_ObjectContext& context);
    // Throws on bitmap offsets outside the record (both pattern-brush kinds).
    bool CreateMonoBrush(const EmfRecord& record, const EMF_ObjectContext& context);
    bool CreateDibPatternBrushPt(const EmfRecord& record, const EMF_ObjectContext& context);
    // The mask handlers' form of EMR_CREATEDIBPATTERNBRUSHPT: a solid brush
    // of the selected brush's colour, as opaque as the bitmap has clear bits.
    bool CreateAlphaBrush(const EmfRecord& record, const EMF_Selection& selection,
                          const EMF_ObjectContext& context);
    bool CreateAlphaBrushFromDibPatternBrushPt(const EmfRecord& record, const EMF_Selection& selection,
                                               const EMF_ObjectContext& context) {
        return CreateAlphaBrush(record, selection, context);
    }
    // False for a short record or an index past the table (nothing is
    // selected then).
    bool SelectObject(const EmfRecord& record, EMF_Selection& selection) const;
    bool DeleteObject(const EmfRecord& record, EMF_Selection& selection, const EMF_ObjectContext& context);
    // The brush side of EMR_SETBRUSHORGEX (the device context keeps its own
    // origin): the selected brush's origin and its pattern's phase.
    bool SetBrushOrigin(const EmfRecord& record, const EMF_Selection& selection,
                        const EMF_ObjectContext& context);

    // The selection of a stock-object or slot index, as EMR_SELECTOBJECT.
    void Select(UInt32 index, EMF_Selection& selection) const;

    // The paint of a source: 1 the selected pen (a pen entry only), 2 the
    // selected brush (solid, or pattern with its pattern colour), 3 the text
    // and 4 the background colour (no entry); 0 and others give no paint.
    // `pattern` and `entry` may be null; they are cleared when not given.
    bool GetPaintSource(int kind, const EMF_Selection& selection, const Common::ColorComponents& text_colour,
                        const Common::ColorComponents& background_colour, Common::ColorComponents& colour,
                        PatternColor* pattern, const EMF_ObjectEntry** entry) const;

    // The slot of the selected font, the default font's when no font is
    // selected; and its font part.
    UInt32 CurrentFontIndex(const EMF_Selection& selection) const noexcept;
    const EMF_FontPart* CurrentFontPart(const EMF_Selection& selection) const noexcept;

private:
    bool CheckSlot(UInt32 index, const char* record_name, const EMF_ObjectContext& context) const;
    bool WriteSlot(UInt32 index, EMF_ObjectEntry&& entry, const char* record_name,
                   const EMF_ObjectContext& context);
    bool MakePatternBrush(const EmfRecord& record, const EMF_ObjectContext& context, bool mono);

    std::vector<EMF_ObjectEntry> m_entries;
    UInt32 m_handle_count = 0;
};

}  // namespace kzr::PDF::EMF
