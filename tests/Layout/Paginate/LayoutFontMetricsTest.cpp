/*
 * Runs tables of made-up face values through the functions that turn font tables into line
 * extents, script sizes and baseline shifts, then feeds a list that holds on to used faces. The
 * first two tests need no font file: each row sets a few inputs beside integers worked out by
 * hand. The last one takes faces from a fixture and watches their lifetime.
 */
#include "Layout/Paginate/LayoutFontMetrics.h"

#include <string>

#include <gtest/gtest.h>

#include "Layout/Paginate/LayoutFontFixture.h"


namespace kzr::Layout {
namespace {

TEST(LayoutFontMetricsExtent, TablesAndCodePages) {
    FaceLineValues typo;
    typo.m_has_os2 = true;
    typo.m_win_ascent = 1000;
    typo.m_win_descent = 300;
    typo.m_fs_selection = 1u << 7;
    typo.m_typo_ascender = 800;
    typo.m_typo_descender = -200;
    typo.m_typo_line_gap = 90;
    typo.m_has_hhea = true;
    typo.m_hhea_ascender = 2000;
    // A CJK code page adds 15% of ascent plus descent on both sides: 890 + 200 = 1090 gives 164,
    // hence 1054 and 364; the Windows sum 1300 gives 195, hence 1195 and 495.
    const struct {
        const char* name;
        bool cff;
        UInt32 code_pages;
        // Bit 7 picks the typo values over the Windows ones, with the line gap put on the ascent:
        // 800 + 90 = 890. The CFF row ignores it.
        UInt16 fs_selection;
        Int32 ascent, descent;
    } rows[] = {
        {"typo metrics", false, 0, 1u << 7, 890, 200},
        {"typo and Japanese", false, 1u << 17, 1u << 7, 1054, 364},
        {"CFF keeps Windows values", true, 1u << 17, 1u << 7, 1000, 300},
        // hhea 2000 - 0 + 0 exceeds 1300 by 700.
        {"hhea taller", false, 0, 0, 1700, 300},
        {"Korean Johab", false, 1u << 21, 0, 1195, 495},
        {"code page 22 is not CJK", false, 1u << 22, 0, 1700, 300},
    };
    for (const auto& row : rows) {
        FaceLineValues v = typo;
        v.m_is_cff = row.cff;
        v.m_code_page_range1 = row.code_pages;
        v.m_fs_selection = row.fs_selection;
        Int32 ascent = 0, descent = 0;
        FontLineExtent(v, ascent, descent);
        EXPECT_EQ(ascent, row.ascent) << row.name;
        EXPECT_EQ(descent, row.descent) << row.name;
    }
}

TEST(LayoutFontMetricsScript, SizesAndShifts) {
    FaceLineValues os2;
    os2.m_has_os2 = true;
    os2.m_units_per_em = 2048;
    os2.m_superscript_y_size = 1434;
    os2.m_superscript_y_offset = 983;
    os2.m_subscript_y_size = 1434;
    os2.m_subscript_y_offset = 286;
    const auto sup = ScriptPosition::e_superscript, sub = ScriptPosition::e_subscript;
    const struct {
        ScriptPosition position;
        Int32 mode;
        const FaceLineValues* face;
        // Sizes count 1/64 pt and shifts 1/40 pt, negative upwards. Mode 2 scales 640 by 0.6666 to
        // 426.6, rounded to 427, and lifts by 5 pt, which is -200.
        Int32 size;
        double scale;
        Int32 shift;
    } rows[] = {
        {ScriptPosition::e_normal, 2, &os2, 640, 1.0, 0},
        {sup, 2, nullptr, 427, 0.6666, -200},
        {sub, 2, nullptr, 427, 0.6666, 80},
        {sup, 3, nullptr, 422, 0.66, -120},
        {sub, 3, nullptr, 422, 0.66, 100},
        // No OS/2: min(4, 0.4 * 9) = 3.6 pt up; min(2, 0.4 * 2) = 0.8 pt down.
        {sup, 0, nullptr, 384, 0.6, -144},
        {sub, 0, nullptr, 384, 0.6, 32},
        // Mode 1 takes the face's own sizes: 10 * 1434 / 2048 * 64 = 448.1.
        // The shift is bounded by the line: up min(4.8, 0.33 * 9) = 2.97 pt,
        // down min(1.40, (1 - 1434 / 2048) * 2) = 0.60 pt.
        {sup, 1, &os2, 448, 1434.0 / 2048, -119},
        {sub, 1, &os2, 448, 1434.0 / 2048, 24},
    };
    for (const auto& row : rows) {
        double scale = 0;
        EXPECT_EQ(ScaledFontSize(10, row.position, row.mode, row.face, scale), row.size) << row.mode;
        EXPECT_DOUBLE_EQ(scale, row.scale) << row.mode;
        // Face line metrics of 9 pt above and 2 pt below the baseline.
        EXPECT_EQ(ScriptBaselineShift(10, row.position, row.mode, row.face, 9, 2), row.shift) << row.mode;
    }
}

using LayoutFontMetricsFaces = test::LayoutFontFixture;

// A face handed out twice is kept once, and outlives its last other owner.
TEST_F(LayoutFontMetricsFaces, UsedFacesKeptOnceAndAlive) {
    UsedFaceList used;
    std::weak_ptr<FT::FreeTypeFace> watch;
    {
        // Both local owners end with this block, so afterwards only the list can keep the faces
        // alive.
        FT::FreeTypeFacePtr a = MakeFace(), b = MakeFace();
        watch = a;
        EXPECT_EQ(used.Record(a), a);
        used.Record(a);
        used.Record(b);
        // Null is not recorded: four calls leave two faces.
        used.Record(nullptr);
    }
    EXPECT_EQ(used.Faces().size(), 2u);
    EXPECT_FALSE(watch.expired());
}

}  // namespace
}  // namespace kzr::Layout
