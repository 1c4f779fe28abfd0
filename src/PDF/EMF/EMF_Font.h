#pragma once
// Fonts and text records of EMF pictures, apart from the device context:
//  - EmfLogFont: a LOGFONTW as EMR_EXTCREATEFONTINDIRECTW carries it, and
//    the built-in default font;
//  - EMF_FontManager: the PDF fonts made for logical fonts, shared by every
//    picture one converter object converts. A font is made once per
//    (document, logical font as the font request sees it, glyph mode): a
//    picture that creates the same font a thousand times adds one font;
//  - the decoders of EMR_EXTTEXTOUTA/W, EMR_POLYTEXTOUTA/W and
//    EMR_SMALLTEXTOUT into plain values, every count and offset checked
//    against the record in 64 bits;
//  - the text geometry that needs only numbers: box, glyph offsets,
//    alignment, escapement and the text matrix.
//
// The record bytes are untrusted: decoders answer false for a record they
// cannot read whole and never read outside it. Font creation failures throw
// kzr::Common::Exception.
#include <memory>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/EMF/EmfRecord.h"
#include "PDF/EMF/EmfRecordTypes.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::EMF {

// ExtTextOut option bits.
enum : UInt32 {
    kEtoOpaque = 0x2,
    kEtoClipped = 0x4,
    kEtoGlyphIndex = 0x10,
    kEtoNoRect = 0x100,
    kEtoSmallChars = 0x200,
    kEtoPdy = 0x2000,
};

// Text alignment bits (SETTEXTALIGN).
enum : UInt32 {
    kTaRight = 0x2,
    kTaCenter = 0x6,
    kTaBottom = 0x8,
    kTaBaseline = 0x18,
};

// A LOGFONTW. The face name stops at its first NUL (at most 32 units).
struct EmfLogFont {
    Int32 height = 0;
    Int32 width = 0;
    Int32 escapement = 0;
    Int32 orientation = 0;
    Int32 weight = 0;
    UInt8 italic = 0;
    UInt8 underline = 0;
    UInt8 strike_out = 0;
    UInt8 charset = 0;
    UInt8 out_precision = 0;
    UInt8 clip_precision = 0;
    UInt8 quality = 0;
    UInt8 pitch_and_family = 0;
    UString face_name;

    // The fields a font request is made from.
    LogicalFont ToLogicalFont() const;
    bool operator==(const EmfLogFont& o) const noexcept;
    bool operator!=(const EmfLogFont& o) const noexcept { return !(*this == o); }
};

// The font a picture draws with before it selects one: height 14, bold,
// variable-pitch swiss, no face name.
EmfLogFont DefaultLogFont();

// Reads the 92 bytes of a LOGFONTW at `offset` of the record.
bool ReadLogFont(const EmfRecord& record, UInt64 offset, EmfLogFont& out);

// EMR_EXTCREATEFONTINDIRECTW.
struct EmfCreateFont {
    UInt32 handle = 0;  // ihFont
    EmfLogFont font;
    // The long form's design vector has axes (read when the record holds
    // its axis count): the converter warns and loads the font anyway.
    bool has_design_vector = false;
};
bool DecodeExtCreateFontIndirectW(const EmfRecord& record, EmfCreateFont& out);

// The font fields of an object-table entry after a load.
struct EmfFontEntry {
    UInt32 font_index = 0;      // into the font manager
    double height = 0;          // |lfHeight|, logical units
    double escapement = 0;      // degrees: -lfEscapement / 10
    double orientation = 0;     // degrees: lfOrientation / 10
    bool underline = false;     // lfUnderline == 1
    bool strike_out = false;    // lfStrikeOut == 1
    bool synthetic_bold = false;
    // No loader knows them yet: both lines lie on the baseline, thickness 0.
    Int32 underline_position = 0;
    Int32 underline_thickness = 0;
    Int32 strike_out_position = 0;
    Int32 strike_out_thickness = 0;
    UInt32 clip_precision = 0;
    UInt8 charset = 0;
    Int32 glyph_mode = 0;  // 1: the font was made for glyph indices
};

class EMF_FontManager {
public:
    struct Slot {
        const SDF::SDFDoc* doc;
        LogicalFont key;
        Int32 glyph_mode;
        Font font;
        bool synthetic_bold;
        // Per 1000 of the em, both above 0 for a usual face: the face's
        // Windows ascent and descent (OS/2, else hhea), the ones GDI places
        // text by; the PDF font's own when no face tells.
        double ascent = 0;
        double descent = 0;
    };

    // The index of the font of doc for the logical font and glyph mode (0 or
    // 1), made on first use. Throws when the font layer makes no font, or
    // when kMaxFonts fonts exist already.
    UInt32 Acquire(SDF::SDFDoc& doc, const LogicalFont& font, Int32 glyph_mode);
    // The font of slot `index` in the other glyph mode: the same logical
    // font, so equal requests share one slot in either mode.
    UInt32 AcquireGlyphMode(SDF::SDFDoc& doc, UInt32 index, Int32 glyph_mode);

    UInt64 Count() const noexcept { return m_slots.size(); }
    // Null for an index that is not a slot.
    const Slot* Get(UInt32 index) const noexcept {
        return index < m_slots.size() ? &m_slots[index] : nullptr;
    }

private:
    std::vector<Slot> m_slots;
};

// Loads a logical font: the font of the manager for it in glyph mode 0 and
// the entry's fields.
EmfFontEntry LoadGdiLogfont(EMF_FontManager& fonts, SDF::SDFDoc& doc, const EmfLogFont& font);
// EMR_EXTCREATEFONTINDIRECTW apart from the object table: decodes the
// record (false, nothing loaded, when it cannot be read), warns of a design
// vector and loads the font. The entry goes into the table slot `handle`.
bool LoadExtCreateFontIndirectW(const EmfRecord& record, EMF_FontManager& fonts, SDF::SDFDoc& doc,
                                UInt32& handle, EmfFontEntry& entry);
// The entry's fields as the object table keeps them, and back: the
// synthetic-bold flag belongs to the manager's font.
EMF_FontPart ToFontPart(const EmfFontEntry& entry) noexcept;
EmfFontEntry FromFontPart(const EMF_FontPart& part, const EMF_FontManager& fonts) noexcept;
// Before drawing with ETO_GLYPH_INDEX set or clear: the entry takes the font
// of the mode the options ask for when it differs; other fields stay.
void ReloadForGlyphMode(EMF_FontManager& fonts, SDF::SDFDoc& doc, EmfFontEntry& entry, UInt32 options);

// One string of a text record.
struct EmfTextItem {
    Int32 ref_x = 0, ref_y = 0;  // reference point, logical units
    UInt32 options = 0;          // ETO_* bits
    // left, top, right, bottom; rect_given false for (0, 0, -1, -1) and
    // when ETO_NO_RECT leaves the rectangle out of the record (not in the
    // fixed-size entries of EMR_POLYTEXTOUT, nor in records from a WMF).
    Int32 rect[4] = {0, 0, -1, -1};
    bool rect_given = false;
    // W records (not from a WMF) and wide EMR_SMALLTEXTOUT: UTF-16 units;
    // A records, 8-bit EMR_SMALLTEXTOUT and W records from a WMF: bytes.
    bool wide = false;
    std::vector<UInt16> units;
    std::vector<UInt8> bytes;
    // Advances: one per character, two (dx, dy) with ETO_PDY; 16-bit
    // values widened for W records from a WMF.
    std::vector<Int32> dx;
};

struct EmfTextRecord {
    UInt32 type = 0;
    Int32 bounds[4] = {0, 0, 0, 0};
    UInt32 graphics_mode = 1;  // 1 GM_COMPATIBLE, 2 GM_ADVANCED
    // As the record holds them; EMR_POLYTEXTOUT and EMR_SMALLTEXTOUT draw
    // with 0 for both.
    float ex_scale = 0, ey_scale = 0;
    std::vector<EmfTextItem> items;  // one, or cStrings of EMR_POLYTEXTOUT
};

// Decodes one of the five text records. from_wmf: the picture was rewritten
// from a WMF (W records carry 8-bit strings and 16-bit advances). False,
// with `out` unspecified, for another type, a record that is not whole, or
// a count or offset that reaches past the record.
bool DecodeTextRecord(const EmfRecord& record, bool from_wmf, EmfTextRecord& out);

// The text of an item: its units, or each byte one character.
UString ItemText(const EmfTextItem& item);
// The text of the bytes of W records from a WMF, by the font's character
// set: Shift-JIS, UHC, GBK and Big5 codes through the built-in UCS2 CMaps
// of their collections, each byte one character for any other set (and
// when the CMap is missing or gives nothing). A CMap is loaded on first use
// and kept for the next records: one decoder serves a conversion.
class EmfWmfTextDecoder {
public:
    UString Decode(const std::vector<UInt8>& bytes, UInt8 charset);

private:
    const Fnt::CMap* CMapFor(UInt8 charset);

    std::unique_ptr<Fnt::CMap> m_cmaps[4];
    bool m_loaded[4] = {false, false, false, false};
};
// The name of the CMap the decoder uses for a character set.
const char* WmfCharsetCMapName(UInt8 charset) noexcept;

// Symbol fonts: with base non-zero, characters up to 255 and from 0xE001 to
// 0xF8FF move into the font's private-use block.
void MapSymbolText(UString& text, UInt32 base);

// ------------------------------------------------------------- geometry

struct EmfTextBox {
    double left = 0, bottom = 0, right = 0, top = 0;
};
struct EmfGlyphOffset {
    double x = 0, y = 0;
};

// The text box (logical units) of a font of the given height, ascent and
// descent (per 1000) with the advances, and the offset of each glyph the
// advances place (sx, sy: the logical-to-output scales). Advances are taken
// for i < both counts, stepping by 2 with ETO_PDY.
void TextBoxAndOffsets(double height, double ascent, double descent, UInt64 code_count,
                       const std::vector<Int32>& dx, UInt32 options, double sx, double sy,
                       EmfTextBox& box, std::vector<EmfGlyphOffset>& offsets);

// How the glyphs of a text record are written.
enum class EmfTextPlacement {
    kOneRun,        // one text object for the whole string
    kGlyphByGlyph,  // one object a glyph, stepped by the scaled advances
    kPerGlyph,      // one object a glyph, stepped by the offsets
};
// Per glyph when there is an offset for every code and the picture came from
// a WMF or draws in GM_ADVANCED; glyph by glyph in GM_COMPATIBLE when every
// code has an offset and a space advances further than the font height
// (sx * height) or a Symbol font shows private-use codes; else one run.
EmfTextPlacement ChooseTextPlacement(const UString& codes, const std::vector<EmfGlyphOffset>& offsets,
                                     bool from_wmf, UInt32 graphics_mode, double sx, double height,
                                     const char* family_name);
// Whether the advances put each code where the font's own advances (per
// code, logical units) would: the running sums stay within the tolerance
// and no vertical advance is given. Not when there are fewer advances than
// codes.
bool AdvancesFollowTheFont(const std::vector<Int32>& dx, UInt32 options, const std::vector<double>& own,
                           double tolerance) noexcept;
// The step of the text matrix after one glyph placed glyph by glyph.
EmfGlyphOffset GlyphByGlyphStep(const EmfGlyphOffset& offset, double ex_scale, double ey_scale) noexcept;

// The offset of the reference point for a text alignment as the device
// context stores it (kAlignLeft ... kAlignBaseline), logical units: top
// moves the baseline down by the ascent, bottom up to the box's bottom,
// baseline (or no vertical bit) keeps it; centre and right move left by
// half and all of the box width. Also the box's corners (left top, right
// top, right bottom, left bottom) and the ends of the underline and the
// strike-out at their heights above the baseline (box units: y up).
struct EmfTextOrigin {
    EmfGlyphOffset offset;
    EmfGlyphOffset corners[4];
    EmfGlyphOffset underline[2];
    EmfGlyphOffset strike_out[2];
};
EmfTextOrigin EMFTextOrigin(UInt32 stored_align, const EmfTextBox& box, double height, double ascent,
                            double underline_y = 0, double strike_out_y = 0);
// The same offset for a SETTEXTALIGN value (TA_* bits).
EmfGlyphOffset AlignmentOffset(UInt32 text_align, const EmfTextBox& box, double height, double ascent);

// Where the lines of an underlined or struck-out font lie, logical units
// above the baseline, and how thick they are: common proportions of the em
// (the font layer gives no metrics for them).
struct EmfTextDecoration {
    double underline_y = 0, underline_thickness = 0;
    double strike_out_y = 0, strike_out_thickness = 0;
};
EmfTextDecoration TextDecoration(double height) noexcept;

// The rotation of one record's text, degrees: the entry's escapement,
// negated when the logical reference point lies below y = 0.
double RecordEscapement(double entry_escapement, Int32 ref_y) noexcept;

// T(p) * S(1, W / H) * R(angle) [* inverse(rotation part) * stretch part of
// the world transform] * T(e.x, -e.y). `e`: the mapped alignment offset;
// world applied only when `use_world` and it is finite and not the
// identity. A frame size of 0 (or not finite) leaves the vertical scale 1.
Common::Matrix2D TextMatrix(double px, double py, double frame_w, double frame_h, double angle_degrees,
                            const Common::Matrix2D& world, bool use_world, EmfGlyphOffset e);

}  // namespace kzr::PDF::EMF
