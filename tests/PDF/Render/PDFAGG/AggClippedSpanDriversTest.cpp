// Gouraud triangles and one-colour areas painted under a clip: against the
// unclipped painting of the same source masked by the clip's coverage, for
// every kind, and the runs that stop early.
#include "PDF/Render/PDFAGG/AggClippedSpanDrivers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/AggShapeTestSupport.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"

namespace clipped_span_drivers_test {

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::fill_testing::FillPage;

constexpr int kW = 48, kH = 40;
const RendererBox kBox{3, 2, 40, 33};

void SetTriangle(AggSpanGouraud& g)
{
    const double xs[3] = {14.6, 2.2, 43.3}, ys[3] = {3.7, 14.1, 37.4};
    const UInt8 cs[3][4] = {{200, 10, 0, 210}, {0, 190, 30, 210}, {60, 20, 210, 210}};
    for (UInt32 i = 0; i < 3; ++i) {
        g.Vertex(i).x = xs[i];
        g.Vertex(i).y = ys[i];
        std::copy(cs[i], cs[i] + 4, g.Vertex(i).colour);
    }
}

// The triangle's outline in the fill rasteriser, shifted by dx.
void FillTriangle(AggRasterizer& ras, double dx = 0)
{
    AggSpanGouraud g(4);
    SetTriangle(g);
    ras.Reset();
    ras.MoveTo(g.Vertex(0).x + dx, g.Vertex(0).y);
    ras.LineTo(g.Vertex(1).x + dx, g.Vertex(1).y);
    ras.LineTo(g.Vertex(2).x + dx, g.Vertex(2).y);
    ras.ClosePolygon();
}

void StoreClip(AggScanlineStorage& clip, double dx = 0)
{
    std::mt19937 rng(17);
    AggTest::Store(AggTest::Shape{AggTest::Star(rng, 22 + dx, 19, 9, 21, 23)}, clip);
}

NColor HalfBlue()
{
    NColor c{};
    c[0] = 120;
    c[3] = 130;
    return c;
}

// Per pixel of the page: whether a source row's span holds it, whether that
// span is solid, its cover; and the rows the source has.
struct Coverage
{
    std::vector<std::vector<bool>> in = std::vector<std::vector<bool>>(kH, std::vector<bool>(kW));
    std::vector<std::vector<bool>> solid = std::vector<std::vector<bool>>(kH, std::vector<bool>(kW));
    std::vector<std::vector<int>> cover = std::vector<std::vector<int>>(kH, std::vector<int>(kW));
    std::vector<int> rows;
};

// The intersection's cover of a pixel: the product over 256, 255 for two
// full covers; a solid span of full cover passes the other's per-pixel
// covers unchanged.
int Product(const Coverage& a, const Coverage& b, int x, int y)
{
    const int ca = a.cover[size_t(y)][size_t(x)], cb = b.cover[size_t(y)][size_t(x)];
    const bool sa = a.solid[size_t(y)][size_t(x)], sb = b.solid[size_t(y)][size_t(x)];
    if (sa && !sb && ca == 255) return cb;
    if (sb && !sa && cb == 255) return ca;
    return ca * cb == 255 * 255 ? 255 : (ca * cb) >> 8;
}

template <class Source>
Coverage Sweep(Source& src)
{
    Coverage c;
    AggScanlineP8 sl;
    if (!src.RewindScanlines()) return c;
    sl.Reset(src.MinX(), src.MaxX());
    while (src.SweepScanline(sl)) {
        c.rows.push_back(sl.y());
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span) {
            const int len = span->len < 0 ? -span->len : span->len;
            for (int i = 0; i < len; ++i) {
                const int x = span->x + i;
                if (x < 0 || x >= kW || sl.y() < 0 || sl.y() >= kH) continue;
                c.in[size_t(sl.y())][size_t(x)] = true;
                c.solid[size_t(sl.y())][size_t(x)] = span->len < 0;
                c.cover[size_t(sl.y())][size_t(x)] = span->covers[span->len < 0 ? 0 : i];
            }
        }
    }
    return c;
}

// Equal pages, or the first pixels that differ.
::testing::AssertionResult SamePixels(const std::vector<UInt8>& got, const std::vector<UInt8>& want)
{
    if (got == want) return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    int shown = 0;
    for (size_t i = 0; i < got.size() && shown < 6; i += 4) {
        if (std::equal(got.begin() + long(i), got.begin() + long(i) + 4, want.begin() + long(i))) continue;
        r << "(" << (i / 4) % kW << ", " << (i / 4) / kW << "): " << int(got[i]) << " " << int(got[i + 1]) << " "
          << int(got[i + 2]) << " " << int(got[i + 3]) << " want " << int(want[i]) << " " << int(want[i + 1]) << " "
          << int(want[i + 2]) << " " << int(want[i + 3]) << "; ";
        ++shown;
    }
    return r;
}

enum class Kind
{
    Gouraud,
    Solid
};

// The unclipped source painted on the rows from first to last through one
// box, each pixel where both shapes have a span with the product of the two
// covers (255 for two full covers), or at full cover when aliased.
std::vector<UInt8> Masked(Kind kind, bool aa, int first = 0, int last = kH - 1)
{
    AggScanlineStorage clip;
    StoreClip(clip);
    AggRasterizer fill;
    FillTriangle(fill);
    const Coverage a = Sweep(clip), b = Sweep(fill);

    FillPage page(kW, kH);
    page.ren.SetClipBox(kBox.x1, kBox.y1, kBox.x2, kBox.y2);
    AggSpanAllocator alloc;
    AggSpanGouraud g(4);
    SetTriangle(g);
    g.Prepare();
    AggSpanSolid solid{HalfBlue()};
    AggScanlineP8 sl;
    sl.Reset(0, kW);
    for (int y = first; y <= last; ++y) {
        sl.reset_spans();
        for (int x = 0; x < kW; ++x) {
            if (!a.in[size_t(y)][size_t(x)] || !b.in[size_t(y)][size_t(x)]) continue;
            sl.add_cell(x, unsigned(Product(a, b, x, y)));
        }
        if (!sl.num_spans()) continue;
        sl.finalize(y);
        if (kind == Kind::Gouraud) {
            if (aa)
                AggRenderScanlineAA(sl, page.ren, alloc, g);
            else
                AggRenderScanlineBin(sl, page.ren, alloc, g);
        } else {
            if (aa)
                AggRenderScanlineAA(sl, page.ren, alloc, solid);
            else
                AggRenderScanlineBin(sl, page.ren, alloc, solid);
        }
    }
    return page.pixels;
}

struct DriverRun
{
    std::vector<UInt8> pixels;
    bool prepared = false;
};

// One run of the driver of a kind: the clip storage against the fill
// rasteriser, through the box or through a list holding just the box.
template <class Renderer, class Source, bool kAA>
DriverRun Drive(int op, Source& source, const uint8_t* cancel = nullptr, double fill_dx = 0)
{
    AggScanlineStorage clip;
    StoreClip(clip);
    AggRasterizer fill;
    FillTriangle(fill, fill_dx);
    FillPage page(kW, kH);
    RendererMClip mclip(page.pixf);
    Renderer* ren;
    if constexpr (std::is_same_v<Renderer, RendererMClip>) {
        mclip.ResetClipping(true);
        mclip.AddClipBox(kBox.x1, kBox.y1, kBox.x2, kBox.y2);
        ren = &mclip;
    } else {
        page.ren.SetClipBox(kBox.x1, kBox.y1, kBox.x2, kBox.y2);
        ren = &page.ren;
    }
    AggSpanAllocator alloc;
    AggScanlineRenderer<Renderer, Source, kAA> functor(*ren, alloc, source);
    AggScanlineP8 sla, slb, sl;
    AggCombineShapes(op, clip, fill, sla, slb, sl, functor, cancel);
    return {page.pixels, false};
}

template <class Renderer, bool kAA>
DriverRun DriveGouraud(int op, const uint8_t* cancel = nullptr, double fill_dx = 0)
{
    AggSpanGouraud g(4);
    SetTriangle(g);
    DriverRun r = Drive<Renderer, AggSpanGouraud, kAA>(op, g, cancel, fill_dx);
    r.prepared = g.Edge(0).inv_dy != 0;
    return r;
}

template <class Renderer, bool kAA>
DriverRun DriveSolid(int op, const uint8_t* cancel = nullptr, double fill_dx = 0)
{
    AggSpanSolid solid{HalfBlue()};
    return Drive<Renderer, AggSpanSolid, kAA>(op, solid, cancel, fill_dx);
}

// The eight kinds by number, as the shading code picks them.
DriverRun DriveKind(int kind, int op, const uint8_t* cancel = nullptr, double fill_dx = 0)
{
    switch (kind) {
    case 1: return DriveGouraud<RendererMClip, true>(op, cancel, fill_dx);
    case 2: return DriveGouraud<RendererMClip, false>(op, cancel, fill_dx);
    case 3: return DriveGouraud<RendererBase, true>(op, cancel, fill_dx);
    case 4: return DriveGouraud<RendererBase, false>(op, cancel, fill_dx);
    case 5: return DriveSolid<RendererMClip, true>(op, cancel, fill_dx);
    case 6: return DriveSolid<RendererMClip, false>(op, cancel, fill_dx);
    case 7: return DriveSolid<RendererBase, true>(op, cancel, fill_dx);
    default: return DriveSolid<RendererBase, false>(op, cancel, fill_dx);
    }
}

Kind KindSource(int kind) { return kind <= 4 ? Kind::Gouraud : Kind::Solid; }
bool KindAA(int kind) { return kind % 2 == 1; }

TEST(AggClippedSpanDrivers, IntersectionIsTheSourceMaskedByTheClip)
{
    const std::vector<UInt8> blank = FillPage(kW, kH).pixels;
    for (int kind = 1; kind <= 8; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const DriverRun r = DriveKind(kind, BoolAnd);
        EXPECT_TRUE(SamePixels(r.pixels, Masked(KindSource(kind), KindAA(kind))));
        EXPECT_NE(r.pixels, blank);
        EXPECT_NE(r.pixels, DriveKind(kind, BoolOr).pixels);  // the clip cuts the triangle
        if (KindSource(kind) == Kind::Gouraud) EXPECT_TRUE(r.prepared);
    }
    // Aliased and anti-aliased differ: the combined covers are passed on.
    EXPECT_NE(DriveKind(3, BoolAnd).pixels, DriveKind(4, BoolAnd).pixels);
}

// One box against a list holding that box: the same pixels for every
// operation; a code of 7 or more paints nothing and prepares nothing.
TEST(AggClippedSpanDrivers, OneBoxAndAListOfItPaintAlike)
{
    const std::vector<UInt8> blank = FillPage(kW, kH).pixels;
    for (int op = 0; op <= 8; ++op) {
        for (int kind : {1, 2, 5, 6}) {
            SCOPED_TRACE("op " + std::to_string(op) + " kind " + std::to_string(kind));
            const DriverRun list = DriveKind(kind, op), box = DriveKind(kind + 2, op);
            EXPECT_EQ(list.pixels, box.pixels);
            EXPECT_EQ(list.prepared, box.prepared);
            EXPECT_EQ(list.pixels == blank, op > 6);
            if (kind <= 2) EXPECT_EQ(list.prepared, op <= 6);
        }
    }
}

// Disjoint clip and fill: the intersection ends before the triangle is
// prepared and paints nothing; the difference of fill minus clip paints
// the whole triangle, prepared.
TEST(AggClippedSpanDrivers, DisjointShapes)
{
    const std::vector<UInt8> blank = FillPage(kW, kH).pixels;
    const DriverRun none = DriveKind(3, BoolAnd, nullptr, 200);
    EXPECT_EQ(none.pixels, blank);
    EXPECT_FALSE(none.prepared);
    const DriverRun diff = DriveKind(3, BoolBMinusA, nullptr, 200);
    EXPECT_TRUE(diff.prepared);
}

// A cancel flag set before the run: the first row that both shapes have is
// combined and painted, the run stops before the next.
TEST(AggClippedSpanDrivers, CancelStopsAfterTheFirstRow)
{
    AggScanlineStorage clip;
    StoreClip(clip);
    AggRasterizer fill;
    FillTriangle(fill);
    const Coverage a = Sweep(clip), b = Sweep(fill);
    int first = -1;
    for (int y : a.rows)
        if (first < 0 && std::find(b.rows.begin(), b.rows.end(), y) != b.rows.end()) first = y;
    ASSERT_GE(first, 0);
    EXPECT_NE(Masked(Kind::Solid, true, first, first), FillPage(kW, kH).pixels);
    const uint8_t cancel = 1;
    for (int kind = 1; kind <= 8; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        EXPECT_TRUE(SamePixels(DriveKind(kind, BoolAnd, &cancel).pixels, Masked(KindSource(kind), KindAA(kind), first, first)));
    }
}

// The clip storage sets the cancel flag when it reaches row stop (as another
// thread would set it in between): the rows above it are painted, no row
// from it on.
struct CancellingClip
{
    AggScanlineStorage& rows;
    uint8_t& cancel;
    int32_t stop;

    bool RewindScanlines() { return rows.RewindScanlines(); }
    int32_t MinX() const { return rows.MinX(); }
    int32_t MinY() const { return rows.MinY(); }
    int32_t MaxX() const { return rows.MaxX(); }
    int32_t MaxY() const { return rows.MaxY(); }
    void SeekScanline(int32_t y) { rows.SeekScanline(y); }
    bool SweepScanline(AggScanlineP8& sl)
    {
        const bool more = rows.SweepScanline(sl);
        if (more && sl.y() >= stop) cancel = 1;
        return more;
    }
};

TEST(AggClippedSpanDrivers, CancelStopsBetweenRows)
{
    for (int stop : {12, 20, 27}) {
        SCOPED_TRACE(stop);
        AggScanlineStorage rows;
        StoreClip(rows);
        uint8_t cancel = 0;
        CancellingClip clip{rows, cancel, stop};
        AggRasterizer fill;
        FillTriangle(fill);
        FillPage page(kW, kH);
        page.ren.SetClipBox(kBox.x1, kBox.y1, kBox.x2, kBox.y2);
        AggSpanAllocator alloc;
        AggSpanGouraud g(4);
        SetTriangle(g);
        AggGouraudBoxAA functor(page.ren, alloc, g);
        AggScanlineP8 sla, slb, sl;
        AggCombineShapes(BoolAnd, clip, fill, sla, slb, sl, functor, &cancel);
        EXPECT_EQ(cancel, 1);
        EXPECT_TRUE(SamePixels(page.pixels, Masked(Kind::Gouraud, true, 0, stop - 1)));
    }
}

}  // namespace clipped_span_drivers_test
