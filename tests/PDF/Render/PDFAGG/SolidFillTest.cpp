#include <gtest/gtest.h>

#include <agg_pixfmt_gray.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_p.h>
#include <agg_scanline_storage_aa.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Content/GStateImpl.h"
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
using kzr::Common::ColorComponents;
using kzr::PDF::testing::ColorSpaceDoc;

constexpr int kSize = 64;
using Poly = std::vector<std::pair<double, double>>;
using Cover = std::vector<int>;

const Poly kFill = {{8.3, 4.6}, {14.1, 58.2}, {57.4, 47.9}, {50.8, 9.5}};
const Poly kClip = {{31.7, 1.2}, {2.5, 33.3}, {33.1, 62.4}, {61.6, 30.8}};
const Poly kClip2 = {{0.5, 20.25}, {0.5, 44.6}, {63.5, 44.6}, {63.5, 20.25}};

// A context painting into its own page of pixels of channels + 1 bytes,
// every byte set to fill (white BGRA by default; no ink for CMYK).
struct Rig
{
    explicit Rig(kzr::UInt32 channels = 3, UInt8 fill = 255)
        : pixel_size(int(channels) + 1), pixels(size_t(kSize) * kSize * (channels + 1), fill)
    {
        ctx.m_rbuf.Attach(pixels.data(), kSize, kSize, kSize * pixel_size);
        ctx.m_pixf.SetLayout(channels);
        ctx.m_pixf.Attach(&ctx.m_rbuf);
        ren.Attach(ctx.m_pixf);
        ctx.m_base_renderer.Attach(ctx.m_pixf);
        ctx.m_base_renderer.ResetClipping(true);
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
        for (int i = 0; i < kSize * kSize; ++i) c.push_back(255 - pixels[size_t(i) * pixel_size]);
        return c;
    }
    const UInt8* Pixel(int x, int y) const { return &pixels[(size_t(y) * kSize + x) * pixel_size]; }
    int pixel_size;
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

// Fills paint through the context's work scanlines, which keep their size:
// an unclipped fill leaves the scanline of its kind sized for its x range,
// a clipped one the clip's and the shape's rows as well, and later narrower
// and then wider fills through the same scanlines paint as fresh ones would.
TEST(SolidFill, FillsReuseTheContextScanlines)
{
    const Poly narrow = {{20.2, 10.3}, {30.7, 10.3}, {30.7, 40.6}, {20.2, 40.6}};
    for (bool clipped : {false, true}) {
        for (bool aa : {true, false}) {
            SCOPED_TRACE(std::string(clipped ? "clipped, " : "") + (aa ? "aa" : "aliased"));
            std::vector<const Poly*> clips;
            if (clipped) clips.push_back(&kClip);
            Rig rig;
            for (const Poly* c : clips) rig.PushClip(*c);
            rig.ctx.m_anti_aliasing = aa;
            rig.Load(kFill);
            PaintSolidCoverage(rig.ctx, rig.ren, rig.ras, Black());
            EXPECT_EQ(rig.Coverage(), Reference(clips, aa));
            const size_t wide = size_t(rig.ras.MaxX() - rig.ras.MinX() + 3);
            if (clipped) {
                EXPECT_GT(rig.ctx.m_clip_row.Capacity(), 3u);
                EXPECT_GE(rig.ctx.m_shape_row.Capacity(), wide);
            } else if (aa) {
                EXPECT_GE(rig.ctx.m_scanline.Capacity(), wide);
            } else {
                EXPECT_GE(rig.ctx.m_aliased_scanline.Capacity(), wide);
            }

            for (const Poly* p : {&narrow, &kFill}) {
                std::fill(rig.pixels.begin(), rig.pixels.end(), 255);
                rig.Load(*p);
                PaintSolidCoverage(rig.ctx, rig.ren, rig.ras, Black());
                Rig once;
                for (const Poly* c : clips) once.PushClip(*c);
                once.ctx.m_anti_aliasing = aa;
                once.Load(*p);
                PaintSolidCoverage(once.ctx, once.ren, once.ras, Black());
                EXPECT_GT(Covered(once.Coverage()), clipped ? 100 : 200);
                EXPECT_EQ(rig.Coverage(), once.Coverage());
            }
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

// The paint fields are plain again after a fill.
void ExpectPaintReset(const PageRenderContext& ctx)
{
    const PixFmt& pf = ctx.m_pixf;
    EXPECT_FALSE(pf.m_overprint);
    EXPECT_FALSE(pf.m_separate_alpha);
    EXPECT_EQ(pf.m_paint_mode, PixFmt::e_paint_normal);
    EXPECT_EQ(pf.m_spot_count, -1);
    EXPECT_TRUE(ctx.m_separations.table.planes.empty());
    EXPECT_TRUE(ctx.m_separations.table.order.empty());
}

// An overprinting magenta over cyan ink keeps the cyan (overprint mode 1)
// only while the pixel format paints separations, with a graphics state and
// outside a soft mask; otherwise the fill is converted and painted without
// overprint and the cyan is knocked out.
TEST(SolidFill, OverprintOnlyWithTheSeparationsSwitch)
{
    struct Case
    {
        const char* what;
        bool separations;
        bool gs;
        bool overprint;
        int opm;
        bool soft_mask;
        bool cyan_kept;
    };
    const Case cases[] = {
        {"switch on", true, true, true, 1, false, true},
        {"switch off", false, true, true, 1, false, false},
        {"no graphics state", true, false, true, 1, false, false},
        {"soft mask drawn", true, true, true, 1, true, false},
        {"not overprinting", true, true, false, 1, false, false},
        {"overprint mode 0", true, true, true, 0, false, false},
    };
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(4);
        for (size_t i = 0; i < rig.pixels.size(); i += 5) rig.pixels[i] = 0;  // full cyan ink
        rig.ctx.m_pixf.m_overprint_enabled = c.separations;
        rig.ctx.m_pixf.m_overprint_suppressed = c.soft_mask;
        GStateImpl gs;
        gs.SetOverprintMode(c.opm);
        rig.Load(kFill);
        FillSolid(rig.ctx, cmyk, ColorComponents(0, 1, 0, 0), c.overprint, c.gs ? &gs : nullptr, &rig.ras, 1.0);
        const UInt8* p = rig.Pixel(32, 32);
        EXPECT_EQ(p[0], c.cyan_kept ? 0 : 255);
        EXPECT_EQ(p[1], 0);  // magenta ink
        EXPECT_EQ(p[2], 255);
        EXPECT_EQ(p[4], 255);
        EXPECT_EQ(rig.Pixel(1, 1)[0], 0);  // outside the fill
        ExpectPaintReset(rig.ctx);
    }
}

// The fill's alpha is the conversion's coverage, held to 0 .. 1 (1 for a
// NaN); the pixel format paints as the context's current element; with
// anti-aliasing off only fully covered or untouched pixels result.
TEST(SolidFill, AlphaElementAndAntiAliasing)
{
    struct Case
    {
        const char* what;
        double alpha;
        bool aa;
        int centre;  // the blue byte inside the fill
    };
    const Case cases[] = {
        {"opaque", 1.0, true, 0},         {"half", 0.5, true, 127},        {"NaN", std::nan(""), true, 0},
        {"above 1", 2.0, true, 0},        {"below 0", -0.5, true, 255},     {"bilevel", 1.0, false, 0},
        {"bilevel half", 0.5, false, 127},
    };
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    kzr::Int32 z = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.ctx.m_anti_aliasing = c.aa;
        rig.ctx.m_z_id = ++z;
        rig.Load(kFill);
        FillSolid(rig.ctx, gray, ColorComponents(0, 0, 0, 0), false, nullptr, &rig.ras, c.alpha);
        EXPECT_EQ(rig.ctx.m_pixf.m_element, z);
        EXPECT_EQ(rig.Pixel(32, 32)[0], c.centre);
        if (c.centre == 255) continue;
        std::set<int> values(rig.pixels.begin(), rig.pixels.end());
        if (c.aa) {
            // Edge pixels between the fill's value and the page's.
            EXPECT_GT(values.size(), 2u);
        } else {
            EXPECT_EQ(values, (std::set<int>{c.centre, 255}));
            Cover want = Reference({}, false);
            for (int& v : want) v = v ? 255 - c.centre : 0;
            EXPECT_EQ(rig.Coverage(), want);
        }
    }
}

// Without a rasteriser the context's own one is painted.
TEST(SolidFill, DefaultsToTheContextRasterizer)
{
    Rig rig;
    rig.ctx.m_ras.Reset();
    rig.ctx.m_ras.MoveTo(kFill[0].first, kFill[0].second);
    for (size_t i = 1; i < kFill.size(); ++i) rig.ctx.m_ras.LineTo(kFill[i].first, kFill[i].second);
    rig.ctx.m_ras.ClosePolygon();
    FillSolid(rig.ctx, ColorSpace::CreateDeviceGray(), ColorComponents(0, 0, 0, 0), false, nullptr, nullptr, 1.0);
    EXPECT_EQ(rig.Coverage(), Reference({}, true));
}

// While separations are painted, a spot colour finds or makes its channel in
// the pixel format's plane list (reused by the next fill) and paints its
// tint into the plane; a DeviceN colour of a process and a spot colorant on
// CMYK pixels gets a process channel and a plane and is converted into its
// two tints. The channel
// table is empty once the fill is over. With the switch off the colour goes
// through its alternate and no channel is made.
TEST(SolidFill, SeparationColoursPaintTheirChannels)
{
    const std::string gray_tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    ColorSpaceDoc doc({{5, "[/Separation /Gold /DeviceGray " + gray_tint + "]"},
                       {6, "[/DeviceN [/Cyan /Gold] /DeviceCMYK 7 0 R]"},
                       {7, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length LEN >>\nstream\n"
                           "{ pop 0 0 0 }\nendstream"}});
    const ColorSpace gold(doc.Obj(5));
    GStateImpl gs;
    for (bool separations : {true, false}) {
        SCOPED_TRACE(separations ? "separations" : "composite");
        Rig rig(3, 0);
        rig.ctx.m_pixf.m_planes = &rig.ctx.m_planes;
        rig.ctx.m_pixf.m_overprint_enabled = separations;
        for (int round = 0; round < 2; ++round) {
            rig.Load(kFill);
            FillSolid(rig.ctx, gold, ColorComponents(0.6, 0, 0, 0), false, &gs, &rig.ras, 1.0);
            ExpectPaintReset(rig.ctx);
        }
        if (!separations) {
            EXPECT_EQ(rig.ctx.m_planes.Count(), 0u);
            EXPECT_EQ(rig.Pixel(32, 32)[0], 153);  // gray 0.6
            continue;
        }
        ASSERT_EQ(rig.ctx.m_planes.Count(), 1u);
        const SeparationPlane& plane = *rig.ctx.m_planes.At(0);
        EXPECT_EQ(plane.name, "Gold");
        ASSERT_EQ(plane.ByteCount(), size_t(kSize) * kSize);
        EXPECT_EQ(plane.data[32 * kSize + 32], 153);
        EXPECT_EQ(plane.data[1 * kSize + 1], 0);
        EXPECT_EQ(rig.ctx.m_device_color[0], 153);
        EXPECT_EQ(rig.ctx.m_device_color[1], 255);
    }

    Rig cmyk(4);
    cmyk.ctx.m_pixf.m_planes = &cmyk.ctx.m_planes;
    cmyk.ctx.m_pixf.m_overprint_enabled = true;
    cmyk.Load(kFill);
    FillSolid(cmyk.ctx, ColorSpace(doc.Obj(6)), ColorComponents(0.2, 0.6, 0, 0), false, &gs, &cmyk.ras, 1.0);
    EXPECT_EQ(cmyk.ctx.m_device_color[0], 51);
    EXPECT_EQ(cmyk.ctx.m_device_color[1], 153);
    EXPECT_EQ(cmyk.ctx.m_device_color[2], 255);
    ASSERT_EQ(cmyk.ctx.m_planes.Count(), 2u);
    EXPECT_EQ(cmyk.ctx.m_planes.At(0)->kind, 0);
    EXPECT_FALSE(cmyk.ctx.m_planes.At(0)->HasPixels());
    EXPECT_EQ(cmyk.ctx.m_planes.At(1)->name, "Gold");
    EXPECT_TRUE(cmyk.ctx.m_planes.At(1)->HasPixels());
    ExpectPaintReset(cmyk.ctx);
}

// A conversion that fails (an empty colour space) passes its exception on
// with the paint fields reset.
TEST(SolidFill, ResetsThePaintWhenTheConversionThrows)
{
    Rig rig(4);
    rig.ctx.m_pixf.m_overprint_enabled = true;
    GStateImpl gs;
    gs.SetOverprintMode(1);
    rig.Load(kFill);
    EXPECT_THROW(FillSolid(rig.ctx, ColorSpace(), ColorComponents(0, 0, 0, 0), true, &gs, &rig.ras, 1.0),
                 kzr::Common::Exception);
    ExpectPaintReset(rig.ctx);
}

// Under a text run's colour scope, a fill takes the colour converted for
// the fill before it only where that one's space, values, coverage and
// channel count are its own: each fill of a sequence paints what it paints
// without the scope, here on gray, RGB and CMYK pixels, also across a
// nested scope and with separations painted.
TEST(SolidFill, FillsUnderARunsColourScopePaintAsWithoutIt)
{
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    struct Fill
    {
        const char* what;
        const ColorSpace* cs;
        ColorComponents colour;
        double alpha;
        bool nested;  // drawn inside a scope of its own
    };
    const Fill fills[] = {
        {"gray", &gray, ColorComponents(0.2, 0, 0, 0), 1.0, false},
        {"the same again", &gray, ColorComponents(0.2, 0, 0, 0), 1.0, false},
        {"another value", &gray, ColorComponents(0.7, 0, 0, 0), 1.0, false},
        {"another coverage", &gray, ColorComponents(0.7, 0, 0, 0), 0.5, false},
        {"the same values in RGB", &rgb, ColorComponents(0.7, 0, 0, 0), 0.5, false},
        {"nested", &rgb, ColorComponents(0.1, 0.9, 0.4, 0), 1.0, true},
        {"after the nested one", &rgb, ColorComponents(0.7, 0, 0, 0), 0.5, false},
        {"CMYK", &cmyk, ColorComponents(0.1, 0.2, 0.3, 0.4), 1.0, false},
        {"CMYK again", &cmyk, ColorComponents(0.1, 0.2, 0.3, 0.4), 1.0, false},
    };
    for (const kzr::UInt32 channels : {1u, 3u, 4u}) {
        for (const bool separations : {false, true}) {
            SCOPED_TRACE(std::to_string(channels) + (separations ? " channels, separations" : " channels"));
            Rig plain(channels), scoped(channels);
            for (Rig* rig : {&plain, &scoped}) rig->ctx.m_pixf.m_overprint_enabled = separations;
            GStateImpl gs;
            RunColourScope scope(scoped.ctx);
            for (const Fill& f : fills) {
                SCOPED_TRACE(f.what);
                for (Rig* rig : {&plain, &scoped}) {
                    rig->Load(kFill);
                    if (f.nested && rig == &scoped) {
                        RunColourScope inner(rig->ctx);
                        FillSolid(rig->ctx, *f.cs, f.colour, false, &gs, &rig->ras, f.alpha);
                    } else {
                        FillSolid(rig->ctx, *f.cs, f.colour, false, &gs, &rig->ras, f.alpha);
                    }
                }
                ASSERT_EQ(scoped.pixels, plain.pixels);
                ExpectPaintReset(scoped.ctx);
            }
        }
    }
}

}  // namespace solid_fill_test
