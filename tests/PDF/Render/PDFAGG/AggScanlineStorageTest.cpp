#include <gtest/gtest.h>

#include <random>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "AggShapeTestSupport.h"

using kzr::PDF::AggBlockArray;
using kzr::PDF::AggScanlineP8;
using kzr::PDF::AggScanlineStorage;
namespace Rast = kzr::PDF::Rast;
namespace AggT = kzr::PDF::AggTest;

namespace {

std::vector<int> StorageRamp(int n, int start = 1)
{
    std::vector<int> c(n);
    for (int i = 0; i < n; ++i) c[i] = (start + i) % 256;
    return c;
}

// Rows whose covers fill blocks, skip to new ones and go to long runs.
AggT::Rows StorageMixedRows()
{
    return {
        {3, {AggT::Cells(0, StorageRamp(3000)), AggT::Solid(3100, 4095, 77)}},      // 3000 + 4095: the solid skips a block
        {4, {AggT::Cells(10, StorageRamp(4095, 9)), AggT::Solid(5000, 4096, 200)}},  // 4095 in a block, 4096 long
        {5, {AggT::Cells(0, StorageRamp(4096, 3)), AggT::Cells(5000, {1, 2, 3})}},   // long run of covers, then a short one
        {9, {AggT::Solid(-5, 10000, 255)}},                                // a long solid run
        {10, {AggT::Cells(7, {255}), AggT::Solid(9, 2, 128), AggT::Cells(12, {4, 5})}},
    };
}

void ExpectStorageEmpty(AggScanlineStorage& st)
{
    EXPECT_EQ(st.NumRows(), 0u);
    EXPECT_EQ(st.NumSpans(), 0u);
    EXPECT_EQ(st.NumCoverBytes(), 0u);
    EXPECT_EQ(st.NumLongRuns(), 0u);
    EXPECT_EQ(st.ReadCursor(), 0u);
    EXPECT_EQ(st.MinX(), Rast::kEmptyMin);
    EXPECT_EQ(st.MinY(), Rast::kEmptyMin);
    EXPECT_EQ(st.MaxX(), Rast::kEmptyMax);
    EXPECT_EQ(st.MaxY(), Rast::kEmptyMax);
    EXPECT_EQ(uint32_t(st.MaxX()), 0x80000001u);
    EXPECT_EQ(st.CoverageArea(), 0.0);
    EXPECT_FALSE(st.RewindScanlines());
    AggScanlineP8 sl;
    EXPECT_FALSE(st.SweepScanline(sl));
    EXPECT_EQ(sl.num_spans(), 0u);
}

}  // namespace

TEST(AggScanlineStorage, StartsEmptyWithTheEmptyExtents)
{
    AggScanlineStorage st;
    ExpectStorageEmpty(st);
    EXPECT_EQ(st.RowAt(0).num_spans, 0u);
    EXPECT_EQ(st.SpanAt(7).len, 0);
    EXPECT_EQ(st.CoversAt(0), nullptr);
    EXPECT_EQ(st.CoversAt(-1), nullptr);
    st.SeekScanline(5);
    EXPECT_EQ(st.ReadCursor(), 0u);
}

// The records, cover ids and swept rows are those of AGG's storage on the
// same rows: blocks of 4096 covers, a run kept inside one block, runs of
// 4096 and more in long runs; only the empty extents differ (ours are
// 0x7FFFFFFF and -0x7FFFFFFF, AGG's maximum is INT_MIN).
TEST(AggScanlineStorage, StoresLikeTheReferenceStorage)
{
    AggScanlineStorage ours;
    agg::scanline_storage_aa8 ref;
    const AggT::Rows rows = StorageMixedRows();
    AggScanlineP8 sl;
    sl.reset(-64, 20000);
    for (const AggT::RowData& r : rows) {
        AggT::BuildRow(sl, r);
        ours.Render(sl);
        ref.render(sl);
    }
    ASSERT_EQ(ours.NumRows(), rows.size());
    uint32_t spans = 0;
    for (uint32_t i = 0; i < ours.NumRows(); ++i) {
        const auto& a = ours.RowAt(i);
        const auto& b = ref.scanline_by_index(i);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.num_spans, b.num_spans);
        EXPECT_EQ(a.start_span, b.start_span);
        spans += a.num_spans;
    }
    ASSERT_EQ(ours.NumSpans(), spans);
    for (uint32_t i = 0; i < spans; ++i) {
        const auto& a = ours.SpanAt(i);
        const auto& b = ref.span_by_index(i);
        EXPECT_EQ(a.x, b.x) << i;
        EXPECT_EQ(a.len, b.len) << i;
        EXPECT_EQ(a.covers_id, b.covers_id) << i;
    }
    EXPECT_EQ(ours.NumLongRuns(), 3u);
    EXPECT_EQ(ours.MinX(), ref.min_x());
    EXPECT_EQ(ours.MaxX(), ref.max_x());
    EXPECT_EQ(ours.MinY(), ref.min_y());
    EXPECT_EQ(ours.MaxY(), ref.max_y());
    EXPECT_EQ(AggT::Dump(ours), AggT::Dump(ref));
    EXPECT_EQ(AggT::Dump(ours), rows);
}

// Where one span's covers go: the cover id of a lone span of each kind.
TEST(AggScanlineStorage, LongRunsStartAt4096Covers)
{
    struct Case { const char* what; bool solid; int len; int32_t id; uint32_t cover_bytes; };
    const Case cases[] = {
        {"4095 covers stay in the blocks", false, 4095, 0, 4095},
        {"4096 covers are a long run", false, 4096, -1, 0},
        {"a solid span of 4095 stores 4095 bytes", true, 4095, 0, 4095},
        {"a solid span of 4096 is a long run", true, 4096, -1, 0},
        {"one cover", false, 1, 0, 1},
    };
    for (const Case& c : cases) {
        AggScanlineStorage st;
        AggT::Fill(st, {{0, {c.solid ? AggT::Solid(2, c.len, 99) : AggT::Cells(2, StorageRamp(c.len))}}});
        EXPECT_EQ(st.SpanAt(0).covers_id, c.id) << c.what;
        EXPECT_EQ(st.NumCoverBytes(), c.cover_bytes) << c.what;
        EXPECT_EQ(st.NumLongRuns(), c.id < 0 ? 1u : 0u) << c.what;
        const uint8_t* covers = st.CoversAt(c.id);
        ASSERT_NE(covers, nullptr) << c.what;
        EXPECT_EQ(covers[0], c.solid ? 99 : 1) << c.what;
        EXPECT_EQ(covers[c.len - 1], c.solid ? 99 : c.len % 256) << c.what;
        EXPECT_EQ(st.MaxX(), 2 + c.len - 1) << c.what;
    }
    // A run that does not fit the rest of a block starts the next one.
    AggScanlineStorage st;
    AggT::Fill(st, {{0, {AggT::Cells(0, StorageRamp(3000)), AggT::Cells(4000, StorageRamp(1096)), AggT::Cells(6000, StorageRamp(1097))}}});
    EXPECT_EQ(st.SpanAt(0).covers_id, 0);
    EXPECT_EQ(st.SpanAt(1).covers_id, 3000);  // 3000 + 1096 = 4096: still the first block
    EXPECT_EQ(st.SpanAt(2).covers_id, 4096);
}

TEST(AggScanlineStorage, CoverageAreaSumsEveryCover)
{
    struct Case { const char* what; AggT::Rows rows; double area; };
    const Case cases[] = {
        {"one solid span of 10 pixels at 255", {{0, {AggT::Solid(0, 10, 255)}}}, 10.0},
        {"a solid cover counts once per pixel", {{0, {AggT::Solid(0, 4, 51)}}, {1, {AggT::Solid(3, 1, 51)}}}, 1.0},
        {"covers of a cell span", {{0, {AggT::Cells(0, {255, 128, 0, 127})}}}, 2.0},
        {"a long run of 5000 at 255 and a long solid run", {{0, {AggT::Cells(0, std::vector<int>(5000, 255)), AggT::Solid(6000, 5000, 255)}}}, 10000.0},
    };
    for (const Case& c : cases) {
        AggScanlineStorage st;
        AggT::Fill(st, c.rows);
        EXPECT_DOUBLE_EQ(st.CoverageArea(), c.area) << c.what;
    }
}

// A clone holds its own copy of every cover, long run, span and row, the
// extents and the read cursor; what later happens to either side does not
// reach the other.
TEST(AggScanlineStorage, CloneIsADeepCopy)
{
    AggScanlineStorage st;
    AggT::Fill(st, StorageMixedRows());
    AggScanlineP8 sl;
    ASSERT_TRUE(st.RewindScanlines());
    sl.reset(st.MinX(), st.MaxX());
    ASSERT_TRUE(st.SweepScanline(sl));
    const double area = st.CoverageArea();

    std::unique_ptr<AggScanlineStorage> clone = st.Clone();
    EXPECT_EQ(clone->ReadCursor(), 1u);
    EXPECT_EQ(clone->NumLongRuns(), st.NumLongRuns());
    EXPECT_EQ(clone->NumCoverBytes(), st.NumCoverBytes());
    EXPECT_EQ(clone->MinX(), st.MinX());
    EXPECT_EQ(clone->MaxY(), st.MaxY());
    EXPECT_NE(clone->CoversAt(-1), st.CoversAt(-1));
    EXPECT_NE(clone->CoversAt(0), st.CoversAt(0));
    EXPECT_EQ(clone->CoverageArea(), area);
    ASSERT_TRUE(clone->SweepScanline(sl));  // carries on from the copied cursor
    EXPECT_EQ(sl.y(), StorageMixedRows()[1].y);

    st.RemoveAll();
    AggT::Fill(st, {{50, {AggT::Solid(0, 4096, 1), AggT::Cells(0 + 5000, {9})}}});
    EXPECT_EQ(AggT::Dump(*clone), StorageMixedRows());
    EXPECT_EQ(clone->CoverageArea(), area);

    AggScanlineStorage empty;
    std::unique_ptr<AggScanlineStorage> empty_clone = empty.Clone();
    ExpectStorageEmpty(*empty_clone);
    AggT::Fill(*empty_clone, {{1, {AggT::Solid(0, 3, 255)}}});
    ExpectStorageEmpty(empty);

    AggScanlineStorage moved(std::move(*clone));
    EXPECT_EQ(AggT::Dump(moved), StorageMixedRows());
    ExpectStorageEmpty(*clone);
}

TEST(AggScanlineStorage, RemoveAllEmptiesAndTheStorageIsReused)
{
    AggScanlineStorage st;
    AggT::Fill(st, StorageMixedRows());
    st.RewindScanlines();
    st.SeekScanline(9);
    ASSERT_GT(st.ReadCursor(), 0u);
    st.RemoveAll();
    ExpectStorageEmpty(st);
    AggT::Fill(st, {{7, {AggT::Cells(3, {10, 20})}}});
    EXPECT_EQ(st.SpanAt(0).covers_id, 0);
    EXPECT_EQ(st.MinX(), 3);
    EXPECT_EQ(st.MaxX(), 4);
    EXPECT_EQ(st.MinY(), 7);
    EXPECT_EQ(AggT::Dump(st), (AggT::Rows{{7, {AggT::Cells(3, {10, 20})}}}));
}

TEST(AggScanlineStorage, AScanlineWithoutSpansStoresNothing)
{
    AggScanlineStorage st;
    AggScanlineP8 sl;
    sl.reset(0, 10);
    sl.finalize(4);
    st.Render(sl);
    ExpectStorageEmpty(st);
}

// The seek by row, on rows 5, 6, 7, 10, 11 and 20: (cursor before, target)
// gives the cursor after; the next sweep then returns that row.
TEST(AggScanlineStorage, SeekMovesTheCursorForwardOnly)
{
    struct Case { const char* what; uint32_t cursor; int32_t y; uint32_t after; };
    const Case cases[] = {
        {"below the first row: unchanged", 0, 2, 0},
        {"below the first row, cursor ahead: unchanged", 3, -100000, 3},
        {"a stored row", 0, 7, 2},
        {"a gap: the last row above it", 0, 9, 2},
        {"the row after the gap", 0, 10, 3},
        {"beyond the last row: the last row", 0, 100, 5},
        {"far beyond: the last row", 1, INT32_MAX, 5},
        {"behind the cursor: never backwards", 4, 6, 4},
        {"at the cursor's row", 3, 10, 3},
        {"the first row", 0, 5, 0},
    };
    AggScanlineStorage st;
    AggT::Rows rows;
    for (int y : {5, 6, 7, 10, 11, 20}) rows.push_back({y, {AggT::Cells(y, {y})}});
    AggT::Fill(st, rows);
    AggScanlineP8 sl;
    for (const Case& c : cases) {
        st.RewindScanlines();
        sl.reset(st.MinX(), st.MaxX());
        for (uint32_t i = 0; i < c.cursor; ++i) st.SweepScanline(sl);
        ASSERT_EQ(st.ReadCursor(), c.cursor) << c.what;
        st.SeekScanline(c.y);
        EXPECT_EQ(st.ReadCursor(), c.after) << c.what;
        ASSERT_TRUE(st.SweepScanline(sl)) << c.what;
        EXPECT_EQ(sl.y(), rows[c.after].y) << c.what;
    }
}

namespace {

// The seek as first told: guess y - min_y, clamp, step back while the row
// lies below y (stopping unchanged at row 0), move forward only.
uint32_t StorageSteppingSeek(const AggScanlineStorage& st, uint32_t cursor, int32_t y)
{
    const uint32_t rows = st.NumRows();
    int64_t guess = int64_t(y) - st.MinY();
    uint32_t idx = guess < 0 ? 0 : (uint64_t(guess) >= rows ? rows - 1 : uint32_t(guess));
    while (st.RowAt(idx).y > y) {
        if (idx == 0) return cursor;
        --idx;
    }
    return idx > cursor ? idx : cursor;
}

}  // namespace

// Sparse ascending rows (searched) and rows out of order (stepped) seek as
// the reference does from every cursor to every target nearby.
TEST(AggScanlineStorage, SeekAgreesWithTheSteppingSeek)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        AggScanlineStorage st;
        AggT::Rows rows;
        int y = -50 + int(rng() % 100);
        const bool ordered = round % 4 != 3;
        const int count = 1 + int(rng() % 40);
        for (int i = 0; i < count; ++i) {
            y += ordered ? 1 + int(rng() % (round % 2 ? 300 : 3)) : int(rng() % 21) - 10;
            rows.push_back({y, {AggT::Solid(0, 1, 255)}});
        }
        AggT::Fill(st, rows);
        AggScanlineP8 sl;
        sl.reset(0, 1);
        for (uint32_t cursor = 0; cursor <= uint32_t(count); ++cursor) {
            for (int target = st.MinY() - 3; target <= st.MaxY() + 3; target += 1 + int(rng() % 7)) {
                st.RewindScanlines();
                for (uint32_t i = 0; i < cursor; ++i) st.SweepScanline(sl);
                const uint32_t expected = StorageSteppingSeek(st, cursor, target);
                st.SeekScanline(target);
                ASSERT_EQ(st.ReadCursor(), expected)
                    << "round " << round << " cursor " << cursor << " target " << target;
            }
        }
    }
}

// Spans that a row cannot hold are the error report, and the rows stored
// before stay as they were.
TEST(AggScanlineStorage, ASpanBeyondTheLimitsIsReported)
{
    AggScanlineStorage st;
    AggT::Fill(st, {{1, {AggT::Solid(0, 5, 255)}}});
    struct Case { const char* what; int x; int64_t len; };
    const Case cases[] = {
        {"longer than the widest row", 0, AggScanlineP8::kMaxWidth + 1},
        {"last pixel past the 32-bit range", INT32_MAX - 10, 12},
    };
    for (const Case& c : cases) {
        AggScanlineP8 sl;
        sl.reset(0, 4);
        sl.add_cell(0, 100);
        sl.add_span(c.x, 1, 255);
        (sl.begin() + 1)->len = -static_cast<int32_t>(c.len);  // beyond what the building steps make
        sl.finalize(2);
        EXPECT_THROW(st.Render(sl), kzr::Common::Exception) << c.what;
        EXPECT_EQ(st.NumRows(), 1u) << c.what;
        EXPECT_EQ(st.NumLongRuns(), 0u) << c.what;
        EXPECT_EQ(st.MaxX(), 4) << c.what;
        EXPECT_EQ(st.MaxY(), 1) << c.what;
        EXPECT_EQ(AggT::Dump(st), (AggT::Rows{{1, {AggT::Solid(0, 5, 255)}}})) << c.what;
    }
}

// A scanline too small for a stored row is grown rather than overrun: the
// sweep and the packed store make room first.
TEST(AggScanlineStorage, SweepAndStorePackedGrowASmallScanline)
{
    AggScanlineStorage st;
    const AggT::Rows rows = {{0, {AggT::Cells(100, StorageRamp(500)), AggT::Solid(700, 9, 3), AggT::Cells(800, StorageRamp(20))}}};
    AggT::Fill(st, rows);
    AggScanlineP8 small;
    ASSERT_LT(small.Capacity(), 500u);
    ASSERT_TRUE(st.RewindScanlines());
    ASSERT_TRUE(st.SweepScanline(small));
    EXPECT_EQ(AggT::DumpRow(small), rows[0]);
    EXPECT_GE(small.Capacity(), 521u);

    AggScanlineStorage packed;
    AggScanlineP8 work;
    AggScanlineStorage::StorePacked(small, work, packed);
    EXPECT_EQ(AggT::Dump(packed), rows);
    EXPECT_EQ(packed.MinX(), st.MinX());
    EXPECT_EQ(packed.MaxX(), st.MaxX());
}

// The block array behind the storage stops at its limit with the capacity
// report and keeps what it held; the cover store never hands out an offset
// past the one asked for.
TEST(AggScanlineStorage, BlockArrayStopsAtItsLimit)
{
    AggBlockArray<uint32_t, 2> arr(2, 3);  // 3 blocks of 4 items
    for (uint32_t i = 0; i < 12; ++i) arr.Add(i * 7);
    try {
        arr.Add(99);
        FAIL() << "no capacity report";
    } catch (const kzr::StorageCapacityException& e) {
        EXPECT_STREQ(e.GetMessage(), "required buffer exceeds maximum size");
    }
    EXPECT_EQ(arr.Size(), 12u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(arr[i], i * 7);
    EXPECT_EQ(arr.BlockCount(), 3u);
    EXPECT_LE(arr.TableCapacity(), 3u);

    AggBlockArray<uint8_t, 4> covers(1);
    EXPECT_EQ(covers.AllocateContinuous(10, 100), 0);
    EXPECT_EQ(covers.AllocateContinuous(10, 100), 16);  // 6 left in the block: the next one
    EXPECT_EQ(covers.AllocateContinuous(5, 30), -1);    // would end at 31
    EXPECT_EQ(covers.AllocateContinuous(16, 100), -1);  // a whole block is a long run
    EXPECT_EQ(covers.Size(), 26u);
    EXPECT_EQ(covers.BlockCount(), 2u);
    EXPECT_EQ(covers.TableCapacity(), 2u);  // grown one step at a time
}

namespace {

// 300 rows of 4 spans: 1200 span records and 300 row records, so both
// record arrays reach their second block, plus one long run.
AggT::Rows StorageManyRows()
{
    AggT::Rows rows;
    for (int y = 0; y < 300; ++y) {
        rows.push_back({y, {AggT::Cells(0, {y % 255 + 1, 1}), AggT::Solid(4, 3, 9), AggT::Cells(10, {2, 3, 4}),
                            AggT::Solid(20, 1 + y, 255)}});
    }
    rows[150].spans.push_back(AggT::Cells(400, StorageRamp(4096)));
    return rows;
}

}  // namespace

TEST(AggScanlineStorage, CopyFromIsADeepCopyAcrossBlockBoundaries)
{
    AggScanlineStorage src;
    AggT::Fill(src, StorageManyRows());
    ASSERT_GT(src.NumSpans(), 1024u);
    ASSERT_GT(src.NumRows(), 256u);
    ASSERT_EQ(src.NumLongRuns(), 1u);
    src.RewindScanlines();
    src.SeekScanline(200);

    // Into an empty storage, and into one that held something else.
    AggScanlineStorage fresh;
    fresh.CopyFrom(src);
    AggScanlineStorage used;
    AggT::Fill(used, {{-3, {AggT::Cells(0, StorageRamp(5000))}}, {2, {AggT::Solid(1, 2, 3)}}});
    used.CopyFrom(src);
    for (AggScanlineStorage* copy : {&fresh, &used}) {
        EXPECT_EQ(copy->ReadCursor(), src.ReadCursor());
        EXPECT_EQ(copy->MinX(), src.MinX());
        EXPECT_EQ(copy->MaxX(), src.MaxX());
        EXPECT_EQ(copy->MinY(), src.MinY());
        EXPECT_EQ(copy->MaxY(), src.MaxY());
        EXPECT_EQ(copy->NumLongRuns(), 1u);
        EXPECT_NE(copy->CoversAt(-1), src.CoversAt(-1));
        EXPECT_EQ(copy->CoverageArea(), src.CoverageArea());
    }

    // The copies own their blocks: the source changes and goes away.
    src.RemoveAll();
    AggT::Fill(src, {{1, {AggT::Cells(0, {7})}}});
    { AggScanlineStorage gone(std::move(src)); }
    EXPECT_EQ(AggT::Dump(fresh), StorageManyRows());
    EXPECT_EQ(AggT::Dump(used), StorageManyRows());

    // And the source is not changed by them.
    AggScanlineStorage other;
    AggT::Fill(other, StorageMixedRows());
    fresh.CopyFrom(other);
    AggT::Fill(fresh, {{40, {AggT::Solid(0, 2, 1)}}});
    EXPECT_EQ(AggT::Dump(other), StorageMixedRows());
}

TEST(AggScanlineStorage, CopyFromReusesTheBlocksItHas)
{
    AggScanlineStorage big;
    AggT::Fill(big, StorageManyRows());
    AggScanlineStorage small;
    AggT::Fill(small, {{5, {AggT::Cells(2, {1, 2, 3})}}});

    AggScanlineStorage target;
    target.CopyFrom(big);
    const uint8_t* block0 = target.CoversAt(0);
    target.CopyFrom(small);
    EXPECT_EQ(target.CoversAt(0), block0);  // the first cover block again
    EXPECT_EQ(target.NumLongRuns(), 0u);
    EXPECT_EQ(AggT::Dump(target), (AggT::Rows{{5, {AggT::Cells(2, {1, 2, 3})}}}));
    target.CopyFrom(big);
    EXPECT_EQ(target.CoversAt(0), block0);
    EXPECT_EQ(AggT::Dump(target), StorageManyRows());

    target.CopyFrom(target);  // itself: nothing changes
    EXPECT_EQ(AggT::Dump(target), StorageManyRows());

    AggScanlineStorage empty;
    target.CopyFrom(empty);
    ExpectStorageEmpty(target);
}

TEST(AggScanlineStorage, BlockArrayCopyAcrossBlocks)
{
    // Records of 12 bytes in blocks of 1024 and of 256: 12288 and 3072 bytes.
    AggBlockArray<AggScanlineStorage::SpanRecord, 10> spans(4);
    AggBlockArray<AggScanlineStorage::RowRecord, 8> rows(4);
    static_assert(sizeof(AggScanlineStorage::SpanRecord) * 1024 == 12288, "span block bytes");
    static_assert(sizeof(AggScanlineStorage::RowRecord) * 256 == 3072, "row block bytes");
    for (int32_t i = 0; i < 2049; ++i) spans.Add({i, -i, 3 * i});
    for (uint32_t i = 0; i < 513; ++i) rows.Add({int32_t(i), i + 1, 2 * i});

    AggBlockArray<AggScanlineStorage::SpanRecord, 10> span_copy(4);
    AggBlockArray<AggScanlineStorage::RowRecord, 8> row_copy(4);
    span_copy.CopyFrom(spans);
    row_copy.CopyFrom(rows);
    EXPECT_EQ(span_copy.BlockCount(), 3u);
    EXPECT_EQ(row_copy.BlockCount(), 3u);
    spans.RemoveAll();
    spans.Add({-1, -1, -1});
    rows.Free();
    ASSERT_EQ(span_copy.Size(), 2049u);
    ASSERT_EQ(row_copy.Size(), 513u);
    for (uint32_t i : {0u, 1023u, 1024u, 2047u, 2048u}) {
        EXPECT_EQ(span_copy[i].x, int32_t(i));
        EXPECT_EQ(span_copy[i].covers_id, int32_t(3 * i));
    }
    for (uint32_t i : {0u, 255u, 256u, 511u, 512u}) {
        EXPECT_EQ(row_copy[i].y, int32_t(i));
        EXPECT_EQ(row_copy[i].start_span, 2 * i);
    }

    // An empty array copies without a table or blocks.
    AggBlockArray<AggScanlineStorage::RowRecord, 8> none(4);
    AggBlockArray<AggScanlineStorage::RowRecord, 8> none_copy(4);
    none_copy.CopyFrom(none);
    EXPECT_EQ(none_copy.BlockCount(), 0u);
    EXPECT_EQ(none_copy.TableCapacity(), 0u);
}
