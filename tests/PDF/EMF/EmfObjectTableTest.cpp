// The GDI object table: the entries the object records make, the stock
// objects, selection and deletion, and the records it drops whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <uemf.h>
#include <uemf_safe.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/EMF/EmfRecord.h"
#include "PDF/EMF/UemfRecordBytes.h"
#include "PDF/PDFTestUtil.h"

namespace kzr::PDF::EMF {
namespace {

using testing::TakeUemfRecord;

// Writes each word least significant byte first, the byte order of EMF records. The
// malformed-record test uses it for records too short for the libuemf setters to build:
// Words({U_EMR_CREATEPEN, 20, 1, 0, 5}) gives five words, 20 bytes, which matches the size stated
// in its second word.
std::vector<UInt8> Words(std::initializer_list<UInt32> words) {
    std::vector<UInt8> out;
    for (UInt32 w : words)
        for (int i = 0; i < 4; ++i) out.push_back(UInt8(w >> (8 * i)));
    return out;
}

// Passes on a raw pointer and a length, so the vector has to outlive the record and any table
// entry that points into it. That is why the tests keep the bytes in a named variable instead of
// passing a temporary.
EmfRecord View(const std::vector<UInt8>& bytes) { return EmfRecord(bytes.data(), bytes.size()); }

EMF_ObjectContext Context() {
    EMF_ObjectContext context;
    context.thin_line_width = 0.5;
    context.output_scale_x = 2;
    context.pattern_pixel_size = 0.25;
    context.map_distance_x = [](double dx, double) { return dx * 3; };
    context.picture_name = "pic.emf";
    return context;
}

// Slots 0 to 5 belong to the file's handles, and 0 is reserved for "nothing selected", so a record
// may create objects at 1 to 5. Index 6 is already the first stock object, which makes kHandles
// itself the closest index that has to be refused.
constexpr UInt32 kHandles = 6;

// Font index 42 marks the default font, so a test can tell it from a font put in a slot later. The
// 0.5 is the thin line width handed to the stock pens.
EMF_ObjectTable Table() {
    EMF_ObjectTable table;
    EMF_FontPart font;
    font.font_index = 42;
    table.Reset(kHandles, 0.5, font);
    return table;
}

// The colour is copied bytewise into the COLORREF, whose first byte is red. On a little-endian
// machine 0x000000FF is therefore pure red and 0x00336699 has red 0x99, green 0x66 and blue 0x33.
std::vector<UInt8> Pen(UInt32 index, UInt32 style, Int32 width, UInt32 colour) {
    U_COLORREF ref;
    std::memcpy(&ref, &colour, 4);
    return TakeUemfRecord(U_EMRCREATEPEN_set(index, logpen_set(style, point32_set(width, 0), ref)));
}

// Builds an extended pen without a bitmap, with the style entries placed after the fixed fields.
// The colour is fixed at (1, 2, 3), three different values, so swapped channels would show in the
// entry.
std::vector<UInt8> ExtPen(UInt32 index, UInt32 style, UInt32 width, std::vector<UInt32> entries) {
    PU_EXTLOGPEN elp = extlogpen_set(style, width, U_BS_SOLID, colorref_set(1, 2, 3), 0, UInt32(entries.size()),
                                     entries.empty() ? nullptr : entries.data());
    std::vector<UInt8> out = TakeUemfRecord(U_EMREXTCREATEPEN_set(index, nullptr, 0, nullptr, elp));
    // The logical pen is a heap block of its own, separate from the record, so it is freed here
    // once the record has been built from it.
    std::free(elp);
    return out;
}

// The hatch number matters for U_BS_HATCHED; the callers pass 0 for the other styles. The colour
// has the same byte order as in Pen.
std::vector<UInt8> Brush(UInt32 index, UInt32 style, UInt32 colour, Int32 hatch) {
    U_COLORREF ref;
    std::memcpy(&ref, &colour, 4);
    return TakeUemfRecord(U_EMRCREATEBRUSHINDIRECT_set(index, logbrush_set(style, ref, hatch)));
}

// An 8 by 8 one-bit bitmap with a two-entry colour table.
std::vector<UInt8> PatternBrush(UInt32 index, bool mono, UInt32 bits_size = 32, Int32 height = 8,
                                std::vector<char> px = {}) {
    // One-bit rows of 8 pixels take one byte and are padded to 4, so 8 rows need 32 bytes, the
    // default for bits_size. The header always announces 32, so passing 16 yields a record whose
    // bits are inside it but too few for the rows.
    U_RGBQUAD colours[2] = {rgbquad_set(0, 0, 0, 0), rgbquad_set(255, 255, 255, 0)};
    PU_BITMAPINFO bmi = bitmapinfo_set(bitmapinfoheader_set(8, height, 1, 1, U_BI_RGB, 32, 0, 0, 2, 0), colours);
    // Pixels given by the caller are used as they are and must hold at least bits_size bytes,
    // because the setters below read that many from px.
    if (px.empty()) px.assign(bits_size, char(0xAA));
    char* record = mono ? U_EMRCREATEMONOBRUSH_set(index, U_DIB_PAL_COLORS, bmi, bits_size, px.data())
                        : U_EMRCREATEDIBPATTERNBRUSHPT_set(index, U_DIB_RGB_COLORS, bmi, bits_size, px.data());
    std::free(bmi);
    return TakeUemfRecord(record);
}

// What a dropped record must leave alone: every entry and the selection.
struct Snapshot {
    std::vector<Int32> kinds;
    std::vector<double> values;
    // Goes through slots and stock objects alike and takes a sample of each entry, with channel 0
    // standing for a colour. Records that are meant to be dropped should differ in a sampled
    // field: the malformed ones use colour 0xFF, which would turn channel 0 into 1, and width 9.
    explicit Snapshot(const EMF_ObjectTable& table) {
        for (UInt64 i = 0; i < table.Size(); ++i) {
            const EMF_ObjectEntry* e = table.Entry(i);
            kinds.push_back(e->kind);
            values.insert(values.end(), {e->line_width, e->pen_colour[0], e->brush_colour[0], e->brush_origin_x,
                                         double(e->dash_array.size()), double(e->brush_bitmap.hatch)});
        }
    }
    // Exact comparison of doubles is right here, since an untouched entry yields the very same
    // values. Comparing the vectors also compares their lengths, so a table that grew or shrank is
    // noticed.
    bool operator==(const Snapshot& o) const { return kinds == o.kinds && values == o.values; }
};

// Checks the layout the other tests build on: the handle slots come first, the stock objects
// follow directly, and StockIndex turns a stock name into an index in that one table.
TEST(EmfObjectTable, ResetMakesEmptySlotsThenTheStockObjects) {
    const EMF_ObjectTable table = Table();
    ASSERT_EQ(table.Size(), kHandles + e_stock_count);
    for (UInt32 i = 0; i < kHandles; ++i) EXPECT_EQ(table.Entry(i)->kind, e_emf_empty_slot);
    const EMF_ObjectEntry& black = *table.Entry(table.StockIndex(e_stock_black_pen));
    EXPECT_EQ(black.kind, e_emf_pen);
    EXPECT_EQ(black.line_width, 0.5);  // not scaled by the output scale
    EXPECT_EQ(black.line_cap, 1);
    EXPECT_EQ(black.line_join, 1);
    EXPECT_TRUE(black.dash_array.empty());
    EXPECT_EQ(black.pen_colour, Common::ColorComponents(0, 0, 0, 0));
    EXPECT_EQ(table.Entry(table.StockIndex(e_stock_white_pen))->pen_colour, Common::ColorComponents(1, 1, 1, 0));
    // The loop adds k to e_stock_white_brush, so the five brush enumerators must stay consecutive
    // and run from white to black. Inserting one between them would break this test and the index
    // sums in SelectingStockObjects.
    const double greys[] = {1, 0.75, 0.5, 0.25, 0};
    for (int k = 0; k < 5; ++k) {
        const EMF_ObjectEntry& brush = *table.Entry(table.StockIndex(EmfStockObject(e_stock_white_brush + k)));
        EXPECT_EQ(brush.kind, e_emf_solid_brush);
        EXPECT_EQ(brush.brush_colour, Common::ColorComponents(greys[k], greys[k], greys[k], 0));
    }
    EXPECT_EQ(table.Entry(table.StockIndex(e_stock_default_font))->kind, e_emf_font);
    // A default selection has no font chosen, and the lookup then falls back to the stock font
    // with index 42 instead of returning nothing.
    EXPECT_EQ(table.CurrentFontPart(EMF_Selection())->font_index, 42);

    // No handles still keeps index 0 free for "no selection".
    EMF_ObjectTable empty;
    empty.Reset(0, 1);
    EXPECT_NE(empty.StockIndex(e_stock_black_pen), 0u);
    EMF_ObjectTable huge;
    // A handle count above 65535, the largest 16-bit value, is cut to it, so a damaged header
    // cannot make the table allocate billions of entries.
    huge.Reset(0xFFFFFFFFu, 1);
    EXPECT_EQ(huge.HandleCount(), 65535u);
}

TEST(EmfObjectTable, SelectingStockObjects) {
    const EMF_ObjectTable table = Table();
    // All three selection fields start at 99, so a field that still holds 99 was left alone. A 0
    // means the field was cleared on purpose, which is what the null brush (0x80000005) and the
    // null pen (0x80000008) do.
    const UInt32 keep = 99, none = 0;
    const UInt32 white_brush = table.StockIndex(e_stock_white_brush);
    const UInt32 font = table.StockIndex(e_stock_default_font);
    // With the top bit set, the low bits are the GDI stock number: 0 to 4 are brushes, 6 and 7
    // pens, and 10, 14, 16 and 17 fonts that all lead to the one default font. Without that bit
    // the index is a file handle. A plain 6 must therefore change nothing, although the table
    // holds a stock object at that position.
    struct Case {
        UInt32 index;
        UInt32 pen, brush, font;
    } cases[] = {
        {0x80000000, keep, white_brush, keep},     {0x80000003, keep, white_brush + 3, keep},
        {0x80000004, keep, white_brush + 4, keep}, {0x80000005, keep, none, keep},
        {0x80000006, table.StockIndex(e_stock_white_pen), keep, keep},
        {0x80000007, table.StockIndex(e_stock_black_pen), keep, keep},
        {0x80000008, none, keep, keep},            {0x8000000A, keep, keep, font},
        {0x8000000E, keep, keep, font},            {0x80000010, keep, keep, font},
        {0x80000011, keep, keep, font},            {0x80000009, keep, keep, keep},
        {0x8000000F, keep, keep, keep},            {0x80000012, keep, keep, keep},  // DC_BRUSH
        {0x80000013, keep, keep, keep},            {0x80000014, keep, keep, keep},
        {0xFFFFFFFF, keep, keep, keep},            {0, keep, keep, keep},
        {kHandles, keep, keep, keep},              {0x7FFFFFFF, keep, keep, keep},
        {3, keep, keep, keep},  // an empty slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // A fresh selection for each case keeps one case's result from hiding that the next one
        // changed nothing.
        EMF_Selection selection{keep, keep, keep};
        const std::vector<UInt8> bytes = TakeUemfRecord(U_EMRSELECTOBJECT_set(c.index));
        table.SelectObject(View(bytes), selection);
        EXPECT_EQ(selection.pen, c.pen);
        EXPECT_EQ(selection.brush, c.brush);
        EXPECT_EQ(selection.font, c.font);
    }
}

// A cosmetic pen of width 0 or 1 gets the thin width, 0.5 * 2 = 1.0, while wider ones go through
// map_distance_x, so 2 becomes 6 and 5 becomes 15. Dash lengths do not grow with the width: the
// dotted pen of width 6 still has {3, 3}.
TEST(EmfObjectTable, CreatePenEntries) {
    struct Case {
        UInt32 style;
        Int32 width;
        Int32 kind;
        double line_width;
        std::vector<double> dashes;
    } cases[] = {
        {U_PS_DASH, 0, e_emf_pen, 1.0, {18, 6}},  // thin width times the output scale
        {U_PS_SOLID, 1, e_emf_pen, 1.0, {}},
        {U_PS_SOLID, 5, e_emf_pen, 15, {}},  // mapped distance
        {U_PS_GEOMETRIC | U_PS_SOLID, 4, e_emf_pen, 12, {}},
        {U_PS_DOT, 2, e_emf_pen, 6, {3, 3}},
        {U_PS_DASHDOT, 0, e_emf_pen, 1.0, {9, 6, 3, 6}},
        {U_PS_DASHDOTDOT, 0, e_emf_pen, 1.0, {9, 3, 3, 3, 3, 3}},
        {U_PS_ALTERNATE, 0, e_emf_pen, 1.0, {1, 1}},
        {U_PS_GEOMETRIC | U_PS_ALTERNATE, 3, e_emf_pen, 9, {}},
        {U_PS_USERSTYLE, 0, e_emf_pen, 1.0, {}},
        {U_PS_INSIDEFRAME, 0, e_emf_pen, 1.0, {}},
        {0x20000 | U_PS_DASH, 9, e_emf_pen, 1.0, {18, 6}},  // unknown pen type keeps 1.0
        {U_PS_NULL, 7, e_emf_null_pen, 1.0, {}},
        {U_PS_GEOMETRIC | U_PS_NULL, 7, e_emf_null_pen, 1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EMF_ObjectTable table = Table();
        const std::vector<UInt8> bytes = Pen(2, c.style, c.width, 0x00336699);
        ASSERT_TRUE(table.CreatePen(View(bytes), Context()));
        const EMF_ObjectEntry& e = *table.Entry(2);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_DOUBLE_EQ(e.line_width, c.line_width);
        EXPECT_EQ(e.dash_array, c.dashes);
        if (c.kind == e_emf_pen) {
            EXPECT_EQ(e.line_cap, 1);
            EXPECT_EQ(e.line_join, 1);
            // Channels are the COLORREF bytes divided by 255, red first. The fourth component
            // stays 0 for RGB colours.
            EXPECT_DOUBLE_EQ(e.pen_colour[0], 0x99 / 255.0);
            EXPECT_DOUBLE_EQ(e.pen_colour[1], 0x66 / 255.0);
            EXPECT_DOUBLE_EQ(e.pen_colour[2], 0x33 / 255.0);
            EXPECT_EQ(e.pen_colour[3], 0);
        } else {
            // A null pen keeps the default colour although the record carried 0x00336699, so the
            // colour of such an entry says nothing about the record.
            EXPECT_EQ(e.pen_colour, Common::ColorComponents());
        }
    }
}

// Unlike CreatePen, this record can choose cap and join, and the expected numbers are the PDF
// ones: flat 0, round 1, square 2 for caps and miter 0, round 1, bevel 2 for joins. Unknown cap or
// join bits, as in 0x300 and 0x3000, give 0. User dashes are applied to cosmetic pens only, and
// their entries are read as signed, so 0xFFFFFFFF becomes -1.
TEST(EmfObjectTable, ExtCreatePenEntries) {
    const UInt32 geo = U_PS_GEOMETRIC;
    struct Case {
        UInt32 style;
        UInt32 width;
        std::vector<UInt32> entries;
        Int32 kind, cap, join;
        double line_width;
        std::vector<double> dashes;
        bool warns;
    } cases[] = {
        {U_PS_USERSTYLE, 1, {4, 2, 0xFFFFFFFF, 7}, e_emf_pen, 1, 1, 1.0, {4, 2, -1, 7}, false},
        {geo | U_PS_USERSTYLE, 4, {4, 2, 1, 7}, e_emf_pen, 1, 1, 12, {}, false},
        {U_PS_USERSTYLE, 0, {}, e_emf_pen, 1, 1, 1.0, {}, false},
        {geo | U_PS_ENDCAP_FLAT | U_PS_JOIN_MITER, 2, {}, e_emf_pen, 0, 0, 6, {}, false},
        {geo | U_PS_ENDCAP_SQUARE | U_PS_JOIN_BEVEL, 2, {}, e_emf_pen, 2, 2, 6, {}, false},
        {geo | 0x300 | 0x3000, 2, {}, e_emf_pen, 0, 0, 6, {}, false},
        {geo | U_PS_DASH, 2, {}, e_emf_pen, 1, 1, 6, {18, 6}, false},
        {U_PS_ALTERNATE, 0, {}, e_emf_pen, 1, 1, 1.0, {1, 1}, false},
        {geo | U_PS_ALTERNATE, 3, {}, e_emf_pen, 1, 1, 9, {}, false},
        {0x30000 | U_PS_DOT, 9, {}, e_emf_pen, 1, 1, 1.0, {3, 3}, true},
        {U_PS_NULL, 9, {}, e_emf_null_pen, 0, 0, 1.0, {}, false},
        {geo | U_PS_NULL, 9, {}, e_emf_pen, 1, 1, 27, {}, false},  // not exactly PS_NULL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EMF_ObjectTable table = Table();
        // Index 5 is the last valid slot of the six, so these cases also check the upper edge of
        // the range.
        const std::vector<UInt8> bytes = ExtPen(5, c.style, c.width, c.entries);
        Common::WarningCapture warnings;
        ASSERT_TRUE(table.ExtCreatePen(View(bytes), Context()));
        // The pen is still created when its type is unknown: ExtCreatePen returns true, warns, and
        // leaves the width at 1.0 in spite of the 9 in the record. The other cases must not give
        // this warning.
        EXPECT_EQ(warnings.Contains("EMR_EXTCREATEPEN logical style not recognized"), c.warns);
        const EMF_ObjectEntry& e = *table.Entry(5);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.line_cap, c.cap);
        EXPECT_EQ(e.line_join, c.join);
        EXPECT_DOUBLE_EQ(e.line_width, c.line_width);
        EXPECT_EQ(e.dash_array, c.dashes);
        if (c.kind == e_emf_pen) {
            // The entries are stored even when they do not become dashes. The geometric user-style
            // pen has an empty dash_array but still keeps its four style entries.
            EXPECT_EQ(e.style_entries.size(), c.entries.size());
            EXPECT_EQ(e.pen_colour, Common::ColorComponents(1 / 255.0, 2 / 255.0, 3 / 255.0, 0));
        }
    }
}

// Follows each brush style from the record to the kind of entry it makes. The styles use different
// slots, so a later record cannot cover up a wrong earlier result.
TEST(EmfObjectTable, BrushEntries) {
    EMF_ObjectTable table = Table();
    const EMF_ObjectContext context = Context();
    const std::vector<UInt8> solid = Brush(1, U_BS_SOLID, 0x000000FF, 0);
    ASSERT_TRUE(table.CreateBrushIndirect(View(solid), context));
    EXPECT_EQ(table.Entry(1)->kind, e_emf_solid_brush);
    EXPECT_EQ(table.Entry(1)->brush_colour, Common::ColorComponents(1, 0, 0, 0));
    EXPECT_EQ(table.Entry(1)->brush_opacity, 1.0);

    const std::vector<UInt8> hollow = Brush(2, U_BS_NULL, 0x0000FF00, 0);
    ASSERT_TRUE(table.CreateBrushIndirect(View(hollow), context));
    EXPECT_EQ(table.Entry(2)->kind, e_emf_null_brush);
    // A hollow brush stores its colour all the same, so code that paints must look at the kind and
    // not at the colour. PaintSources checks that side.
    EXPECT_EQ(table.Entry(2)->brush_colour, Common::ColorComponents(0, 1, 0, 0));

    // Row 3 of the cross and horizontal hatches is the line.
    const UInt8 row3[6] = {0x00, 0xF7, 0xEF, 0xF7, 0x00, 0xE7};
    // The six standard hatches are all written to slot 3 without a deletion in between, so this
    // also checks that creating into a used slot replaces the old entry.
    for (Int32 hatch = 0; hatch <= 5; ++hatch) {
        SCOPED_TRACE(hatch);
        const std::vector<UInt8> bytes = Brush(3, U_BS_HATCHED, 0x00FF0000, hatch);
        ASSERT_TRUE(table.CreateBrushIndirect(View(bytes), context));
        const EMF_ObjectEntry& e = *table.Entry(3);
        EXPECT_EQ(e.kind, e_emf_pattern_brush);
        EXPECT_EQ(e.brush_colour, Common::ColorComponents(0, 0, 1, 0));
        EXPECT_EQ(e.brush_bitmap.hatch, hatch);
        EXPECT_TRUE(e.brush_bitmap.stencil);
        EXPECT_EQ(e.brush_bitmap.usage, 2u);
        ASSERT_EQ(e.brush_bitmap.bits_size, 32u);
        // Rows are padded to 4 bytes, so row 3 begins at byte 3 * 4 = 12. Byte 13 is padding and
        // is expected to be 0.
        EXPECT_EQ(e.brush_bitmap.bits[12], row3[hatch]);
        EXPECT_EQ(e.brush_bitmap.bits[13], 0);
        UInt32 header_size = 0;
        // The size field is copied out with memcpy because the header is reached through a byte
        // pointer, which promises no alignment for a 32-bit read.
        std::memcpy(&header_size, e.brush_bitmap.header, 4);
        EXPECT_EQ(header_size, 44u);
        EXPECT_GE(e.brush_bitmap.header_size, 44u + 8u);
    }

    // Capturing starts here, so the count of 1 belongs to the pattern style alone. That style is
    // not refused: the call returns true, warns with the picture name and leaves a solid brush in
    // the slot.
    Common::WarningCapture warnings;
    const std::vector<UInt8> pattern = Brush(4, U_BS_PATTERN, 0x00808080, 0);
    ASSERT_TRUE(table.CreateBrushIndirect(View(pattern), context));
    EXPECT_EQ(warnings.Count(), 1u);
    EXPECT_TRUE(warnings.Contains("pic.emf"));
    EXPECT_EQ(table.Entry(4)->kind, e_emf_solid_brush);
}

// Both record types are expected to give the same geometry. They differ in the stencil flag, set
// for the mono brush, and in the colour usage, palette indices against RGB.
TEST(EmfObjectTable, PatternBrushesKeepTheirCheckedBitmap) {
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono);
        EMF_ObjectTable table = Table();
        const std::vector<UInt8> bytes = PatternBrush(2, mono);
        const EmfRecord record = View(bytes);
        ASSERT_TRUE(mono ? table.CreateMonoBrush(record, Context()) : table.CreateDibPatternBrushPt(record, Context()));
        const EMF_ObjectEntry& e = *table.Entry(2);
        EXPECT_EQ(e.kind, e_emf_pattern_brush);
        EXPECT_EQ(e.brush_colour, Common::ColorComponents());
        const EMF_BrushBitmap& b = e.brush_bitmap;
        EXPECT_EQ(b.stencil, mono);
        EXPECT_EQ(b.usage, mono ? UInt32(U_DIB_PAL_COLORS) : UInt32(U_DIB_RGB_COLORS));
        EXPECT_EQ(b.width, 8);
        EXPECT_EQ(b.height, 8);
        EXPECT_EQ(b.bit_count, 1);
        // 40 bytes of bitmap header plus two colour entries of 4 bytes each.
        EXPECT_EQ(b.header_size, 48u);
        EXPECT_EQ(b.bits_size, 32u);
        // The fixed fields of the record, eight 32-bit words, end at byte 32, so the header can
        // start there at the earliest. Both pointers are expected to lie inside the record, hence
        // bytes must stay alive for as long as the entry's bitmap is used.
        EXPECT_GE(b.header, bytes.data() + 32);
        EXPECT_LE(b.bits + b.bits_size, bytes.data() + bytes.size());
        EXPECT_EQ(b.bits[0], 0xAA);
    }
}

TEST(EmfObjectTable, AlphaBrushFromTheMaskBits) {
    // Two set pixels in each of the eight rows: 16 of 64.
    std::vector<char> sixteen(32, 0);
    // Rows start every 4 bytes, and 0x81 sets the first and the last pixel of a row. Eight rows
    // with two pixels each give the 16.
    for (int row = 0; row < 8; ++row) sixteen[4 * row] = char(0x81);
    // The opacity is 1 minus the share of set pixels: 16 of 64 gives 1 - 16 / 64 = 0.75. In the
    // last case the padding is set as well, 256 bits in all, but only the 64 real pixels may
    // count, so the result is 0 and not a negative number.
    struct Case {
        const char* name;
        std::vector<UInt8> bytes;
        double opacity;
    } cases[] = {
        {"16 of 64", PatternBrush(2, false, 32, 8, sixteen), 0.75},
        {"top-down rows count too", PatternBrush(2, false, 32, -8, sixteen), 0.75},
        {"none set", PatternBrush(2, false, 32, 8, std::vector<char>(32, 0)), 1.0},
        {"padding bits set too", PatternBrush(2, false, 32, 8, std::vector<char>(32, char(0xFF))), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EMF_ObjectTable table = Table();
        EMF_Selection selection;
        // The new brush takes its colour from the brush selected at the time of the call; the
        // bitmap supplies nothing but the opacity. Grey was chosen because its 0.5 differs from a
        // default black or white.
        table.Select(0x80000002, selection);  // grey brush
        ASSERT_TRUE(table.CreateAlphaBrushFromDibPatternBrushPt(View(c.bytes), selection, Context()));
        const EMF_ObjectEntry& e = *table.Entry(2);
        EXPECT_EQ(e.kind, e_emf_solid_brush);
        EXPECT_EQ(e.brush_colour, Common::ColorComponents(0.5, 0.5, 0.5, 0));
        EXPECT_DOUBLE_EQ(e.brush_opacity, c.opacity);
    }
    EMF_ObjectTable table = Table();
    std::vector<UInt8> bad = PatternBrush(2, false);
    const UInt32 past = 40;
    // Byte 28 holds the size of the bits. Raising it from 32 to 40 makes them end 8 bytes past the
    // record, which is treated as a failure that throws, not as a record to drop.
    std::memcpy(&bad[28], &past, 4);
    const Snapshot before(table);
    try {
        table.CreateAlphaBrush(View(bad), EMF_Selection(), Context());
        ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "EMR_CREATEDIBPATTERNBRUSHPT contains out of bounds bitmap records.");
        EXPECT_NE(std::strstr(e.GetConditionalExpression(), "createBrushEmr->offBmi"), nullptr);
    }
    EXPECT_TRUE(Snapshot(table) == before);
    Common::WarningCapture warnings;
    const std::vector<UInt8> outside = PatternBrush(kHandles, false);
    // A bad index with a sound bitmap is the milder case: the call returns false with one warning
    // and does not throw.
    EXPECT_FALSE(table.CreateAlphaBrush(View(outside), EMF_Selection(), Context()));
    EXPECT_EQ(warnings.Count(), 1u);
    EXPECT_TRUE(Snapshot(table) == before);
}

TEST(EmfObjectTable, PatternBrushBitmapOutsideTheRecordThrows) {
    EMF_ObjectTable table = Table();
    // Slot 2 gets a sound brush first, so the snapshots below also cover a filled slot and not
    // just empty ones.
    std::vector<UInt8> good = PatternBrush(2, false);
    ASSERT_TRUE(table.CreateDibPatternBrushPt(View(good), Context()));
    // offBits + cbBits past the record, offBmi 0, cbBits 0, and a sum that
    // wraps in 32 bits.
    const std::pair<int, UInt32> edits[] = {{28, 33}, {16, 0}, {28, 0}, {24, 0xFFFFFFF0u}};
    // Byte 16 is the offset of the bitmap header, 24 the offset of the bits and 28 their size. A
    // size of 33 is one byte too many. An offset of 0xFFFFFFF0 plus 32 wraps to 16 in 32 bits,
    // which would look like a place inside the record, so the sum has to be formed in a wider
    // type.
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.first);
        std::vector<UInt8> bad = PatternBrush(3, edit.first != 24);
        std::memcpy(&bad[edit.first], &edit.second, 4);
        const Snapshot before(table);
        try {
            if (edit.first == 24)
                table.CreateMonoBrush(View(bad), Context());
            else
                table.CreateDibPatternBrushPt(View(bad), Context());
            ADD_FAILURE() << "no failure";
        } catch (const Common::Exception& e) {
            // The text before this part names the record type and differs between the two methods,
            // so only the common ending is compared.
            EXPECT_NE(std::strstr(e.GetMessage(), "contains out of bounds bitmap records."), nullptr);
        }
        EXPECT_TRUE(Snapshot(table) == before);
    }
}

// Deleting depends on the kind of object. A brush leaves its slot and the selection, while a pen
// keeps both. The checks run on one table in sequence, so their order matters.
TEST(EmfObjectTable, DeletionAndTheSelection) {
    EMF_ObjectTable table = Table();
    const EMF_ObjectContext context = Context();
    const std::vector<UInt8> brush = Brush(1, U_BS_SOLID, 0, 0);
    const std::vector<UInt8> pen = Pen(2, U_PS_SOLID, 5, 0);
    const std::vector<UInt8> null_brush = Brush(3, U_BS_NULL, 0, 0);
    ASSERT_TRUE(table.CreateBrushIndirect(View(brush), context));
    ASSERT_TRUE(table.CreatePen(View(pen), context));
    ASSERT_TRUE(table.CreateBrushIndirect(View(null_brush), context));
    EMF_Selection selection;
    // Select takes a bare index and finds the field to set from the kind of the entry: slot 1
    // holds a brush and slot 2 a pen.
    table.Select(1, selection);
    table.Select(2, selection);
    EXPECT_EQ(selection.brush, 1u);
    EXPECT_EQ(selection.pen, 2u);

    const std::vector<UInt8> del_brush = TakeUemfRecord(U_EMRDELETEOBJECT_set(1));
    const std::vector<UInt8> del_pen = TakeUemfRecord(U_EMRDELETEOBJECT_set(2));
    EXPECT_TRUE(table.DeleteObject(View(del_brush), selection, context));
    EXPECT_EQ(selection.brush, 0u);
    EXPECT_EQ(table.Entry(1)->kind, e_emf_empty_slot);
    // A deleted pen stays, and stays selected.
    EXPECT_TRUE(table.DeleteObject(View(del_pen), selection, context));
    EXPECT_EQ(selection.pen, 2u);
    EXPECT_EQ(table.Entry(2)->kind, e_emf_pen);
    // The whole entry survives, not just its kind: the width is still 5 * 3 = 15, so drawing with
    // the deleted pen gives the same line as before.
    EXPECT_DOUBLE_EQ(table.Entry(2)->line_width, 15);

    // A deleted selected null brush is deselected too: a brush made later
    // in its slot is not selected by it.
    table.Select(3, selection);
    const std::vector<UInt8> del_null = TakeUemfRecord(U_EMRDELETEOBJECT_set(3));
    EXPECT_TRUE(table.DeleteObject(View(del_null), selection, context));
    EXPECT_EQ(selection.brush, 0u);
    EXPECT_EQ(table.Entry(3)->kind, e_emf_empty_slot);

    // Stock indices are ignored silently; other indices outside the slots
    // with a warning.
    Common::WarningCapture warnings;
    const Snapshot before(table);
    const std::vector<UInt8> del_stock = TakeUemfRecord(U_EMRDELETEOBJECT_set(0x80000000));
    EXPECT_FALSE(table.DeleteObject(View(del_stock), selection, context));
    EXPECT_EQ(warnings.Count(), 0u);
    // kHandles and the index after it are positions of stock objects in the table, which a file
    // must not be able to delete by plain index. 0x7FFFFFFF is the largest index without the stock
    // bit.
    for (UInt32 index : {kHandles, kHandles + 1, 0x7FFFFFFFu}) {
        const std::vector<UInt8> bytes = TakeUemfRecord(U_EMRDELETEOBJECT_set(index));
        EXPECT_FALSE(table.DeleteObject(View(bytes), selection, context));
    }
    EXPECT_EQ(warnings.Count(), 3u);
    EXPECT_TRUE(Snapshot(table) == before);
    EXPECT_EQ(table.Entry(table.StockIndex(e_stock_black_pen))->kind, e_emf_pen);
}

// Index >= nHandles (the first stock object lives at nHandles), bad hatch
// numbers and style counts past the record: each record is dropped with one
// warning and the table is as before.
TEST(EmfObjectTable, MalformedCreateRecordsAreDropped) {
    // The count of style entries is at byte 48 of the record and the entries follow at 52. The
    // setter writes a correct count, so it is overwritten afterwards.
    std::vector<UInt8> wrapping = ExtPen(2, U_PS_USERSTYLE, 1, {1, 2});
    const UInt32 wrapping_count = 0x40000001u;  // 4 * count wraps to 4 in 32 bits
    std::memcpy(&wrapping[48], &wrapping_count, 4);
    std::vector<UInt8> past = ExtPen(2, U_PS_USERSTYLE, 1, {1, 2});
    // Two entries are present, so a count of 3 asks for 12 bytes where 8 remain.
    const UInt32 past_count = 3;
    std::memcpy(&past[48], &past_count, 4);
    // libuemf judges the count past the record unsafe too (its own sum
    // wraps like the naive one, so it passes the wrapping count).
    EXPECT_FALSE(U_emf_record_safe(reinterpret_cast<const char*>(past.data())));
    // The same record with its count unchanged must pass libuemf's check, which shows that the
    // refusal above comes from the count and not from the way the record was built.
    const std::vector<UInt8> whole = ExtPen(2, U_PS_USERSTYLE, 1, {1, 2});
    EXPECT_TRUE(U_emf_record_safe(reinterpret_cast<const char*>(whole.data())));
    // The short records end before their last fields: the pen has 20 bytes where a full one has
    // 28. The final case has its 16 bytes of bits inside the record, yet too few for 8 rows of 4,
    // so it is dropped with a warning, whereas bits outside the record throw.
    struct Case {
        const char* name;
        std::vector<UInt8> bytes;
    } cases[] = {
        {"pen at nHandles", Pen(kHandles, U_PS_SOLID, 9, 0xFF)},
        {"pen far out", Pen(0x10000, U_PS_SOLID, 9, 0xFF)},
        {"pen at 0", Pen(0, U_PS_SOLID, 9, 0xFF)},
        {"ext pen at nHandles", ExtPen(kHandles, U_PS_SOLID, 9, {})},
        {"brush at nHandles + 2", Brush(kHandles + 2, U_BS_SOLID, 0xFF, 0)},
        {"pattern brush at nHandles", PatternBrush(kHandles, false)},
        {"mono brush far out", PatternBrush(0xFFFFFFFFu, true)},
        {"hatch 6", Brush(1, U_BS_HATCHED, 0xFF, 6)},
        {"hatch -1", Brush(1, U_BS_HATCHED, 0xFF, -1)},
        {"style count wraps", wrapping},
        {"style count past the record", past},
        {"short pen", Words({U_EMR_CREATEPEN, 20, 1, 0, 5})},
        {"short brush", Words({U_EMR_CREATEBRUSHINDIRECT, 16, 1, 0})},
        {"short ext pen", Words({U_EMR_EXTCREATEPEN, 16, 1, 0})},
        {"pattern bits short of the rows", PatternBrush(1, false, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EMF_ObjectTable table = Table();
        const Snapshot before(table);
        const EmfRecord record = View(c.bytes);
        Common::WarningCapture warnings;
        // Starts as true so that the check below passes only if the chosen method itself returned
        // false.
        bool applied = true;
        // Dispatches on the type in the record, as each method is meant for one record type. A
        // case added with another type ends in FAIL and so cannot pass without being run.
        switch (record.Type()) {
            case U_EMR_CREATEPEN: applied = table.CreatePen(record, Context()); break;
            case U_EMR_EXTCREATEPEN: applied = table.ExtCreatePen(record, Context()); break;
            case U_EMR_CREATEBRUSHINDIRECT: applied = table.CreateBrushIndirect(record, Context()); break;
            case U_EMR_CREATEMONOBRUSH: applied = table.CreateMonoBrush(record, Context()); break;
            case U_EMR_CREATEDIBPATTERNBRUSHPT: applied = table.CreateDibPatternBrushPt(record, Context()); break;
            default: FAIL();
        }
        EXPECT_FALSE(applied);
        EXPECT_EQ(warnings.Count(), 1u);
        EXPECT_TRUE(warnings.Contains("pic.emf"));
        EXPECT_TRUE(Snapshot(table) == before);
    }
}

// For a solid brush the origin has no visible effect, so it is just stored with its sign, and the
// colour must not change.
TEST(EmfObjectTable, BrushOriginOfASolidBrushOnlyStoresIt) {
    EMF_ObjectTable table = Table();
    const std::vector<UInt8> brush = Brush(1, U_BS_SOLID, 0xFF, 0);
    ASSERT_TRUE(table.CreateBrushIndirect(View(brush), Context()));
    EMF_Selection selection;
    table.Select(1, selection);
    const std::vector<UInt8> origin = TakeUemfRecord(U_EMRSETBRUSHORGEX_set(point32_set(-7, 11)));
    EXPECT_TRUE(table.SetBrushOrigin(View(origin), selection, Context()));
    EXPECT_EQ(table.Entry(1)->brush_origin_x, -7);
    EXPECT_EQ(table.Entry(1)->brush_origin_y, 11);
    EXPECT_EQ(table.Entry(1)->brush_colour, Common::ColorComponents(1, 0, 0, 0));
    // Without a brush nothing is touched.
    const Snapshot before(table);
    // Having no brush selected is not an error: the call still returns true, and entry 0, which
    // the empty selection points to, must not receive the origin.
    EXPECT_TRUE(table.SetBrushOrigin(View(origin), EMF_Selection(), Context()));
    EXPECT_TRUE(Snapshot(table) == before);
}

TEST(EmfObjectTable, BrushOriginMovesThePatternPhase) {
    // The three patterns cover the outcomes: a usable box, a box whose width of 0.5 truncates to
    // 0, and no box at all. The first two start with the translation (5, 5), so a change of phase
    // is visible.
    PDFDoc doc = PDF::testing::OpenObjects(
        {{10, "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 8 6] /XStep 8 /YStep 6 /Matrix [2 0 0 2 5 5] >>"},
         {11, "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 0.5 8] /XStep 8 /YStep 8 /Matrix [1 0 0 1 5 5] >>"},
         {12, "<< /PatternType 1 /PaintType 2 /TilingType 1 /XStep 8 /YStep 8 >>"}});
    // With the 8 by 6 box the origin (10, 3) leaves the remainders 2 and 3, which at 0.5 units per
    // pixel give a translation of (1, 1.5). It replaces the old (5, 5), and the scale of 2 in the
    // matrix stays.
    const std::vector<UInt8> origin = TakeUemfRecord(U_EMRSETBRUSHORGEX_set(point32_set(10, 3)));
    struct Case {
        UInt32 object;
        bool applied;
        Common::Matrix2D matrix;
    } cases[] = {
        {10, true, Common::Matrix2D(2, 0, 0, 2, 2 * 0.25 * 2, 3 * 0.25 * 2)},
        {11, false, Common::Matrix2D(1, 0, 0, 1, 5, 5)},  // a box side truncating to 0
        {12, false, Common::Matrix2D()},                  // no box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        EMF_ObjectTable table = Table();
        // The entry is filled in by hand, since SetBrushOrigin needs a pattern that already exists
        // in the PDF document.
        EMF_ObjectEntry& entry = *table.Entry(1);
        entry.kind = e_emf_pattern_brush;
        entry.brush_pattern = PatternColor(PDF::testing::ObjOf(doc, c.object), 3);
        EMF_Selection selection;
        table.Select(1, selection);
        Common::WarningCapture warnings;
        EXPECT_EQ(table.SetBrushOrigin(View(origin), selection, Context()), c.applied);
        EXPECT_EQ(warnings.Count(), c.applied ? 0u : 1u);
        // The matrix is read twice: through a new PatternColor, to see that the PDF object itself
        // was changed, and then through the entry, whose own copy must agree and keep display list
        // 3.
        EXPECT_TRUE(PatternColor(PDF::testing::ObjOf(doc, c.object), -1).GetMatrix() == c.matrix);
        EXPECT_TRUE(entry.brush_pattern.GetMatrix() == c.matrix);
        EXPECT_EQ(entry.brush_pattern.GetDisplistId(), 3);
        // When the pattern cannot be moved, the origin is not stored either and stays 0, so the
        // entry never claims an origin that its pattern does not have.
        EXPECT_EQ(entry.brush_origin_x, c.applied ? 10 : 0);
    }
}

TEST(EmfObjectTable, BrushPatternPhase) {
    // The phase is the remainder of the origin by the box side cut to an integer, times 0.25 * 2.
    // For 10 and 8 that is 2 * 0.5 = 1, and a side of 8.9 counts as 8. NaN and 1e12 do not fit a
    // 32-bit integer and must be refused before the conversion, which would be undefined in C++.
    struct Case {
        Int32 x, y;
        double x2, y2;
        bool ok;
        double h, v;
    } cases[] = {
        {10, 3, 8, 8, true, 2 * 0.25 * 2, 3 * 0.25 * 2},
        {16, 8, 8.9, 8, true, 0, 0},
        {-3, 0, 8, 8, true, 4294967293.0 * 0.5, 0},  // the remainder read as unsigned
        {INT32_MIN, 5, -1, 4, true, 0, 0.5},          // no trap on INT32_MIN % -1
        {10, 3, 0, 8, false, 0, 0},                   // a box side of 0 ...
        {10, 3, 8, 0.9, false, 0, 0},                 // ... or truncating to 0
        {10, 3, NAN, 8, false, 0, 0},
        {10, 3, 8, 1e12, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x2);
        // The outputs are preset to -1, a value none of the good cases expects, so a result that
        // was not written is noticed. After a failure their contents are not checked.
        double h = -1, v = -1;
        EXPECT_EQ(BrushPatternPhase(c.x, c.y, c.x2, c.y2, 0.25, 2, h, v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(h, c.h);
            EXPECT_DOUBLE_EQ(v, c.v);
        }
    }
}

// The kinds are the low bits of the pen style, with 7 for user style and 8 for alternate; type
// 0x10000 is geometric. Those two give dashes for cosmetic pens only, while dash and dot work for
// either type. Unknown kinds such as 9 and 15 add nothing, which means a solid line.
TEST(EmfObjectTable, DashPatternsByStyle) {
    const Int32 entries[4] = {5, 1, 2, 3};
    struct Case {
        UInt32 type, kind;
        UInt64 count;
        std::vector<double> dashes;
    } cases[] = {
        {0, 0, 0, {}},       {0, 1, 0, {18, 6}},         {0x10000, 2, 0, {3, 3}},
        {0, 3, 0, {9, 6, 3, 6}}, {0, 4, 0, {9, 3, 3, 3, 3, 3}}, {0, 5, 0, {}},
        {0, 6, 0, {}},       {0, 7, 4, {5, 1, 2, 3}},    {0x10000, 7, 4, {}},
        {0, 7, 0, {}},       {0, 8, 0, {1, 1}},          {0x10000, 8, 0, {}},
        {0, 9, 0, {}},       {0, 15, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The vector starts with one value because the function appends: what the caller already
        // had must remain in front.
        std::vector<double> dashes = {0.5};
        AppendPenDashPattern(c.type, c.kind, dashes, c.count, entries);
        std::vector<double> expected = {0.5};
        expected.insert(expected.end(), c.dashes.begin(), c.dashes.end());
        EXPECT_EQ(dashes, expected);
    }
}

TEST(EmfObjectTable, ConverterHelpers) {
    const std::vector<UInt16> ab = {'A', 'B'}, symbol = {0xF041, 'B'}, space = {'A', ' '};
    const std::vector<double> two = {1, 1};
    // Each false result below differs from a true one in a single argument, so the conditions are
    // checked one by one: the font name, the first flag, the length of the second vector, the last
    // number and the length of the placements.
    EXPECT_FALSE(HasWideSpaceOrSymbolText(1, two, ab, {1, 1}, "Arial", 2, 1));
    EXPECT_TRUE(HasWideSpaceOrSymbolText(1, two, symbol, {1, 1}, "Symbol", 2, 1));
    EXPECT_FALSE(HasWideSpaceOrSymbolText(1, two, symbol, {1, 1}, "Wingdings", 2, 1));
    EXPECT_FALSE(HasWideSpaceOrSymbolText(0, two, symbol, {1, 1}, "Symbol", 2, 1));
    EXPECT_FALSE(HasWideSpaceOrSymbolText(1, {1}, symbol, {1, 1}, "Symbol", 2, 1));
    EXPECT_TRUE(HasWideSpaceOrSymbolText(1, two, space, {1, 2.5}, "Arial", 2, 1));
    EXPECT_FALSE(HasWideSpaceOrSymbolText(1, two, space, {1, 2.5}, "Arial", 2, 2));
    // Fewer placements than characters are not read past.
    EXPECT_FALSE(HasWideSpaceOrSymbolText(1, two, space, {1}, "Arial", 2, 1));

    EXPECT_TRUE(IsSkippedCommentRecord(U_EMR_COMMENT));
    EXPECT_TRUE(IsSkippedCommentRecord(U_EMR_EXTESCAPE));
    EXPECT_FALSE(IsSkippedCommentRecord(U_EMR_EOF));

    ElementBuilder builder;
    const double points[] = {0, 0, 10, 0, 10, 5};
    // Three points are six numbers but there are four types, because closing a path takes no
    // coordinates. The two arrays therefore have different lengths and must be saved separately.
    const UInt8 types[] = {Element::e_moveto, Element::e_lineto, Element::e_lineto, Element::e_closepath};
    EMF_SavedPath saved;
    SavePath(saved, &builder.CreatePath(points, 6, types, 4));
    EXPECT_EQ(saved.points, std::vector<double>(points, points + 6));
    EXPECT_EQ(saved.types, std::vector<UInt8>(types, types + 4));
    // A null path empties the saved one, so an earlier path cannot be drawn again by mistake.
    SavePath(saved, nullptr);
    EXPECT_TRUE(saved.points.empty());
    EXPECT_TRUE(saved.types.empty());
}

// The kind picks the source: 1 the selected pen, 2 the selected brush, 3 the text colour, 4 the
// background colour, and 0 nothing, even with a pen and a brush selected. Null objects and an
// empty selection give no paint.
TEST(EmfObjectTable, PaintSources) {
    EMF_ObjectTable table = Table();
    const std::vector<UInt8> null_pen = Pen(1, U_PS_NULL, 0, 0);
    const std::vector<UInt8> hatch = Brush(2, U_BS_HATCHED, 0x000000FF, 1);
    const std::vector<UInt8> hollow = Brush(3, U_BS_NULL, 0x000000FF, 0);
    ASSERT_TRUE(table.CreatePen(View(null_pen), Context()));
    ASSERT_TRUE(table.CreateBrushIndirect(View(hatch), Context()));
    ASSERT_TRUE(table.CreateBrushIndirect(View(hollow), Context()));
    // The two colours differ in every RGB channel, so mixing up text and background cannot go
    // unnoticed.
    const Common::ColorComponents text(0.1, 0.2, 0.3, 0), background(0.9, 0.8, 0.7, 0);
    const UInt32 white_pen = table.StockIndex(e_stock_white_pen);
    struct Case {
        int kind;
        EMF_Selection selection;
        bool paint;
        Common::ColorComponents colour;
        UInt32 entry;  // ~0: none
    } cases[] = {
        {1, {white_pen, 0, 0}, true, {1, 1, 1, 0}, white_pen},
        {1, {1, 0, 0}, false, {}, ~0u},  // a null pen
        {1, {0, 0, 0}, false, {}, ~0u},
        {2, {0, 2, 0}, true, {1, 0, 0, 0}, 2},
        {2, {0, 3, 0}, false, {}, ~0u},  // a hollow brush
        {2, {0, table.StockIndex(e_stock_gray_brush), 0}, true, {0.5, 0.5, 0.5, 0},
         table.StockIndex(e_stock_gray_brush)},
        {3, {}, true, text, ~0u},
        {4, {}, true, background, ~0u},
        {0, {white_pen, 2, 0}, false, {}, ~0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Common::ColorComponents colour;
        // Display list 5 and entry 0 are deliberately stale values. The call must reset both
        // outputs even when it returns false, so that a caller reusing its variables does not
        // paint with the previous pattern or entry.
        PatternColor pattern(nullptr, 5);
        const EMF_ObjectEntry* entry = table.Entry(0);
        EXPECT_EQ(table.GetPaintSource(c.kind, c.selection, text, background, colour, &pattern, &entry), c.paint);
        // The colour has a meaning only when there is something to paint, so it is not compared
        // otherwise.
        if (c.paint) EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(entry, c.entry == ~0u ? nullptr : table.Entry(c.entry));
        EXPECT_EQ(pattern.GetDisplistId(), -1);
    }
}

// Every decoder over every prefix of its records, each in a buffer of
// exactly that length: no read past it, and only the pattern records' bounds
// failure throws.
TEST(EmfObjectTable, TruncatedRecordsReadInsideTheirBytes) {
    const std::vector<std::vector<UInt8>> records = {
        Pen(1, U_PS_DASH, 4, 0xFF), ExtPen(2, U_PS_USERSTYLE, 1, {3, 4, 5}), Brush(3, U_BS_HATCHED, 0, 5),
        PatternBrush(4, true), PatternBrush(4, false), TakeUemfRecord(U_EMRSELECTOBJECT_set(1)),
        TakeUemfRecord(U_EMRDELETEOBJECT_set(1)), TakeUemfRecord(U_EMRSETBRUSHORGEX_set(point32_set(3, 4))),
    };
    for (const std::vector<UInt8>& full : records) {
        // Runs from no bytes up to and including the full length, so the undamaged record goes
        // through the same calls as well.
        for (std::size_t n = 0; n <= full.size(); ++n) {
            // A separate heap block of the exact length lets a memory checker such as
            // AddressSanitizer report even a read of one byte too far, which would go unseen
            // inside the full vector.
            std::unique_ptr<UInt8[]> bytes(new UInt8[n ? n : 1]);
            std::memcpy(bytes.get(), full.data(), n);
            const EmfRecord record(bytes.get(), n);
            EMF_ObjectTable table = Table();
            // Brush 1 is selected in advance so that the calls that use the selection, such as
            // SetBrushOrigin and DeleteObject, have a slot to work on.
            EMF_Selection selection{0, 1, 0};
            Common::WarningCapture warnings;
            try {
                // Each record goes to every method here, whatever its type, so records of a
                // foreign type are tested along with short ones. None of these six calls may
                // throw.
                table.CreatePen(record, Context());
                table.ExtCreatePen(record, Context());
                table.CreateBrushIndirect(record, Context());
                table.SelectObject(record, selection);
                table.SetBrushOrigin(record, selection, Context());
                table.DeleteObject(record, selection, Context());
            } catch (const Common::Exception&) {
                ADD_FAILURE() << n;
            }
            // Each pattern method has its own try block, so an exception from one does not keep
            // the others from running on the same prefix.
            for (int mode = 0; mode < 3; ++mode) {
                try {
                    if (mode == 0) table.CreateMonoBrush(record, Context());
                    if (mode == 1) table.CreateDibPatternBrushPt(record, Context());
                    if (mode == 2) table.CreateAlphaBrush(record, selection, Context());
                } catch (const Common::Exception& e) {
                    EXPECT_NE(std::strstr(e.GetMessage(), "out of bounds bitmap records"), nullptr);
                }
            }
        }
    }
}

TEST(EmfObjectTable, CurrentFontPart) {
    EMF_ObjectTable table = Table();
    EMF_Selection selection;
    EXPECT_EQ(table.CurrentFontPart(selection)->font_index, 42);
    // The slot is made a font by hand, as the test is about the lookup and not about a create
    // record. Select then recognises the kind and sets the font field.
    table.Entry(2)->kind = e_emf_font;
    table.Entry(2)->font.font_index = 7;
    table.Select(2, selection);
    EXPECT_EQ(selection.font, 2u);
    EXPECT_EQ(table.CurrentFontPart(selection)->font_index, 7);
    // Choosing a stock font replaces the file's font, and the lookup returns to index 42, the same
    // font that an empty selection gives.
    table.Select(0x8000000A, selection);
    EXPECT_EQ(table.CurrentFontPart(selection)->font_index, 42);
}

}  // namespace
}  // namespace kzr::PDF::EMF
