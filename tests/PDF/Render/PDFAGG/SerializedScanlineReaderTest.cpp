// Coverage rows replayed from a flat buffer at a whole-pixel offset: against
// the storage the buffer was written from and AGG's own reader of the
// format, and the format's corner cases by hand.
#include "PDF/Render/PDFAGG/SerializedScanlineReader.h"

#include <agg_scanline_storage_aa.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggShapeTestSupport.h"

namespace serialized_reader_test {

using namespace kzr::PDF;
using namespace kzr::PDF::AggTest;

Rows ReadAll(SerializedScanlineReader& r)
{
    Rows out;
    if (!r.Rewind()) return out;
    AggScanlineP8 sl;
    sl.Reset(r.MinX(), r.MaxX());
    while (r.SweepScanline(sl)) out.push_back(DumpRow(sl));
    return out;
}

Rows Shifted(Rows rows, int dx, int dy)
{
    for (RowData& r : rows) {
        r.y += dy;
        for (SpanData& s : r.spans) s.x += dx;
    }
    return rows;
}

// The format written by hand: every number little-endian; a record's
// length is its true length, or 7 when wrong is set.
struct Writer
{
    std::vector<uint8_t> bytes;
    void Int(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(u >> (8 * i)));
    }
    Writer(int x1, int y1, int x2, int y2)
    {
        Int(x1);
        Int(y1);
        Int(x2);
        Int(y2);
    }
    void Row(const RowData& row, bool wrong = false)
    {
        const size_t at = bytes.size();
        Int(0);
        Int(row.y);
        Int(int32_t(row.spans.size()));
        for (const SpanData& s : row.spans) {
            Int(s.x);
            Int(s.len);
            for (int c : s.covers) bytes.push_back(uint8_t(c));
        }
        const uint32_t len = wrong ? 7u : uint32_t(bytes.size() - at);
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(len >> (8 * i));
    }
};

// Rows of long cover runs and many short ones: the covers of the stored
// rows lie across the 4096-byte blocks of both storages, some in runs of
// their own.
Rows LongRows()
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> cover(1, 255);
    Rows rows;
    for (int y = 0; y < 40; ++y) {
        RowData r{y * 3 - 50, {}};
        int x = -700 + y;
        for (int k = 0; k < 12; ++k) {
            const int n = (k == 3) ? 4500 + y : 20 + 37 * k + y % 11;
            if (k % 3 == 2) {
                r.spans.push_back(Solid(x, n, cover(rng)));
            } else {
                std::vector<int> c(static_cast<size_t>(n));
                for (int& v : c) v = cover(rng);
                r.spans.push_back(Cells(x, c));
            }
            x += n + k % 2;  // touching runs, and gaps of a pixel
        }
        rows.push_back(r);
    }
    return rows;
}

TEST(SerializedScanlineReader, ReplaysStoredRowsAtWholePixelOffsets)
{
    const Rows rows = LongRows();
    AggScanlineStorage ours;
    Fill(ours, rows, -1000, 20000);
    agg::scanline_storage_aa8 ref;
    {
        AggScanlineP8 sl;
        sl.Reset(-1000, 20000);
        ref.prepare();
        for (const RowData& r : rows) {
            BuildRow(sl, r);
            ref.render(sl);
        }
    }
    std::vector<uint8_t> buffer(ref.byte_size());
    ref.serialize(buffer.data());
    const Rows stored = Dump(ours);
    ASSERT_EQ(stored.size(), rows.size());

    const int offsets[][2] = {{0, 0}, {-10, -20}, {37, 5}, {-3000, 1}, {4096, -4096}};
    for (const auto& o : offsets) {
        SerializedScanlineReader reader(buffer.data(), buffer.size(), o[0], o[1]);
        const Rows got = ReadAll(reader);
        EXPECT_EQ(reader.MinX(), ours.MinX() + o[0]);
        EXPECT_EQ(reader.MinY(), ours.MinY() + o[1]);
        EXPECT_EQ(reader.MaxX(), ours.MaxX() + o[0]);
        EXPECT_EQ(reader.MaxY(), ours.MaxY() + o[1]);
        EXPECT_EQ(got, Shifted(stored, o[0], o[1])) << o[0] << "," << o[1];

        agg::serialized_scanlines_adaptor_aa<uint8_t> agg_reader(buffer.data(), unsigned(buffer.size()), o[0], o[1]);
        agg::scanline32_p8 agg_sl;
        EXPECT_EQ(got, SweepAll(agg_reader, agg_sl));
    }
}

// A shape's coverage written by AGG's storage, replayed as the clip of the
// combine-shapes driver, gives what the shape's own storage moved by the
// offset gives.
TEST(SerializedScanlineReader, IsASourceOfTheCombineShapesDriver)
{
    std::mt19937 rng(5);
    const Shape clip{Star(rng, 60, 50, 20, 45, 17)};
    const Shape fill{AggTest::Rect(20.3, 10.6, 130.2, 90.4)};
    agg::scanline_storage_aa8 ref;
    Store(clip, ref);
    std::vector<uint8_t> buffer(ref.byte_size());
    ref.serialize(buffer.data());

    const int dx = 23, dy = -7;
    Shape moved = clip;
    for (Contour& c : moved)
        for (auto& p : c.points) p = {p.first + dx, p.second + dy};
    AggScanlineStorage moved_clip, fill_rows;
    Store(moved, moved_clip);
    Store(fill, fill_rows);

    for (int op : {BoolAnd, BoolOr, BoolAMinusB, BoolBMinusA}) {
        AggScanlineStorage want, got;
        AggScanlineP8 a, b, sl;
        AggCombineShapes(op, moved_clip, fill_rows, a, b, sl, want, nullptr);
        SerializedScanlineReader reader(buffer.data(), buffer.size(), dx, dy);
        AggCombineShapes(op, reader, fill_rows, a, b, sl, got, nullptr);
        EXPECT_EQ(Dump(got), Dump(want)) << op;
        EXPECT_FALSE(Dump(got).empty());
    }
}

TEST(SerializedScanlineReader, FormatCases)
{
    struct Case
    {
        const char* what;
        std::vector<RowData> records;
        bool wrong_lengths;
        Rows want;
    };
    const Case cases[] = {
        {"touching one-value runs of one cover merge",
         {{3, {Solid(5, 3, 200), Solid(8, 2, 200)}}},
         false,
         {{3, {Solid(5, 5, 200)}}}},
        {"of two covers they do not",
         {{3, {Solid(5, 3, 200), Solid(8, 2, 100)}}},
         false,
         {{3, {Solid(5, 3, 200), Solid(8, 2, 100)}}}},
        {"a one-value run and a per-pixel run stay two",
         {{3, {Solid(5, 3, 200), Cells(8, {1, 2})}}},
         false,
         {{3, {Solid(5, 3, 200), Cells(8, {1, 2})}}}},
        {"touching per-pixel runs merge",
         {{3, {Cells(5, {9, 8}), Cells(7, {7}), Cells(9, {6})}}},
         false,
         {{3, {Cells(5, {9, 8, 7}), Cells(9, {6})}}}},
        {"runs of one record only",
         {{3, {Solid(5, 3, 200)}}, {4, {Solid(8, 2, 200)}}},
         false,
         {{3, {Solid(5, 3, 200)}}, {4, {Solid(8, 2, 200)}}}},
        {"record lengths are not read",
         {{3, {Cells(5, {9, 8})}}, {6, {Solid(1, 4, 50), Cells(9, {1})}}},
         true,
         {{3, {Cells(5, {9, 8})}}, {6, {Solid(1, 4, 50), Cells(9, {1})}}}},
    };
    for (const Case& c : cases) {
        Writer w(0, 0, 40, 40);
        for (const RowData& r : c.records) w.Row(r, c.wrong_lengths);
        SerializedScanlineReader reader(w.bytes.data(), w.bytes.size(), 0, 0);
        EXPECT_EQ(ReadAll(reader), c.want) << c.what;
    }

    // Only the header: nothing to read, and the first sweep says so.
    Writer header(1, 2, 3, 4);
    SerializedScanlineReader empty(header.bytes.data(), header.bytes.size(), -10, -20);
    EXPECT_FALSE(empty.Rewind());
    EXPECT_EQ(empty.MinX(), -9);
    EXPECT_EQ(empty.MaxY(), -16);
    AggScanlineP8 sl;
    sl.Reset(0, 10);
    EXPECT_FALSE(empty.SweepScanline(sl));

    // A buffer cut inside a record ends there.
    Writer cut(0, 0, 40, 40);
    cut.Row({3, {Cells(5, {9, 8})}});
    cut.Row({4, {Cells(5, {9, 8, 7, 6})}});
    cut.bytes.resize(cut.bytes.size() - 2);
    SerializedScanlineReader short_reader(cut.bytes.data(), cut.bytes.size(), 0, 0);
    EXPECT_EQ(ReadAll(short_reader), (Rows{{3, {Cells(5, {9, 8})}}}));
}

}  // namespace serialized_reader_test
