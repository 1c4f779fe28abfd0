#include <gtest/gtest.h>

#include <agg_scanline_boolean_algebra.h>

#include <memory>
#include <random>

#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "AggShapeTestSupport.h"

using kzr::PDF::AggAddSpanAA;
using kzr::PDF::AggCombineShapes;
using kzr::PDF::AggCopyScanline;
using kzr::PDF::AggMaskRow;
using kzr::PDF::AggRasterizer;
using kzr::PDF::AggScanlineP8;
using kzr::PDF::AggScanlineStorage;
using kzr::PDF::AggSubtractRows;
using kzr::PDF::BoolAMinusB;
using kzr::PDF::BoolAnd;
using kzr::PDF::BoolBMinusA;
using kzr::PDF::BoolOr;
using kzr::PDF::BoolXor;
using kzr::PDF::BoolXorAbsDiff;
using kzr::PDF::BoolXorSaddle;
namespace AggT = kzr::PDF::AggTest;

namespace {

constexpr int kCombineOpCount = 7;
const char* const kCombineOpNames[kCombineOpCount] = {"BoolOr", "BoolAnd", "BoolXor", "BoolXorSaddle",
                                        "BoolXorAbsDiff", "BoolAMinusB", "BoolBMinusA"};

std::unique_ptr<AggScanlineStorage> CombineStorageOf(const AggT::Rows& rows)
{
    auto st = std::make_unique<AggScanlineStorage>();
    AggT::Fill(*st, rows);
    return st;
}

// Our driver on two storages holding the rows, into a storage target that
// may hold rows already.
AggT::Rows CombineRowsOurs(int op, const AggT::Rows& a, const AggT::Rows& b, AggScanlineStorage& target,
                const uint8_t* cancel = nullptr)
{
    auto sa = CombineStorageOf(a), sb = CombineStorageOf(b);
    AggScanlineP8 sla, slb, sl;
    AggCombineShapes(op, *sa, *sb, sla, slb, sl, target, cancel);
    return AggT::Dump(target);
}

AggT::Rows CombineRowsOurs(int op, const AggT::Rows& a, const AggT::Rows& b)
{
    AggScanlineStorage target;
    return CombineRowsOurs(op, a, b, target);
}

// AGG's own combination of the same rows, all of it AGG's: its storages,
// its packed scanlines, sbool_combine_shapes_aa. (Its 32-bit packed
// scanline does not compile in the union walk, so the 16-bit one is used;
// the coordinates here are small.)
AggT::Rows CombineRowsAgg(int op, const AggT::Rows& a, const AggT::Rows& b)
{
    agg::scanline_storage_aa8 sa, sb, target;
    AggScanlineP8 sl;
    sl.reset(-64, 20000);
    for (const AggT::RowData& r : a) {
        AggT::BuildRow(sl, r);
        sa.render(sl);
    }
    for (const AggT::RowData& r : b) {
        AggT::BuildRow(sl, r);
        sb.render(sl);
    }
    agg::scanline_p8 s1, s2, s;
    agg::sbool_combine_shapes_aa(agg::sbool_op_e(op), sa, sb, s1, s2, s, target);
    return AggT::Dump(target);
}

}  // namespace

// The cover rules of each operation on rows written out. Every case is also
// run through AGG's sbool_combine_shapes_aa, whose formulas these are.
TEST(AggCombineShapes, CoverRulesOfEachOperation)
{
    using AggT::Cells;
    using AggT::Solid;
    struct Case { const char* what; int op; AggT::Rows a, b, expected; };
    const Case cases[] = {
        {"union of two solid spans of 128 is one solid run of 191", BoolOr,
         {{0, {Solid(0, 10, 128)}}}, {{0, {Solid(0, 10, 128)}}}, {{0, {Solid(0, 10, 191)}}}},
        {"union: parts covered once keep their cover", BoolOr,
         {{0, {Solid(0, 6, 128)}}}, {{0, {Solid(4, 6, 100)}}},
         {{0, {Solid(0, 4, 128), Solid(4, 2, 177), Solid(6, 4, 100)}}}},
        {"union with a full solid span is a solid run of 255", BoolOr,
         {{0, {Solid(0, 4, 255)}}}, {{0, {Cells(0, {10, 20, 30, 40})}}}, {{0, {Solid(0, 4, 255)}}}},
        {"union of covers, and rows of one source copied", BoolOr,
         {{0, {Cells(0, {0, 128, 255})}}, {1, {Cells(5, {1})}}}, {{0, {Cells(1, {128, 1, 2})}}, {2, {Solid(0, 2, 9)}}},
         {{0, {Cells(0, {0, 191, 255, 2})}}, {1, {Cells(5, {1})}}, {2, {Solid(0, 2, 9)}}}},
        {"intersection of 255 and 255 is 255, of 128 and 128 is 64", BoolAnd,
         {{0, {Cells(0, {255, 128})}}}, {{0, {Cells(0, {255, 128})}}}, {{0, {Cells(0, {255, 64})}}}},
        {"intersection of two solid spans of 128 is a solid run of 64", BoolAnd,
         {{0, {Solid(0, 5, 128)}}}, {{0, {Solid(2, 5, 128)}}}, {{0, {Solid(2, 3, 64)}}}},
        {"intersection with a full solid span copies the other covers", BoolAnd,
         {{0, {Solid(0, 3, 255)}}}, {{0, {Cells(1, {7, 8, 9})}}}, {{0, {Cells(1, {7, 8})}}}},
        // (Two solid spans take the product even when one is 255: 200 gives 199.)
        {"intersection keeps only rows of equal y", BoolAnd,
         {{0, {Solid(0, 3, 255)}}, {2, {Solid(0, 3, 255)}}, {5, {Solid(0, 3, 200)}}},
         {{1, {Solid(0, 3, 255)}}, {2, {Solid(1, 3, 255)}}, {5, {Solid(0, 1, 255)}}},
         {{2, {Solid(1, 2, 255)}}, {5, {Solid(0, 1, 199)}}}},
        {"linear xor of 200 and 100 is 210", BoolXor,
         {{0, {Solid(0, 3, 200)}}}, {{0, {Solid(0, 3, 100)}}}, {{0, {Solid(0, 3, 210)}}}},
        {"linear xor of 255 and 255 gives no span, and the row is not rendered", BoolXor,
         {{0, {Solid(0, 4, 255)}}, {1, {Solid(0, 2, 9)}}}, {{0, {Solid(0, 4, 255)}}}, {{1, {Solid(0, 2, 9)}}}},
        {"saddle xor of 0 and 0 is 3, of 128 and 128 is 114", BoolXorSaddle,
         {{0, {Cells(0, {0, 128})}}}, {{0, {Cells(0, {0, 128})}}}, {{0, {Cells(0, {3, 114})}}}},
        {"saddle xor of 255 and 0 adds a pixel of cover 0", BoolXorSaddle,
         {{0, {Cells(0, {255})}}}, {{0, {Cells(0, {0})}}}, {{0, {Cells(0, {0})}}}},
        {"saddle xor of 255 and 255 adds nothing", BoolXorSaddle,
         {{0, {Solid(0, 3, 255)}}}, {{0, {Cells(0, {255, 255, 255})}}}, {}},
        {"absolute-difference xor", BoolXorAbsDiff,
         {{0, {Cells(0, {200, 7, 9})}}}, {{0, {Cells(0, {50, 7})}}}, {{0, {Cells(0, {150}), Cells(2, {9})}}}},
        {"minus a solid 255 removes the overlap", BoolAMinusB,
         {{0, {Cells(0, {10, 11, 12, 13, 14, 15, 16, 17})}}}, {{0, {Solid(3, 3, 255)}}},
         {{0, {Cells(0, {10, 11, 12}), Cells(6, {16, 17})}}}},
        {"minus a cover of 0: 255 stays 255, 100 becomes 99", BoolAMinusB,
         {{0, {Cells(0, {255, 100})}}}, {{0, {Solid(0, 2, 0)}}}, {{0, {Cells(0, {255, 99})}}}},
        {"solid minus solid is a solid run", BoolAMinusB,
         {{0, {Solid(0, 4, 255)}}}, {{0, {Solid(0, 4, 128)}}}, {{0, {Solid(0, 4, 126)}}}},
        {"minus: rows only the first has are copied, rows only the second has dropped", BoolAMinusB,
         {{1, {Solid(0, 4, 255)}}, {3, {Cells(2, {5})}}}, {{0, {Solid(0, 9, 255)}}, {1, {Solid(0, 4, 255)}}, {2, {Solid(0, 9, 1)}}},
         {{3, {Cells(2, {5})}}}},
        {"second minus first", BoolBMinusA,
         {{0, {Solid(3, 3, 255)}}}, {{0, {Cells(0, {10, 11, 12, 13, 14, 15, 16, 17})}}},
         {{0, {Cells(0, {10, 11, 12}), Cells(6, {16, 17})}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRowsOurs(c.op, c.a, c.b), c.expected) << c.what;
        EXPECT_EQ(CombineRowsAgg(c.op, c.a, c.b), c.expected) << c.what << " (AGG)";
    }
}

// Runs that end before the target is prepared leave its rows alone; a run
// that starts clears it even when no row results.
TEST(AggCombineShapes, EmptyAndDisjointSourcesLeaveTheTarget)
{
    using AggT::Solid;
    const AggT::Rows kept = {{40, {Solid(1, 2, 33)}}};
    const AggT::Rows a = {{0, {Solid(0, 4, 255)}}, {2, {Solid(0, 4, 255)}}};
    struct Case { const char* what; int op; AggT::Rows a, b; bool cleared; AggT::Rows expected; };
    const Case cases[] = {
        {"intersection of shapes disjoint in x", BoolAnd, a, {{0, {Solid(10, 4, 255)}}}, false, {}},
        {"intersection of shapes disjoint in y", BoolAnd, a, {{7, {Solid(0, 4, 255)}}}, false, {}},
        {"intersection with an empty source", BoolAnd, a, {}, false, {}},
        {"intersection without rows of equal y clears the target", BoolAnd, a, {{1, {Solid(0, 4, 255)}}}, true, {}},
        {"union of two empty sources", BoolOr, {}, {}, false, {}},
        {"xor of two empty sources", BoolXor, {}, {}, false, {}},
        {"union with one empty source copies the other", BoolOr, {}, a, true, a},
        {"an empty first source minus anything", BoolAMinusB, {}, a, false, {}},
        {"anything minus an empty first source", BoolBMinusA, a, {}, false, {}},
        {"a first source minus an empty one is copied", BoolAMinusB, a, {}, true, a},
        {"an unknown operation", 7, a, a, false, {}},
        {"a negative operation", -1, a, a, false, {}},
    };
    for (const Case& c : cases) {
        AggScanlineStorage target;
        AggT::Fill(target, kept);
        EXPECT_EQ(CombineRowsOurs(c.op, c.a, c.b, target), c.cleared ? c.expected : kept) << c.what;
    }
}

// The second minus the first sizes the result scanline by the second
// source's x range, as the first minus the second does by the first's.
TEST(AggCombineShapes, SecondMinusFirstSizesByTheSecond)
{
    auto sa = CombineStorageOf({{0, {AggT::Solid(0, 10, 255)}}});
    auto sb = CombineStorageOf({{0, {AggT::Solid(0, 300, 255)}}});
    AggScanlineStorage target;
    AggScanlineP8 sla, slb, sl;
    AggCombineShapes(BoolBMinusA, *sa, *sb, sla, slb, sl, target, nullptr);
    EXPECT_EQ(sl.Capacity(), 302u);  // 0 .. 299, and 3
    EXPECT_EQ(AggT::Dump(target), (AggT::Rows{{0, {AggT::Solid(10, 290, 255)}}}));
    AggScanlineP8 sla2, slb2, sl2;
    AggCombineShapes(BoolAMinusB, *sa, *sb, sla2, slb2, sl2, target, nullptr);
    EXPECT_EQ(sl2.Capacity(), 12u);
    EXPECT_EQ(AggT::Dump(target), AggT::Rows{});  // cleared, and every row removed
}

namespace {

// Pairs of outlines for the comparison with AGG: partial and full covers,
// solid interiors, holes, shapes disjoint in y, and sparse rows against a
// tall shape (where the storages seek).
struct CombineShapePair
{
    const char* what;
    AggT::Shape a, b;
};

std::vector<CombineShapePair> CombineShapePairs()
{
    std::mt19937 rng(20240611);
    std::vector<CombineShapePair> pairs;
    pairs.push_back({"overlapping stars", {AggT::Star(rng, 40, 40, 15, 35, 13)}, {AggT::Star(rng, 55, 50, 10, 30, 9)}});
    pairs.push_back({"pixel-aligned rectangle and a star", {AggT::Rect(10, 10, 60, 50)}, {AggT::Star(rng, 50, 45, 5, 30, 17)}});
    pairs.push_back({"rectangle with a hole and a fractional rectangle",
                     {AggT::Rect(5, 5, 70, 70), AggT::Star(rng, 37, 37, 8, 20, 11, true)},
                     {AggT::Rect(30.5, 0.25, 90.5, 40.75)}});
    pairs.push_back({"disjoint in y", {AggT::Star(rng, 30, 20, 5, 12, 7)}, {AggT::Star(rng, 35, 70, 5, 20, 8)}});
    pairs.push_back({"thin bands far apart and a tall shape",
                     {AggT::Rect(0, 2, 80, 3.5), AggT::Rect(3.3, 150, 70, 151.3)},
                     {AggT::Star(rng, 40, 100, 60, 110, 23)}});
    AggT::Shape same = {AggT::Star(rng, 40, 40, 10, 30, 15)};
    pairs.push_back({"the same shape twice", same, same});
    pairs.push_back({"fractional rectangles overlapping at a corner",
                     {AggT::Rect(0.5, 0.5, 40.5, 40.5)}, {AggT::Rect(20.25, 20.25, 60.75, 60.75)}});
    return pairs;
}

enum class CombineSources { RasRas, RasStorage, StorageStorage, StorageRas };
const CombineSources kCombineSources[] = {CombineSources::RasRas, CombineSources::RasStorage, CombineSources::StorageStorage, CombineSources::StorageRas};
const char* const kCombineSourceNames[] = {"rasteriser, rasteriser", "rasteriser, storage", "storage, storage",
                                    "storage, rasteriser"};

// Our driver on the shapes as the kind of sources asked for (AGG's
// rasteriser behind our source concept, or our storage filled from it).
AggT::Rows CombineShapesOurs(int op, CombineSources kind, const AggT::Shape& a, const AggT::Shape& b, AggScanlineStorage& target)
{
    AggT::AggRasSource ra, rb;
    AggScanlineStorage sa, sb;
    AggT::AddShape(ra.ras, a);
    AggT::AddShape(rb.ras, b);
    AggT::Store(a, sa);
    AggT::Store(b, sb);
    AggScanlineP8 sla, slb, sl;
    switch (kind) {
    case CombineSources::RasRas: AggCombineShapes(op, ra, rb, sla, slb, sl, target, nullptr); break;
    case CombineSources::RasStorage: AggCombineShapes(op, ra, sb, sla, slb, sl, target, nullptr); break;
    case CombineSources::StorageStorage: AggCombineShapes(op, sa, sb, sla, slb, sl, target, nullptr); break;
    case CombineSources::StorageRas: AggCombineShapes(op, sa, rb, sla, slb, sl, target, nullptr); break;
    }
    return AggT::Dump(target);
}

// AGG's sbool_combine_shapes_aa on the same kinds of sources, all AGG's own.
AggT::Rows CombineShapesAgg(int op, CombineSources kind, const AggT::Shape& a, const AggT::Shape& b,
                        agg::scanline_storage_aa8& target)
{
    agg::rasterizer_scanline_aa<> ra, rb;
    agg::scanline_storage_aa8 sa, sb;
    AggT::AddShape(ra, a);
    AggT::AddShape(rb, b);
    AggT::Store(a, sa);
    AggT::Store(b, sb);
    agg::scanline_p8 s1, s2, s;
    const auto o = agg::sbool_op_e(op);
    switch (kind) {
    case CombineSources::RasRas: agg::sbool_combine_shapes_aa(o, ra, rb, s1, s2, s, target); break;
    case CombineSources::RasStorage: agg::sbool_combine_shapes_aa(o, ra, sb, s1, s2, s, target); break;
    case CombineSources::StorageStorage: agg::sbool_combine_shapes_aa(o, sa, sb, s1, s2, s, target); break;
    case CombineSources::StorageRas: agg::sbool_combine_shapes_aa(o, sa, rb, s1, s2, s, target); break;
    }
    return AggT::Dump(target);
}

}  // namespace

// Every operation, on every pair of source kinds, gives AGG's rows span for
// span: the walks and the cover formulas are AGG's. (Our seeking storages
// skip rows that AGG sweeps and discards; the results are the same.)
TEST(AggCombineShapes, EveryOperationMatchesTheReference)
{
    for (const CombineShapePair& p : CombineShapePairs()) {
        for (int op = 0; op < kCombineOpCount; ++op) {
            for (CombineSources kind : kCombineSources) {
                AggScanlineStorage ours;
                agg::scanline_storage_aa8 ref;
                const AggT::Rows got = CombineShapesOurs(op, kind, p.a, p.b, ours);
                const AggT::Rows want = CombineShapesAgg(op, kind, p.a, p.b, ref);
                const std::string what = std::string(p.what) + ", " + kCombineOpNames[op] + ", " +
                                         kCombineSourceNames[int(kind)];
                ASSERT_EQ(got.size(), want.size()) << what;
                for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << what << ", row " << i;
                if (!got.empty()) {
                    EXPECT_EQ(ours.MinX(), ref.min_x()) << what;
                    EXPECT_EQ(ours.MinY(), ref.min_y()) << what;
                    EXPECT_EQ(ours.MaxX(), ref.max_x()) << what;
                    EXPECT_EQ(ours.MaxY(), ref.max_y()) << what;
                }
            }
        }
    }
}

namespace {

// A storage source that counts its sweeps and sets the cancel flag at the
// given one (0: never).
struct CombineCountingStorage
{
    AggScanlineStorage storage;
    uint8_t* flag = nullptr;
    int cancel_at = 0;
    int sweeps = 0;
    int sweeps_after_cancel = 0;

    bool RewindScanlines() { return storage.RewindScanlines(); }
    int32_t MinX() const { return storage.MinX(); }
    int32_t MinY() const { return storage.MinY(); }
    int32_t MaxX() const { return storage.MaxX(); }
    int32_t MaxY() const { return storage.MaxY(); }
    void SeekScanline(int32_t y) { storage.SeekScanline(y); }
    bool SweepScanline(AggScanlineP8& sl)
    {
        if (flag && *flag) ++sweeps_after_cancel;
        if (++sweeps == cancel_at && flag) *flag = 1;
        return storage.SweepScanline(sl);
    }
};

bool CombineIsPrefix(const AggT::Rows& part, const AggT::Rows& whole)
{
    if (part.size() > whole.size()) return false;
    for (size_t i = 0; i < part.size(); ++i) {
        if (!(part[i] == whole[i])) return false;
    }
    return true;
}

}  // namespace

// The cancel flag stops a run between rows: the target keeps the rows
// rendered so far, a valid storage that sweeps as the beginning of the whole
// result. A null flag or a clear byte never cancels; a flag set before the
// run still lets its first row step through.
TEST(AggCombineShapes, CancelFlagStopsBetweenRows)
{
    std::mt19937 rng(99);
    const AggT::Shape a = {AggT::Star(rng, 40, 40, 20, 35, 11)};
    const AggT::Shape b = {AggT::Rect(10, 25, 70, 95.5)};
    for (int op = 0; op < kCombineOpCount; ++op) {
        AggScanlineStorage full_target;
        CombineCountingStorage full_a, full_b;
        AggT::Store(a, full_a.storage);
        AggT::Store(b, full_b.storage);
        AggScanlineP8 sla, slb, sl;
        const uint8_t clear = 0;
        AggCombineShapes(op, full_a, full_b, sla, slb, sl, full_target, &clear);
        const AggT::Rows whole = AggT::Dump(full_target);
        ASSERT_GT(whole.size(), 20u) << kCombineOpNames[op];
        {
            AggScanlineStorage target;
            AggScanlineStorage sa2, sb2;
            AggT::Store(a, sa2);
            AggT::Store(b, sb2);
            AggCombineShapes(op, sa2, sb2, sla, slb, sl, target, nullptr);
            EXPECT_EQ(AggT::Dump(target), whole) << kCombineOpNames[op] << ", null flag";
        }
        {
            // Set before the run: the first row step goes through, no more.
            uint8_t flag = 1;
            AggScanlineStorage target;
            CombineCountingStorage sa, sb;
            AggT::Store(a, sa.storage);
            AggT::Store(b, sb.storage);
            AggCombineShapes(op, sa, sb, sla, slb, sl, target, &flag);
            const AggT::Rows got = AggT::Dump(target);
            EXPECT_TRUE(CombineIsPrefix(got, whole)) << kCombineOpNames[op];
            EXPECT_LE(got.size(), 1u) << kCombineOpNames[op];
            if (op == BoolOr) {
                EXPECT_EQ(got.size(), 1u);
            }
        }
        {
            // Set by the tenth row of the first source: the rows so far stay.
            uint8_t flag = 0;
            AggScanlineStorage target;
            CombineCountingStorage sa, sb;
            AggT::Store(a, sa.storage);
            AggT::Store(b, sb.storage);
            CombineCountingStorage& master = op == BoolBMinusA ? sb : sa;
            master.flag = &flag;
            master.cancel_at = 10;
            AggCombineShapes(op, sa, sb, sla, slb, sl, target, &flag);
            const AggT::Rows got = AggT::Dump(target);
            EXPECT_TRUE(CombineIsPrefix(got, whole)) << kCombineOpNames[op];
            EXPECT_GE(got.size(), 5u) << kCombineOpNames[op];
            EXPECT_LT(got.size(), whole.size()) << kCombineOpNames[op];
            EXPECT_LE(master.sweeps_after_cancel, 1) << kCombineOpNames[op];
            EXPECT_EQ(target.NumRows(), got.size()) << kCombineOpNames[op];
        }
    }
}

// The intersection seeks a storage that is behind instead of sweeping the
// rows it would discard: on either side, and with the rasteriser first.
TEST(AggCombineShapes, IntersectionSeeksTheStorageThatIsBehind)
{
    AggT::Rows tall, low;
    for (int y = 0; y < 1000; ++y) tall.push_back({y, {AggT::Solid(0, 50, 255)}});
    for (int y = 990; y < 1000; ++y) low.push_back({y, {AggT::Cells(10, {200, 100})}});
    const AggT::Rows expected = low;
    for (int behind = 0; behind < 2; ++behind) {
        CombineCountingStorage a, b;
        AggT::Fill(a.storage, behind ? low : tall);
        AggT::Fill(b.storage, behind ? tall : low);
        AggScanlineStorage target;
        AggScanlineP8 sla, slb, sl;
        AggCombineShapes(BoolAnd, a, b, sla, slb, sl, target, nullptr);
        EXPECT_EQ(AggT::Dump(target), expected) << behind;
        EXPECT_LE((behind ? b : a).sweeps, 12) << behind;
    }
    // A rasteriser first, a storage second: the storage seeks.
    AggT::AggRasSource ras;
    AggT::AddShape(ras.ras, {AggT::Rect(0, 995, 40, 997)});
    CombineCountingStorage b;
    AggT::Fill(b.storage, tall);
    AggScanlineStorage target;
    AggScanlineP8 sla, slb, sl;
    AggCombineShapes(BoolAnd, ras, b, sla, slb, sl, target, nullptr);
    EXPECT_EQ(AggT::Dump(target), (AggT::Rows{{995, {AggT::Solid(0, 40, 255)}}, {996, {AggT::Solid(0, 40, 255)}}}));
    EXPECT_LE(b.sweeps, 4);
}

// Spans at and beyond x = 0x0FFFFFFF, where the invalid interval of the
// union walk is no longer right of every span, combine as they do near 0
// (AGG's walk does not end there; shifted down it gives these rows).
TEST(AggCombineShapes, UnionWalkEndsForSpansBeyondTheInvalidMarker)
{
    using AggT::Cells;
    using AggT::Solid;
    for (int base : {0x0FFFFFFD, 0x10000000, 0x7FFF0000}) {
        const AggT::Rows a = {{0, {Solid(base, 5, 100), Cells(base + 10, {1, 2})}}};
        const AggT::Rows b = {{0, {Cells(base + 3, {50, 60, 70})}}};
        auto shift = [](AggT::Rows rows, int dx) {
            for (AggT::RowData& r : rows)
                for (AggT::SpanData& s : r.spans) s.x += dx;
            return rows;
        };
        for (int op : {BoolOr, BoolXor, BoolAMinusB, BoolBMinusA, BoolAnd}) {
            const AggT::Rows near_zero = CombineRowsAgg(op, shift(a, 100 - base), shift(b, 100 - base));
            EXPECT_EQ(CombineRowsOurs(op, a, b), shift(near_zero, base - 100)) << kCombineOpNames[op] << " at " << base;
        }
        EXPECT_EQ(CombineRowsOurs(BoolOr, a, b),
                  (AggT::Rows{{0, {Solid(base, 3, 100), Cells(base + 3, {129, 135, 70}), Cells(base + 10, {1, 2})}}}));
    }
}

// The row helpers the slice coverage state uses, and the copy of a span.
TEST(AggCombineShapes, RowHelpers)
{
    using AggT::Cells;
    using AggT::Solid;
    AggScanlineP8 first, second, result;
    first.reset(0, 40);
    second.reset(0, 40);
    result.reset(0, 40);
    struct Case { const char* what; bool mask; AggT::RowData first, second, expected; };
    const Case cases[] = {
        {"mask: the second row's covers over the first row's spans", true,
         {0, {Solid(0, 3, 7), Cells(6, {1, 1, 1})}}, {0, {Cells(1, {10, 20, 30, 40, 50, 60, 70})}},
         {0, {Cells(1, {10, 20}), Cells(6, {60, 70})}}},
        {"mask: a solid second row stays solid", true,
         {0, {Cells(0, {3, 3, 3, 3})}}, {0, {Solid(2, 5, 90)}}, {0, {Solid(2, 2, 90)}}},
        {"mask: nothing in common", true, {0, {Solid(0, 3, 255)}}, {0, {Solid(5, 3, 255)}}, {0, {}}},
        {"footprint minus an empty band is the footprint", false,
         {3, {Solid(0, 9, 255)}}, {3, {}}, {3, {Solid(0, 9, 255)}}},
        {"a full band removes its pixels", false,
         {3, {Solid(0, 9, 255)}}, {3, {Solid(2, 2, 255), Solid(8, 4, 255)}}, {3, {Solid(0, 2, 255), Solid(4, 4, 255)}}},
        {"a band of 0 leaves 255", false, {3, {Solid(0, 4, 255)}}, {3, {Solid(1, 2, 0)}}, {3, {Solid(0, 4, 255)}}},
    };
    for (const Case& c : cases) {
        AggT::BuildRow(first, c.first);
        AggT::BuildRow(second, c.second);
        result.add_cell(30, 1);  // the helpers start with a span reset
        if (c.mask) AggMaskRow(first, second, result);
        else AggSubtractRows(first, second, result);
        result.finalize(c.expected.y);
        EXPECT_EQ(AggT::DumpRow(result), c.expected) << c.what;
    }

    AggT::BuildRow(first, {0, {Cells(4, {1, 2, 3, 4, 5}), Solid(10, 6, 77)}});
    result.reset_spans();
    AggAddSpanAA(first.begin()[0], 6, 2, result);   // covers from offset 2
    AggAddSpanAA(first.begin()[1], 12, 3, result);  // a solid run
    AggAddSpanAA(first.begin()[1], 15, 1, result);  // continues it
    AggScanlineP8::span empty{20, 0, nullptr};
    AggAddSpanAA(empty, 20, 0, result);
    result.finalize(1);
    EXPECT_EQ(AggT::DumpRow(result), (AggT::RowData{1, {Cells(6, {3, 4}), Solid(12, 4, 77)}}));

    AggT::BuildRow(first, {8, {}});
    result.add_cell(0, 1);
    AggCopyScanline(first, result);
    EXPECT_EQ(AggT::DumpRow(result), (AggT::RowData{8, {}}));
}

namespace {

void CombineAddOutline(AggRasterizer& ras, const AggT::Shape& shape)
{
    for (const AggT::Contour& c : shape) {
        ras.MoveTo(c.points[0].first, c.points[0].second);
        for (size_t i = 1; i < c.points.size(); ++i) ras.LineTo(c.points[i].first, c.points[i].second);
        ras.ClosePolygon();
    }
}

// AGG's storage holding what our rasteriser sweeps.
void CombineStoreRows(AggRasterizer& ras, agg::scanline_storage_aa8& ref)
{
    AggScanlineP8 sl;
    ASSERT_TRUE(ras.RewindScanlines());
    sl.Reset(ras.MinX(), ras.MaxX());
    while (ras.SweepScanline(sl)) ref.render(sl);
}

}  // namespace

// Our rasteriser as a source, directly and through its render into a
// storage: every operation gives what AGG's algebra makes of the same rows.
TEST(AggCombineShapes, CombinesTheRasteriserOutput)
{
    for (const CombineShapePair& p : CombineShapePairs()) {
        for (int op = 0; op < kCombineOpCount; ++op) {
            AggRasterizer ra, rb;
            CombineAddOutline(ra, p.a);
            CombineAddOutline(rb, p.b);
            agg::scanline_storage_aa8 ref_a, ref_b, ref;
            CombineStoreRows(ra, ref_a);
            CombineStoreRows(rb, ref_b);
            agg::scanline_p8 s1, s2, s;
            agg::sbool_combine_shapes_aa(agg::sbool_op_e(op), ref_a, ref_b, s1, s2, s, ref);
            const AggT::Rows want = AggT::Dump(ref);
            const std::string what = std::string(p.what) + ", " + kCombineOpNames[op];

            AggScanlineStorage ours;
            AggScanlineP8 sla, slb, sl;
            AggCombineShapes(op, ra, rb, sla, slb, sl, ours, nullptr);
            EXPECT_EQ(AggT::Dump(ours), want) << what << ", rasteriser, rasteriser";

            AggScanlineStorage stored_b;
            AggScanlineP8 work;
            rb.RenderToStorage(work, stored_b);
            EXPECT_EQ(AggT::Dump(stored_b), AggT::Dump(ref_b)) << what;
            AggScanlineStorage ours2;
            AggCombineShapes(op, ra, stored_b, sla, slb, sl, ours2, nullptr);
            EXPECT_EQ(AggT::Dump(ours2), want) << what << ", rasteriser, storage";
        }
    }
}
