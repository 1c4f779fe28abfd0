#include <gtest/gtest.h>

#include <agg_pixfmt_gray.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_p.h>
#include <agg_scanline_storage_aa.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/SolidFill.h"

namespace solid_fill_test {

using namespace kzr::PDF;
using kzr::Int8;
using kzr::UInt8;
using kzr::PDF::fill_testing::Black;

constexpr int kSize = 64;
using Poly = std::vector<std::pair<double, double>>;
using Cover = std::vector<int>;

const Poly kFill = {{8.3, 4.6}, {14.1, 58.2}, {57.4, 47.9}, {50.8, 9.5}};
const Poly kClip = {{31.7, 1.2}, {2.5, 33.3}, {33.1, 62.4}, {61.6, 30.8}};
const Poly kClip2 = {{0.5, 20.25}, {0.5, 44.6}, {63.5, 44.6}, {63.5, 20.25}};

// A context painting into its own white BGRA page.
struct Rig
{
    Rig() : pixels(size_t(kSize) * kSize * 4, 255)
    {
        ctx.m_rbuf.Attach(pixels.data(), kSize, kSize, kSize * 4);
        ctx.m_pixf.Attach(&ctx.m_rbuf);
        ren.Attach(ctx.m_pixf);
        mren.Attach(ctx.m_pixf);
        mren.ResetClipping(true);
        ctx.m_clip_stack.IntersectTopRect(ctx.m_ras, Rect(0, 0, kSize, kSize));
        ras.ClipBox(0, 0, kSize, kSize);
    }
    void Load(const Poly& p)
    {
        ras.Reset();
        ras.ClipBox(0, 0, kSize, kSize);
        ras.MoveTo(p[0].first, p[0].second);
        for (size_t i = 1; i < p.size(); ++i) ras.LineTo(p[i].first, p[i].second);
        ras.ClosePolygon();
    }
    // A path clip on a new level (at once when the level below owns the
    // current mask, else deferred).
    void PushClip(const Poly& p)
    {
        ctx.m_clip_stack.Push();
        std::vector<UInt8> ops = {AggCmd::kMoveTo};
        std::vector<double> pts = {p[0].first, p[0].second};
        for (size_t i = 1; i < p.size(); ++i) {
            ops.push_back(AggCmd::kLineTo);
            pts.push_back(p[i].first);
            pts.push_back(p[i].second);
        }
        ops.push_back(AggCmd::kEndPoly | AggCmd::kFlagClose);
        ctx.m_ras.Reset();
        ctx.m_ras.SetFillRule(AggRasterizer::kNonZero);
        ctx.m_clip_stack.PushPathClip(ops.data(), ops.size(), pts.data(), pts.size(), ctx.m_ras, nullptr);
    }
    Cover Coverage() const
    {
        Cover c;
        for (int i = 0; i < kSize * kSize; ++i) c.push_back(255 - pixels[size_t(i) * 4]);
        return c;
    }
    std::vector<UInt8> pixels;
    PageRenderContext ctx{nullptr};
    RendererBase ren;
    RendererMClip mren;
    AggRasterizer ras;
};

int Covered(const Cover& c)
{
    int n = 0;
    for (int v : c) n += v != 0;
    return n;
}

// AGG: the fill intersected with the mask of the clip polygons (none: the
// fill alone), painted white on a black gray page; aliased, every pixel of the
// result with any coverage in full (the result of an intersection of
// anti-aliased rows painted without anti-aliasing).
Cover Reference(const std::vector<const Poly*>& clips, bool aa)
{
    using RefRas = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;
    auto load = [](RefRas& r, const Poly& p) {
        r.move_to_d(p[0].first, p[0].second);
        for (size_t i = 1; i < p.size(); ++i) r.line_to_d(p[i].first, p[i].second);
        r.close_polygon();
    };
    // The clips make one mask, each path clip narrowing the one before; the
    // fill is cut by the mask.
    agg::scanline_p8 s1, s2, s3;
    agg::scanline_storage_aa8 mask, acc;
    for (size_t i = 0; i < clips.size(); ++i) {
        RefRas clip;
        load(clip, *clips[i]);
        if (i == 0) {
            agg::render_scanlines(clip, s1, mask);
            continue;
        }
        agg::scanline_storage_aa8 next;
        agg::sbool_intersect_shapes_aa(clip, mask, s1, s2, s3, next);
        mask.prepare();
        agg::render_scanlines(next, s1, mask);
    }
    RefRas fill;
    load(fill, kFill);
    if (clips.empty())
        agg::render_scanlines(fill, s1, acc);
    else
        agg::sbool_intersect_shapes_aa(mask, fill, s1, s2, s3, acc);
    std::vector<UInt8> gray(size_t(kSize) * kSize, 0);
    agg::rendering_buffer rbuf(gray.data(), kSize, kSize, kSize);
    agg::pixfmt_gray8 pf(rbuf);
    agg::renderer_base<agg::pixfmt_gray8> rb(pf);
    agg::scanline32_p8 sl;
    if (aa) {
        agg::renderer_scanline_aa_solid<agg::renderer_base<agg::pixfmt_gray8>> solid(rb);
        solid.color(agg::gray8(255, 255));
        agg::render_scanlines(acc, sl, solid);
    } else if (acc.rewind_scanlines()) {
        sl.reset(acc.min_x(), acc.max_x());
        while (acc.sweep_scanline(sl)) {
            auto span = sl.begin();
            for (unsigned n = sl.num_spans(); n; --n, ++span) {
                const int len = span->len < 0 ? -span->len : span->len;
                for (int i = 0; i < len; ++i)
                    if (span->len < 0 || span->covers[i]) gray[size_t(sl.y()) * kSize + span->x + i] = 255;
            }
        }
    }
    return Cover(gray.begin(), gray.end());
}

// No clip mask: the rows of the rasteriser; a clip path, taken at once or
// deferred, narrows them to its intersection; two path clips narrow them to
// both. Anti-aliased or not by the context's switch, through either
// renderer, as AGG paints the same intersection.
TEST(SolidFill, PaintsTheFillInsideTheClip)
{
    struct Case
    {
        const char* what;
        std::vector<const Poly*> clips;
    };
    const Case cases[] = {
        {"no clip", {}},
        {"one path clip", {&kClip}},
        {"two path clips", {&kClip, &kClip2}},
    };
    for (const Case& c : cases) {
        for (bool aa : {true, false}) {
            for (bool mclip : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (aa ? ", aa" : ", aliased") + (mclip ? ", box list" : ""));
                Rig rig;
                for (const Poly* p : c.clips) rig.PushClip(*p);
                if (c.clips.size() > 1) {
                    EXPECT_GT(rig.ctx.m_clip_stack.DeferredCount(), 0u);
                }
                rig.ctx.m_anti_aliasing = aa;
                rig.Load(kFill);
                if (mclip)
                    PaintSolidCoverage(rig.ctx, rig.mren, rig.ras, Black());
                else
                    PaintSolidCoverage(rig.ctx, rig.ren, rig.ras, Black());
                const Cover want = Reference(c.clips, aa);
                EXPECT_GT(Covered(want), 300);
                EXPECT_EQ(rig.Coverage(), want);
            }
        }
    }
}

// The named renderers: the unclipped ones ignore the mask; the clipped ones
// without a mask paint the unclipped rows.
TEST(SolidFill, NamedRenderers)
{
    for (bool aa : {true, false}) {
        SCOPED_TRACE(aa ? "aa" : "aliased");
        Rig masked;
        masked.PushClip(kClip);
        masked.ctx.m_clip_stack.ResolveDeferredClips();
        ASSERT_NE(masked.ctx.m_clip_stack.CurrentMask(), nullptr);
        masked.Load(kFill);
        if (aa)
            RenderSolidScanlinesAA(masked.ctx, masked.ren, masked.ras, Black());
        else
            RenderSolidScanlinesBilevel(masked.ctx, masked.ren, masked.ras, Black());
        EXPECT_EQ(masked.Coverage(), Reference({}, aa));

        Rig clipped;
        clipped.PushClip(kClip);
        clipped.ctx.m_clip_stack.ResolveDeferredClips();
        clipped.Load(kFill);
        if (aa)
            RenderSolidClippedAA(clipped.ctx, clipped.mren, clipped.ras, Black());
        else
            RenderSolidClippedBilevel(clipped.ctx, clipped.mren, clipped.ras, Black());
        EXPECT_EQ(clipped.Coverage(), Reference({&kClip}, aa));

        Rig bare;
        bare.Load(kFill);
        if (aa)
            RenderSolidClippedAA(bare.ctx, bare.ren, bare.ras, Black());
        else
            RenderSolidClippedBilevel(bare.ctx, bare.ren, bare.ras, Black());
        EXPECT_EQ(bare.Coverage(), Reference({}, aa));
    }
}

// Unclipped fills paint through the context's work scanlines, which keep
// their size: an aliased fill leaves the aliased scanline sized for its x
// range, and a later narrower and then wider fill through the same
// scanlines paint as fresh ones would.
TEST(SolidFill, UnclippedFillsReuseTheContextScanlines)
{
    const Poly narrow = {{20.2, 10.3}, {30.7, 10.3}, {30.7, 40.6}, {20.2, 40.6}};
    for (bool aa : {true, false}) {
        SCOPED_TRACE(aa ? "aa" : "aliased");
        Rig rig;
        rig.ctx.m_anti_aliasing = aa;
        rig.Load(kFill);
        PaintSolidCoverage(rig.ctx, rig.ren, rig.ras, Black());
        EXPECT_EQ(rig.Coverage(), Reference({}, aa));
        const size_t wide = size_t(rig.ras.MaxX() - rig.ras.MinX() + 3);
        if (aa)
            EXPECT_GE(rig.ctx.m_scanline.Capacity(), wide);
        else
            EXPECT_GE(rig.ctx.m_aliased_scanline.Capacity(), wide);

        for (const Poly* p : {&narrow, &kFill}) {
            std::fill(rig.pixels.begin(), rig.pixels.end(), 255);
            rig.Load(*p);
            PaintSolidCoverage(rig.ctx, rig.ren, rig.ras, Black());
            Rig once;
            once.ctx.m_anti_aliasing = aa;
            once.Load(*p);
            PaintSolidCoverage(once.ctx, once.ren, once.ras, Black());
            EXPECT_GT(Covered(once.Coverage()), 200);
            EXPECT_EQ(rig.Coverage(), once.Coverage());
        }
    }
}

// The context's cancel flag, set before a clipped fill, lets at most one row
// through; an unclipped fill does not read it.
TEST(SolidFill, CancelFlagStopsTheClippedFill)
{
    const UInt8 set = 1;
    Rig clipped;
    clipped.PushClip(kClip);
    clipped.ctx.mp_cancel = &set;
    clipped.Load(kFill);
    PaintSolidCoverage(clipped.ctx, clipped.ren, clipped.ras, Black());
    const Cover got = clipped.Coverage();
    const Cover whole = Reference({&kClip}, true);
    int rows = 0;
    for (int y = 0; y < kSize; ++y) {
        const Cover row(got.begin() + y * kSize, got.begin() + (y + 1) * kSize);
        if (Covered(row) == 0) continue;
        ++rows;
        EXPECT_EQ(row, Cover(whole.begin() + y * kSize, whole.begin() + (y + 1) * kSize));
    }
    EXPECT_LE(rows, 1);

    Rig plain;
    plain.ctx.mp_cancel = &set;
    plain.Load(kFill);
    PaintSolidCoverage(plain.ctx, plain.ren, plain.ras, Black());
    EXPECT_EQ(plain.Coverage(), Reference({}, true));
}

// The flattener's clip-loss test: a tracked element that loses more than the
// threshold's share of its coverage to the mask is marked -2 (and is still
// painted); below the threshold, untracked, outside the flattener mode or
// without a mask it keeps its state. The fast copy mode is never on in the
// flattener mode; the pixel format paints as the current element.
TEST(SolidFill, FlattenerMarksElementsTheClipCutsAway)
{
    // The bar keeps x 0 .. 31 of the fill's box, about half of it.
    const Poly half = {{0, 0}, {0, 64}, {32, 64}, {32, 0}};
    struct Case
    {
        const char* what;
        bool flattener;
        Int8 state;
        double threshold;
        bool clip;
        Int8 want;
    };
    const Case cases[] = {
        {"half lost, threshold 0.3", true, 1, 0.3, true, -2},
        {"half lost, threshold 0.7", true, 1, 0.7, true, 1},
        {"untracked element", true, 0, 0.3, true, 0},
        {"flattener off", false, 1, 0.3, true, 1},
        {"no clip", true, 1, 0.0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        if (c.clip) rig.PushClip(half);
        Int8 states[3] = {0, c.state, 0};
        rig.ctx.mp_element_states = states;
        rig.ctx.m_element_state_count = 3;
        rig.ctx.m_z_id = 1;
        rig.ctx.m_flattener_mode = c.flattener;
        rig.ctx.m_fill.m_coverage_threshold = c.threshold;
        rig.Load(kFill);
        PaintSolidCoverage(rig.ctx, rig.ren, rig.ras, Black());
        EXPECT_EQ(states[1], c.want);
        EXPECT_EQ(states[0], 0);
        EXPECT_EQ(rig.ctx.m_pixf.m_element, 1);
        EXPECT_EQ(rig.ctx.m_pixf.m_fast_copy, c.flattener ? 0u : 4u);
        EXPECT_EQ(rig.Coverage(), Reference(c.clip ? std::vector<const Poly*>{&half} : std::vector<const Poly*>{},
                                            true));
    }
}

}  // namespace solid_fill_test
