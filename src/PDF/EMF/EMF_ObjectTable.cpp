/*
 * Keeps the GDI objects of one picture in a single vector: the slots its records create come
 * first, then the stock pens, brushes and default font that Reset appends. Create methods read
 * fields at fixed record offsets, fill a fresh entry and move it in through WriteSlot, so a record
 * that fails a check leaves the slot as it was. The table does not hold the selection: callers
 * pass an EMF_Selection of indices, where 0 means nothing is selected, and drawing code turns it
 * back into colours, patterns and fonts. Reset must run before anything else, since it sizes the
 * table and places the stock entries.
 */
#include "PDF/EMF/EMF_ObjectTable.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecord.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::EMF {

namespace {

// Masks and values of the GDI pen style word: the type sits in bits 16 to 19, the dash style in
// the low four bits. The cap (0xF00) and join (0xF000) fields are read in ExtCreatePen.
constexpr UInt32 kPenTypeMask = 0xF0000;
constexpr UInt32 kCosmetic = 0x00000;
constexpr UInt32 kGeometric = 0x10000;
constexpr UInt32 kStyleNull = 5;
constexpr UInt32 kStyleUser = 7;
constexpr UInt32 kStyleAlternate = 8;

// A COLORREF holds red in its lowest byte, then green, then blue. For example 0x000080FF gives red
// 1.0, green 128/255 (about 0.502) and blue 0. The top byte is ignored.
void SetColorRef(Common::ColorComponents& colour, UInt32 ref) {
    colour.Init4((ref & 0xFF) / 255.0, ((ref >> 8) & 0xFF) / 255.0, ((ref >> 16) & 0xFF) / 255.0, 0);
}

// Only warns, with the picture's name. The caller still has to return false itself, before it
// touches the table.
void DropRecord(const EMF_ObjectContext& context, const char* message) {
    KZR_WARN("false", "%s %s", message, context.picture_name.c_str());
}

// Width of a cosmetic or geometric pen; other pen types keep 1.0.
bool PenWidth(UInt32 style, double width_x, const EMF_ObjectContext& context, double& width) {
    const UInt32 type = style & kPenTypeMask;
    // `width` is left untouched on this path, so the caller's entry keeps the width it was created
    // with.
    if (type != kCosmetic && type != kGeometric) return false;
    // Widths of 0 and 1, and negative ones from EMR_CREATEPEN, all become the configured thin
    // line. From 2 up the logical width goes through the converter's mapping, or is taken as it is
    // when the context has no mapping function.
    if (width_x < 2)
        width = context.thin_line_width * context.output_scale_x;
    else
        width = context.map_distance_x ? context.map_distance_x(width_x, 0) : width_x;
    return true;
}

// The built-in hatch rows, bottom row first.
constexpr UInt8 kHatchRows[6][8] = {
    {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},
    {0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7, 0xF7}, {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},
};

// The header claims 44 bytes; the block holds 44 plus the zero colour table,
// so a reader placing the table after either 40 or 44 bytes stays inside.
constexpr UInt64 kHatchHeaderSize = 52;

// Device-independent bitmaps for the six hatches, one header shared by all. A row of 8 one-bit
// pixels takes a single byte but is padded to 32 bits, so 8 rows need 32 bytes.
struct HatchImages {
    UInt8 header[kHatchHeaderSize] = {};
    UInt8 bits[6][32] = {};
    HatchImages() {
        // Header size, width and height, written byte by byte in little-endian order whatever the
        // host's order is: 44 becomes 2C 00 00 00. The positive height means bottom-up rows, which
        // is why the hatch table starts with the bottom row.
        const UInt32 fields[] = {44, 8, 8};
        for (int f = 0; f < 3; ++f)
            for (int i = 0; i < 4; ++i) header[4 * f + i] = UInt8(fields[f] >> (8 * i));
        header[12] = 1;  // planes
        header[14] = 1;  // bits per pixel
        // Only the first byte of each 4-byte row is set; row 2 lands at offset 8. The three
        // padding bytes stay zero.
        for (int h = 0; h < 6; ++h)
            for (int row = 0; row < 8; ++row) bits[h][4 * row] = kHatchRows[h][row];
    }
};

// Built on first use and kept until the program ends, so the pointers HatchBitmap hands out stay
// valid for as long as a table entry holds them.
const HatchImages& Hatches() {
    static const HatchImages images;
    return images;
}

}  // namespace

// Appends to `dashes` and never clears it, so callers pass an empty array. An array left empty
// means a solid line: this covers style 0, unknown styles, and the user and alternate styles of a
// pen that is not cosmetic.
void AppendPenDashPattern(UInt32 pen_type, UInt32 style_kind, std::vector<double>& dashes,
                          UInt64 entry_count, const Int32* entries) {
    const bool cosmetic = pen_type == kCosmetic;
    switch (style_kind) {
        case 1: dashes.insert(dashes.end(), {18, 6}); break;
        case 2: dashes.insert(dashes.end(), {3, 3}); break;
        case 3: dashes.insert(dashes.end(), {9, 6, 3, 6}); break;
        case 4: dashes.insert(dashes.end(), {9, 3, 3, 3, 3, 3}); break;
        case kStyleUser:
            // `entries` is null for EMR_CREATEPEN, which carries no style entries, and may be null
            // for an empty vector. Either way nothing is appended.
            if (cosmetic && entries)
                for (UInt64 i = 0; i < entry_count; ++i) dashes.push_back(double(entries[i]));
            break;
        case kStyleAlternate:
            if (cosmetic) dashes.insert(dashes.end(), {1, 1});
            break;
        default: break;
    }
}

// On success `out` points into the shared hatch images and owns nothing. `stencil` marks the
// bitmap as a mask, to be painted in the brush colour that CreateBrushIndirect has already stored
// in the same entry.
bool HatchBitmap(Int32 hatch, EMF_BrushBitmap& out) {
    if (hatch < 0 || hatch > 5) return false;
    const HatchImages& images = Hatches();
    out.header = images.header;
    out.header_size = kHatchHeaderSize;
    out.bits = images.bits[hatch];
    out.bits_size = sizeof images.bits[hatch];
    out.usage = 2;
    out.stencil = true;
    out.hatch = hatch;
    out.width = 8;
    out.height = 8;
    out.bit_count = 1;
    return true;
}

// Finds how far a brush origin shifts the pattern within one tile, in output units. With a box of
// 8 by 8, an origin of x = 19 leaves 19 % 8 = 3, so h is 3 * pixel_size * scale_x. Answers false,
// with h and v untouched, when either side of the box is unusable.
bool BrushPatternPhase(Int32 x, Int32 y, double bbox_x2, double bbox_y2, double pixel_size,
                       double scale_x, double& h, double& v) {
    const auto side = [](double value, Int64& out) {
        // The range test comes before the cast because converting an out-of-range double to an
        // integer is undefined. It is written as a negated condition so that NaN fails too. The
        // cast truncates, so a side of 0.5 becomes 0 and is refused, which keeps the remainders
        // below from dividing by zero.
        if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
        out = Int64(value);
        return out != 0;
    };
    Int64 width = 0, height = 0;
    if (!side(bbox_x2, width) || !side(bbox_y2, height)) return false;
    // 64-bit remainders: INT32_MIN by -1 does not trap.
    h = double(UInt32(Int64(x) % width)) * pixel_size * scale_x;
    v = double(UInt32(Int64(y) % height)) * pixel_size * scale_x;
    return true;
}

// Tells whether text in mode 1 needs its glyphs placed one at a time. The advances must match the
// characters one to one; `placements` may be shorter, and spaces past its end are not examined.
// One space placed further than pen_scale * scale is enough.
bool HasWideSpaceOrSymbolText(int mode, const std::vector<double>& advances,
                              const std::vector<UInt16>& text, const std::vector<double>& placements,
                              const std::string& face_name, double pen_scale, double scale) {
    if (mode != 1) return false;
    const std::size_t n = advances.size();
    if (n == 0 || n != text.size()) return false;
    for (std::size_t i = 0; i < n && i < placements.size(); ++i)
        if (text[i] == 0x20 && placements[i] > pen_scale * scale) return true;
    // Only the first character is tested for the private-use range. Indexing it is valid because
    // an empty text has already returned above.
    return text[0] > 0xE000 && face_name == "Symbol";
}

bool IsSkippedCommentRecord(UInt32 type) noexcept { return type == 70 || type == 106; }

// Replaces the saved path with a copy of the element's path. A missing element or one of type 0
// empties the saved path, so no points of an earlier path survive.
void CopyBuilderPath(EMF_SavedPath& saved, const Element* element) {
    if (!element || element->GetType() == 0) {
        saved.points.clear();
        saved.types.clear();
        return;
    }
    // A null array counts as length 0 whatever count the element reports, and the assignments
    // below turn a negative count into 0 as well. The range is then empty instead of running from
    // a null or backwards pointer.
    const Int32 point_count = element->GetPathPoints() ? element->GetPathPointCount() : 0;
    const Int32 type_count = element->GetPathTypes() ? element->GetPathTypesCount() : 0;
    saved.points.assign(element->GetPathPoints(), element->GetPathPoints() + (point_count > 0 ? point_count : 0));
    saved.types.assign(element->GetPathTypes(), element->GetPathTypes() + (type_count > 0 ? type_count : 0));
}

// Rebuilds the table for a new picture. Entries, and pointers to them, from before the call are
// gone, and selections made earlier must be cleared by the caller, as InitObjectTable does.
void EMF_ObjectTable::Reset(UInt32 handle_count, double thin_line_width, const EMF_FontPart& default_font) {
    // Index 0 stands for no selection, so it is never a stock object.
    if (handle_count < 1) handle_count = 1;
    // The handle count comes from the picture's header, so it is capped before it decides how much
    // memory is allocated. Records that name a handle above the cap are then dropped as outside
    // the table.
    if (handle_count > Limits::kMaxObjectHandles) handle_count = Limits::kMaxObjectHandles;
    m_handle_count = handle_count;
    m_entries.clear();
    // Room for the stock entries is reserved along with the slots. Nothing in these methods grows
    // the vector after Reset, so entry pointers stay valid until the next one.
    m_entries.reserve(UInt64(handle_count) + e_stock_count);
    m_entries.resize(handle_count);

    // The stock entries follow in a fixed order: the pen in its default colour, the white pen,
    // five brushes from white to black, then the font. Select reaches them through StockIndex and
    // the EmfStockObject values, so the pushes and that enumeration have to change together.
    EMF_ObjectEntry pen;
    pen.kind = e_emf_pen;
    pen.line_width = thin_line_width;
    pen.line_cap = 1;
    pen.line_join = 1;
    m_entries.push_back(pen);
    pen.pen_colour.Init4(1, 1, 1, 0);
    m_entries.push_back(pen);
    // White to black in the order of GDI stock numbers 0 to 4. Select relies on this when it adds
    // the stock number to e_stock_white_brush, so number 2 finds the 0.5 grey.
    for (double grey : {1.0, 0.75, 0.5, 0.25, 0.0}) {
        EMF_ObjectEntry brush;
        brush.kind = e_emf_solid_brush;
        brush.brush_colour.Init4(grey, grey, grey, 0);
        m_entries.push_back(brush);
    }
    EMF_ObjectEntry font;
    font.kind = e_emf_font;
    font.font = default_font;
    m_entries.push_back(font);
}

// Reaches stock entries as well as slots, because selections may hold either. Whether a record may
// write to or delete an index is a separate question, answered by IsSlot.
const EMF_ObjectEntry* EMF_ObjectTable::Entry(UInt64 index) const noexcept {
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

EMF_ObjectEntry* EMF_ObjectTable::Entry(UInt64 index) noexcept {
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

bool EMF_ObjectTable::CheckSlot(UInt32 index, const char* record_name, const EMF_ObjectContext& context) const {
    if (IsSlot(index)) return true;
    KZR_WARN("index < nHandles", "%s object index %u outside the object table %s", record_name, unsigned(index),
             context.picture_name.c_str());
    return false;
}

// Replaces whatever the slot holds without asking for a delete first. Selections store indices, so
// a selected slot that is overwritten shows the new object at once. The entry is moved from only
// when the index passes.
bool EMF_ObjectTable::WriteSlot(UInt32 index, EMF_ObjectEntry&& entry, const char* record_name,
                                const EMF_ObjectContext& context) {
    if (!CheckSlot(index, record_name, context)) return false;
    m_entries[index] = std::move(entry);
    return true;
}

bool EMF_ObjectTable::CreatePen(const EmfRecord& record, const EMF_ObjectContext& context) {
    UInt32 index = 0, style = 0, colour = 0;
    Int32 width_x = 0;
    // The width is a point whose y part, at offset 20, is not used; the colour follows it at 24.
    if (!record.ReadU32(8, index) || !record.ReadU32(12, style) || !record.ReadI32(16, width_x) ||
        !record.ReadU32(24, colour)) {
        DropRecord(context, "EMR_CREATEPEN record too short");
        return false;
    }
    EMF_ObjectEntry entry;
    if ((style & 0xF) == kStyleNull) {
        entry.kind = e_emf_null_pen;
        return WriteSlot(index, std::move(entry), "EMR_CREATEPEN", context);
    }
    entry.kind = e_emf_pen;
    SetColorRef(entry.pen_colour, colour);
    entry.line_cap = 1;
    entry.line_join = 1;
    // The result is ignored here: an unknown pen type just keeps the default width, while
    // ExtCreatePen warns about it.
    PenWidth(style, width_x, context, entry.line_width);
    AppendPenDashPattern(style & kPenTypeMask, style & 0xF, entry.dash_array, 0, nullptr);
    return WriteSlot(index, std::move(entry), "EMR_CREATEPEN", context);
}

// Reads the extended pen that starts at offset 28, with the colour at 40, the count of style
// entries at 48 and the entries from 52 on. The pen's own bitmap and hatch fields are not used.
bool EMF_ObjectTable::ExtCreatePen(const EmfRecord& record, const EMF_ObjectContext& context) {
    UInt32 index = 0, style = 0, width = 0, colour = 0, count = 0;
    if (!record.ReadU32(8, index) || !record.ReadU32(28, style) || !record.ReadU32(32, width) ||
        !record.ReadU32(40, colour) || !record.ReadU32(48, count)) {
        DropRecord(context, "EMR_EXTCREATEPEN record too short");
        return false;
    }
    // The product is taken in 64 bits: a count of 0x40000001 times 4 would wrap to 4 in 32 bits
    // and pass the check.
    if (!record.Has(52, UInt64(count) * 4)) {
        DropRecord(context, "EMR_EXTCREATEPEN style entries past the record");
        return false;
    }
    // Separate from the check above: a very long record could really hold that many entries, and
    // this bounds the allocation below.
    if (count > Limits::kMaxPenStyleEntries) {
        DropRecord(context, "EMR_EXTCREATEPEN has too many style entries");
        return false;
    }
    EMF_ObjectEntry entry;
    if (style == kStyleNull) {
        entry.kind = e_emf_null_pen;
        return WriteSlot(index, std::move(entry), "EMR_EXTCREATEPEN", context);
    }
    entry.kind = e_emf_pen;
    SetColorRef(entry.pen_colour, colour);
    if (!PenWidth(style, double(width), context, entry.line_width))
        KZR_WARN("false", "EMR_EXTCREATEPEN logical style not recognized %s", context.picture_name.c_str());
    entry.style_entries.resize(count);
    // The read results need no check, since the range from 52 on has been verified for the whole
    // count.
    for (UInt32 i = 0; i < count; ++i) record.ReadI32(52 + 4 * UInt64(i), entry.style_entries[i]);
    AppendPenDashPattern(style & kPenTypeMask, style & 0xF, entry.dash_array, count,
                         entry.style_entries.data());
    // Maps GDI end caps to PDF line cap codes: square to 2, flat to 0 and round, which is GDI's
    // zero value, to 1. An unknown cap keeps the entry's default.
    switch (style & 0xF00) {
        case 0x100: entry.line_cap = 2; break;
        case 0x200: entry.line_cap = 0; break;
        case 0: entry.line_cap = 1; break;
        default: break;
    }
    // The same for joins: bevel becomes 2, miter 0 and round 1.
    switch (style & 0xF000) {
        case 0x1000: entry.line_join = 2; break;
        case 0x2000: entry.line_join = 0; break;
        case 0: entry.line_join = 1; break;
        default: break;
    }
    return WriteSlot(index, std::move(entry), "EMR_EXTCREATEPEN", context);
}

bool EMF_ObjectTable::CreateBrushIndirect(const EmfRecord& record, const EMF_ObjectContext& context) {
    UInt32 index = 0, style = 0, colour = 0;
    Int32 hatch = 0;
    if (!record.ReadU32(8, index) || !record.ReadU32(12, style) || !record.ReadU32(16, colour) ||
        !record.ReadI32(20, hatch)) {
        DropRecord(context, "EMR_CREATEBRUSHINDIRECT record too short");
        return false;
    }
    EMF_ObjectEntry entry;
    // Set before the style is looked at, because solid and hatched brushes both paint with it.
    SetColorRef(entry.brush_colour, colour);
    switch (style) {
        case 0: entry.kind = e_emf_solid_brush; break;
        case 1: entry.kind = e_emf_null_brush; break;
        case 2:
            if (!HatchBitmap(hatch, entry.brush_bitmap)) {
                DropRecord(context, "EMR_CREATEBRUSHINDIRECT hatch style not recognized");
                // Nothing has been written yet, so the slot keeps its earlier object. An unknown
                // brush style below is treated differently: it warns and is stored as a solid
                // brush of the given colour.
                return false;
            }
            entry.kind = e_emf_pattern_brush;
            break;
        default:
            KZR_WARN("false", "EMR_CREATEBRUSHINDIRECT brush style not recognized %s",
                     context.picture_name.c_str());
            entry.kind = e_emf_solid_brush;
            break;
    }
    return WriteSlot(index, std::move(entry), "EMR_CREATEBRUSHINDIRECT", context);
}

namespace {

// The fixed fields of the pattern-brush records.
struct PatternRecord {
    // Offsets are relative to the start of the record. `rows` is the absolute bitmap height, as
    // the sign of `height` only tells the row order.
    UInt32 index = 0, usage = 0, off_bmi = 0, cb_bmi = 0, off_bits = 0, cb_bits = 0;
    Int32 width = 0, height = 0;
    UInt16 bit_count = 0;
    UInt32 compression = 0;
    UInt64 rows = 0;
};

constexpr const char* kBoundsCondition =
    "emr->offBmi + emr->cbBmi <= in_EMFR->nSize && emr->offBits + emr->cbBits <= in_EMFR->nSize && "
    "emr->offBits > 0 && emr->offBmi > 0 && emr->cbBits > 0 && emr->cbBmi > 0";
// These two strings are just the text shown in the error report. The test itself is written out in
// ReadPatternRecord, so a change there has to be repeated here.
constexpr const char* kAlphaBoundsCondition =
    "createBrushEmr->offBmi + createBrushEmr->cbBmi <= createBrushEmr->emr.nSize && "
    "createBrushEmr->offBits + createBrushEmr->cbBits <= createBrushEmr->emr.nSize && "
    "createBrushEmr->offBits > 0 && createBrushEmr->offBmi > 0 && createBrushEmr->cbBits > 0 && "
    "createBrushEmr->cbBmi > 0";

// Reads the fields and the bitmap header's sizes; offsets outside the record
// throw, everything else that does not fit is a warning and false.
bool ReadPatternRecord(const EmfRecord& record, const char* name, const char* condition,
                       const EMF_ObjectContext& context, PatternRecord& out) {
    if (!record.ReadU32(8, out.index) || !record.ReadU32(12, out.usage) || !record.ReadU32(16, out.off_bmi) ||
        !record.ReadU32(20, out.cb_bmi) || !record.ReadU32(24, out.off_bits) || !record.ReadU32(28, out.cb_bits)) {
        KZR_WARN("false", "%s record too short %s", name, context.picture_name.c_str());
        return false;
    }
    const UInt64 size = record.Extent();
    // Each sum is made in 64 bits, so an offset near 0xFFFFFFFF plus a size cannot wrap round to a
    // small number and pass.
    if (!(UInt64(out.off_bmi) + out.cb_bmi <= size && UInt64(out.off_bits) + out.cb_bits <= size &&
          out.off_bits > 0 && out.off_bmi > 0 && out.cb_bits > 0 && out.cb_bmi > 0))
        Common::Report(KZR_SITE(condition, KZR_FUNCTION), "%s contains out of bounds bitmap records.", name);
    const UInt64 header = out.off_bmi;
    // 40 bytes is the size of a BITMAPINFOHEADER. The four reads lie inside the header block once
    // its size and its end have been checked.
    if (out.cb_bmi < 40 || !record.ReadI32(header + 4, out.width) || !record.ReadI32(header + 8, out.height) ||
        !record.ReadU16(header + 14, out.bit_count) || !record.ReadU32(header + 16, out.compression)) {
        KZR_WARN("false", "%s bitmap header too short %s", name, context.picture_name.c_str());
        return false;
    }
    // Negated in 64 bits, because -2147483648 has no positive counterpart in 32. A height of -8
    // gives 8 rows.
    out.rows = out.height < 0 ? UInt64(-Int64(out.height)) : UInt64(out.height);
    if (out.width <= 0 || out.rows == 0 || UInt64(out.width) * out.rows > Limits::kMaxPatternBrushPixels) {
        KZR_WARN("false", "%s bitmap size %d by %d not supported %s", name, int(out.width), int(out.height),
                 context.picture_name.c_str());
        return false;
    }
    // Only uncompressed bitmaps (BI_RGB and BI_BITFIELDS) have a length that follows from their
    // size. Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
    // bytes. Other compressions pass without a length check, so whoever decodes them has to watch
    // the size.
    if (out.compression == 0 || out.compression == 3) {
        const UInt64 stride = (UInt64(out.width) * out.bit_count + 31) / 32 * 4;
        if (out.bit_count == 0 || out.bit_count > 32 || stride * out.rows > out.cb_bits) {
            KZR_WARN("false", "%s bitmap bits shorter than its rows %s", name, context.picture_name.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

// Stores where the bitmap lies and does not decode it. The PDF pattern is made afterwards by the
// converter's handlers, once this has returned true.
bool EMF_ObjectTable::MakePatternBrush(const EmfRecord& record, const EMF_ObjectContext& context, bool mono) {
    const char* name = mono ? "EMR_CREATEMONOBRUSH" : "EMR_CREATEDIBPATTERNBRUSHPT";
    PatternRecord fields;
    if (!ReadPatternRecord(record, name, kBoundsCondition, context, fields)) return false;
    EMF_ObjectEntry entry;
    entry.kind = e_emf_pattern_brush;
    EMF_BrushBitmap& bitmap = entry.brush_bitmap;
    // The entry refers to the bytes of the record itself, so they have to stay in memory until the
    // brush pattern has been made from them.
    bitmap.header = record.Bytes(fields.off_bmi, fields.cb_bmi);
    bitmap.header_size = fields.cb_bmi;
    bitmap.bits = record.Bytes(fields.off_bits, fields.cb_bits);
    bitmap.bits_size = fields.cb_bits;
    bitmap.usage = fields.usage;
    bitmap.stencil = mono;
    bitmap.width = fields.width;
    bitmap.height = fields.height;
    bitmap.bit_count = fields.bit_count;
    return WriteSlot(fields.index, std::move(entry), name, context);
}

// Turns a one-bit mask brush into a solid brush whose opacity follows the share of clear bits. The
// colour comes from the brush selected at this moment; with none selected the entry keeps its
// default colour.
bool EMF_ObjectTable::CreateAlphaBrush(const EmfRecord& record, const EMF_Selection& selection,
                                       const EMF_ObjectContext& context) {
    const char* name = "EMR_CREATEDIBPATTERNBRUSHPT";
    PatternRecord fields;
    if (!ReadPatternRecord(record, name, kAlphaBoundsCondition, context, fields)) return false;
    // WriteSlot checks the index again. Testing it here avoids counting the bits for a brush that
    // could not be stored.
    if (!CheckSlot(fields.index, name, context)) return false;
    // Every word of every row counts, as the mask handlers expect.
    const UInt64 words = (UInt64(fields.width) + 31) / 32;
    // The check in ReadPatternRecord used the bitmap's own bit depth and skipped compressed data,
    // so it does not cover this loop. Here each row is taken as one bit per pixel in whole 32-bit
    // words: a width of 33 needs 2 words, or 8 bytes a row.
    if (words * 4 * fields.rows > fields.cb_bits) {
        KZR_WARN("false", "%s bitmap bits shorter than its rows %s", name, context.picture_name.c_str());
        return false;
    }
    const UInt8* bits = record.Bytes(fields.off_bits, fields.cb_bits);
    UInt64 set = 0;
    for (UInt64 i = 0; i < words * 4 * fields.rows; ++i) {
        // Each step clears the lowest set bit, so the loop runs once per set bit: 0b1010 becomes
        // 0b1000, then 0, and adds 2.
        for (UInt8 byte = bits[i]; byte; byte &= UInt8(byte - 1)) ++set;
    }
    EMF_ObjectEntry entry;
    entry.kind = e_emf_solid_brush;
    const EMF_ObjectEntry* selected = selection.brush ? Entry(selection.brush) : nullptr;
    if (selected && selected->IsBrush()) entry.brush_colour = selected->brush_colour;
    // Set padding bits past the width could count more than the pixels.
    const double covered = double(set) / (double(fields.width) * double(fields.rows));
    // For an 8 by 8 mask with 16 bits set, covered is 0.25 and the opacity 0.75. A full mask gives
    // 0.
    entry.brush_opacity = covered >= 1 ? 0 : 1 - covered;
    return WriteSlot(fields.index, std::move(entry), name, context);
}

bool EMF_ObjectTable::CreateMonoBrush(const EmfRecord& record, const EMF_ObjectContext& context) {
    return MakePatternBrush(record, context, true);
}

bool EMF_ObjectTable::CreateDibPatternBrushPt(const EmfRecord& record, const EMF_ObjectContext& context) {
    return MakePatternBrush(record, context, false);
}

// An index with the top bit set names a stock object: 0x80000004 selects the black brush. The null
// brush (5) and null pen (8) have no entry and are stored as 0, no selection. All listed stock
// fonts share the one default font, and other stock numbers change nothing.
void EMF_ObjectTable::Select(UInt32 index, EMF_Selection& selection) const {
    if (index & 0x80000000u) {
        const UInt32 stock = index & 0x7FFFFFFFu;
        if (stock <= 4)
            selection.brush = StockIndex(EmfStockObject(e_stock_white_brush + stock));
        else if (stock == 5)
            selection.brush = 0;
        else if (stock == 6)
            selection.pen = StockIndex(e_stock_white_pen);
        else if (stock == 7)
            selection.pen = StockIndex(e_stock_black_pen);
        else if (stock == 8)
            selection.pen = 0;
        else if ((stock >= 0xA && stock <= 0xE) || stock == 0x10 || stock == 0x11)
            selection.font = StockIndex(e_stock_default_font);
        return;
    }
    if (!IsSlot(index)) return;
    // The kind of the stored object decides which of the three selections changes; the other two
    // stay. An empty slot changes none.
    switch (m_entries[index].kind) {
        case e_emf_font: selection.font = index; break;
        case e_emf_pen:
        case e_emf_null_pen: selection.pen = index; break;
        case e_emf_solid_brush:
        case e_emf_null_brush:
        case e_emf_pattern_brush: selection.brush = index; break;
        default: break;
    }
}

bool EMF_ObjectTable::SelectObject(const EmfRecord& record, EMF_Selection& selection) const {
    UInt32 index = 0;
    if (!record.ReadU32(8, index)) return false;
    // An index past the header's handle count is not the picture's; an
    // empty slot selects nothing, as GDI's select fails on it.
    if (!(index & 0x80000000u) && !IsSlot(index)) return false;
    Select(index, selection);
    return true;
}

// Clears a slot and drops the selection of the object that was in it. False does not always mean a
// loss: stock indices and index 0 also end here without a warning, and the converter's handler
// tells those apart.
bool EMF_ObjectTable::DeleteObject(const EmfRecord& record, EMF_Selection& selection,
                                   const EMF_ObjectContext& context) {
    UInt32 index = 0;
    if (!record.ReadU32(8, index)) {
        DropRecord(context, "EMR_DELETEOBJECT record too short");
        return false;
    }
    if (!IsSlot(index)) {
        // Stock objects are never deleted; other indices name no slot.
        if (!(index & 0x80000000u) && index != 0)
            KZR_WARN("index < nHandles", "EMR_DELETEOBJECT object index %u outside the object table %s",
                     unsigned(index), context.picture_name.c_str());
        return false;
    }
    EMF_ObjectEntry& entry = m_entries[index];
    if (entry.kind > e_emf_empty_slot || entry.kind < 0) {
        KZR_WARN("false", "EMR_DELETEOBJECT was passed a bad object index %s", context.picture_name.c_str());
        return false;
    }
    // An empty slot takes the default branch as well, so deleting the same object twice succeeds
    // and changes nothing.
    switch (entry.kind) {
        case e_emf_solid_brush:
        case e_emf_pattern_brush:
        case e_emf_null_brush:
            // A selected brush (null ones too) is deselected, so that a brush
            // created later in the slot is not taken as selected.
            if (selection.brush == index) selection.brush = 0;
            break;
        case e_emf_font:
            // With no font selected, CurrentFontIndex falls back to the stock default font, so
            // text can still be drawn.
            if (selection.font == index) selection.font = 0;
            break;
        case e_emf_null_pen:
            if (selection.pen == index) selection.pen = 0;
            break;
        default:
            // A pen keeps its slot, and its selection.
            return true;
    }
    // Assigning a fresh entry releases what the old one held and marks the slot empty, while the
    // vector keeps its size and the other indices keep their meaning.
    entry = EMF_ObjectEntry();
    return true;
}

// Moves the origin of the selected brush. With no brush selected there is nothing to move, which
// counts as success; a brush without a finished PDF pattern just remembers the origin.
bool EMF_ObjectTable::SetBrushOrigin(const EmfRecord& record, const EMF_Selection& selection,
                                     const EMF_ObjectContext& context) {
    Int32 x = 0, y = 0;
    if (!record.ReadI32(8, x) || !record.ReadI32(12, y)) {
        DropRecord(context, "EMR_SETBRUSHORGEX record too short");
        return false;
    }
    EMF_ObjectEntry* entry = selection.brush ? Entry(selection.brush) : nullptr;
    if (!entry || !entry->IsBrush()) return true;
    if (entry->kind != e_emf_pattern_brush || !entry->brush_pattern.IsValid()) {
        entry->brush_origin_x = x;
        entry->brush_origin_y = y;
        return true;
    }
    PatternColor& pattern = entry->brush_pattern;
    const int type = pattern.GetType();
    const bool tiling = type == IPatternColor::e_colored_tiling_pattern || type == IPatternColor::e_uncolored_tiling_pattern;
    // These stay 0 for a pattern that is not a tiling one, or has no box. BrushPatternPhase
    // refuses a zero side, so the record is then dropped.
    double x2 = 0, y2 = 0;
    if (tiling) {
        try {
            const Rect box = pattern.GetBBox();
            x2 = box.x2;
            y2 = box.y2;
        } catch (const Common::Exception&) {
            // An absent box counts as zero.
        }
    }
    double h = 0, v = 0;
    if (!BrushPatternPhase(x, y, x2, y2, context.pattern_pixel_size, context.output_scale_x, h, v)) {
        DropRecord(context, "EMR_SETBRUSHORGEX on a pattern with an empty box");
        return false;
    }
    // Stored only after the phase has been found, so a dropped record leaves both the origin and
    // the pattern matrix as they were.
    entry->brush_origin_x = x;
    entry->brush_origin_y = y;
    // Only the translation is replaced; the scale and rotation of the existing matrix are kept.
    // Setting h and v outright, not adding to them, keeps repeated origin records from piling up.
    Common::Matrix2D matrix = pattern.GetMatrix();
    matrix.h = h;
    matrix.v = v;
    SDF::PutMatrix(*pattern.GetSDFObj(), "Matrix", matrix);
    pattern = PatternColor(pattern.GetSDFObj(), pattern.GetDisplistId());
    return true;
}

bool EMF_ObjectTable::GetPaintSource(int kind, const EMF_Selection& selection,
                                     const Common::ColorComponents& text_colour,
                                     const Common::ColorComponents& background_colour,
                                     Common::ColorComponents& colour, PatternColor* pattern,
                                     const EMF_ObjectEntry** entry) const {
    // The optional outputs are cleared first, so they hold nothing stale when the answer is false.
    // `colour` is not cleared and must be read only after true.
    if (pattern) *pattern = PatternColor(nullptr, -1);
    if (entry) *entry = nullptr;
    switch (kind) {
        // Kind 1 asks for the pen, 2 for the brush, 3 for the text colour and 4 for the background
        // colour. The last two come straight from the arguments and leave `entry` null.
        case 1: {
            const EMF_ObjectEntry* pen = selection.pen ? Entry(selection.pen) : nullptr;
            if (!pen || !pen->IsPen()) return false;
            colour = pen->pen_colour;
            if (entry) *entry = pen;
            return true;
        }
        case 2: {
            const EMF_ObjectEntry* brush = selection.brush ? Entry(selection.brush) : nullptr;
            // A null brush answers false, just like no brush at all, so the caller paints no fill
            // in either case.
            if (!brush || (brush->kind != e_emf_solid_brush && brush->kind != e_emf_pattern_brush)) return false;
            colour = brush->brush_colour;
            if (pattern && brush->kind == e_emf_pattern_brush) *pattern = brush->brush_pattern;
            if (entry) *entry = brush;
            return true;
        }
        case 3: colour = text_colour; return true;
        case 4: colour = background_colour; return true;
        default: return false;
    }
}

// Checks the kind as well as the index, since a slot can be overwritten by an object of another
// kind while it is still selected as a font.
UInt32 EMF_ObjectTable::CurrentFontIndex(const EMF_Selection& selection) const noexcept {
    const EMF_ObjectEntry* entry = selection.font ? Entry(selection.font) : nullptr;
    return entry && entry->kind == e_emf_font ? selection.font : StockIndex(e_stock_default_font);
}

// Points into the table, so the result is good only until the slot changes or Reset runs. It is
// null when even the default font has no entry.
const EMF_FontPart* EMF_ObjectTable::CurrentFontPart(const EMF_Selection& selection) const noexcept {
    const EMF_ObjectEntry* entry = Entry(CurrentFontIndex(selection));
    return entry ? &entry->font : nullptr;
}

}  // namespace kzr::PDF::EMF
