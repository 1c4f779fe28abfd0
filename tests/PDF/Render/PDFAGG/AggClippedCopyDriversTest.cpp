// Pattern cells, offset copies and separation passes painted under a clip:
// for every kind and operation, the pixels of AGG's own boolean
// combination of the same two coverages painted row by row through the
// source; a cancelled run keeps the rows before the flag was seen.
#include "PDF/Render/PDFAGG/AggClippedCopyDrivers.h"

#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_p.h>
#include <agg_scanline_storage_aa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "PDF/Render/PDFAGG/AggShapeTestSupport.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace clipped_copy_drivers_test {

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::fill_testing::FillPage;
namespace AggT = kzr::PDF::AggTest;

constexpr int kW = 48, kH = 40;
const RendererBox kBox{2, 3, 41, 35};

// Premultiplied pixels of 4 bytes, alpha 60 .. 255.
std::vector<UInt8> RandomPixels(std::mt19937& rng, int w, int h)
{
    std::vector<UInt8> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        const int a = 60 + int(rng() % 196);
        for (int j = 0; j < 3; ++j) px[i + size_t(j)] = UInt8(rng() % unsigned(a + 1));
        px[i + 3] = UInt8(a);
    }
    return px;
}

// The three sources over their bitmaps, kept alive together.
struct Sources
{
    std::mt19937 rng{41};
    std::vector<UInt8> cell_bytes = RandomPixels(rng, 5, 3);
    RenderingBuffer cell_rbuf{cell_bytes.data(), 5, 3, 20};
    PixFmt cell_pixf;
    PatternWrapAccessor accessor;
    AggTransAffine to_cell{0.42, 0.13, -0.2, 0.55, -3.7, 12.2};
    AggSpanInterpolatorLinear interpolator{to_cell};
    PatternBilinearSpan pattern{accessor, interpolator};

    // The finished bitmap: page pixel (x, y) is its pixel (x + 3, y + 2).
    std::vector<UInt8> bitmap = RandomPixels(rng, kW + 6, kH + 4);
    RenderingBuffer bitmap_rbuf{bitmap.data(), kW + 6, kH + 4, (kW + 6) * 4};
    OffsetCopySpan copy;
    PlaneList planes;
    SeparationPlanesSpan separation;

    Sources()
    {
        cell_pixf.Attach(&cell_rbuf);
        accessor.cell = &cell_pixf;
        accessor.wrap_x = PeriodicWrap::Make(5, 4.5);
        accessor.wrap_y = PeriodicWrap::Make(3, 3.25);
        pattern.has_alpha = true;
        copy.dx = 3;
        copy.dy = 2;
        copy.source = &bitmap_rbuf;
        // Three planes, one without pixels: records of three bytes and alpha,
        // painted as the page's three channels.
        for (int k = 0; k < 3; ++k) {
            auto p = std::make_unique<SeparationPlane>();
            if (k != 2) {
                p->Resize(kW + 6, kH + 4);
                for (UInt8& b : p->data) b = UInt8(rng());
            }
            planes.Append(std::move(p));
        }
        separation.planes.x_offset = 3;
        separation.planes.y_offset = 2;
        separation.planes.alpha_buffer = &bitmap_rbuf;
        separation.planes.planes = &planes;
    }
};

void StoreClip(AggScanlineStorage& clip)
{
    std::mt19937 rng(23);
    AggT::Store(AggT::Shape{AggT::Star(rng, 23, 20, 8, 19, 19), AggT::Rect(30.3, 4.6, 44.2, 9.8)}, clip);
}

// A fill shape, moved by dx.
void Fill(AggRasterizer& ras, double dx = 0)
{
    ras.Reset();
    ras.MoveTo(13.3 + dx, 1.6);
    ras.LineTo(1.2 + dx, 30.4);
    ras.LineTo(38.8 + dx, 38.1);
    ras.LineTo(46.4 + dx, 6.9);
    ras.ClosePolygon();
}

template <class Source>
AggT::Rows SweepRows(Source& src)
{
    AggT::Rows rows;
    AggScanlineP8 sl;
    if (!src.RewindScanlines()) return rows;
    sl.Reset(src.MinX(), src.MaxX());
    while (src.SweepScanline(sl)) rows.push_back(AggT::DumpRow(sl));
    return rows;
}

// AGG's combination of the clip's rows and the fill's, each held in AGG's
// own storage.
AggT::Rows AggCombined(int op, double fill_dx = 0)
{
    AggScanlineStorage clip;
    StoreClip(clip);
    AggRasterizer fill;
    Fill(fill, fill_dx);
    agg::scanline_storage_aa8 sa, sb, out;
    AggScanlineP8 sl;
    sl.reset(-64, 2000);
    const std::pair<AggT::Rows, agg::scanline_storage_aa8*> inputs[] = {{SweepRows(clip), &sa}, {SweepRows(fill), &sb}};
    for (const auto& [rows, storage] : inputs) {
        for (const AggT::RowData& r : rows) {
            AggT::BuildRow(sl, r);
            storage->render(sl);
        }
    }
    agg::scanline_p8 s1, s2, s;
    agg::sbool_combine_shapes_aa(agg::sbool_op_e(op), sa, sb, s1, s2, s, out);
    return AggT::Dump(out);
}

// The combined rows painted by the anti-aliased step through the box; the
// aliased kinds' rows with every cover made full. Only the rows that pass
// keep.
template <class Source, class Keep>
std::vector<UInt8> Reference(const AggT::Rows& rows, Source& source, bool aa, Keep keep)
{
    FillPage page(kW, kH);
    page.ren.SetClipBox(kBox.x1, kBox.y1, kBox.x2, kBox.y2);
    AggSpanAllocator alloc;
    AggScanlineP8 sl;
    sl.reset(-64, 2000);
    for (AggT::RowData r : rows) {
        if (!keep(r.y)) continue;
        if (!aa) {
            for (AggT::SpanData& s : r.spans) std::fill(s.covers.begin(), s.covers.end(), 255);
        }
        AggT::BuildRow(sl, r);
        AggRenderScanlineAA(sl, page.ren, alloc, source);
    }
    return page.pixels;
}

template <class Source>
std::vector<UInt8> Reference(const AggT::Rows& rows, Source& source, bool aa)
{
    return Reference(rows, source, aa, [](int32_t) { return true; });
}

// The renderer, source and coverage of a functor kind.
template <class Functor>
struct KindOf;
template <class R, class S, bool kAA>
struct KindOf<AggScanlineRenderer<R, S, kAA>>
{
    using Renderer = R;
    using Source = S;
    static constexpr bool kAntiAliased = kAA;
};

// One driver run of a kind: the clip storage against a fill (the
// rasteriser, or one derived from it), through the box or a list holding
// just the box.
template <class Functor, class FillSource>
std::vector<UInt8> DriveWith(int op, FillSource& fill, typename KindOf<Functor>::Source& source,
                             const uint8_t* cancel)
{
    using Renderer = typename KindOf<Functor>::Renderer;
    AggScanlineStorage clip;
    StoreClip(clip);
    FillPage page(kW, kH);
    page.ren.SetClipBox(kBox.x1, kBox.y1, kBox.x2, kBox.y2);
    RendererMClip list(page.pixf);
    list.ResetClipping(true);
    list.AddClipBox(kBox.x1, kBox.y1, kBox.x2, kBox.y2);
    Renderer& ren = [&]() -> Renderer& {
        if constexpr (std::is_same_v<Renderer, RendererMClip>)
            return list;
        else
            return page.ren;
    }();
    AggSpanAllocator alloc;
    Functor functor(ren, alloc, source);
    AggScanlineP8 sla, slb, sl;
    AggCombineShapes(op, clip, fill, sla, slb, sl, functor, cancel);
    return page.pixels;
}

template <class Functor>
std::vector<UInt8> Drive(int op, typename KindOf<Functor>::Source& source, const uint8_t* cancel, double fill_dx)
{
    AggRasterizer fill;
    Fill(fill, fill_dx);
    return DriveWith<Functor>(op, fill, source, cancel);
}

// The twelve kinds by number: three sources, each list AA, list aliased,
// box AA, box aliased.
std::vector<UInt8> DriveKind(Sources& s, int kind, int op, const uint8_t* cancel = nullptr, double fill_dx = 0)
{
    switch (kind) {
    case 1: return Drive<AggPatternMClipAA>(op, s.pattern, cancel, fill_dx);
    case 2: return Drive<AggPatternMClipBin>(op, s.pattern, cancel, fill_dx);
    case 3: return Drive<AggPatternBoxAA>(op, s.pattern, cancel, fill_dx);
    case 4: return Drive<AggPatternBoxBin>(op, s.pattern, cancel, fill_dx);
    case 5: return Drive<AggOffsetCopyMClipAA>(op, s.copy, cancel, fill_dx);
    case 6: return Drive<AggOffsetCopyMClipBin>(op, s.copy, cancel, fill_dx);
    case 7: return Drive<AggOffsetCopyBoxAA>(op, s.copy, cancel, fill_dx);
    case 8: return Drive<AggOffsetCopyBoxBin>(op, s.copy, cancel, fill_dx);
    case 9: return Drive<AggSeparationMClipAA>(op, s.separation, cancel, fill_dx);
    case 10: return Drive<AggSeparationMClipBin>(op, s.separation, cancel, fill_dx);
    case 11: return Drive<AggSeparationBoxAA>(op, s.separation, cancel, fill_dx);
    default: return Drive<AggSeparationBoxBin>(op, s.separation, cancel, fill_dx);
    }
}

bool KindAA(int kind) { return kind % 2 == 1; }

template <class Keep>
std::vector<UInt8> KindReference(Sources& s, int kind, const AggT::Rows& rows, Keep keep)
{
    if (kind <= 4) return Reference(rows, s.pattern, KindAA(kind), keep);
    if (kind <= 8) return Reference(rows, s.copy, KindAA(kind), keep);
    return Reference(rows, s.separation, KindAA(kind), keep);
}

std::vector<UInt8> KindReference(Sources& s, int kind, const AggT::Rows& rows)
{
    return KindReference(s, kind, rows, [](int32_t) { return true; });
}

// Equal pages, or how many pixels differ and where the first is.
::testing::AssertionResult SamePage(const std::vector<UInt8>& got, const std::vector<UInt8>& want)
{
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < got.size(); i += 4) {
        if (std::equal(got.begin() + long(i), got.begin() + long(i) + 4, want.begin() + long(i))) continue;
        if (differ++ == 0) first = i / 4;
    }
    if (differ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ, the first at (" << first % kW << ", "
                                         << first / kW << ")";
}

TEST(AggClippedCopyDrivers, EveryKindAndOperationPaintsTheCombinedCoverage)
{
    Sources s;
    const std::vector<UInt8> blank = FillPage(kW, kH).pixels;
    for (int op = 0; op <= 6; ++op) {
        const AggT::Rows rows = AggCombined(op);
        ASSERT_FALSE(rows.empty()) << op;
        for (int kind = 1; kind <= 12; ++kind) {
            SCOPED_TRACE("op " + std::to_string(op) + " kind " + std::to_string(kind));
            const std::vector<UInt8> got = DriveKind(s, kind, op);
            EXPECT_TRUE(SamePage(got, KindReference(s, kind, rows)));
            EXPECT_NE(got, blank);
            // One box and a list of it alike; aliased and anti-aliased not.
            if (KindAA(kind)) {
                EXPECT_NE(got, DriveKind(s, kind + 1, op));
            }
            if ((kind - 1) % 4 < 2) {
                EXPECT_EQ(got, DriveKind(s, kind + 2, op));
            }
        }
    }
    // The clip does cut the fill.
    EXPECT_NE(DriveKind(s, 3, BoolAnd), DriveKind(s, 3, BoolOr));
}

// Codes outside the seven paint nothing; so does an intersection with the
// fill moved off the clip.
TEST(AggClippedCopyDrivers, OtherCodesAndDisjointShapesPaintNothing)
{
    Sources s;
    const std::vector<UInt8> blank = FillPage(kW, kH).pixels;
    for (int kind = 1; kind <= 12; ++kind) {
        SCOPED_TRACE(kind);
        for (int op : {7, 8, -1}) EXPECT_EQ(DriveKind(s, kind, op), blank) << op;
        EXPECT_EQ(DriveKind(s, kind, BoolAnd, nullptr, 300), blank);
    }
}

// A flag set before the run: the first row both shapes have is combined
// and painted, then the run stops.
TEST(AggClippedCopyDrivers, SetCancelFlagPaintsOnlyTheFirstRow)
{
    Sources s;
    AggScanlineStorage clip;
    StoreClip(clip);
    AggRasterizer fill;
    Fill(fill);
    const AggT::Rows a = SweepRows(clip), b = SweepRows(fill);
    const AggT::Rows rows = AggCombined(BoolAnd);
    ASSERT_FALSE(rows.empty());
    // The first row the two have in common has spans in the result.
    ASSERT_EQ(rows.front().y, std::max(a.front().y, b.front().y));
    const uint8_t cancel = 1;
    for (int kind = 1; kind <= 12; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(SamePage(DriveKind(s, kind, BoolAnd, &cancel),
                             KindReference(s, kind, rows, [&](int32_t y) { return y == rows.front().y; })));
    }
}

// The fill sets the flag as it reaches row stop, as another thread would
// between two rows: the rows above are painted, none from stop on.
struct CancellingFill : AggRasterizer
{
    uint8_t cancel = 0;
    int32_t stop = 0;

    bool SweepScanline(AggScanlineP8& sl)
    {
        const bool more = AggRasterizer::SweepScanline(sl);
        cancel = cancel || (more && sl.y() >= stop);
        return more;
    }
};

template <class Functor>
std::vector<UInt8> DriveCancelling(typename KindOf<Functor>::Source& source, int32_t stop)
{
    CancellingFill fill;
    Fill(fill);
    fill.stop = stop;
    std::vector<UInt8> page = DriveWith<Functor>(BoolAnd, fill, source, &fill.cancel);
    EXPECT_EQ(fill.cancel, 1);
    return page;
}

TEST(AggClippedCopyDrivers, CancelStopsBetweenRows)
{
    Sources s;
    const AggT::Rows rows = AggCombined(BoolAnd);
    for (int32_t stop : {9, 17, 30}) {
        SCOPED_TRACE(stop);
        const auto above = [stop](int32_t y) { return y < stop; };
        const std::vector<UInt8> pattern = Reference(rows, s.pattern, true, above);
        EXPECT_NE(pattern, Reference(rows, s.pattern, true));
        EXPECT_TRUE(SamePage(DriveCancelling<AggPatternBoxAA>(s.pattern, stop), pattern));
        EXPECT_TRUE(SamePage(DriveCancelling<AggPatternMClipBin>(s.pattern, stop),
                             Reference(rows, s.pattern, false, above)));
        EXPECT_TRUE(SamePage(DriveCancelling<AggOffsetCopyMClipAA>(s.copy, stop),
                             Reference(rows, s.copy, true, above)));
        EXPECT_TRUE(SamePage(DriveCancelling<AggSeparationBoxBin>(s.separation, stop),
                             Reference(rows, s.separation, false, above)));
    }
}

}  // namespace clipped_copy_drivers_test
