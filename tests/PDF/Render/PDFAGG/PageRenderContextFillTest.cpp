#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "PDF/Content/GStateShadow.h"
#include "PDF/Content/GlyphPathElement.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace fill_setup_test {

using kzr::Int8;
using kzr::UInt32;
using kzr::UInt8;
using kzr::Common::Matrix2D;
using namespace kzr::PDF;
using kzr::PDF::fill_testing::Black;
using kzr::PDF::fill_testing::FillPage;
using kzr::PDF::fill_testing::FillPath;
using kzr::PDF::fill_testing::FillPathElement;

// A hinter whose answers the test chooses, recording what it was asked.
class ScriptedHinter final : public PathHinter
{
public:
    bool hint_result = false;
    bool empty = false;
    int32_t kind = e_curved_kind;
    double hinted_width = 0;
    std::vector<uint8_t> ops;
    std::vector<double> coords;

    int fills = 0, strokes = 0;
    uint32_t flags_seen = 0;
    double width_given = 0;
    Matrix2D matrix_given;

    uint32_t GetPassFlags() const override { return m_flags; }
    bool HintFill(const Element&, const Matrix2D& m) override
    {
        ++fills;
        return Record(m);
    }
    bool HintStroke(const Element&, const Matrix2D& m, double w) override
    {
        ++strokes;
        width_given = w;
        return Record(m);
    }
    bool HintQuad(double*) override { return false; }
    void PushClip() override {}
    void PopClip() override {}
    void PushOffset(int32_t, int32_t) override {}
    void PopOffset() override {}
    bool IsStrokeMode() const override { return strokes > 0; }
    bool IsEmpty() const override { return empty; }
    bool IsHinted() const override { return m_hinted; }
    int32_t GetShapeKind() const override { return kind; }
    double GetStrokeWidth() const override { return hinted_width; }
    PathHintView<uint8_t> GetHintedOps() const override { return {ops.data(), uint32_t(ops.size())}; }
    PathHintView<double> GetHintedCoords() const override { return {coords.data(), uint32_t(coords.size())}; }
    Rect GetHintedBBox() const override { return Rect(); }
    PathHintView<uint8_t> GetOps() const override { return {}; }
    PathHintView<double> GetCoords() const override { return {}; }
    Rect GetBBox() const override { return Rect(); }

protected:
    void StartPass(const Element&, bool) override { m_hinted = false; }
    void AddPassFlags(uint32_t f) override { m_flags |= f; }
    void EndPass() override { m_flags = 0; }

private:
    bool Record(const Matrix2D& m)
    {
        flags_seen = m_flags;
        matrix_given = m;
        m_hinted = hint_result;
        return m_hinted;
    }
    uint32_t m_flags = 0;
    bool m_hinted = false;
};

// A context with identity render matrix and a rasteriser clipped to a
// 100 x 100 page.
struct FillRig
{
    FillRig()
    {
        ctx.m_page_rect = Rect(0, 0, 100, 100);
        ras.ClipBox(0, 0, 100, 100);
    }
    // Cell extents (min x, min y, max x, max y), or all -1 without cells.
    std::vector<int> Extents()
    {
        if (!ras.RewindScanlines()) return {-1, -1, -1, -1};
        return {ras.MinX(), ras.MinY(), ras.MaxX(), ras.MaxY()};
    }
    PageRenderContext ctx{nullptr};
    AggRasterizer ras;
};

FillPath Star()
{
    return FillPath().M(50, 5).L(76.5, 86.4).L(7.2, 36.1).L(92.8, 36.1).L(23.5, 86.4).H();
}

TEST(PrepareFill, ElementPathThroughTheRenderMatrix)
{
    for (bool winding : {true, false}) {
        FillRig s;
        FillPathElement el(Star());
        el.m_winding = winding;
        s.ctx.m_render_matrix = Matrix2D(0.5, 0, 0, 0.5, 10, 20);
        s.ctx.PrepareFill(el, s.ras, true);
        EXPECT_EQ(s.ras.GetFillRule(), winding ? AggRasterizer::kNonZero : AggRasterizer::kEvenOdd);
        EXPECT_EQ(s.Extents(), (std::vector<int>{13, 22, 56, 63}));
        FillPage page(100, 100);
        AggScanlineP8 sl;
        AggRenderScanlinesAASolid(s.ras, sl, page.ren, Black());
        // The centre of the star: wound twice, empty by the even-odd rule.
        EXPECT_EQ(page.Coverage(35, 46), winding ? 255 : 0);
    }
}

// A path without a segment loads nothing, and what the rasteriser held
// before is gone.
TEST(PrepareFill, EmptyPathsLoadNothing)
{
    const FillPath paths[] = {FillPath(), FillPath().M(5, 5), FillPath().M(5, 5).M(6, 6).H(),
                              FillPath().Op(2, {1})};
    for (const FillPath& p : paths) {
        FillRig s;
        s.ras.MoveTo(1, 1);
        s.ras.LineTo(50, 1);
        s.ras.LineTo(50, 50);
        FillPathElement el(p);
        s.ctx.PrepareFill(el, s.ras, true);
        EXPECT_EQ(s.Extents(), (std::vector<int>{-1, -1, -1, -1})) << p.ops.size();
    }
}

// A device path from the hinter replaces the element's: straight kinds go
// in as path data, curved ones through the curve feed without the render
// matrix, which is put back afterwards.
TEST(PrepareFill, HintedDevicePaths)
{
    struct Case { int32_t kind; std::vector<uint8_t> ops; std::vector<double> coords; std::vector<int> extents; };
    const Case cases[] = {
        {PathHinter::e_rect_kind, {1, 2, 2, 2}, {10, 10, 30, 10, 30, 20, 10, 20}, {10, 10, 30, 20}},
        {PathHinter::e_polygon_kind, {1, 2, 2, 6, 1, 2, 2}, {10, 10, 30, 10, 30, 20, 60, 60, 70, 60, 70, 80},
         {10, 10, 70, 80}},
        {PathHinter::e_curved_kind, {1, 3, 6}, {10, 10, 90, 10, 90, 50, 10, 50}, {10, 10, 70, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FillRig s;
        ScriptedHinter hinter;
        hinter.hint_result = true;
        hinter.kind = c.kind;
        hinter.ops = c.ops;
        hinter.coords = c.coords;
        s.ctx.mp_hinter = &hinter;
        const Matrix2D m(2, 0, 0, 2, 3, 4);
        s.ctx.m_render_matrix = m;
        FillPathElement el(Star());
        s.ctx.PrepareFill(el, s.ras, true);
        EXPECT_EQ(hinter.fills, 1);
        EXPECT_TRUE(hinter.matrix_given == m);
        EXPECT_TRUE(s.ctx.m_render_matrix == m);
        EXPECT_EQ(s.Extents(), c.extents);
    }
}

TEST(PrepareFill, HintingPassFlags)
{
    struct Case { bool hint, grid_fit, anti_aliasing; int fills; uint32_t flags; };
    const Case cases[] = {
        {true, false, true, 1, 0},
        {true, true, true, 1, PathHinter::e_grid_fit},
        {true, false, false, 1, PathHinter::e_no_anti_alias},
        {true, true, false, 1, PathHinter::e_grid_fit | PathHinter::e_no_anti_alias},
        {false, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        FillRig s;
        ScriptedHinter hinter;
        s.ctx.mp_hinter = &hinter;
        s.ctx.m_thin_line_hinting = c.grid_fit;
        s.ctx.m_anti_aliasing = c.anti_aliasing;
        FillPathElement el(Star());
        s.ctx.PrepareFill(el, s.ras, c.hint);
        EXPECT_EQ(hinter.fills, c.fills);
        EXPECT_EQ(hinter.flags_seen, c.flags);
        EXPECT_EQ(hinter.GetPassFlags(), 0u) << "the pass ends with the call";
        // Not hinted: the element's own path.
        EXPECT_EQ(s.Extents(), (std::vector<int>{7, 5, 92, 86}));

        hinter.empty = true;
        s.ctx.PrepareFill(el, s.ras, c.hint);
        EXPECT_EQ(s.Extents(), (std::vector<int>{-1, -1, -1, -1}));
    }
}

// A stroke element: a horizontal line through the middle of the page.
FillPathElement Line(double width)
{
    FillPathElement el(FillPath().M(10, 50.5).L(90, 50.5));
    el.m_stroke = true;
    el.m_fill = false;
    el.m_gs.SetLineWidth(width);
    return el;
}

// Width rules: the device width of the stroke that goes to the generator.
TEST(PrepareStroke, WidthRules)
{
    struct Case {
        const char* what;
        double scale, width;
        bool hint, grid_fit, widen, glyph, dot;
        double factor, thin_line_scale, expected;
    };
    const Case cases[] = {
        {"hairline, grid fit and hint", 1, 0, true, true, true, false, false, 1, 1, 1.4},
        {"hairline, grid fit without hint", 1, 0, false, true, true, false, false, 1, 1, 0.35},
        {"hairline", 1, 0, true, false, true, false, false, 1, 1, 0.35},
        {"hairline, thin-line scale 3", 1, 0, false, false, true, false, false, 1, 3, 1.05},
        {"hairline, thin-line scale 3, grid fit", 1, 0, true, true, true, false, false, 1, 3, 2.4},
        {"hairline, factor 0.25", 1, 0, false, false, true, false, false, 0.25, 1, 0.175},
        {"hairline at scale 4", 4, 0, false, false, true, false, false, 1, 1, 0.35},
        {"dot", 1, 0, false, false, true, false, true, 1, 1, 1.4},
        {"dot, thin-line scale 2", 1, 0, false, false, true, false, true, 1, 2, 0.7 * 3.4},
        {"dot, thin-line scale 0.5", 1, 0, false, false, true, false, true, 1, 0.5, 0.175 * 4},
        {"dot, thin-line scale 7", 1, 0, false, false, true, false, true, 1, 7, 0.35 * 7},
        {"half a pixel, widened", 1, 0.5, false, false, true, false, false, 1, 1, 1.0},
        {"half a pixel, glyph outline", 1, 0.5, false, false, true, true, false, 1, 1, 0.5},
        {"half a pixel, widening off", 1, 0.5, false, false, false, false, false, 1, 1, 0.5},
        {"half a pixel, factor 0.25", 1, 0.5, false, false, true, false, false, 0.25, 1, 0.5},
        {"half a pixel, factor 1.5", 1, 0.5, false, false, true, false, false, 1.5, 1, 1.0},
        {"a quarter at scale 2", 2, 0.25, false, false, true, false, false, 1, 1, 1.0},
        {"one pixel", 1, 1, false, false, true, false, false, 1, 1, 1.0},
        {"three", 1, 3, true, true, true, false, false, 1, 1, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillRig s;
        s.ctx.m_render_matrix = Matrix2D(c.scale, 0, 0, c.scale, 0, 0);
        s.ctx.m_thin_line_hinting = c.grid_fit;
        s.ctx.m_thin_stroke_adjustment = c.widen;
        s.ctx.m_thin_line_scale = c.thin_line_scale;
        // The widths as they go to the hinter: the context's own hinter
        // would fit them to whole pixels.
        s.ctx.mp_hinter = nullptr;
        FillPathElement el = Line(c.width);
        if (c.dot) el.m_path = FillPath().M(20, 20).L(20, 20);
        GlyphPathElement glyph(el);
        glyph.SetPath(el.GetPathTypes(), el.GetPathTypesCount(), el.GetPathPoints(), el.GetPathPointCount());
        glyph.SetFlags(false, true, false);
        const Element& stroked = c.glyph ? static_cast<const Element&>(glyph) : el;
        s.ctx.PrepareStroke(stroked, s.ras, c.hint, true, nullptr, c.factor);
        // The matrix scale is taken along the diagonal with 0.707106781, so
        // it is the scale to within 3e-10.
        EXPECT_NEAR(s.ctx.m_fill.m_stroke.GetWidth() * c.scale, c.expected, 1e-8);
        EXPECT_NEAR(s.ctx.m_fill.m_stroke_generator.GetParams().GetWidth() * c.scale, c.expected, 1e-8);
        EXPECT_NEAR(s.ctx.m_fill.m_stroke.m_approx_scale, c.scale, 1e-8);
        EXPECT_NEAR(s.ctx.m_fill.m_stroke_curves.GetApproximationScale(), c.scale, 1e-8);
    }
}

// The width shows in the coverage: a column across the line holds the
// device width.
TEST(PrepareStroke, WidthsReachTheCoverage)
{
    struct Case { double width, override_width, expected; };
    const Case cases[] = {{0, -1, 0.35}, {0.5, -1, 1.0}, {4, -1, 4.0}, {7, 2.5, 2.5}};
    for (const Case& c : cases) {
        FillRig s;
        FillPathElement el = Line(c.width);
        s.ctx.PrepareStroke(el, s.ras, false, true, c.override_width < 0 ? nullptr : &c.override_width, 1.0);
        FillPage page(100, 100);
        AggScanlineP8 sl;
        AggRenderScanlinesAASolid(s.ras, sl, page.ren, Black());
        int sum = 0;
        for (int y = 0; y < 100; ++y) sum += page.Coverage(50, y);
        EXPECT_NEAR(sum / 255.0, c.expected, 0.01) << c.width;
    }
}

// Curves of strokes wider than a device pixel are flattened with the angle
// tolerance 0.2; thinner strokes leave the tolerance as it was.
TEST(PrepareStroke, WideStrokesGetTheAngleTolerance)
{
    FillRig s;
    FillPathElement thin = Line(0.5);
    s.ctx.PrepareStroke(thin, s.ras, false, true, nullptr, 1.0);
    EXPECT_EQ(s.ctx.m_fill.m_stroke_curves.GetAngleTolerance(), 0.0);
    FillPathElement wide = Line(1.5);
    s.ctx.PrepareStroke(wide, s.ras, false, true, nullptr, 1.0);
    EXPECT_EQ(s.ctx.m_fill.m_stroke_curves.GetAngleTolerance(), 0.2);
    s.ctx.PrepareStroke(thin, s.ras, false, true, nullptr, 1.0);
    EXPECT_EQ(s.ctx.m_fill.m_stroke_curves.GetAngleTolerance(), 0.2);
}

// Graphics-state caps 0 butt, 1 round, 2 square and joins 0 miter, 1 round,
// 2 bevel become the generator's codes; another value keeps the code of the
// stroke before.
TEST(PrepareStroke, CapsJoinsAndMiterLimit)
{
    FillRig s;
    struct Case { int cap, join; int32_t stroke_cap, stroke_join; };
    const Case cases[] = {
        {0, 0, AggStroke::e_butt_cap, AggStroke::e_miter_join_revert},
        {1, 1, AggStroke::e_round_cap, AggStroke::e_round_join},
        {2, 2, AggStroke::e_square_cap, AggStroke::e_bevel_join},
        {3, -1, AggStroke::e_square_cap, AggStroke::e_bevel_join},
        {1, 0, AggStroke::e_round_cap, AggStroke::e_miter_join_revert},
        {9, 7, AggStroke::e_round_cap, AggStroke::e_miter_join_revert},
    };
    for (const Case& c : cases) {
        FillPathElement el = Line(2);
        el.m_gs.SetLineCap(c.cap);
        el.m_gs.SetLineJoin(c.join);
        el.m_gs.SetMiterLimit(3.5);
        s.ctx.PrepareStroke(el, s.ras, false, true, nullptr, 1.0);
        EXPECT_EQ(s.ctx.m_fill.m_stroke.m_line_cap, c.stroke_cap) << c.cap;
        EXPECT_EQ(s.ctx.m_fill.m_stroke.m_line_join, c.stroke_join) << c.join;
        EXPECT_EQ(s.ctx.m_fill.m_stroke.m_miter_limit, 3.5);
        EXPECT_EQ(s.ctx.m_fill.m_stroke_generator.GetParams().m_line_cap, c.stroke_cap);
    }
}

// What the dash generator is given for a dash array, and whether anything
// is drawn.
TEST(PrepareStroke, DashArrays)
{
    struct Case {
        const char* what;
        std::vector<double> dashes;
        int cap;
        std::vector<double> values;  // the generator's dash values
        bool drawn;
    };
    std::vector<double> forty;
    for (int i = 1; i <= 40; ++i) forty.push_back(i);
    const std::vector<double> first32(forty.begin(), forty.begin() + 32);
    const Case cases[] = {
        {"odd count used twice", {3}, 0, {3, 3}, true},
        {"three values", {1, 2, 3}, 0, {1, 2, 3, 1, 2, 3}, true},
        {"zero on-length, butt caps: w / 100", {0, 4}, 0, {0.02, 4}, true},
        {"zero on-length, square caps: w / 100", {0, 4}, 2, {0.02, 4}, true},
        // A zero-length dash with round caps keeps its length and is
        // painted as a dot.
        {"zero on-length, round caps: stays 0", {0, 4}, 1, {0, 4}, true},
        // Values that add up to nothing: the line is stroked solid.
        {"zero on and off", {0, 0}, 0, {0, 0}, true},
        {"all zero", {0, 0, 0}, 1, {0, 0, 0, 0, 0, 0}, true},
        {"forty values: the first 32 kept", forty, 0, first32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillRig s;
        FillPathElement el = Line(2);
        el.m_gs.SetLineCap(c.cap);
        el.m_gs.SetDashPattern(c.dashes, 0);
        s.ctx.PrepareStroke(el, s.ras, false, true, nullptr, 1.0);
        const AggDashGenerator& gen = s.ctx.m_fill.m_dash_generator;
        ASSERT_EQ(gen.GetDashCount(), c.values.size());
        for (unsigned i = 0; i < gen.GetDashCount(); ++i) EXPECT_NEAR(gen.GetDashValue(i), c.values[i], 1e-12) << i;
        EXPECT_EQ(s.Extents()[0] >= 0, c.drawn);
    }
}

// A dash pattern along the line: [3] on from 10 to 13, off to 16, ...
TEST(PrepareStroke, DashedCoverage)
{
    FillRig s;
    FillPathElement el = Line(2);
    el.m_gs.SetDashPattern({3}, 1);
    s.ctx.PrepareStroke(el, s.ras, false, true, nullptr, 1.0);
    FillPage page(100, 100);
    AggScanlineP8 sl;
    AggRenderScanlinesAASolid(s.ras, sl, page.ren, Black());
    // Phase 1: on from 10 to 12, off 12 to 15, on 15 to 18, ...
    std::vector<int> row;
    for (int x = 8; x < 24; ++x) row.push_back(page.Coverage(x, 50) > 128);
    EXPECT_EQ(row, (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}));
}

// Dash arrays the generator cannot walk, and paths too long for their dash
// period, are stroked solid.
TEST(PrepareStroke, UnusableDashesStrokeSolid)
{
    auto solid_extents = [] {
        FillRig s;
        FillPathElement el = Line(2);
        s.ctx.PrepareStroke(el, s.ras, false, true, nullptr, 1.0);
        return s.Extents();
    };
    const std::vector<int> solid = solid_extents();
    ASSERT_EQ(solid, (std::vector<int>{10, 49, 90, 51}));

    // A graphics state that takes any array (a shadow over the element's).
    for (const std::vector<double>& bad : {std::vector<double>{-2, 1}, std::vector<double>{1, -0.5, 2}}) {
        FillRig s;
        FillPathElement el = Line(2);
        GStateShadow shadow(&el.m_gs);
        shadow.SetDashPattern(bad, 0);
        el.mp_gs = &shadow;
        s.ctx.PrepareStroke(el, s.ras, false, true, nullptr, 1.0);
        EXPECT_EQ(s.Extents(), solid);
    }
    // Values that add up to nothing.
    for (const std::vector<double>& zeros : {std::vector<double>{0, 0}, std::vector<double>{0}, std::vector<double>{0, 0, 0}}) {
        FillRig s;
        FillPathElement el = Line(2);
        el.m_gs.SetDashPattern(zeros, 3);
        s.ctx.PrepareStroke(el, s.ras, false, true, nullptr, 1.0);
        EXPECT_EQ(s.Extents(), solid) << zeros.size();
    }
    // 80 units with a period of 0.0002: more than 100,000 periods.
    FillRig s;
    FillPathElement el = Line(2);
    el.m_gs.SetDashPattern({0.0001, 0.0001}, 0);
    s.ctx.PrepareStroke(el, s.ras, false, true, nullptr, 1.0);
    EXPECT_EQ(s.Extents(), solid);
    FillPage page(100, 100);
    AggScanlineP8 sl;
    AggRenderScanlinesAASolid(s.ras, sl, page.ren, Black());
    EXPECT_EQ(page.Coverage(50, 50), 255);
}

// A dashed stroke starts from the generator's defaults: a cap value that
// maps to nothing leaves it butt (and a join, miter), whatever the last
// plain stroke used.
TEST(PrepareStroke, DashedStrokesStartFromDefaultParameters)
{
    FillRig s;
    FillPathElement round = Line(4);
    round.m_gs.SetLineCap(1);
    s.ctx.PrepareStroke(round, s.ras, false, true, nullptr, 1.0);
    EXPECT_EQ(s.ctx.m_fill.m_stroke_generator.GetParams().m_line_cap, AggStroke::e_round_cap);
    FillPathElement dashed = Line(4);
    dashed.m_gs.SetLineCap(5);
    dashed.m_gs.SetLineJoin(9);
    dashed.m_gs.SetDashPattern({5, 5}, 0);
    s.ctx.PrepareStroke(dashed, s.ras, false, true, nullptr, 1.0);
    EXPECT_EQ(s.ctx.m_fill.m_stroke_generator.GetParams().m_line_cap, AggStroke::e_butt_cap);
    EXPECT_EQ(s.ctx.m_fill.m_stroke_generator.GetParams().m_line_join, AggStroke::e_miter_join);
    EXPECT_EQ(s.ctx.m_fill.m_stroke.m_line_cap, AggStroke::e_round_cap);
}

// The hinter is asked for a stroke only with the hint byte and grid fit, a
// device width up to 10, an element only stroked and a matrix that scales
// both axes alike; its hinted stroke is drawn in device space with its
// width, and the matrix is put back only when asked.
TEST(PrepareStroke, HintedStrokes)
{
    struct Case {
        const char* what;
        bool hint, grid_fit, filled, clip;
        Matrix2D m;
        double width;
        int strokes;
    };
    const Case cases[] = {
        {"asked", true, true, false, false, Matrix2D(2, 0, 0, 2, 0, 0), 3, 1},
        {"rotated", true, true, false, false, Matrix2D(0, 2, -2, 0, 100, 0), 3, 1},
        {"no hint byte", false, true, false, false, Matrix2D(2, 0, 0, 2, 0, 0), 3, 0},
        {"no grid fit", true, false, false, false, Matrix2D(2, 0, 0, 2, 0, 0), 3, 0},
        {"wider than 10", true, true, false, false, Matrix2D(2, 0, 0, 2, 0, 0), 5.5, 0},
        {"filled", true, true, true, false, Matrix2D(2, 0, 0, 2, 0, 0), 3, 0},
        {"clipping", true, true, false, true, Matrix2D(2, 0, 0, 2, 0, 0), 3, 0},
        {"x scaled apart", true, true, false, false, Matrix2D(2, 0, 0, 2.1, 0, 0), 3, 0},
        {"y sheared", true, true, false, false, Matrix2D(2, 0.5, 0, 2, 0, 0), 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool restore : {false, true}) {
            FillRig s;
            ScriptedHinter hinter;
            hinter.hint_result = true;
            hinter.hinted_width = 3;
            hinter.ops = {1, 2};
            hinter.coords = {20, 30, 80, 30};
            s.ctx.mp_hinter = &hinter;
            s.ctx.m_thin_line_hinting = c.grid_fit;
            s.ctx.m_render_matrix = c.m;
            FillPathElement el = Line(c.width);
            el.m_fill = c.filled;
            el.m_clip = c.clip;
            s.ctx.PrepareStroke(el, s.ras, c.hint, restore, nullptr, 1.0);
            EXPECT_EQ(hinter.strokes, c.strokes);
            if (!c.strokes) {
                EXPECT_TRUE(s.ctx.m_render_matrix == c.m);
                continue;
            }
            EXPECT_EQ(hinter.flags_seen, uint32_t(PathHinter::e_grid_fit));
            EXPECT_NEAR(hinter.width_given, 2 * c.width, 1e-8);
            EXPECT_EQ(s.ctx.m_fill.m_stroke.GetWidth(), 3);
            EXPECT_EQ(s.ctx.m_fill.m_stroke.m_approx_scale, 1);
            EXPECT_TRUE(s.ctx.m_render_matrix == (restore ? c.m : Matrix2D()));
            // The hinted line in device space, 3 wide.
            EXPECT_EQ(s.Extents(), (std::vector<int>{20, 28, 80, 31}));
        }
    }
}

TEST(PrepareStroke, HintingPassFlags)
{
    struct Case { std::vector<double> dashes; bool anti_aliasing; uint32_t flags; };
    const Case cases[] = {
        {{}, true, PathHinter::e_grid_fit},
        {{2, 2}, true, PathHinter::e_grid_fit | PathHinter::e_dashed},
        {{}, false, PathHinter::e_grid_fit | PathHinter::e_no_anti_alias},
    };
    for (const Case& c : cases) {
        FillRig s;
        ScriptedHinter hinter;
        s.ctx.mp_hinter = &hinter;
        s.ctx.m_thin_line_hinting = true;
        s.ctx.m_anti_aliasing = c.anti_aliasing;
        FillPathElement el = Line(1);
        el.m_gs.SetDashPattern(c.dashes, 0);
        s.ctx.PrepareStroke(el, s.ras, true, true, nullptr, 1.0);
        EXPECT_EQ(hinter.flags_seen, c.flags);
    }
}

// With anti-aliasing off the set-ups mark the pass, and the context's own
// hinter then leaves the outline as it is: a filled rectangle on fractional
// coordinates keeps its partly covered edge pixels, and a stroke keeps its
// width; with anti-aliasing on both are fitted to the pixel grid.
TEST(PrepareFillAndStroke, AliasedOutlinesAreNotHinted)
{
    for (bool aa : {true, false}) {
        SCOPED_TRACE(aa ? "anti-aliased" : "aliased");
        FillRig s;
        ASSERT_NE(s.ctx.mp_hinter, nullptr);
        s.ctx.m_anti_aliasing = aa;
        s.ctx.m_thin_line_hinting = true;

        FillPathElement rect(FillPath().M(10.3, 20.4).L(60.6, 20.4).L(60.6, 50.7).L(10.3, 50.7).H());
        s.ctx.PrepareFill(rect, s.ras, true);
        EXPECT_EQ(s.ctx.mp_hinter->IsHinted(), aa);
        FillPage page(100, 100);
        AggScanlineP8 sl;
        AggRenderScanlinesAASolid(s.ras, sl, page.ren, Black());
        // The left and top edge pixels: cut at 0.3 and 0.4 of a pixel, or
        // moved onto whole pixels.
        const int left = page.Coverage(10, 30), top = page.Coverage(30, 20);
        if (aa) {
            EXPECT_TRUE(left == 0 || left == 255) << left;
            EXPECT_TRUE(top == 0 || top == 255) << top;
        } else {
            EXPECT_NEAR(left, 0.7 * 255, 2);
            EXPECT_NEAR(top, 0.6 * 255, 2);
        }

        FillRig t;
        t.ctx.m_anti_aliasing = aa;
        t.ctx.m_thin_line_hinting = true;
        FillPathElement line(FillPath().M(10, 40.3).L(90, 40.3));
        line.m_stroke = true;
        line.m_fill = false;
        line.m_gs.SetLineWidth(1.5);
        t.ctx.PrepareStroke(line, t.ras, true, true, nullptr, 1.0);
        EXPECT_EQ(t.ctx.mp_hinter->IsHinted(), aa);
        if (!aa) {
            EXPECT_EQ(t.ctx.m_fill.m_stroke.GetWidth(), 1.5);
        }
    }
}

// Coverage of the 100 x 100 page painted from ras.
std::vector<int> PageCoverage(AggRasterizer& ras)
{
    FillPage page(100, 100);
    AggScanlineP8 sl;
    AggRenderScanlinesAASolid(ras, sl, page.ren, Black());
    std::vector<int> out;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) out.push_back(page.Coverage(x, y));
    return out;
}

// Outline vertices of the open sub-path the stroke generator holds (the
// path's last).
size_t HeldOutline(AggStrokeGenerator& gen)
{
    gen.Rewind(0);
    size_t n = 0;
    double x, y;
    while (gen.Vertex(&x, &y) != AggCmd::kStop) ++n;
    return n;
}

// A solid or dashed stroke as PrepareStroke draws it (curves bounded by the
// clip box 0..100), beside the same stroke drawn whole: the context's
// pipeline read once more, its curves without a box, into a rasteriser of
// the same clip box.
struct BoundAndWhole
{
    std::vector<int> bound, whole;
    size_t bound_vertices = 0, whole_vertices = 0;
};

BoundAndWhole StrokeBoundAndWhole(const FillPathElement& el, const Matrix2D& m)
{
    BoundAndWhole r;
    FillRig s;
    s.ctx.m_render_matrix = m;
    s.ctx.PrepareStroke(el, s.ras, false, true, nullptr, 1.0);
    r.bound = PageCoverage(s.ras);
    r.bound_vertices = HeldOutline(s.ctx.m_fill.m_stroke_generator);
    EXPECT_FALSE(s.ctx.m_fill.m_stroke_curves.HasVisibleBox());
    EXPECT_EQ(s.ctx.m_fill.m_stroke_curves.GetWalkBound(), 0.0);
    std::vector<double> dashes;
    el.GetGState().GetDashArray(dashes);
    // The dashes' count of pieces starts again.
    s.ctx.m_fill.m_dash_generator.DashStart(el.GetGState().GetDashPhase());
    AggRasterizer ras;
    ras.ClipBox(0, 0, 100, 100);
    ras.AddStrokePath(dashes.empty() ? s.ctx.m_fill.m_stroke_source : s.ctx.m_fill.m_dashed_stroke_source, m);
    r.whole = PageCoverage(ras);
    r.whole_vertices = HeldOutline(s.ctx.m_fill.m_stroke_generator);
    return r;
}

// Solid strokes cut the curves their outline cannot bring into the clip
// box to chords, and draw the same pixels; curves whose joins, caps or
// stretched width reach the box stay whole, and dashed strokes keep their
// curves (a chord would shift every dash after it).
TEST(PrepareStroke, CurvesOffTheClipBoxBecomeChords)
{
    enum Cut { e_kept, e_cut, e_unchecked };
    struct Case
    {
        const char* what;
        FillPath path;
        double width;
        int cap, join;
        double miter;
        std::vector<double> dashes;
        Matrix2D mtx;
        Cut cut;  // of the last sub-path, when open and solid
    };
    const Case cases[] = {
        {"a far curve between lines, miter joins",
         FillPath().M(50, 50).L(-30, 50).C(-400, -300, -400, 400, -30, 60).L(50, 60), 4, 0, 0, 10, {}, Matrix2D(),
         e_cut},
        {"off the bottom through a matrix", FillPath().M(20, 20).L(20, 130).C(0, 400, 90, 400, 60, 130).L(60, 20),
         2, 2, 2, 4, {}, Matrix2D(0.8, 0, 0, 0.8, 5, 5), e_cut},
        {"closed, round joins", FillPath().M(50, 20).L(50, 80).L(-20, 80).C(-300, 300, -300, -300, -20, 20).H(), 3,
         0, 1, 10, {}, Matrix2D(), e_unchecked},
        // The miter at the curve's start points into the box, 15 px long:
        // within half width * miter limit, beyond half width + 1.
        {"a miter reaching into the box", FillPath().M(-60, 50).L(-8, 50).C(-46.6, 39.6, -80, 80, -60, 90), 4, 0, 0,
         10, {}, Matrix2D(), e_kept},
        // A corner of the square cap reaches half width * sqrt 2 along the
        // end's tangent, past half width * miter limit + 1.
        {"a square cap's corner in the box",
         FillPath().M(50, 50).L(-20, 50).C(-60, 20, -16.5, 60, -6.5, 70), 10, 2, 2, 1, {}, Matrix2D(), e_kept},
        // 8 x 1: the stroke is 16 device pixels wide across, 2 down.
        {"a stroke stretched across", FillPath().M(5, 50).L(-0.5, 50).C(-0.5, 20, -30, 20, -30, 50), 2, 0, 2, 1,
         {}, Matrix2D(8, 0, 0, 1, 0, 0), e_kept},
        {"dashed", FillPath().M(50, 40).L(-20, 40).C(-300, -200, -300, 300, -20, 60).L(50, 60), 2, 0, 0, 10, {3, 2},
         Matrix2D(), e_unchecked},
        // The dashes run out some 2.6e5 along the first curve (about 3e6
        // long): the curve after it, over the box, is never reached, whole
        // or as its chord.
        {"dashed, a curve past where the dashes run out",
         FillPath().M(50, 40).C(50, 1e6, -1e6, 1e6, 45, 40).C(10, 90, 90, 90, 50, 45), 2, 0, 0, 10, {0.3, 0.2},
         Matrix2D(), e_unchecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillPathElement el(c.path);
        el.m_stroke = true;
        el.m_fill = false;
        el.m_gs.SetLineWidth(c.width);
        el.m_gs.SetLineCap(c.cap);
        el.m_gs.SetLineJoin(c.join);
        el.m_gs.SetMiterLimit(c.miter);
        if (!c.dashes.empty()) el.m_gs.SetDashPattern(c.dashes, 0);
        const BoundAndWhole r = StrokeBoundAndWhole(el, c.mtx);
        EXPECT_EQ(r.bound, r.whole);
        int inked = 0;
        for (int v : r.whole) inked += v > 0;
        EXPECT_GT(inked, 0);
        if (c.cut == e_cut) EXPECT_LT(r.bound_vertices * 4, r.whole_vertices);
        if (c.cut == e_kept) EXPECT_EQ(r.bound_vertices, r.whole_vertices);
    }
}

// A stroked curve with control points 20000 px off the page, crossing it:
// halved down to page-sized pieces it is drawn from far fewer points, and
// the pixels stay within a few levels of the curve subdivided whole.
TEST(PrepareStroke, HugeCurveIsDrawnAsTheCurveInsideTheBox)
{
    FillPathElement el(FillPath().M(30, 30).C(30, 2e4, -2e4, 2e4, 70, 30));
    el.m_stroke = true;
    el.m_fill = false;
    el.m_gs.SetLineWidth(1.5);
    const BoundAndWhole r = StrokeBoundAndWhole(el, Matrix2D());
    EXPECT_LT(r.bound_vertices * 4, r.whole_vertices);
    int inked = 0, worst = 0;
    for (size_t i = 0; i < r.whole.size(); ++i) {
        inked += r.whole[i] > 0;
        worst = std::max(worst, std::abs(r.bound[i] - r.whole[i]));
    }
    EXPECT_GT(inked, 100);
    EXPECT_LE(worst, 8);
}

// The coverage test: a tracked element whose outline lies more than the
// threshold outside the clip is marked -2.
TEST(TestClipCoverage, MarksElementsMostlyOutsideTheClip)
{
    struct Case {
        const char* what;
        bool stroke;
        FillPath path;
        bool test_on;
        Int8 state;
        double threshold;
        bool bounds_whole_page;
        Int8 expected;
    };
    const FillPath inside = FillPath().Re(10, 10, 30, 30);
    const FillPath half_out = FillPath().Re(30, 10, 40, 30);  // x 30..70 with the clip ending at 50
    const FillPath line_out = FillPath().M(30, 50).L(70, 50);
    const Case cases[] = {
        {"inside the clip", false, inside, true, 1, 0.0, false, 1},
        {"half outside, threshold 0.4", false, half_out, true, 1, 0.4, false, -2},
        {"half outside, threshold 0.6", false, half_out, true, 1, 0.6, false, 1},
        {"half outside, test off", false, half_out, false, 1, 0.4, false, 1},
        {"half outside, untracked element", false, half_out, true, 0, 0.4, false, 0},
        {"half outside the top rectangle, inside the last bounds", false, half_out, true, 1, 0.4, true, 1},
        {"stroke half outside", true, line_out, true, 1, 0.4, false, -2},
        {"stroke half outside, threshold 0.6", true, line_out, true, 1, 0.6, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillRig s;
        ClipStack& stack = s.ctx.m_clip_stack;
        stack.IntersectTopRect(s.ras, Rect(0, 0, 100, 100));
        stack.IntersectTopRect(s.ras, Rect(0, 0, 50, 100));
        if (c.bounds_whole_page) stack.PushBoundsRect(Rect(0, 0, 100, 100));
        s.ras.ClipBox(0, 0, 100, 100);
        s.ctx.m_fill.m_coverage_test = c.test_on;
        s.ctx.m_fill.m_coverage_threshold = c.threshold;
        Int8 states[3] = {0, c.state, 0};
        s.ctx.mp_element_states = states;
        s.ctx.m_element_state_count = 3;
        s.ctx.m_z_id = 1;
        FillPathElement el(c.path);
        if (c.stroke) {
            el.m_stroke = true;
            el.m_fill = false;
            el.m_gs.SetLineWidth(4);
            s.ctx.PrepareStroke(el, s.ras, false, true, nullptr, 1.0);
        } else {
            s.ctx.PrepareFill(el, s.ras, false);
        }
        EXPECT_EQ(states[1], c.expected);
        EXPECT_EQ(states[0], 0);
        EXPECT_EQ(states[2], 0);
        // The outline is loaded whole after the test.
        const std::vector<int> loaded = s.Extents();
        FillRig plain;
        if (c.stroke)
            plain.ctx.PrepareStroke(el, plain.ras, false, true, nullptr, 1.0);
        else
            plain.ctx.PrepareFill(el, plain.ras, false);
        EXPECT_EQ(loaded, plain.Extents());
    }
}

}  // namespace fill_setup_test
