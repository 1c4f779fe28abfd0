#include <gtest/gtest.h>

#include <agg_renderer_scanline.h>
#include <agg_scanline_p.h>
#include <cmath>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

using kzr::PDF::AggScanlineP8;
namespace Rast = kzr::PDF::Rast;

namespace {

struct Span { int x, len; std::vector<int> covers; };

template <class S>
std::vector<Span> Spans(const S& sl)
{
    std::vector<Span> out;
    auto it = sl.begin();
    for (unsigned n = sl.num_spans(); n; --n, ++it) {
        Span s{it->x, it->len, {}};
        int count = it->len < 0 ? 1 : it->len;
        for (int i = 0; i < count; ++i) s.covers.push_back(it->covers[i]);
        out.push_back(s);
    }
    return out;
}

}  // namespace

// The same sequence of cells and spans packs into the same spans as AGG's
// own packed scanline (within its 16-bit range), merges included.
TEST(AggScanlineP8, PacksLikeTheReferenceScanline)
{
    AggScanlineP8 ours;
    agg::scanline_p8 ref;
    ours.reset(0, 100);
    ref.reset(0, 100);
    const uint8_t run[3] = {10, 20, 30};
    auto feed = [&](auto& sl) {
        sl.add_cell(2, 100);
        sl.add_cell(3, 110);           // continues the cell span
        sl.add_cells(4, 3, run);       // and again
        sl.add_span(7, 5, 255);        // a new solid span
        sl.add_span(12, 2, 255);       // same cover, continues it
        sl.add_span(14, 2, 128);       // other cover: a new span
        sl.add_cell(20, 5);            // a gap: a new span
        sl.finalize(9);
    };
    feed(ours);
    feed(ref);
    auto a = Spans(ours), b = Spans(ref);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].len, b[i].len) << i;
        EXPECT_EQ(a[i].covers, b[i].covers) << i;
    }
    EXPECT_EQ(ours.y(), 9);
    EXPECT_EQ(ours.LastX(), 20);
}

// A full run grows the span before it only when that span is solid, of
// cover 255 and ends just before the run.
TEST(AggScanlineP8, FullSpanContinuesOnlyAFullSolidSpanItTouches)
{
    struct Case {
        const char* what;
        bool solid;
        unsigned cover;
        int end;  // last x of the span before
        size_t spans;
        int last_len;
    };
    for (const Case& c : {Case{"full solid span ending at 9", true, 255, 9, 1, -10},
                          Case{"solid span of cover 128", true, 128, 9, 2, -5},
                          Case{"cell span of cover 255", false, 255, 9, 2, -5},
                          Case{"a gap of one pixel", true, 255, 8, 2, -5}}) {
        AggScanlineP8 sl;
        sl.reset(0, 100);
        if (c.solid) {
            sl.add_span(c.end - 4, 5, c.cover);
        } else {
            for (int x = c.end - 4; x <= c.end; ++x) sl.add_cell(x, c.cover);
        }
        sl.AddFullSpan(10, 5);
        const auto spans = Spans(sl);
        ASSERT_EQ(spans.size(), c.spans) << c.what;
        EXPECT_EQ(spans.back().len, c.last_len) << c.what;
        EXPECT_EQ(spans.back().covers.back(), 255) << c.what;
        EXPECT_EQ(sl.LastX(), 14) << c.what;
    }
}

TEST(AggScanlineP8, ResetEmptiesAndKeepsCoordinatesBeyondSixteenBits)
{
    AggScanlineP8 sl;
    sl.reset(100000, 100010);
    EXPECT_EQ(sl.num_spans(), 0u);
    EXPECT_EQ(sl.LastX(), Rast::kNoLastX);
    sl.add_span(100002, 4, 255);
    ASSERT_EQ(sl.num_spans(), 1u);
    EXPECT_EQ(sl.begin()->x, 100002);
    EXPECT_EQ(sl.begin()->len, -4);
    sl.reset_spans();
    EXPECT_EQ(sl.num_spans(), 0u);
}

// A range from a damaged page never becomes an unbounded allocation.
TEST(AggScanlineP8, RefusesRangesItCannotHold)
{
    AggScanlineP8 sl;
    EXPECT_THROW(sl.reset(10, 0), kzr::Common::Exception);
    EXPECT_THROW(sl.reset(-0x7FFFFFFF, 0x7FFFFFFF), kzr::Common::Exception);
    EXPECT_NO_THROW(sl.reset(0, 4095));
    EXPECT_GE(sl.Capacity(), 4098u);
}

TEST(RasterMath, RoundingAndProducts)
{
    struct { double v; int32_t r; } rounds[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {1.4999, 1}, {-2.6, -3}, {255.5, 256},
    };
    for (auto& c : rounds) EXPECT_EQ(Rast::IRound(c.v), c.r) << c.v;
    EXPECT_EQ(Rast::IRound(std::nan("")), 0);
    for (uint32_t a = 0; a < 256; a += 5)
        for (uint32_t b = 0; b < 256; b += 3) {
            uint32_t exact = (a * b * 2 + 255) / 510;  // a*b/255 rounded half up
            EXPECT_EQ(Rast::Mul8(a, b), exact) << a << " " << b;
            EXPECT_EQ(Rast::Div255(a * b), exact) << a << " " << b;
        }
    EXPECT_EQ(Rast::Union8(255, 0), 255u);
    EXPECT_EQ(Rast::Union8(128, 128), 192u);
}
