// The run blends of the pixel format (BlendSpan, BlendRecordSpan and the
// renderer and BlendHLine runs that reach them) against BlendPixel on each
// pixel of the run in turn: every blend mode, colour alphas 0, 1, 128 and
// 255, empty and painted destinations, isolated and knockout groups with
// and without a shape table, soft masks that the run leaves, constant
// alpha, coverage applied first, clamping, on 2-, 4-, 5- and 7-byte pixels
// and runs of 0 .. 33 pixels. Every byte of the pixels and of the planes
// must be the same.
#include "PDF/Render/PDFAGG/PixFmt.h"

#include <gtest/gtest.h>

#include "Common/PlatformInfo.h"

#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/PixFmtTestPage.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/RendererPixelRule.h"

namespace pixfmt_span_test {

using namespace kzr;
using namespace kzr::PDF;
using namespace kzr::PDF::testing;

constexpr Int32 kW = 40, kH = 3, kRow = 1, kX = 3;

// Deterministic bytes.
struct Bytes
{
    UInt32 state;
    explicit Bytes(UInt32 seed) : state(seed * 2654435761u + 12345u) {}
    UInt8 Next()
    {
        state = state * 1103515245u + 12345u;
        return UInt8(state >> 16);
    }
};

// The group and paint set-ups of the table.
enum Setup {
    kPlain,          // no planes
    kGroupAlpha,     // isolated group: group alpha plane
    kShape,          // group alpha and shape planes
    kKnockout,       // knockout group, coverage as shape
    kKnockoutTable,  // knockout with a per-object shape table
    kKnockoutAlpha,  // shape table whose shape is the colour's alpha
    kKnockoutNoAlpha,  // knockout buffer without a group alpha: nothing
    kSetups
};

struct Case
{
    UInt32 n;
    int mode;     // graphics-state blend mode 0 .. 16
    UInt8 alpha;  // the colours' alpha
    Setup setup;
    int paint;    // bit 0 soft mask, 1 constant alpha apart, 2 pre-applied, 3 clamp, 4 mask row outside
    bool backdrop;  // destination painted (non-isolated look) or empty
};

std::string Describe(const Case& c)
{
    return "n " + std::to_string(c.n) + " mode " + std::to_string(c.mode) + " alpha " + std::to_string(c.alpha) +
           " setup " + std::to_string(c.setup) + " paint " + std::to_string(c.paint) + " backdrop " +
           std::to_string(c.backdrop);
}

// One page with every plane a case can use, filled from the same seed.
struct Scene
{
    PixFmtTestPage page;
    std::vector<UInt8> group_alpha, shape, knockout, mask, table;

    Scene(const Case& c, UInt32 seed) : page(kW, kH, c.n)
    {
        Bytes b(seed);
        for (UInt8& v : page.pixels) v = c.backdrop ? b.Next() : 0;
        if (c.backdrop) {
            // Some empty and some opaque pixels among the painted ones.
            for (Int32 x = 0; x < kW; x += 5) page.At(x, kRow)[c.n] = 0;
            for (Int32 x = 2; x < kW; x += 7) page.At(x, kRow)[c.n] = 255;
        }
        group_alpha = page.Plane();
        shape = page.Plane();
        for (UInt8& v : group_alpha) v = b.Next();
        for (size_t i = 0; i < shape.size(); i += 1) shape[i] = i % 6 == 0 ? 255 : b.Next();
        knockout.resize(page.pixels.size());
        for (UInt8& v : knockout) v = b.Next();
        mask.resize(20 * 2);
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = i % 4 == 0 ? 255 : i % 9 == 0 ? 0 : b.Next();
        table.resize(30 * 2);
        for (size_t i = 0; i < table.size(); ++i) table[i] = i % 5 == 0 ? 255 : i % 7 == 0 ? 0 : b.Next();

        PixFmt& pf = page.pf;
        pf.SelectBlendOp(c.mode);
        if (c.setup != kPlain && c.setup != kKnockoutNoAlpha) pf.m_group_alpha = group_alpha.data();
        if (c.setup == kShape || c.setup == kKnockoutTable) pf.m_shape = shape.data();
        if (c.setup >= kKnockout) pf.m_knockout = knockout.data();
        if (c.setup == kKnockoutTable || c.setup == kKnockoutAlpha) {
            pf.m_shape_table = table.data();
            pf.m_shape_width = 30;
            pf.m_shape_height = 2;
            pf.m_shape_x = -2;  // columns past 31 clamp to the last
            pf.m_shape_y = c.setup == kKnockoutAlpha ? 0 : 5;  // rows clamp
            pf.m_shape_from_alpha = c.setup == kKnockoutAlpha;
        }
        if (c.paint & 1) {
            pf.m_mask = mask.data();
            pf.m_mask_width = 20;
            pf.m_mask_height = 2;
            pf.m_mask_stride = 20;
            pf.m_mask_x = -5;  // columns 5 .. 24 inside
            pf.m_mask_y = (c.paint & 16) ? 4 : -1;
            pf.m_mask_outside = 77;
        }
        if (c.paint & 2) {
            pf.m_alpha_in_colour = false;
            pf.m_const_alpha = 153;
        }
        if (c.paint & 4) {
            pf.m_pre_apply = true;
            pf.m_const_alpha = (c.paint & 2) ? 153 : 200;
        }
        if (c.paint & 8) pf.m_clamp = true;
    }

    void ExpectSame(const Scene& o, const std::string& what) const
    {
        EXPECT_EQ(page.pixels, o.page.pixels) << what;
        EXPECT_EQ(group_alpha, o.group_alpha) << what;
        EXPECT_EQ(shape, o.shape) << what;
        EXPECT_EQ(knockout, o.knockout) << what;
        EXPECT_EQ(page.pf.m_mask_value, o.page.pf.m_mask_value) << what;
        EXPECT_EQ(page.pf.m_shape_value, o.page.pf.m_shape_value) << what;
    }
};

// Colour i of a run: premultiplied by the case's alpha, channels varying.
std::vector<NColor> Colours(const Case& c, Int32 count, UInt32 seed)
{
    Bytes b(seed + 99);
    std::vector<NColor> out(size_t(std::max(count, 1)));
    for (NColor& col : out) {
        col = NColor{};
        for (UInt32 k = 0; k < c.n; ++k) col[k] = UInt8(RefMul(b.Next(), c.alpha));
        col[c.n] = c.alpha;
    }
    return out;
}

std::vector<UInt8> Covers(Int32 count, UInt32 seed)
{
    Bytes b(seed + 7);
    const UInt8 fixed[] = {0, 1, 128, 255, 255, 37};
    std::vector<UInt8> out(size_t(std::max(count, 1)));
    for (size_t i = 0; i < out.size(); ++i) out[i] = i % 3 == 0 ? fixed[(i / 3) % 6] : b.Next();
    return out;
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (UInt32 n : {1u, 3u, 4u, 6u})
        for (int mode = 0; mode <= 16; ++mode)
            for (UInt8 alpha : {UInt8(0), UInt8(1), UInt8(128), UInt8(255)})
                for (int setup = 0; setup < kSetups; ++setup)
                    for (int paint : {0, 1, 2, 4, 5, 8, 17, 23})
                        for (bool backdrop : {false, true}) cases.push_back({n, mode, alpha, Setup(setup), paint, backdrop});
    return cases;
}

constexpr Int32 kWidths[] = {0, 1, 3, 7, 16, 17, 33};

TEST(PixFmtSpan, ColourRunsMatchBlendPixelOnEveryPixel)
{
    UInt32 seed = 1;
    for (const Case& c : AllCases()) {
        for (Int32 w : kWidths) {
            ++seed;
            const std::vector<NColor> colours = Colours(c, w, seed);
            const std::vector<UInt8> covers = Covers(w, seed);
            for (int form = 0; form < 4; ++form) {
                // 0: a colour per pixel with covers; 1: one colour, one
                // cover; 2: one colour per pixel at one cover; 3: one
                // colour at a different cover per pixel.
                Scene run(c, seed), ref(c, seed);
                const UInt8 cover = covers[0] == 0 ? 200 : covers[0];
                const UInt8* cv = form == 0 || form == 3 ? covers.data() : nullptr;
                const UInt32 step = form == 1 || form == 3 ? 0 : 1;
                run.page.pf.BlendSpan(kX, kRow, w, colours.data(), step, cv, cover);
                for (Int32 i = 0; i < w; ++i)
                    ref.page.pf.BlendPixel(ref.page.At(kX + i, kRow), &colours[size_t(i) * step], cv ? cv[i] : cover);
                run.ExpectSame(ref, Describe(c) + " width " + std::to_string(w) + " form " + std::to_string(form));
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

TEST(PixFmtSpan, RecordRunsMatchBlendPixelOnEveryPixel)
{
    UInt32 seed = 5;
    for (const Case& c : AllCases()) {
        if (c.n != 3 && c.n != 4) continue;
        const UInt32 bytes = c.n + 1;
        for (Int32 w : {0, 1, 5, 17, 33}) {
            ++seed;
            const std::vector<NColor> colours = Colours(c, w, seed);
            std::vector<UInt8> records;
            for (const NColor& col : colours) records.insert(records.end(), col.v, col.v + bytes);
            for (UInt8 cover : {UInt8(1), UInt8(128), UInt8(255)}) {
                Scene run(c, seed), ref(c, seed);
                if (bytes == 4)
                    run.page.pf.BlendColorHSpan<4>(kX, kRow, w, records.data(), cover);
                else
                    run.page.pf.BlendColorHSpan<5>(kX, kRow, w, records.data(), cover);
                for (Int32 i = 0; i < w; ++i) ref.page.pf.BlendPixel(ref.page.At(kX + i, kRow), &colours[size_t(i)], cover);
                run.ExpectSame(ref, Describe(c) + " width " + std::to_string(w) + " cover " + std::to_string(cover));
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// The renderer's runs and BlendHLine, clipped, through the same path.
TEST(PixFmtSpan, RendererAndHLineRunsMatchBlendPixel)
{
    UInt32 seed = 11;
    for (const Case& c : AllCases()) {
        if (c.n != 3 || (c.mode != 0 && c.mode != 2 && c.mode != 13)) continue;
        ++seed;
        const Int32 w = 30;
        const std::vector<NColor> colours = Colours(c, w, seed);
        const std::vector<UInt8> covers = Covers(w, seed);
        Scene run(c, seed), ref(c, seed);
        RendererBase ren(run.page.pf);
        ren.SetClipBox(6, 0, 20, kH - 1);
        ren.BlendColorHSpan(kX, kRow, w, colours.data(), covers.data(), 0);
        run.page.pf.BlendHLine(22, kRow, 9, &colours[3], 140);
        for (Int32 x = 6; x <= 20; ++x)
            ref.page.pf.BlendPixel(ref.page.At(x, kRow), &colours[size_t(x - kX)], covers[size_t(x - kX)]);
        for (Int32 x = 22; x < 31; ++x) ref.page.pf.BlendPixel(ref.page.At(x, kRow), &colours[3], 140);
        run.ExpectSame(ref, Describe(c));
        if (::testing::Test::HasFailure()) return;
    }
}

// The fast copy mode's runs (Normal on 2-, 4- and 5-byte pixels) against
// its pixel rule on each pixel.
TEST(PixFmtSpan, PlainRunsMatchThePixelRuleOnEveryPixel)
{
    UInt32 seed = 3;
    for (UInt32 n : {1u, 3u, 4u})
        for (UInt8 alpha : {UInt8(0), UInt8(1), UInt8(128), UInt8(255)})
            for (bool backdrop : {false, true})
                for (Int32 w : kWidths)
                    for (bool per_pixel : {false, true}) {
                        ++seed;
                        const Case c{n, 0, alpha, kPlain, 0, backdrop};
                        std::vector<NColor> colours = Colours(c, w, seed);
                        // Mixed alphas too: opaque and clear among them.
                        for (size_t i = 3; i < colours.size(); i += 4) colours[i][n] = UInt8(i % 8 == 3 ? 255 : 0);
                        const std::vector<UInt8> covers = Covers(w, seed);
                        Scene run(c, seed), ref(c, seed);
                        run.page.pf.UpdateFastRowMode(true);
                        ref.page.pf.UpdateFastRowMode(true);
                        ASSERT_NE(run.page.pf.m_fast_copy, 0u);
                        const UInt8* cv = per_pixel ? covers.data() : nullptr;
                        const UInt8 cover = per_pixel ? 0 : UInt8(alpha == 255 ? 255 : 97);
                        run.page.pf.BlendPlainSpan(kX, kRow, w, colours.data(), cv, cover);
                        for (Int32 i = 0; i < w; ++i)
                            RendererPaintPixel(ref.page.pf, ref.page.At(kX + i, kRow), colours[size_t(i)],
                                               cv ? cv[i] : cover);
                        run.ExpectSame(ref, Describe(c) + " width " + std::to_string(w));
                        if (::testing::Test::HasFailure()) return;
                    }
}

// One colour over a run in the fast copy mode (the solid fills' partial
// covers) against the pixel rule on each pixel, with the vector form and
// the scalar one: 2-, 4- and 5-byte pixels, colours premultiplied or not,
// covers of every kind per pixel or one for the run, runs of 0 .. 67
// pixels from unaligned starts over empty, painted and opaque pixels.
struct SimdLimit
{
    explicit SimdLimit(int limit) { Common::SetSimdLevelLimit(limit); }
    ~SimdLimit() { Common::SetSimdLevelLimit(-1); }
};

void ExpectOneColourRun(UInt32 n, const NColor& colour, const std::vector<UInt8>& backdrop, Int32 x, Int32 w,
                        const UInt8* covers, UInt8 cover, const std::string& what)
{
    const Int32 width = Int32(backdrop.size() / (n + 1));
    PixFmtTestPage run(width, 1, n), ref(width, 1, n);
    run.pixels = backdrop;
    ref.pixels = backdrop;
    run.pf.UpdateFastRowMode(true);
    ref.pf.UpdateFastRowMode(true);
    ASSERT_NE(run.pf.m_fast_copy, 0u);
    run.pf.m_mask_value = 7;
    ref.pf.m_mask_value = 7;
    run.pf.BlendPlainRun(x, 0, w, colour.Data(), covers, cover);
    for (Int32 i = 0; i < w; ++i) RendererPaintPixel(ref.pf, ref.At(x + i, 0), colour, covers ? covers[i] : cover);
    EXPECT_EQ(run.pixels, ref.pixels) << what;
    EXPECT_EQ(run.pf.m_mask_value, ref.pf.m_mask_value) << what;
}

TEST(PixFmtSpan, OneColourPlainRunsMatchThePixelRule)
{
    constexpr Int32 kWidth = 72;
    const UInt8 cover_kinds[] = {0, 1, 127, 128, 254, 255};
    UInt32 seed = 11;
    for (int limit : {0, -1}) {
        SimdLimit simd(limit);
        for (UInt32 n : {1u, 3u, 4u})
            for (UInt8 alpha : {UInt8(0), UInt8(1), UInt8(128), UInt8(255)})
                for (bool premultiplied : {true, false})
                    for (Int32 w = 0; w <= 67; ++w) {
                        ++seed;
                        Bytes b(seed);
                        NColor colour{};
                        for (UInt32 k = 0; k < n; ++k) colour[k] = UInt8(premultiplied ? RefMul(b.Next(), alpha) : b.Next());
                        colour[n] = alpha;
                        std::vector<UInt8> backdrop(size_t(kWidth) * (n + 1));
                        for (UInt8& v : backdrop) v = b.Next();
                        for (Int32 px = 0; px < kWidth; ++px) {
                            if (px % 5 == 0) backdrop[size_t(px) * (n + 1) + n] = 0;
                            if (px % 7 == 2) backdrop[size_t(px) * (n + 1) + n] = 255;
                        }
                        std::vector<UInt8> covers(size_t(w) + 1);
                        for (size_t i = 0; i < covers.size(); ++i)
                            covers[i] = i % 2 ? cover_kinds[(i / 2 + seed) % 6] : b.Next();
                        const Int32 x = Int32(seed % 4);
                        const std::string what = "limit " + std::to_string(limit) + " n " + std::to_string(n) +
                                                 " alpha " + std::to_string(alpha) + " premultiplied " +
                                                 std::to_string(premultiplied) + " width " + std::to_string(w);
                        ExpectOneColourRun(n, colour, backdrop, x, w, covers.data(), 0, what + " covers");
                        for (UInt8 cover : cover_kinds)
                            ExpectOneColourRun(n, colour, backdrop, x, w, nullptr, cover,
                                               what + " cover " + std::to_string(cover));
                        // Runs of opaque covers only: no plain blend, the mask value stays.
                        std::vector<UInt8> full(size_t(w) + 1, 255);
                        ExpectOneColourRun(n, colour, backdrop, x, w, full.data(), 0, what + " full covers");
                        if (::testing::Test::HasFailure()) return;
                    }
    }
}

// Every destination alpha under every cover, 4-byte pixels: the vector
// blend unites the alphas through mul(da, 255 - a).
TEST(PixFmtSpan, OneColourPlainRunsOverEveryAlphaAndCover)
{
    constexpr Int32 kWidth = 256;
    for (int limit : {0, -1}) {
        SimdLimit simd(limit);
        for (UInt8 alpha : {UInt8(1), UInt8(77), UInt8(128), UInt8(200), UInt8(255)}) {
            Bytes b(alpha);
            const NColor colour = MakeColour({UInt8(RefMul(200, alpha)), UInt8(RefMul(31, alpha)), alpha, alpha});
            std::vector<UInt8> backdrop(size_t(kWidth) * 4);
            for (UInt8& v : backdrop) v = b.Next();
            for (Int32 px = 0; px < kWidth; ++px) backdrop[size_t(px) * 4 + 3] = UInt8(px);
            std::vector<UInt8> covers(kWidth);
            for (UInt32 cover = 0; cover < 256; ++cover) {
                const std::string what = "alpha " + std::to_string(alpha) + " cover " + std::to_string(cover) +
                                         " limit " + std::to_string(limit);
                ExpectOneColourRun(3, colour, backdrop, 0, kWidth, nullptr, UInt8(cover), what);
                for (Int32 i = 0; i < kWidth; ++i) covers[size_t(i)] = UInt8(cover + UInt32(i) * 37);
                ExpectOneColourRun(3, colour, backdrop, 0, kWidth, covers.data(), 0, what + " covers");
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

}  // namespace pixfmt_span_test
