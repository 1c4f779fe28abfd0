// The object records run through the converter: the table the header makes,
// the selection each record leaves in the current device context and in
// every saved level, and the records that are dropped, which change nothing
// and make the run partial.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <uemf.h>
#include <uemf_safe.h>

#include "Common/WarningCapture.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "EmfTestUtil.h"
#include "UemfRecordBytes.h"

namespace kzr::PDF::EMF {
// Named: the test sources are compiled together with the table's own.
namespace object_records_test {

using testing::ConverterRun;
using testing::EmfBytes;
using testing::TakeUemfRecord;
using Bytes = std::vector<UInt8>;

// Valid object indexes in a default picture run from 0 to 4, so index 5 is the first out of range.
// The dropped-record cases use kHandles itself as an index for that reason.
constexpr UInt32 kHandles = 5;

// The colour is copied byte for byte into a COLORREF, whose first byte is red. On a little-endian
// machine 0x0000FF is therefore red and 0xFF0000 blue, which is what the colour checks below rely
// on.
Bytes Pen(UInt32 index, UInt32 style, Int32 width, UInt32 colour) {
    U_COLORREF ref;
    std::memcpy(&ref, &colour, 4);
    return TakeUemfRecord(U_EMRCREATEPEN_set(index, logpen_set(style, point32_set(width, 0), ref)));
}

// Builds an extended pen with optional user dash lengths. With no entries the count is 0 and the
// pointer null. The logical pen is a separate heap block that the record builder copies from, so
// it is freed here, after the record exists.
Bytes ExtPen(UInt32 index, UInt32 style, UInt32 width, std::vector<UInt32> entries = {}) {
    PU_EXTLOGPEN elp = extlogpen_set(style, width, U_BS_SOLID, colorref_set(1, 2, 3), 0, UInt32(entries.size()),
                                     entries.empty() ? nullptr : entries.data());
    Bytes out = TakeUemfRecord(U_EMREXTCREATEPEN_set(index, nullptr, 0, nullptr, elp));
    std::free(elp);
    return out;
}

// The hatch number matters only for the hatched style; solid brushes leave it at 0.
Bytes Brush(UInt32 index, UInt32 style, UInt32 colour, Int32 hatch = 0) {
    U_COLORREF ref;
    std::memcpy(&ref, &colour, 4);
    return TakeUemfRecord(U_EMRCREATEBRUSHINDIRECT_set(index, logbrush_set(style, ref, hatch)));
}

// Makes an 8 x 8 bitmap at 1 bit per pixel. A row needs one byte but is padded to 4, so 8 rows
// take 32 bytes, the size passed along. The two record types differ in how the colour table is
// read: palette indexes for the mono brush, RGB values for the other.
Bytes PatternBrush(UInt32 index, bool mono) {
    U_RGBQUAD colours[2] = {rgbquad_set(0, 0, 0, 0), rgbquad_set(255, 255, 255, 0)};
    PU_BITMAPINFO bmi = bitmapinfo_set(bitmapinfoheader_set(8, 8, 1, 1, U_BI_RGB, 32, 0, 0, 2, 0), colours);
    std::vector<char> px(32, char(0xAA));
    char* record = mono ? U_EMRCREATEMONOBRUSH_set(index, U_DIB_PAL_COLORS, bmi, 32, px.data())
                        : U_EMRCREATEDIBPATTERNBRUSHPT_set(index, U_DIB_RGB_COLORS, bmi, 32, px.data());
    std::free(bmi);
    return TakeUemfRecord(record);
}

// An index with the top bit set, such as 0x80000007, names a stock object; a lower one names a
// slot of the picture's own table.
Bytes Select(UInt32 index) { return TakeUemfRecord(U_EMRSELECTOBJECT_set(index)); }
Bytes Delete(UInt32 index) { return TakeUemfRecord(U_EMRDELETEOBJECT_set(index)); }
Bytes Origin(Int32 x, Int32 y) { return TakeUemfRecord(U_EMRSETBRUSHORGEX_set(point32_set(x, y))); }
Bytes SaveDC() { return TakeUemfRecord(U_EMRSAVEDC_set()); }
// The level counts back from the current one: -1 returns to the latest save, -2 to the one before
// it.
Bytes RestoreDC(Int32 relative) { return TakeUemfRecord(U_EMRRESTOREDC_set(relative)); }
// Writes a record word by word, low byte first, for records the library's builders cannot make.
// Nothing is checked here: the caller supplies the type and the size, and may declare a record too
// short for its fields.
Bytes Words(std::initializer_list<UInt32> words) {
    Bytes out;
    for (UInt32 w : words)
        for (int i = 0; i < 4; ++i) out.push_back(UInt8(w >> (8 * i)));
    return out;
}

// Joins the records unchanged between a header and an EMR_EOF. The handle count goes into the
// header, which is where the converter takes the size of its object table from.
std::vector<UInt8> Picture(const std::vector<Bytes>& records, UInt32 handles = kHandles) {
    EmfBytes::HeaderFields h;
    h.handles = handles;
    EmfBytes b;
    b.Header(h);
    for (const Bytes& r : records) b.RawBytes(std::string(r.begin(), r.end()));
    b.Eof();
    return b.Bytes();
}

// The conversion runs inside the constructor, so a test sees only the state after the last record,
// and an option has to be set before the Run call here to have an effect. Table() dereferences the
// converter's pointer and so needs a picture whose header was accepted.
struct ObjRun : ConverterRun {
    explicit ObjRun(const std::vector<Bytes>& records, UInt32 handles = kHandles) {
        options.m_pictureName = "obj.emf";
        ConverterRun::Run(Picture(records, handles));
    }
    const EMF_ObjectTable& Table() const { return *converter->ObjectTable(); }
    const EMF_Selection& Selection() const { return converter->CurrentDC().m_selection; }
    UInt32 Stock(EmfStockObject s) const { return Table().StockIndex(s); }
};

// Everything of the table and the device context a dropped record must
// leave alone.
std::string State(const ObjRun& run) {
    // The text is a sample, not a full dump: one component of each colour and the number of
    // dashes, not their lengths. Floating-point values are printed with six decimals, so a smaller
    // difference does not show.
    std::string out;
    const EMF_ObjectTable& table = run.Table();
    // Size() counts the stock objects as well as the handle slots, so a record that altered a
    // stock object would be noticed too.
    for (UInt64 i = 0; i < table.Size(); ++i) {
        const EMF_ObjectEntry& e = *table.Entry(i);
        out += std::to_string(e.kind) + " " + std::to_string(e.line_width) + " " + std::to_string(e.line_cap) +
               std::to_string(e.line_join) + " " + std::to_string(e.pen_colour[0]) + " " +
               std::to_string(e.brush_colour[1]) + " " + std::to_string(e.dash_array.size()) + " " +
               std::to_string(e.brush_origin_x) + "," + std::to_string(e.brush_origin_y) + " " +
               std::to_string(e.brush_bitmap.hatch) + ";";
    }
    const EMF_DeviceContext& dc = run.converter->CurrentDC();
    // Only the current level's selection and brush origin are added; saved levels are not part of
    // the comparison.
    out += " sel " + std::to_string(dc.m_selection.pen) + "/" + std::to_string(dc.m_selection.brush) + "/" +
           std::to_string(dc.m_selection.font) + " org " + std::to_string(dc.m_brushOrgX) + "," +
           std::to_string(dc.m_brushOrgY);
    return out;
}

TEST(EmfObjectRecords, HeaderMakesTheTableWithTheStockObjectsAndSelectsNothing) {
    for (UInt32 handles : {0u, 1u, kHandles}) {
        SCOPED_TRACE(handles);
        ObjRun run({}, handles);
        ASSERT_NE(run.converter->ObjectTable(), nullptr);
        // A header that claims no handles still gets one slot, so index 0 exists in every table
        // this test makes.
        const UInt32 slots = handles == 0 ? 1 : handles;
        EXPECT_EQ(run.Table().HandleCount(), slots);
        EXPECT_EQ(run.Table().Size(), UInt64(slots) + e_stock_count);
        for (UInt32 i = 0; i < slots; ++i) EXPECT_EQ(run.Table().Entry(i)->kind, e_emf_empty_slot);
        const EMF_ObjectEntry& black_pen = *run.Table().Entry(run.Stock(e_stock_black_pen));
        EXPECT_EQ(black_pen.kind, e_emf_pen);
        // The stock pens take the thin-line width as it is, not scaled.
        EXPECT_NE(run.converter->ScaleX(), 1.0);
        // This check depends on the one above it: at a scale of 1 a scaled and an unscaled width
        // would be equal and the test could not tell them apart.
        EXPECT_DOUBLE_EQ(black_pen.line_width, run.options.m_thinLineWidth);
        EXPECT_EQ(run.Table().Entry(run.Stock(e_stock_gray_brush))->brush_colour[0], 0.5);
        EXPECT_EQ(run.Table().Entry(run.Stock(e_stock_default_font))->kind, e_emf_font);
        // Selection 0 means that nothing is selected. Slot 0 stays empty, so the value cannot be
        // confused with an object of the picture.
        EXPECT_EQ(run.Selection().pen, 0u);
        EXPECT_EQ(run.Selection().brush, 0u);
        EXPECT_EQ(run.Selection().font, 0u);
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
    }
}

// The pictures of the first k records: the state after each record.
TEST(EmfObjectRecords, SelectionAndEntriesAfterEachRecord) {
    const UInt32 solid = 0, hatched = 2;
    struct Step {
        Bytes record;
        // Selection after it; -1 a stock object's index, kept as given.
        UInt32 pen, brush;
        // Slots 1 to 3 are the only ones the steps create objects in; slot 4 stays unused.
        Int32 slot1_kind, slot2_kind, slot3_kind;
    };
    // The table index of a stock object is known only once a run has made its table, so the steps
    // store the enum value with bit 30 set and the loop below turns it into an index. Slot numbers
    // are far smaller and never carry that bit.
    const UInt32 kStock = 0x40000000;  // marks a stock pick below
    auto stock = [&](EmfStockObject s) { return kStock | UInt32(s); };
    // The rows build on each other: each expects the state after its own record and all those
    // above it. Deletion depends on the kind: a selected brush or null pen empties its slot and
    // resets the selection to 0, while an ordinary pen keeps both. Slot 2 shows reuse, holding
    // first a brush and later a null pen.
    const std::vector<Step> steps = {
        {Pen(1, U_PS_DASH, 0, 0x0000FF), 0, 0, e_emf_pen, e_emf_empty_slot, e_emf_empty_slot},
        {Brush(2, solid, 0x00FF00), 0, 0, e_emf_pen, e_emf_solid_brush, e_emf_empty_slot},
        {Select(1), 1, 0, e_emf_pen, e_emf_solid_brush, e_emf_empty_slot},
        {Select(2), 1, 2, e_emf_pen, e_emf_solid_brush, e_emf_empty_slot},
        {Select(0x80000012), 1, 2, e_emf_pen, e_emf_solid_brush, e_emf_empty_slot},  // DC_BRUSH: ignored
        {Select(0x80000003), 1, stock(e_stock_dkgray_brush), e_emf_pen, e_emf_solid_brush, e_emf_empty_slot},
        {Select(2), 1, 2, e_emf_pen, e_emf_solid_brush, e_emf_empty_slot},
        {Select(3), 1, 2, e_emf_pen, e_emf_solid_brush, e_emf_empty_slot},  // empty slot: ignored
        {Delete(2), 1, 0, e_emf_pen, e_emf_empty_slot, e_emf_empty_slot},   // the selected brush goes
        {Delete(1), 1, 0, e_emf_pen, e_emf_empty_slot, e_emf_empty_slot},   // a pen stays, selected
        {Brush(3, hatched, 0xFF0000, 4), 1, 0, e_emf_pen, e_emf_empty_slot, e_emf_pattern_brush},
        {Select(3), 1, 3, e_emf_pen, e_emf_empty_slot, e_emf_pattern_brush},
        {Select(0x80000008), 0, 3, e_emf_pen, e_emf_empty_slot, e_emf_pattern_brush},  // NULL_PEN
        {Select(0x80000006), stock(e_stock_white_pen), 3, e_emf_pen, e_emf_empty_slot, e_emf_pattern_brush},
        {Select(0x80000005), stock(e_stock_white_pen), 0, e_emf_pen, e_emf_empty_slot, e_emf_pattern_brush},
        {Pen(2, U_PS_NULL, 3, 0), stock(e_stock_white_pen), 0, e_emf_pen, e_emf_null_pen, e_emf_pattern_brush},
        {Select(2), 2, 0, e_emf_pen, e_emf_null_pen, e_emf_pattern_brush},
        {Delete(2), 0, 0, e_emf_pen, e_emf_empty_slot, e_emf_pattern_brush},
        {Delete(0x80000000), 0, 0, e_emf_pen, e_emf_empty_slot, e_emf_pattern_brush},  // stock: kept
    };
    std::vector<Bytes> records;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("after record " + std::to_string(k));
        // The list grows by one record and the whole picture is converted afresh, so the first
        // step that fails points at the record that caused it.
        records.push_back(steps[k].record);
        Common::WarningCapture warnings;
        ObjRun run(records);
        auto index = [&](UInt32 v) { return (v & kStock) ? run.Stock(EmfStockObject(v & ~kStock)) : v; };
        EXPECT_EQ(run.Selection().pen, index(steps[k].pen));
        EXPECT_EQ(run.Selection().brush, index(steps[k].brush));
        EXPECT_EQ(run.Table().Entry(1)->kind, steps[k].slot1_kind);
        EXPECT_EQ(run.Table().Entry(2)->kind, steps[k].slot2_kind);
        EXPECT_EQ(run.Table().Entry(3)->kind, steps[k].slot3_kind);
        // Ignored is not the same as dropped: selecting DC_BRUSH or an empty slot, or deleting a
        // stock object, must leave the outcome full and raise no warning.
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
        EXPECT_EQ(warnings.Count(), 0u) << (warnings.Count() ? warnings.Messages()[0] : "");
    }
}

// The widths come from the converter's scale and its mapping at the time of
// the record.
TEST(EmfObjectRecords, PenWidthsUseTheCurrentScaleAndMapping) {
    // The transform doubles lengths and sits between the two extended pens, so only the second of
    // them is created under it.
    const Bytes world = TakeUemfRecord(U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 0, 0)));
    ObjRun run({Pen(1, U_PS_DASH, 0, 0), ExtPen(2, U_PS_GEOMETRIC | U_PS_ENDCAP_FLAT | U_PS_JOIN_MITER, 10), world,
             ExtPen(3, U_PS_GEOMETRIC, 10)});
    const double sx = run.converter->ScaleX();
    const EMF_ObjectEntry& thin = *run.Table().Entry(1);
    // A width of 0 asks for the thinnest line. Unlike the stock pens, a pen from a record has the
    // thin-line width multiplied by the scale.
    EXPECT_DOUBLE_EQ(thin.line_width, run.options.m_thinLineWidth * sx);
    EXPECT_EQ(thin.dash_array, (std::vector<double>{18, 6}));
    // These are PDF codes: 1 is a round cap or join, 0 a butt cap or a miter join. A pen style
    // with no cap or join bits means round, and the flat and miter bits of pen 2 give 0 for both.
    EXPECT_EQ(thin.line_cap, 1);
    EXPECT_EQ(thin.line_join, 1);
    const EMF_ObjectEntry& before = *run.Table().Entry(2);
    // Pen 2 keeps 10 times the scale although the world transform came later: the width is fixed
    // when the record is read. Pen 3 has the same nominal width but gets 10 x 2 = 20 times the
    // scale.
    EXPECT_NEAR(before.line_width, 10 * sx, 1e-9);
    EXPECT_EQ(before.line_cap, 0);
    EXPECT_EQ(before.line_join, 0);
    EXPECT_NEAR(run.Table().Entry(3)->line_width, 20 * sx, 1e-9);
    EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
}

TEST(EmfObjectRecords, SavedLevelsKeepTheirSelection) {
    // The first save holds pen 1 and no brush, the second the black stock pen and brush 2. The
    // last two selects then clear both. The saves are still counted after EMR_EOF, which does not
    // pop the levels.
    ObjRun run({Pen(1, U_PS_SOLID, 1, 0), Brush(2, 0, 0xFF), Select(1), SaveDC(), Select(2), Select(0x80000007),
             SaveDC(), Select(0x80000005), Select(0x80000008)});
    ASSERT_EQ(run.converter->SavedLevels(), 2u);
    EXPECT_EQ(run.Selection().pen, 0u);
    EXPECT_EQ(run.Selection().brush, 0u);

    // Going back one level finds what the second save held, so the null pen and null brush
    // selected after it are undone.
    ObjRun one({Pen(1, U_PS_SOLID, 1, 0), Brush(2, 0, 0xFF), Select(1), SaveDC(), Select(2), Select(0x80000007),
             SaveDC(), Select(0x80000005), Select(0x80000008), RestoreDC(-1)});
    EXPECT_EQ(one.Selection().pen, one.Stock(e_stock_black_pen));
    EXPECT_EQ(one.Selection().brush, 2u);

    // Going back two levels passes over the second save. Brush 2 was selected after the first
    // save, so no brush is selected here, although its object is still in the table.
    ObjRun both({Pen(1, U_PS_SOLID, 1, 0), Brush(2, 0, 0xFF), Select(1), SaveDC(), Select(2), Select(0x80000007),
              SaveDC(), Select(0x80000005), Select(0x80000008), RestoreDC(-2)});
    EXPECT_EQ(both.Selection().pen, 1u);
    EXPECT_EQ(both.Selection().brush, 0u);
    EXPECT_EQ(both.converter->GetOutcome(), EmfOutcome::e_full);
}

TEST(EmfObjectRecords, BrushOriginOfASolidBrushIsOnlyStored) {
    ObjRun run({Brush(1, 0, 0xFF), Select(1), Origin(-7, 11)});
    // The origin is kept twice, in the selected brush's entry and in the device context. The kind
    // and colour are checked as well, because moving the origin must not turn a solid brush into a
    // pattern.
    const EMF_ObjectEntry& brush = *run.Table().Entry(1);
    EXPECT_EQ(brush.brush_origin_x, -7);
    EXPECT_EQ(brush.brush_origin_y, 11);
    EXPECT_EQ(run.converter->CurrentDC().m_brushOrgX, -7);
    EXPECT_EQ(run.converter->CurrentDC().m_brushOrgY, 11);
    EXPECT_EQ(brush.kind, e_emf_solid_brush);
    EXPECT_EQ(brush.brush_colour[0], 1);
    // Without a brush only the device context keeps it.
    ObjRun none({Origin(3, 4)});
    EXPECT_EQ(none.converter->CurrentDC().m_brushOrgX, 3);
    EXPECT_EQ(none.converter->GetOutcome(), EmfOutcome::e_full);
}

// The paint the drawing records will ask for, read from the current level.
TEST(EmfObjectRecords, PaintSourcesOfTheCurrentDeviceContext) {
    const Bytes text_colour = TakeUemfRecord(U_EMRSETTEXTCOLOR_set(colorref_set(0, 0, 255)));
    // Red pen, green brush and blue text put each paint in a different component, so a mix-up of
    // the sources would show. Only the pen is replaced after the save; brush and text colour carry
    // over into the new level.
    ObjRun run({Pen(1, U_PS_SOLID, 1, 0x0000FF), Brush(2, 0, 0x00FF00), Select(1), Select(2), text_colour, SaveDC(),
                Select(0x80000008)});
    Common::ColorComponents colour;
    const EMF_ObjectEntry* entry = nullptr;
    // NULL_PEN in the saved level: no outline.
    EXPECT_FALSE(run.converter->GetPaintSource(1, colour, nullptr, &entry));
    EXPECT_EQ(entry, nullptr);
    // Source 1 is the pen, 2 the brush and 3 the text colour; 0 names no paint and yields false.
    ASSERT_TRUE(run.converter->GetPaintSource(2, colour, nullptr, &entry));
    EXPECT_EQ(entry, run.Table().Entry(2));
    EXPECT_EQ(colour[1], 1);
    ASSERT_TRUE(run.converter->GetPaintSource(3, colour, nullptr, &entry));
    EXPECT_EQ(colour[2], 1);
    // The previous call left the brush's entry in this variable, so a null here proves that the
    // text source clears it: text has a colour but no table object.
    EXPECT_EQ(entry, nullptr);
    EXPECT_FALSE(run.converter->GetPaintSource(0, colour, nullptr, &entry));

    // After the restore the outline is pen 1 again, so the paint follows the current level and not
    // the last select record.
    ObjRun restored({Pen(1, U_PS_SOLID, 1, 0x0000FF), Select(1), SaveDC(), Select(0x80000008), RestoreDC(-1)});
    ASSERT_TRUE(restored.converter->GetPaintSource(1, colour, nullptr, &entry));
    EXPECT_EQ(entry, restored.Table().Entry(1));
    EXPECT_EQ(colour[0], 1);
}

// A dropped record: the same state as without it, a warning, a partial run.
TEST(EmfObjectRecords, DroppedRecordsChangeNothingAndMakeTheRunPartial) {
    // The record is built with two dash entries and its count, at byte 48, is then raised to 3.
    // The third entry would lie past the record's end.
    Bytes past = ExtPen(3, U_PS_USERSTYLE, 1, {1, 2});
    const UInt32 past_count = 3;
    std::memcpy(&past[48], &past_count, 4);
    // libuemf, as an independent judge, finds the record unsafe too.
    EXPECT_FALSE(U_emf_record_safe(reinterpret_cast<const char*>(past.data())));
    Bytes bad_bits = PatternBrush(3, false);
    // Besides lying far outside the record, this offset plus the 32 bytes of pixels gives
    // 0x80000010, which no longer fits a signed 32-bit number.
    const UInt32 far_offset = 0x7FFFFFF0;
    std::memcpy(&bad_bits[24], &far_offset, 4);  // offBits
    // Several cases aim at slot 3, which the base picture leaves empty, so an object stored by
    // mistake would change the compared state. Hatch numbers end at 5. The short brush origin has
    // 12 bytes where two coordinates need 16, and the short select has no index at all.
    struct Case {
        const char* name;
        Bytes record;
    } cases[] = {
        {"pen at nHandles", Pen(kHandles, U_PS_SOLID, 9, 0xFF)},
        {"ext pen far out", ExtPen(0x10000, U_PS_SOLID, 9)},
        {"brush at nHandles", Brush(kHandles, 0, 0xFF)},
        {"mono brush at nHandles", PatternBrush(kHandles, true)},
        {"hatch 6", Brush(3, U_BS_HATCHED, 0xFF, 6)},
        {"style count past the record", past},
        {"pattern bits outside the record", bad_bits},
        {"delete at nHandles", Delete(kHandles)},
        {"short brush origin", Words({U_EMR_SETBRUSHORGEX, 12, 5})},
        {"short select", Words({U_EMR_SELECTOBJECT, 8})},
    };
    const std::vector<Bytes> base = {Pen(1, U_PS_SOLID, 4, 0xFF), Brush(2, 0, 0xFF00), Select(1), Select(2),
                                     Origin(1, 2)};
    ObjRun reference(base);
    // The base must convert in full on its own; otherwise a partial outcome below could not be
    // blamed on the added record.
    ASSERT_EQ(reference.converter->GetOutcome(), EmfOutcome::e_full);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> records = base;
        records.push_back(c.record);
        Common::WarningCapture warnings;
        ObjRun run(records);
        EXPECT_EQ(State(run), State(reference));
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_partial);
        // A record that throws is lost through the failure report.
        if (c.record.size() != bad_bits.size() || c.record != bad_bits) EXPECT_GE(warnings.Count(), 1u);
        // Losing a record must also leave the page content well formed, not only the table and the
        // selection.
        run.ExpectSoundContent();
    }
}

}  // namespace object_records_test
}  // namespace kzr::PDF::EMF
