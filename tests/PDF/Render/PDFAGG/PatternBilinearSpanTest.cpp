// The repeating bilinear pattern cell: the fold against exact rational
// arithmetic, the generator against AGG's bilinear RGBA filter over its
// repeating accessor (whole periods) and against an exact reference of
// its own (any period, every channel path), and the four scanline steps.
#include "PDF/Render/PDFAGG/PatternBilinearSpan.h"

#include <agg_image_accessors.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rendering_buffer.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PixFmt.h"

namespace pattern_bilinear_span_test {

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::fill_testing::FillPage;

// A period as the fraction num / den of cell pixels; num 0 is the zero
// period.
struct Period
{
    int64_t num, den;
    double Value() const { return double(num) / double(den); }
};

// The fold in integers: v / period = v den / num, its place in the period
// (v den mod num) / num, scaled to the size and rounded half up; the size
// itself is 0. An odd num never meets a tie.
uint32_t ExactFold(int64_t v, Period p, uint32_t size)
{
    if (p.num == 0) return 0;
    int64_t r = (v * p.den) % p.num;
    if (r < 0) r += p.num;
    const int64_t i = (2 * int64_t(size) * r + p.num) / (2 * p.num);
    return i == int64_t(size) ? 0 : uint32_t(i);
}

TEST(PeriodicWrap, FoldsIntoTheCell)
{
    struct Case
    {
        uint32_t size;
        double period;
        int32_t first;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {3, 2.5, 0, {0, 1, 2, 1, 2, 0, 1, 2}},
        {3, 3, -4, {2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
        {8, 8, -1, {7, 0}},      // the far side for a negative position
        {3, 7, 6, {0}},          // 6/7 of the period rounds up to the size
        {1, 1, -3, {0, 0, 0, 0, 0, 0, 0}},
        {5, 0, -2, {0, 0, 0, 0}},  // zero period
    };
    for (const Case& c : cases) {
        PeriodicWrap w = PeriodicWrap::Make(c.size, c.period);
        for (size_t i = 0; i < c.want.size(); ++i) {
            const int32_t v = c.first + int32_t(i);
            EXPECT_EQ(w.Fold(v), c.want[i]) << "size " << c.size << " period " << c.period << " v " << v;
            EXPECT_EQ(w.index, c.want[i]);
        }
    }
    // A period that is no number, or endless, still lands inside.
    for (double p : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        PeriodicWrap w = PeriodicWrap::Make(4, p);
        for (int32_t v : {-5, 0, 3, 1 << 22}) EXPECT_LT(w.Fold(v), 4u) << p << " " << v;
    }
}

TEST(PeriodicWrap, MatchesExactArithmeticFarFromTheOrigin)
{
    const std::pair<Period, uint32_t> wraps[] = {
        {{5, 2}, 3}, {{7, 3}, 2}, {{9, 1}, 9}, {{31, 4}, 8}, {{1, 1}, 1}, {{11, 5}, 7}, {{3, 1}, 5}};
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> far(-(1 << 23), 1 << 23);
    for (const auto& [p, size] : wraps) {
        PeriodicWrap w = PeriodicWrap::Make(size, p.Value());
        EXPECT_EQ(w.addend, size * (0x3FFFFFFFu / size));
        EXPECT_EQ(w.mask, (size & (size - 1)) == 0 ? size - 1 : 0u);
        std::vector<int64_t> vs;
        for (int64_t v = -40; v <= 40; ++v) vs.push_back(v);
        for (int i = 0; i < 2000; ++i) vs.push_back(far(rng));
        for (int64_t v : vs)
            ASSERT_EQ(w.Fold(int32_t(v)), ExactFold(v, p, size)) << p.num << "/" << p.den << " size " << size << " v " << v;
        // Next steps through the cell and back to 0.
        w.Fold(0);
        for (uint32_t k = 1; k <= 2 * size; ++k) EXPECT_EQ(w.Next(), k % size);
        // The same value folded again after steps (as each pixel folds its
        // row again after NextY) gives its own index, not the stepped one.
        for (int64_t v : {int64_t{7}, int64_t{7}, int64_t{-3}, int64_t{-3}, int64_t{1} << 22}) {
            w.Fold(int32_t(v));
            w.Next();
            EXPECT_EQ(w.Fold(int32_t(v)), ExactFold(v, p, size)) << "again " << v;
            EXPECT_EQ(w.index, ExactFold(v, p, size));
        }
    }
}

// Folds looked up in a memo: values of one slot (2048 apart, and negative
// ones) replace each other, each slot empty at first, whatever the order.
TEST(PeriodicWrap, MemoGivesTheFoldsItWasAskedFor)
{
    const std::pair<Period, uint32_t> wraps[] = {{{5, 2}, 3}, {{31, 4}, 8}, {{104, 1}, 104}, {{0, 1}, 5}};
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> far(-(1 << 23), 1 << 23);
    for (const auto& [p, size] : wraps) {
        FoldMemo memo;
        PeriodicWrap w = PeriodicWrap::Make(size, p.Value());
        w.memo = &memo;
        std::vector<int64_t> vs;
        for (int64_t v = -3000; v <= 5000; ++v) vs.push_back(v);
        for (int64_t v : {int64_t{7}, int64_t{7} + 2048, int64_t{7} - 2048, int64_t{7}, int64_t{7} + 4096})
            vs.push_back(v);
        for (int i = 0; i < 4000; ++i) vs.push_back(far(rng));
        // Twice through: first filling the slots, then mostly finding them.
        for (int round = 0; round < 2; ++round) {
            for (int64_t v : vs) {
                ASSERT_EQ(w.Fold(int32_t(v)), ExactFold(v, p, size))
                    << p.num << "/" << p.den << " size " << size << " v " << v << " round " << round;
                EXPECT_EQ(w.index, ExactFold(v, p, size));
            }
            std::shuffle(vs.begin(), vs.end(), rng);
        }
    }
}

// A cell of w x h pixels of step bytes, rows padded, with its pixel format
// (only its buffer is read).
struct Cell
{
    int32_t w, h;
    uint32_t step;
    int64_t stride;
    std::vector<UInt8> bytes;
    RenderingBuffer rbuf;
    PixFmt pixf;

    Cell(int32_t width, int32_t height, uint32_t pixel_step, std::mt19937& rng)
        : w(width), h(height), step(pixel_step), stride(int64_t(width) * (pixel_step > 4 ? pixel_step : 4) + 5),
          bytes(size_t(stride * height))
    {
        std::uniform_int_distribution<int> byte(0, 255);
        for (UInt8& b : bytes) b = UInt8(byte(rng));
        rbuf.Attach(bytes.data(), w, h, stride);
        pixf.Attach(&rbuf);
    }
    UInt8* At(int32_t x, int32_t y) { return bytes.data() + y * stride + int64_t(x) * step; }
    // Some pixels fully transparent (alpha at byte a).
    void ClearSomeAlpha(uint32_t a, std::mt19937& rng)
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (rng() % 3 == 0) At(x, y)[a] = 0;
    }
};

// The accessor over a cell with its periods.
PatternWrapAccessor Accessor(const Cell& c, Period px, Period py)
{
    PatternWrapAccessor a;
    a.cell = &c.pixf;
    a.wrap_x = PeriodicWrap::Make(uint32_t(c.w), px.Value());
    a.wrap_y = PeriodicWrap::Make(uint32_t(c.h), py.Value());
    a.step = c.step;
    return a;
}

// Device-to-cell matrices; the first three put the pixel centres on whole
// cell columns, rows or both (weights of 0), the last two carry the cell
// millions of pixels from the origin.
const AggTransAffine kMatrices[] = {
    {1, 0, 0, 1, 0, 0},
    {1, 0, 0, 1, 3, -0.61},
    {1, 0, 0, 1, 0.3, -2},
    {1, 0, 0, 1, 0.3, -0.61},
    {0.7, 0.2, -0.35, 0.9, -3.37, 4.21},
    {-1.3, 0.45, 0.6, 1.1, 11.7, -25.9},
    {0.25, 0, 0, 0.5, 2.06, 0.9},
    {0.8, -0.1, 0.15, 0.6, -4.2e6 + 0.37, 3.1e6 - 0.79},
    {1.6, 0.3, -0.2, 1.2, 6.3e6 + 0.11, -5.5e6 + 0.43},
};

// Runs (x, y, len) across the origin of the device.
struct SpanRun
{
    int32_t x, y;
    uint32_t len;
};
const SpanRun kRuns[] = {{-23, -9, 57}, {0, 0, 1}, {5, 3, 19}, {-2, 14, 3}, {-40, -31, 1}, {17, -2, 33}};

TEST(PatternBilinearSpan, WholePeriodsMatchAggsRepeatingBilinearFilter)
{
    std::mt19937 rng(31);
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3, 1}, {1, 4}, {7, 5}, {8, 8}, {2, 3}};
    for (const auto& [w, h] : sizes) {
        Cell cell(w, h, 4, rng);
        agg::rendering_buffer arbuf(cell.bytes.data(), unsigned(w), unsigned(h), int(cell.stride));
        agg::pixfmt_rgba32 apixf(arbuf);
        using AggAccessor = agg::image_accessor_wrap<agg::pixfmt_rgba32, agg::wrap_mode_repeat, agg::wrap_mode_repeat>;
        for (const AggTransAffine& m : kMatrices) {
            AggAccessor aacc(apixf);
            agg::trans_affine atrans(m.sx, m.shy, m.shx, m.sy, m.tx, m.ty);
            agg::span_interpolator_linear<> aip(atrans);
            agg::span_image_filter_rgba_bilinear<AggAccessor, agg::span_interpolator_linear<>> agen(aacc, aip);

            PatternWrapAccessor acc = Accessor(cell, {w, 1}, {h, 1});
            AggSpanInterpolatorLinear ip(m);
            PatternBilinearSpan gen(acc, ip);
            gen.has_alpha = true;
            gen.n = 3;
            for (const SpanRun& r : kRuns) {
                std::vector<agg::rgba8> want(r.len);
                agen.generate(want.data(), r.x, r.y, r.len);
                std::vector<NColor> got(r.len);
                gen.Generate(got.data(), r.x, r.y, r.len);
                for (uint32_t i = 0; i < r.len; ++i) {
                    const agg::rgba8& a = want[i];
                    const NColor& c = got[i];
                    ASSERT_TRUE(c[0] == a.r && c[1] == a.g && c[2] == a.b && c[3] == a.a)
                        << "cell " << w << "x" << h << " matrix tx " << m.tx << " run " << r.x << "," << r.y << " pixel "
                        << i << ": " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]) << " " << int(c[3])
                        << " want " << int(a.r) << " " << int(a.g) << " " << int(a.b) << " " << int(a.a);
                }
            }
        }
    }
}

// The generator's settings of one reference case.
struct Paths
{
    uint32_t n;
    int32_t N;
    bool has_alpha;
    bool direct;
    uint32_t step;
};

// The exact reference: the pixel centre's cell position in 1/256 pixel from
// integer arithmetic (the matrices below have steps of whole 1/256 pixels
// and translations that never round on a tie), the four neighbours by the
// fold and the next index, weights from the fractions, then each path's
// formula.
NColor Reference(Cell& cell, const Paths& s, Period px, Period py, const int64_t m256[4], double tx, double ty,
                 int32_t x, int32_t y)
{
    // 256 (a (x + 1/2) + c (y + 1/2) + tx), with a and c whole 1/256ths.
    const int64_t X = (m256[0] * (2 * x + 1) + m256[2] * (2 * y + 1)) / 2 + std::llround(tx * 256) - 128;
    const int64_t Y = (m256[1] * (2 * x + 1) + m256[3] * (2 * y + 1)) / 2 + std::llround(ty * 256) - 128;
    const int64_t xl = X >> 8, yl = Y >> 8, fx = X & 255, fy = Y & 255;
    const uint32_t c0 = ExactFold(xl, px, uint32_t(cell.w)), c1 = (c0 + 1) % uint32_t(cell.w);
    const uint32_t r0 = ExactFold(yl, py, uint32_t(cell.h)), r1 = (r0 + 1) % uint32_t(cell.h);
    const UInt8* p[4] = {cell.At(int32_t(c0), int32_t(r0)), cell.At(int32_t(c1), int32_t(r0)),
                         cell.At(int32_t(c0), int32_t(r1)), cell.At(int32_t(c1), int32_t(r1))};
    const int64_t wt[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    NColor out{};
    if (s.N > 0) {
        const uint32_t k = uint32_t(s.N);
        for (uint32_t j = 0; j < k; ++j) {
            int64_t ink = 32768;
            for (int q = 0; q < 4; ++q)
                if (!s.has_alpha || p[q][k]) ink += wt[q] * (255 - p[q][j]);
            out[j] = UInt8(255 - ink / 65536);
        }
        int64_t a = 0;
        for (int q = 0; q < 4; ++q) a += wt[q] * p[q][k];
        out[k] = s.has_alpha ? UInt8(a / 65536) : 255;
        return out;
    }
    const bool inverted = s.n == 4 && !s.direct;
    for (uint32_t j = 0; j <= s.n; ++j) {
        int64_t v = 32768;
        for (int q = 0; q < 4; ++q) v += wt[q] * (inverted && j < s.n ? 255 - p[q][j] : p[q][j]);
        out[j] = UInt8(v / 65536);
    }
    if (!s.has_alpha) out[s.n] = 255;
    return out;
}

TEST(PatternBilinearSpan, AnyPeriodAndEveryPathMatchTheExactReference)
{
    const Paths paths[] = {
        {3, 0, true, true, 4},   {3, 0, false, true, 3},  {1, 0, true, true, 2},  {1, 0, false, true, 1},
        {4, 0, true, true, 5},   {4, 0, true, false, 5},  {4, 0, false, false, 4}, {2, 0, true, true, 3},
        {5, 0, true, true, 6},   {3, 2, true, true, 3},   {3, 5, true, true, 6},  {3, 4, false, true, 4},
        {3, 32, true, true, 33},
    };
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3, 2}, {5, 7}, {8, 4}};
    const std::pair<Period, Period> periods[] = {
        {{5, 2}, {7, 3}}, {{1, 1}, {9, 2}}, {{13, 5}, {3, 1}}, {{0, 1}, {11, 4}}, {{7, 1}, {0, 1}}};
    // Matrices in whole 1/256ths (a, b, c, d) and translations.
    struct M
    {
        int64_t m256[4];
        double tx, ty;
    };
    // The first four put pixel centres on whole cell columns, rows or both
    // (all of them, or every other one): taps of weight 0.
    const M matrices[] = {
        {{256, 0, 0, 256}, 0, 0},
        {{256, 0, 0, 256}, 2, -0.61},
        {{256, 0, 0, 256}, 0.3, 5},
        {{128, 0, 0, 256}, 0, 0.25},
        {{256, 0, 0, 256}, 0.3, -0.61},
        {{160, 48, -64, 192}, 3.3, -7.45},
        {{-300, 90, 120, 230}, -5e6 + 0.3, 4.2e6 + 0.7},
        {{64, 0, 0, 100}, 6.3e6 + 0.11, -6.1e6 + 0.43},
    };
    std::mt19937 rng(77);
    for (const Paths& s : paths) {
        for (const auto& [w, h] : sizes) {
            Cell cell(w, h, s.step, rng);
            if (s.has_alpha) cell.ClearSomeAlpha(s.N > 0 ? uint32_t(s.N) : s.n, rng);
            for (const auto& [px, py] : periods) {
                PatternWrapAccessor acc = Accessor(cell, px, py);
                for (const M& mm : matrices) {
                    const AggTransAffine m(mm.m256[0] / 256.0, mm.m256[1] / 256.0, mm.m256[2] / 256.0,
                                           mm.m256[3] / 256.0, mm.tx, mm.ty);
                    AggSpanInterpolatorLinear ip(m);
                    PatternBilinearSpan gen(acc, ip);
                    gen.n = s.n;
                    gen.N = s.N;
                    gen.has_alpha = s.has_alpha;
                    gen.direct = s.direct;
                    const uint32_t width = (s.N > 0 ? uint32_t(s.N) : s.n) + 1;
                    for (const SpanRun& r : kRuns) {
                        std::vector<NColor> got(r.len);
                        for (NColor& c : got) std::fill(c.v, c.v + 33, UInt8(0x5A));
                        gen.Generate(got.data(), r.x, r.y, r.len);
                        for (uint32_t i = 0; i < r.len; ++i) {
                            const NColor want =
                                Reference(cell, s, px, py, mm.m256, mm.tx, mm.ty, r.x + int32_t(i), r.y);
                            for (uint32_t j = 0; j < 33; ++j) {
                                const UInt8 expect = j < width ? want[j] : UInt8(0x5A);
                                ASSERT_EQ(got[i][j], expect)
                                    << "n " << s.n << " N " << s.N << " alpha " << s.has_alpha << " direct "
                                    << s.direct << " cell " << w << "x" << h << " periods " << px.num << "/" << px.den
                                    << " " << py.num << "/" << py.den << " tx " << mm.tx << " pixel ("
                                    << r.x + int32_t(i) << ", " << r.y << ") byte " << j;
                            }
                        }
                    }
                }
            }
        }
    }
}

// The sums of the weights are whole: a constant opaque cell comes out
// unchanged (inverted for four inverted channels); with every neighbour
// transparent the inks are 255 and the alpha 0.
TEST(PatternBilinearSpan, ConstantCells)
{
    std::mt19937 rng(3);
    const AggTransAffine m(0.63, 0.21, -0.4, 0.77, -17.13, 9.71);
    for (uint32_t n : {1u, 2u, 3u, 4u, 7u}) {
        for (bool direct : {true, false}) {
            Cell cell(5, 3, n + 1, rng);
            for (int32_t y = 0; y < cell.h; ++y)
                for (int32_t x = 0; x < cell.w; ++x) {
                    std::fill(cell.At(x, y), cell.At(x, y) + n, UInt8(77));
                    cell.At(x, y)[n] = 255;
                }
            PatternWrapAccessor acc = Accessor(cell, {9, 2}, {3, 1});
            AggSpanInterpolatorLinear ip(m);
            PatternBilinearSpan gen(acc, ip);
            gen.n = n;
            gen.has_alpha = true;
            gen.direct = direct;
            std::vector<NColor> got(40);
            gen.Generate(got.data(), -13, 6, 40);
            const UInt8 v = n == 4 && !direct ? 255 - 77 : 77;
            for (const NColor& c : got) {
                for (uint32_t j = 0; j < n; ++j) ASSERT_EQ(c[j], v) << n << " " << direct;
                ASSERT_EQ(c[n], 255);
            }
        }
    }
    Cell clear(4, 4, 4, rng);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) clear.At(x, y)[3] = 0;
    PatternWrapAccessor acc = Accessor(clear, {4, 1}, {4, 1});
    AggSpanInterpolatorLinear ip(m);
    PatternBilinearSpan gen(acc, ip);
    gen.N = 3;
    gen.has_alpha = true;
    std::vector<NColor> got(25);
    gen.Generate(got.data(), -4, -4, 25);
    for (const NColor& c : got) EXPECT_TRUE(c[0] == 255 && c[1] == 255 && c[2] == 255 && c[3] == 0);
}

// A zero period in x: the left neighbours are column 0 and the right ones
// column 1 (0 in a cell one pixel wide), whatever was sampled before.
TEST(PatternBilinearSpan, ZeroPeriodTakesTheFirstColumns)
{
    std::mt19937 rng(8);
    for (int32_t w : {1, 4}) {
        Cell cell(w, 2, 2, rng);
        PatternWrapAccessor acc = Accessor(cell, {0, 1}, {2, 1});
        const AggTransAffine m(0.875, 0, 0, 1, 0.37, 0);  // fx varies, fy 0: row 0 only
        AggSpanInterpolatorLinear ip(m);
        PatternBilinearSpan gen(acc, ip);
        gen.n = 1;
        gen.has_alpha = true;
        std::vector<NColor> got(12);
        gen.Generate(got.data(), -5, 0, 12);
        const UInt8* left = cell.At(0, 0);
        const UInt8* right = cell.At(w > 1 ? 1 : 0, 0);
        for (int32_t i = 0; i < 12; ++i) {
            const int64_t X = std::llround((0.875 * (i - 5 + 0.5) + 0.37) * 256) - 128;
            const int64_t fx = X & 255;
            for (uint32_t j = 0; j < 2; ++j)
                EXPECT_EQ(got[size_t(i)][j], UInt8((32768 + (256 - fx) * 256 * left[j] + fx * 256 * right[j]) >> 16))
                    << w << " " << i << " " << j;
        }
    }
}

// The four scanline steps with the generator: one box and a list of that
// box paint alike, an empty list paints through the whole page; aliased
// paints at full cover; a pixel in two boxes of the list is painted twice;
// a row outside every box paints nothing.
TEST(PatternBilinearSpan, ScanlineSteps)
{
    std::mt19937 rng(12);
    Cell cell(3, 3, 4, rng);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            UInt8* p = cell.At(x, y);
            p[3] = 128;
            for (int j = 0; j < 3; ++j) p[j] = std::min(p[j], p[3]);  // premultiplied
        }
    const AggTransAffine m(0.45, 0.1, -0.12, 0.5, -2.3, 1.7);
    AggScanlineP8 sl;
    sl.reset(0, 30);
    // A row of a cover run and a solid run, or the same pixels at full cover.
    auto row = [&](int32_t y, bool full) {
        sl.reset_spans();
        const UInt8 covers[6] = {40, 90, 160, 200, 255, 255};
        if (full)
            sl.add_span(2, 6, 255);
        else
            sl.add_cells(2, 6, covers);
        sl.add_span(12, 9, full ? 255 : 180);
        sl.finalize(y);
    };
    auto paint = [&](int variant, auto boxes, bool full = false) {
        FillPage page(24, 8);
        RendererMClip mclip(page.pixf);
        mclip.ResetClipping(true);
        for (const RendererBox& b : boxes) mclip.AddClipBox(b.x1, b.y1, b.x2, b.y2);
        if (!boxes.empty()) page.ren.SetClipBox(boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[0].y2);
        PatternWrapAccessor acc = Accessor(cell, {5, 2}, {3, 1});
        AggSpanInterpolatorLinear ip(m);
        PatternBilinearSpan gen(acc, ip);
        gen.has_alpha = true;
        AggSpanAllocator alloc;
        for (int32_t y = 0; y < 8; ++y) {
            row(y, full);
            switch (variant) {
            case 1: AggRenderScanlineAA(sl, mclip, alloc, gen); break;
            case 2: AggRenderScanlineBin(sl, mclip, alloc, gen); break;
            case 3: AggRenderScanlineAA(sl, page.ren, alloc, gen); break;
            default: AggRenderScanlineBin(sl, page.ren, alloc, gen); break;
            }
        }
        return page.pixels;
    };
    using Boxes = std::vector<RendererBox>;
    const Boxes one{{4, 1, 15, 5}};
    const std::vector<UInt8> blank = FillPage(24, 8).pixels;
    const std::vector<UInt8> aa = paint(3, one), bin = paint(4, one);
    EXPECT_NE(aa, blank);
    EXPECT_NE(aa, bin);
    EXPECT_EQ(paint(1, one), aa);
    EXPECT_EQ(paint(2, one), bin);
    // An empty list paints through the renderer's own box, the whole page.
    EXPECT_EQ(paint(1, Boxes{}), paint(3, Boxes{}));
    // The aliased step is the anti-aliased one with every cover full.
    EXPECT_EQ(paint(3, one, true), bin);
    // Overlapping boxes: their common pixels painted twice, half-transparent
    // colours making it show.
    const std::vector<UInt8> twice = paint(1, Boxes{{4, 1, 15, 5}, {10, 0, 20, 3}});
    const std::vector<UInt8> once = paint(1, Boxes{{4, 1, 15, 5}});
    EXPECT_NE(twice, once);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            const size_t at = size_t(y * 24 + x) * 4;
            const bool second = x >= 10 && x <= 20 && y <= 3;
            const bool first = x >= 4 && x <= 15 && y >= 1 && y <= 5;
            const bool same = std::equal(twice.begin() + long(at), twice.begin() + long(at) + 4, once.begin() + long(at));
            if (!second) {
                EXPECT_TRUE(same) << x << "," << y;
            } else if (first && x >= 12) {
                EXPECT_FALSE(same) << x << "," << y;
            }
        }
    // Rows outside every box of the list: nothing.
    const std::vector<UInt8> top = paint(1, Boxes{{0, 0, 23, 1}, {5, 2, 9, 3}});
    EXPECT_NE(top, blank);
    EXPECT_TRUE(std::equal(top.begin() + 4 * 24 * 4, top.end(), blank.begin() + 4 * 24 * 4));
}

}  // namespace pattern_bilinear_span_test
