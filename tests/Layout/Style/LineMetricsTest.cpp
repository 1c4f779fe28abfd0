#include "Layout/Style/LineMetrics.h"
#include "Layout/Model/BoxGeometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "Layout/Model/SimpleSignal.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "SerifDocument.h"

namespace kzr::Layout {
namespace {

TEST(LineMetricsRounding, TiesToEvenAndSaturates) {
    EXPECT_EQ(RoundHalfEvenSaturated(0.5), 0);
    EXPECT_EQ(RoundHalfEvenSaturated(1.5), 2);
    EXPECT_EQ(RoundHalfEvenSaturated(-2.5), -2);
    EXPECT_EQ(RoundHalfEvenSaturated(1e300), std::numeric_limits<Int32>::max());
    EXPECT_EQ(RoundHalfEvenSaturated(-1e300), std::numeric_limits<Int32>::min());
    EXPECT_EQ(RoundHalfEvenSaturated(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(LineMetricsFaceless, TwelvePoint) {
    const LineMetrics m = LineMetricsWithoutFace(12);
    EXPECT_EQ(m.ascent, 480);
    EXPECT_EQ(m.descent, 120);
    EXPECT_EQ(m.line_gap, 48);
    EXPECT_EQ(m.above, 528);
    EXPECT_EQ(m.below, 120);
}

// A 10 pt face: 26.6 values at 10 pt and a scale of 40/64 (1/40 pt per 26.6
// unit), units per em 2048, Liberation Sans' tables.
LineMetricsFace LineMetricsTenPointFace() {
    LineMetricsFace face;
    face.ascender = 581;  // 0.905 em x 640
    face.descender = -136;
    face.height = 736;
    face.char_height = 640;
    face.scale = 40.0 / 64;
    face.units_per_em = 2048;
    face.has_os2 = true;
    face.os2.win_ascent = 1854;
    face.os2.win_descent = 434;
    face.os2.typo_ascender = 1491;
    face.os2.typo_descender = -431;
    face.os2.typo_line_gap = 307;
    face.os2.hhea_ascender = 1854;
    face.os2.hhea_descender = -434;
    face.os2.hhea_line_gap = 67;
    return face;
}

TEST(LineMetricsFace, ModesAndTables) {
    const LineMetricsFace face = LineMetricsTenPointFace();
    // Mode 3: fixed proportions of the size.
    const LineMetrics m3 = FaceLineMetrics(face, 3, 10);
    EXPECT_EQ(m3.ascent, 374);
    EXPECT_EQ(m3.descent, 106);
    EXPECT_EQ(m3.line_gap, 0);
    EXPECT_EQ(m3.above, 374);
    EXPECT_EQ(m3.below, 106);

    // Mode 0: the face's size metrics and the OS/2 pair; hhea is 67 units
    // taller than the Windows values, so that goes above.
    const LineMetrics m0 = FaceLineMetrics(face, 0, 10);
    EXPECT_EQ(m0.ascent, 363);   // 581 x 0.625 = 363.125
    EXPECT_EQ(m0.descent, 85);   // 136 x 0.625
    EXPECT_EQ(m0.line_gap, 12);  // (736 - 581 - 136) x 0.625 = 11.875
    const double k = 400.0 / 2048;
    EXPECT_EQ(m0.above, RoundHalfEvenSaturated((1854 + 67) * k));
    EXPECT_EQ(m0.below, RoundHalfEvenSaturated((1854 + 67 + 434) * k) - RoundHalfEvenSaturated((1854 + 67) * k));

    // Mode 1 sizes by the style, not by the face's character height.
    const LineMetrics m1 = FaceLineMetrics(face, 1, 20);
    EXPECT_EQ(m1.above, RoundHalfEvenSaturated((1854 + 67) * 800.0 / 2048));

    // Without an OS/2 table the size metrics alone.
    LineMetricsFace bare = face;
    bare.has_os2 = false;
    const LineMetrics mb = FaceLineMetrics(bare, 0, 10);
    EXPECT_EQ(mb.above, 375);
    EXPECT_EQ(mb.below, 85);
    // A table with units per em 0 cannot scale: treated as having none.
    bare.has_os2 = true;
    bare.units_per_em = 0;
    EXPECT_EQ(FaceLineMetrics(bare, 0, 10).above, 375);
}

// The line takes its pair from the layout's font metrics: with
// USE_TYPO_METRICS the typographic ascender plus its line gap and no hhea
// excess; a CFF face keeps the Windows values whatever fsSelection says.
TEST(LineMetricsFace, TypoMetricsAndCffFacesTakeTheFontMetricsPair) {
    LineMetricsFace face = LineMetricsTenPointFace();
    face.os2.fs_selection = 1u << 7;
    const double k = 400.0 / 2048;
    const struct {
        const char* name;
        bool cff;
        Int32 ascent, descent;  // font units
    } rows[] = {
        {"typo", false, 1491 + 307, 431},
        {"cff", true, 1854, 434},
    };
    for (const auto& row : rows) {
        face.os2.is_cff = row.cff;
        const LineMetrics m = FaceLineMetrics(face, 0, 10);
        EXPECT_EQ(m.above, RoundHalfEvenSaturated(row.ascent * k)) << row.name;
        EXPECT_EQ(m.below, RoundHalfEvenSaturated((row.ascent + row.descent) * k) - RoundHalfEvenSaturated(row.ascent * k))
            << row.name;
    }
    // Table values beyond 16 bits (a caller's, not a font's) are clamped.
    face.os2.is_cff = false;
    face.os2.fs_selection = 0;
    face.os2.hhea_ascender = std::numeric_limits<Int32>::max();
    face.os2.hhea_descender = std::numeric_limits<Int32>::min();
    EXPECT_EQ(FaceLineMetrics(face, 0, 10).above, RoundHalfEvenSaturated((32767 + 32768 + 67 - 434) * k));
}

TEST(LineMetricsSingleSpacing, AdjustmentMovesSpace) {
    LineMetrics m;
    m.above = 400;
    m.below = 100;
    // +3 pt: 120 units up; below never under zero.
    EXPECT_EQ(SingleSpacedExtent(m, 120), std::make_pair(520, 0));
    EXPECT_EQ(SingleSpacedExtent(m, -120), std::make_pair(280, 220));
    EXPECT_EQ(SingleSpacedExtent(m, 0), std::make_pair(400, 100));
    m.below = 200;
    EXPECT_EQ(SingleSpacedExtent(m, 120), std::make_pair(520, 80));
}

TEST(LineMetricsPrecise, RunsGiveBackPreciseSides) {
    const LineExtent before{400, 100};
    const LineExtent after{600, 150};
    struct Case {
        bool ascender, descender, keep_both;
        Int32 above, below;
    };
    const Case cases[] = {
        {false, false, false, 600, 150},  // an ordinary run raises both sides
        {true, false, false, 400, 150},   // not above what earlier runs gave
        {false, true, false, 600, 100},
        {true, true, false, 400, 100},    // the box does not change
        {true, true, true, 400, 100},
        {true, false, true, 400, 100},
        {false, false, true, 400, 100},
        {false, true, true, 400, 100},
    };
    for (const Case& c : cases) {
        const LineExtent r = KeepPreciseExtents(before, after, c.ascender, c.descender, c.keep_both);
        EXPECT_EQ(r.above, c.above) << c.ascender << c.descender << c.keep_both;
        EXPECT_EQ(r.below, c.below) << c.ascender << c.descender << c.keep_both;
    }
}


// The line-box routine of the line builder as a fake: raises the box to the
// style's size rule (above 40 x size, below 10 x size) and remembers the size.
struct LineBoxFake {
    double seen_size = 0;
    LineBoxFromStyle Routine() {
        return [this](const iTextStyle& style, const iParagraphStyle&, PaginationContext&, LineBox4& box) {
            seen_size = style.GetFontSize();
            box.value[eUpDir] = std::max(box.value[eUpDir], Int32(style.GetFontSize() * 40));
            box.value[eDownDir] = std::max(box.value[eDownDir], Int32(style.GetFontSize() * 10));
        };
    }
};

TEST(LineMetricsRunBox, PreciseSidesGiveBackWhatTheRunAdded) {
    PaginationContextCore core;
    PaginationContext context(core);
    SimpleParagraphStyle paragraph;
    struct Case {
        const char* name;
        bool precise_up, precise_down, keep_both, list_label, with_paragraph;
        Int32 above, below;
    };
    const Case cases[] = {
        {"plain", false, false, false, false, true, 480, 120},
        {"precise ascender", true, false, false, false, true, 300, 120},
        {"precise descender", false, true, false, false, true, 480, 100},
        {"both precise", true, true, false, false, true, 300, 100},
        {"both precise, keep both", true, true, true, false, true, 300, 100},
        {"no paragraph style", false, false, false, false, false, 300, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleTextStyle style;
        style.SetFontFace("Liberation Serif");
        style.SetFontSize(12);
        style.SetUsePreciseAscender(c.precise_up);
        style.SetUsePreciseDescender(c.precise_down);
        LineBox4 box;
        box.value[eUpDir] = 300;
        box.value[eDownDir] = 100;
        LineBoxFake fake;
        LineBoxRun run{&style, c.with_paragraph ? &paragraph : nullptr, c.list_label, 0};
        ApplyTextRunToLineBox(context, box, eDownDir, c.keep_both, run, fake.Routine());
        EXPECT_EQ(box.value[eUpDir], c.above);
        EXPECT_EQ(box.value[eDownDir], c.below);
    }
    // A size override is what the line sees.
    SimpleTextStyle style;
    style.SetFontFace("Liberation Serif");
    style.SetFontSize(12);
    LineBox4 box;
    LineBoxFake fake;
    ApplyTextRunToLineBox(context, box, eDownDir, false, LineBoxRun{&style, &paragraph, false, 20}, fake.Routine());
    EXPECT_EQ(fake.seen_size, 20);
    EXPECT_EQ(box.value[eUpDir], 800);
    // Layout mode 3 leaves list-label runs out.
    SimpleFlowDocument document;
    document.BeginLayoutMode3();
    core.m_document = &document;
    LineBox4 label_box;
    ApplyTextRunToLineBox(context, label_box, eDownDir, false, LineBoxRun{&style, &paragraph, true, 0},
                          fake.Routine());
    EXPECT_EQ(label_box.value[eUpDir], 0);
    core.m_document = nullptr;
}

TEST(LineMetricsRunBox, SingleSpacingDifferenceOfAShrunkLine) {
    PaginationContextCore core;
    PaginationContext context(core);
    SimpleParagraphStyle paragraph;
    SimpleTextStyle style;
    style.SetFontSize(12);  // no face: above 528, below 120
    // The spaced box of a 0.8 multiple.
    const LineBoxFromStyle shrunk = [](const iTextStyle&, const iParagraphStyle&, PaginationContext&, LineBox4& box) {
        box.value[eUpDir] = 422;
        box.value[eDownDir] = 96;
    };
    EXPECT_EQ(SingleSpacingDifference(context, style, paragraph, eDownDir, shrunk), 422 + 96 - 648);
    // +3 pt moves 120 from below to above: the single box keeps its total.
    style.SetVerticalPositionAdjustment(3);
    EXPECT_EQ(SingleSpacingDifference(context, style, paragraph, eDownDir, shrunk), 422 + 96 - 648);
    // +4 pt: above gains 160 while below can lose only 120, the single box
    // grows by 40.
    style.SetVerticalPositionAdjustment(4);
    EXPECT_EQ(SingleSpacingDifference(context, style, paragraph, eDownDir, shrunk), 422 + 96 - 688);
}

// The baseline of every glyph drawn, from the page's top.
class HintBaselines : public BBoxFindingStream {
public:
    void BeginPage(Int32 width, Int32 height) override {
        m_page_y = CurrentY();
        BBoxFindingStream::BeginPage(width, height);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        for (UInt32 i = 0; i < glyphs.m_count; ++i)
            m_baselines[glyphs.m_data[i].m_character] = CurrentY() - m_page_y + glyphs.m_data[i].m_y;
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    Int64 m_page_y = 0;
    std::map<Int32, Int64> m_baselines;
};

// A line-height hint in a paragraph whose multiple is below 1: the box after
// it loses what the multiple takes from the hint style's single-spaced line,
// so a large hint before the text lifts the first baseline.
TEST(LineMetricsRunBox, AHintBelowSingleSpacingLiftsTheBoxAfterIt) {
    if (!test::SerifDocument::HaveFonts()) GTEST_SKIP() << "no built-in font packs";
    const auto baseline = [](double multiple, bool hint) {
        test::SerifDocument doc([multiple](SimpleParagraphStyle& style) { style.SetLineHeightMultiple(multiple); });
        if (hint) doc.paragraph.InsertSignal(SignalLineHeightHint, ChildPosition::End())->SetStyleHandle(doc.Sized(40));
        doc.paragraph.InsertTextRun("B", doc.text, ChildPosition::End());
        HintBaselines recorder;
        EXPECT_TRUE(doc.Paginate(recorder));
        return recorder.m_baselines.count('B') ? recorder.m_baselines['B'] : Int64(-1);
    };
    const Int64 half = baseline(0.5, false);
    ASSERT_GT(half, 0);
    EXPECT_LT(baseline(0.5, true), half);
}

}  // namespace
}  // namespace kzr::Layout
