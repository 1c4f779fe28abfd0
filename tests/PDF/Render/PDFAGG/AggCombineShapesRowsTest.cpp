// The two row combinations of the clipped sweep (the intersection that
// keeps the second row's covers, AggMaskRow, and the subtraction A minus B,
// AggSubtractScanlines) on random rows against AGG's own row algebra and a
// per-pixel model, and their edge cases as a table.
#include <gtest/gtest.h>

#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_p.h>

#include <map>
#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "AggShapeTestSupport.h"

namespace agg_combine_rows_test {

using namespace kzr;
using namespace kzr::PDF;
namespace AggT = kzr::PDF::AggTest;
using AggT::Cells;
using AggT::Solid;

namespace {

// A random row of spans in ascending x within [0, 300): solid runs and
// cells, touching or apart, covers often 0 or 255.
AggT::RowData RandomRow(std::mt19937& rng, int y)
{
    // A row may come back with no spans at all (one draw in seven), so the combinations also meet
    // an empty A, an empty B, or both.
    AggT::RowData row{y, {}};
    int x = int(rng() % 12);
    // One draw in eight is forced to 0 and one to 255, because the cover arithmetic treats those
    // two values specially and uniform draws would rarely hit them.
    auto cover = [&] {
        const unsigned r = rng() % 8;
        return r == 0 ? 0 : r == 1 ? 255 : int(rng() % 256);
    };
    const int spans = int(rng() % 7);
    // A span starts at 279 at the latest and is at most 18 long, so the last pixel is at most 296.
    // That keeps rows inside the 0 to 400 range the test's scanlines are reset to.
    for (int i = 0; i < spans && x < 280; ++i) {
        const int len = 1 + int(rng() % 18);
        if (rng() % 2) {
            row.spans.push_back(Solid(x, len, cover()));
        } else {
            std::vector<int> c(len);
            for (int& v : c) v = cover();
            row.spans.push_back(Cells(x, c));
        }
        // A gap of 0 makes the next span touch this one, which exercises the joining of
        // neighbouring spans. Spans never overlap, since x always moves past the end first.
        x += len + int(rng() % 3 == 0 ? 0 : rng() % 15);
    }
    return row;
}

// Pixel -> cover of a row.
std::map<int, int> PixelsOf(const AggT::RowData& row)
{
    std::map<int, int> px;
    for (const AggT::SpanData& s : row.spans) {
        const int n = s.len < 0 ? -s.len : s.len;
        // A negative length marks a solid run, which stores one cover for all its pixels; a
        // positive length has one cover per pixel.
        for (int i = 0; i < n; ++i) px[s.x + i] = s.len < 0 ? s.covers[0] : s.covers[size_t(i)];
    }
    return px;
}

// A minus B, or the intersection with B's covers, of two rows as data.
AggT::RowData CombineRowData(bool subtract, const AggT::RowData& da, const AggT::RowData& db)
{
    AggScanlineP8 a, b, out;
    // The reset range sizes the scanline buffers, so it has to contain every x in the table of
    // cases; the highest there is 29.
    for (AggScanlineP8* sl : {&a, &b, &out}) sl->reset(0, 60);
    AggT::BuildRow(a, da);
    AggT::BuildRow(b, db);
    if (subtract) AggSubtractScanlines(a, b, out);
    else AggMaskRow(a, b, out);
    out.finalize(da.y);
    return AggT::DumpRow(out);
}

// The second row's covers where both rows have a span.
struct CopySecondCovers
{
    template <class S1, class S2, class SL>
    void operator()(const S1&, const S2& span2, int x, unsigned len, SL& sl) const
    {
        // The first span only decides where the overlap lies. AGG's helper skips to the cover at x
        // within the second span, and a solid second span is added as a solid run.
        agg::sbool_add_span_aa<agg::scanline_p8, agg::scanline_p8>()(span2, x, len, sl);
    }
};

}  // namespace

TEST(AggCombineShapesRows, RandomRowsMatchAggAndThePixelModel)
{
    std::mt19937 rng(1172);
    AggScanlineP8 a, b, out;
    a.reset(0, 400);
    b.reset(0, 400);
    out.reset(0, 400);
    agg::scanline_p8 ra, rb, rout;
    ra.reset(0, 400);
    rb.reset(0, 400);
    rout.reset(0, 400);
    // The result scanlines are reused without a reset here, so each trial also relies on the
    // combinations dropping the previous result's spans.
    for (int trial = 0; trial < 3000; ++trial) {
        const AggT::RowData da = RandomRow(rng, 5), db = RandomRow(rng, 5);
        AggT::BuildRow(a, da);
        AggT::BuildRow(b, db);
        AggT::BuildRow(ra, da);
        AggT::BuildRow(rb, db);
        const std::map<int, int> pa = PixelsOf(AggT::DumpRow(a)), pb = PixelsOf(AggT::DumpRow(b));

        // Intersection with B's covers.
        AggMaskRow(a, b, out);
        out.finalize(5);
        agg::sbool_intersect_scanlines(ra, rb, rout, CopySecondCovers());
        rout.finalize(5);
        const AggT::RowData got_and = AggT::DumpRow(out);
        // This compares span structure as well as covers, so a run split differently fails even
        // when its pixels agree. The map below checks pixels independently of AGG.
        ASSERT_EQ(got_and, AggT::DumpRow(rout)) << "intersection of\n" << da << "\n" << db;
        std::map<int, int> want_and;
        // Presence of a span counts, not its cover: a pixel where B has cover 0 stays in the
        // result with 0.
        for (const auto& [x, c] : pb)
            if (pa.count(x)) want_and[x] = c;
        ASSERT_EQ(PixelsOf(got_and), want_and) << "intersection of\n" << da << "\n" << db;

        // A minus B.
        AggSubtractScanlines(a, b, out);
        out.finalize(5);
        // The three functors handle pixels only in A (copied), only in B (dropped) and in both
        // (subtracted).
        agg::sbool_unite_scanlines(ra, rb, rout, agg::sbool_add_span_aa<agg::scanline_p8, agg::scanline_p8>(),
                                   agg::sbool_add_span_empty<agg::scanline_p8, agg::scanline_p8>(),
                                   agg::sbool_subtract_spans_aa<agg::scanline_p8, agg::scanline_p8, agg::scanline_p8>());
        rout.finalize(5);
        const AggT::RowData got_sub = AggT::DumpRow(out);
        ASSERT_EQ(got_sub, AggT::DumpRow(rout)) << "subtraction of\n" << da << "\n" << db;
        std::map<int, int> want_sub;
        for (const auto& [x, c] : pa) {
            const auto it = pb.find(x);
            if (it == pb.end()) {
                want_sub[x] = c;
                continue;
            }
            const int t = c * (255 - it->second);
            // A zero product adds no pixel, but a small one can leave a pixel of cover 0: 1 x 255
            // = 255, and 255 >> 8 = 0. The full product 65025 is mapped to 255 because the shift
            // alone would give 254.
            if (t > 0) want_sub[x] = t == 65025 ? 255 : t >> 8;
        }
        ASSERT_EQ(PixelsOf(got_sub), want_sub) << "subtraction of\n" << da << "\n" << db;
    }
}

TEST(AggCombineShapesRows, EdgeCases)
{
    struct Case { const char* what; bool subtract; AggT::RowData a, b, want; };
    const Case cases[] = {
        {"intersection keeps B's cells of coverage 0", false, {0, {Solid(0, 5, 200)}}, {0, {Cells(1, {0, 0, 9})}},
         {0, {Cells(1, {0, 0, 9})}}},
        {"255 minus 255 adds nothing", true, {0, {Solid(0, 5, 255)}}, {0, {Solid(0, 5, 255)}}, {0, {}}},
        {"255 minus 0 is 255", true, {0, {Solid(0, 5, 255)}}, {0, {Solid(0, 5, 0)}}, {0, {Solid(0, 5, 255)}}},
        {"200 minus 128 is (200 x 127) >> 8 = 99", true, {0, {Solid(2, 3, 200)}}, {0, {Solid(0, 9, 128)}},
         {0, {Solid(2, 3, 99)}}},
        {"B wholly before A copies A", true, {0, {Cells(20, {1, 2, 3})}}, {0, {Solid(0, 10, 255)}},
         {0, {Cells(20, {1, 2, 3})}}},
        {"nothing is added in the gap", true, {0, {Solid(0, 10, 255), Solid(20, 10, 255)}}, {0, {Solid(0, 10, 255)}},
         {0, {Solid(20, 10, 255)}}},
        {"cells minus solid 255 are gone, and the rest joins", true, {0, {Cells(0, {50, 60, 70, 80})}},
         {0, {Solid(1, 2, 255)}}, {0, {Cells(0, {50}), Cells(3, {80})}}},
        {"adjacent solid parts of one coverage merge", true, {0, {Solid(0, 6, 255)}}, {0, {Solid(2, 2, 0)}},
         {0, {Solid(0, 6, 255)}}},
        {"adjacent solid parts of other coverage stay apart: (255 x 127) >> 8 = 126", true, {0, {Solid(0, 6, 255)}},
         {0, {Solid(2, 2, 128)}}, {0, {Solid(0, 2, 255), Solid(2, 2, 126), Solid(4, 2, 255)}}},
    };
    for (const Case& c : cases) EXPECT_EQ(CombineRowData(c.subtract, c.a, c.b), c.want) << c.what;
}

}  // namespace agg_combine_rows_test
