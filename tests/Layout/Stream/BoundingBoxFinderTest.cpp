// The bounding-box finder: what each operation adds, transforms, and arcs
// measured against MuPDF's bounding-box device on the same arcs drawn as SVG.
#include "Layout/Stream/BoundingBoxFinder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "Layout/Style/ImageDescription.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

void ExpectBox(const BBoxFindingStream& finder, Int32 x, Int32 y, Int32 width, Int32 height) {
    const LayoutRect box = finder.BoundingBox();
    EXPECT_EQ(box.x, x);
    EXPECT_EQ(box.y, y);
    EXPECT_EQ(box.width, width);
    EXPECT_EQ(box.height, height);
}

TEST(BBoxFindingStream, MovesAloneMarkNothing) {
    BBoxFindingStream finder;
    ExpectBox(finder, 0, 0, 0, 0);
    EXPECT_FALSE(finder.Started());
    finder.MoveTo(100000, -5000);
    finder.MoveTo(7, 7);
    ExpectBox(finder, 0, 0, 0, 0);
    EXPECT_FALSE(finder.Started());
    // The box starts where the pen is when something first marks.
    finder.LineTo(40, 0);
    ExpectBox(finder, 100007, -4993, 40, 0);
}

TEST(BBoxFindingStream, EachOperationAddsWhatItMarks) {
    {
        BBoxFindingStream finder;
        finder.MoveTo(100, 200);
        finder.LineTo(40, 0);
        ExpectBox(finder, 100, 200, 40, 0);
    }
    {
        // The ends and the midpoint of the control points: 100 high, where the
        // curve itself is 75.
        BBoxFindingStream finder;
        finder.CurveTo(CurveSegment{0, 100, 100, 100, 100, 0});
        ExpectBox(finder, 0, 0, 100, 100);
        EXPECT_EQ(finder.CurrentX(), 100);
    }
    {
        // The midpoint is divided toward zero: (-3 + 0) / 2 is -1.
        BBoxFindingStream finder;
        finder.CurveTo(CurveSegment{-3, -3, 0, 0, 10, 10});
        ExpectBox(finder, -1, -1, 11, 11);
    }
    {
        BBoxFindingStream finder;
        finder.QuadTo(QuadSegment{50, -80, 100, 0});
        ExpectBox(finder, 0, -80, 100, 80);
    }
    {
        // A rectangle leaves the pen where it was; a negative size still counts.
        BBoxFindingStream finder;
        finder.MoveTo(10, 10);
        finder.Rect(5, 5, -20, 30);
        ExpectBox(finder, -5, 15, 20, 30);
        EXPECT_EQ(finder.CurrentX(), 10);
        EXPECT_EQ(finder.CurrentY(), 10);
    }
    {
        // Three tiles across, mirrored or not.
        BBoxFindingStream finder;
        ImageDescription image;
        image.m_width = 10;
        image.m_height = 20;
        image.m_num_tiles_x = -3;
        image.m_num_tiles_y = 1;
        finder.OnImage(image);
        ExpectBox(finder, 0, 0, 30, 20);
    }
}

TEST(BBoxFindingStream, GlyphOriginsFollowTheStretchRoundedToEven) {
    struct Case {
        Int32 glyph_x;
        Int32 counted_x;
    };
    for (const Case& c : {Case{3, 2}, Case{5, 2}, Case{7, 4}, Case{-3, -2}}) {
        BBoxFindingStream finder;
        TextState state;
        state.m_horizontal_stretch = 0.5;
        finder.SetTextState(state);
        PositionedGlyph glyph;
        glyph.m_x = c.glyph_x;
        glyph.m_y = 4;
        finder.AddGlyphs(PositionedGlyphSpan{&glyph, 1});
        const LayoutRect box = finder.BoundingBox();
        EXPECT_EQ(box.x + (c.counted_x < 0 ? 0 : box.width), c.counted_x) << c.glyph_x;
        EXPECT_EQ(box.height, 4);
        EXPECT_EQ(finder.CurrentX(), 0);
    }
}

TEST(BBoxFindingStream, MarkersCountByKind) {
    struct Case {
        Int32 kind;
        bool count_kind8;
        bool counts;
    };
    const Case cases[] = {{1, false, true}, {2, false, true}, {3, false, false},
                          {8, false, false}, {8, true, true}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        BBoxFindingStream finder(c.count_kind8);
        finder.MoveTo(7, 9);
        finder.OnBoundingBox(1, 1, 50, 60, c.kind);
        EXPECT_TRUE(finder.Started());
        if (c.counts) {
            ExpectBox(finder, 8, 10, 50, 60);
        } else {
            ExpectBox(finder, 7, 9, 0, 0);
        }
    }
}

TEST(BBoxFindingStream, PushedTransformsTurnAboutThePen) {
    BBoxFindingStream finder;
    finder.PushTransform("turn", Common::Matrix2D(0, 1, -1, 0, 0, 0));
    finder.LineTo(100, 0);
    ExpectBox(finder, 0, 0, 0, 100);

    // About the pen at (10, 0): the pen's own point stays; the rectangle's
    // four corners are turned.
    BBoxFindingStream about;
    about.MoveTo(10, 0);
    about.PushTransform("turn", Common::Matrix2D(0, 1, -1, 0, 0, 0));
    about.Rect(0, 0, 20, 10);
    ExpectBox(about, 0, 0, 10, 20);
    about.PopTransform("turn");
    about.LineTo(5, 0);
    ExpectBox(about, 0, 0, 15, 20);
    // A pop without its push is damage, not a crash.
    about.PopTransform("none");
    about.PopTransform("none");
}

TEST(BBoxFindingStream, ExtremeValuesNeitherOverflowNorWrap) {
    BBoxFindingStream finder;
    for (int i = 0; i < 4; ++i) finder.MoveTo(INT_MAX, INT_MIN);
    finder.LineTo(INT_MAX, INT_MIN);
    finder.Rect(INT_MIN, INT_MAX, INT_MIN, INT_MAX);
    ImageDescription image;
    image.m_width = INT_MAX;
    image.m_height = INT_MIN;
    image.m_num_tiles_x = INT_MIN;
    image.m_num_tiles_y = INT_MIN;
    finder.OnImage(image);
    // Far off in 64 bits, read back clamped.
    const LayoutRect box = finder.BoundingBox();
    EXPECT_EQ(box.x, INT_MAX);
    EXPECT_EQ(box.y, INT_MIN);
    EXPECT_GE(box.width, 0);
    EXPECT_GE(box.height, 0);
    finder.PushTransform("nan", Common::Matrix2D(NAN, 0, 0, INFINITY, 0, 0));
    finder.LineTo(1, 1);
    finder.ArcTo(ArcSegment{INT_MAX, INT_MIN, INT_MIN, INT_MAX, NAN, 77});
}

// The arc drawn by MuPDF from an SVG whose group flips y, so that the flags
// and the negated rotation and dy mean there what they mean for us; its
// bounding-box device at 10 pixels a unit.
bool MuPDFArcBox(const support::ScratchDir& dir, const ArcSegment& arc, double box[4]) {
    std::ostringstream svg;
    svg.precision(17);
    // Flags outside 1 to 4 read as 1.
    const bool large = arc.m_flags != eArcSmallSweep && arc.m_flags != eArcSmallNoSweep;
    const bool sweep = arc.m_flags != eArcLargeNoSweep && arc.m_flags != eArcSmallNoSweep;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" height=\"20000\" viewBox=\"0 0 20000 20000\">"
        << "<g transform=\"translate(10000,10000) scale(1,-1)\"><path fill=\"black\" d=\"M 0 0 A " << arc.m_rx << ' '
        << arc.m_ry << ' ' << (-arc.m_rotation * 180.0 / M_PI) << ' ' << (large ? 1 : 0) << ' ' << (sweep ? 1 : 0)
        << ' ' << arc.m_dx << ' ' << -arc.m_dy << " Z\"/></g></svg>";
    const std::string file = dir.Write("arc.svg", svg.str());
    const support::CommandResult r =
        support::RunCommand({"mutool", "draw", "-r", "720", "-F", "bbox", "-o", "-", file}, support::ErrorOutput::e_discard);
    std::smatch m;
    const std::regex page("<page bbox=\"(-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)\"");
    if (r.status != 0 || !std::regex_search(r.output, m, page)) {
        ADD_FAILURE() << "mutool: " << r.status << "\n" << r.output;
        return false;
    }
    for (int i = 0; i < 4; ++i) box[i] = std::stod(m[i + 1].str()) / 10.0 - 10000.0;
    return true;
}

TEST(BBoxFindingStream, ArcsMatchMuPDFsBoundingBoxes) {
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    const double kQuarter = M_PI / 2;
    const ArcSegment arcs[] = {
        {500, 500, 1000, 0, 0, eArcLargeSweep},          // a half circle below the chord
        {500, 500, 1000, 0, 0, eArcLargeNoSweep},        // ... above it
        {10, 10, 1000, 0, 0, eArcSmallSweep},            // radii scaled up to 500
        {1000, 1000, 1000, 1000, 0, eArcLargeSweep},     // three quarters of a circle
        {1000, 1000, 1000, 1000, 0, eArcSmallNoSweep},   // one quarter: the ends alone
        {1500, 600, 700, -900, 0.4, eArcLargeNoSweep},   // turned ellipse
        {1500, 600, 700, -900, -1.1, eArcSmallSweep},
        {1200, 400, -300, 1700, kQuarter, eArcLargeSweep},
        {2000, 700, 1800, 300, 2.5, 99},                 // unknown flags read as 1
    };
    support::ScratchDir dir("kzr-bbox-arc");
    for (const ArcSegment& arc : arcs) {
        SCOPED_TRACE(::testing::Message() << arc.m_rx << ' ' << arc.m_ry << ' ' << arc.m_dx << ' ' << arc.m_dy << ' '
                                          << arc.m_rotation << ' ' << arc.m_flags);
        double want[4];
        ASSERT_TRUE(MuPDFArcBox(dir, arc, want));
        BBoxFindingStream finder;
        finder.ArcTo(arc);
        const LayoutRect box = finder.BoundingBox();
        EXPECT_NEAR(box.x, want[0], 1.0);
        EXPECT_NEAR(box.y, want[1], 1.0);
        EXPECT_NEAR(box.x + box.width, want[2], 1.0);
        EXPECT_NEAR(box.y + box.height, want[3], 1.0);
        EXPECT_EQ(finder.CurrentX(), arc.m_dx);
        EXPECT_EQ(finder.CurrentY(), arc.m_dy);
    }
}

TEST(BBoxFindingStream, DegenerateArcsCountTheirEnds) {
    const ArcSegment arcs[] = {{0, 100, 50, 60, 0, 1}, {100, 0, 50, 60, 0, 1}, {100, 100, 0, 0, 0, 1}};
    for (const ArcSegment& arc : arcs) {
        BBoxFindingStream finder;
        finder.ArcTo(arc);
        ExpectBox(finder, 0, 0, arc.m_dx, arc.m_dy);
    }
}

}  // namespace
}  // namespace kzr::Layout
