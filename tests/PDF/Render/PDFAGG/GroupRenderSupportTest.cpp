// The routines around a transparency group on small hand-worked buffers:
// the backdrop copied into a pending group (and its second bitmap), the
// backdrop taken out of a group's result by pixel size, with the products
// checked against AGG's 8-bit multiply over every byte pair, and an empty
// coverage image replayed.
#include "PDF/Render/PDFAGG/GroupRenderSupport.h"

#include <agg_color_rgba.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/PDFAGG/SerializedScanlineReader.h"

namespace kzr { namespace PDF { namespace GroupRenderSupportTests {

namespace {

// Pixels of n bytes, rows stride bytes apart (padding filled with 0xEE so
// a write into it shows).
struct Pixels
{
    UInt32 width, height, n;
    Int64 stride;
    std::vector<UInt8> bytes;

    Pixels(UInt32 w, UInt32 h, UInt32 pixel_bytes, Int64 row_stride, std::vector<UInt8> rows)
        : width(w), height(h), n(pixel_bytes), stride(row_stride), bytes(size_t(row_stride) * h, 0xEE)
    {
        for (UInt32 i = 0; i < h; ++i)
            std::copy_n(rows.begin() + Int64(i) * w * n, w * n, bytes.begin() + i * row_stride);
    }
    BitmapDescription Describe()
    {
        BitmapDescription d;
        d.m_height = height;
        d.m_width = width;
        d.m_components = n;
        d.m_bits_per_component = 8;
        d.m_stride = stride;
        d.mp_data = bytes.data();
        return d;
    }
    std::vector<UInt8> Row(UInt32 i) const
    {
        return std::vector<UInt8>(bytes.begin() + i * stride, bytes.begin() + i * stride + Int64(width) * n);
    }
};

// A pending entry over the three bitmaps.
GroupEntry PendingEntry(Pixels& source, Pixels& group, Pixels& second)
{
    GroupEntry entry;
    entry.m_source = source.Describe();
    entry.m_group = group.Describe();
    entry.m_second = second.Describe();
    entry.m_pending = true;
    return entry;
}

}  // namespace

TEST(GroupEntry, InitFromBackdropCopiesThePaintedSourcePixels)
{
    // 3 x 2 BGRA source; the second pixel of row 0 and the first of row 1
    // are transparent, with colour bytes left in them.
    Pixels source(3, 2, 4, 12,
                  {10, 20, 30, 255, 1, 2, 3, 0, 40, 50, 60, 128,  //
                   7, 8, 9, 0, 70, 80, 90, 1, 100, 110, 120, 200});
    Pixels group(3, 2, 4, 16, std::vector<UInt8>(24, 0x55));
    Pixels second(3, 2, 4, 12, std::vector<UInt8>(24, 0x66));
    GroupEntry entry = PendingEntry(source, group, second);
    ASSERT_TRUE(entry.HasSecond());
    entry.InitFromBackdrop();
    EXPECT_FALSE(entry.m_pending);
    const std::vector<UInt8> row0 = {10, 20, 30, 255, 0, 0, 0, 0, 40, 50, 60, 128};
    const std::vector<UInt8> row1 = {0, 0, 0, 0, 70, 80, 90, 1, 100, 110, 120, 200};
    for (const Pixels* out : {&group, &second}) {
        EXPECT_EQ(out->Row(0), row0);
        EXPECT_EQ(out->Row(1), row1);
    }
    // The padding of the group's rows is untouched.
    EXPECT_EQ(group.bytes[12], 0xEE);
    EXPECT_EQ(group.bytes[31], 0xEE);

    // Done: a second call, and a call on an entry that is not pending,
    // change nothing.
    source.bytes[0] = 99;
    entry.InitFromBackdrop();
    EXPECT_EQ(group.Row(0), row0);
    GroupEntry idle = entry;
    idle.m_pending = false;
    idle.InitFromBackdrop();
    EXPECT_EQ(group.Row(0), row0);
}

TEST(GroupEntry, SecondBitmapOnlyWithBitsAndDataAndNothingPastADestination)
{
    // CMYK with alpha: 5-byte pixels.
    Pixels source(2, 2, 5, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 16, 17, 18, 19, 20});
    Pixels group(2, 2, 5, 10, std::vector<UInt8>(20, 0x55));
    // A smaller second bitmap: one row of one pixel, without bits per
    // component (absent), then with them.
    Pixels second(1, 1, 5, 5, std::vector<UInt8>(5, 0x66));
    GroupEntry entry = PendingEntry(source, group, second);
    entry.m_second.m_bits_per_component = 0;
    EXPECT_FALSE(entry.HasSecond());
    entry.InitFromBackdrop();
    EXPECT_EQ(group.Row(0), (std::vector<UInt8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(group.Row(1), (std::vector<UInt8>{0, 0, 0, 0, 0, 16, 17, 18, 19, 20}));
    EXPECT_EQ(second.Row(0), std::vector<UInt8>(5, 0x66));

    entry.m_second.m_bits_per_component = 8;
    entry.m_pending = true;
    entry.InitFromBackdrop();
    EXPECT_EQ(second.Row(0), (std::vector<UInt8>{1, 2, 3, 4, 5}));
    EXPECT_EQ(second.bytes.size(), 5u);
}

TEST(GroupEntry, ZeroedDestinationsGetOnlyThePaintedPixels)
{
    // Runs of painted and unpainted pixels; the destinations' bytes under
    // unpainted pixels stay as they are (0x55 here shows they are not
    // written), the painted ones are copied whole.
    Pixels source(5, 1, 4, 20,
                  {1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 0, 11, 12, 13, 14, 15, 16, 17, 18});
    Pixels group(5, 1, 4, 24, std::vector<UInt8>(24, 0x55));
    Pixels second(5, 1, 4, 20, std::vector<UInt8>(20, 0x66));
    // An unpainted run of an odd length that ends the row, 3-byte pixels
    // too: nothing written under it.
    Pixels tail_source(4, 1, 4, 16, {1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 0, 11, 12, 13, 0});
    Pixels tail(4, 1, 4, 16, std::vector<UInt8>(16, 0x55));
    GroupEntry tail_entry = PendingEntry(tail_source, tail, tail);
    tail_entry.m_zeroed = true;
    tail_entry.InitFromBackdrop();
    std::vector<UInt8> tail_want(16, 0x55);
    std::copy_n(tail_source.bytes.begin(), 4, tail_want.begin());
    EXPECT_EQ(tail.Row(0), tail_want);
    Pixels three_source(3, 1, 3, 9, {1, 2, 0, 4, 5, 6, 7, 8, 0});
    Pixels three(3, 1, 3, 9, std::vector<UInt8>(9, 0x55));
    GroupEntry three_entry = PendingEntry(three_source, three, three);
    three_entry.m_zeroed = true;
    three_entry.InitFromBackdrop();
    EXPECT_EQ(three.Row(0), (std::vector<UInt8>{0x55, 0x55, 0x55, 4, 5, 6, 0x55, 0x55, 0x55}));
    GroupEntry entry = PendingEntry(source, group, second);
    entry.m_zeroed = true;
    entry.InitFromBackdrop();
    EXPECT_EQ(group.Row(0), (std::vector<UInt8>{1, 2, 3, 4, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                                11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(second.Row(0), (std::vector<UInt8>{1, 2, 3, 4, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                                 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(group.bytes[20], 0xEE);
}

// What one group pixel becomes over one target pixel and coverage, by the
// three steps; n bytes each, alpha last.
struct RemoveCase
{
    const char* what;
    UInt32 n;
    std::vector<UInt8> group;
    std::vector<UInt8> target;
    UInt8 coverage;
    std::vector<UInt8> want;
};

TEST(RemoveBackdropFromGroup, OnePixelBySizeAndCase)
{
    const std::vector<RemoveCase> cases = {
        // Uncovered: cleared whole for 2, 4 and 5 bytes, only the alpha otherwise.
        {"uncovered gray", 2, {90, 200}, {10, 255}, 0, {0, 0}},
        {"uncovered BGRA", 4, {1, 2, 3, 4}, {9, 9, 9, 9}, 0, {0, 0, 0, 0}},
        {"uncovered CMYKA", 5, {1, 2, 3, 4, 5}, {9, 9, 9, 9, 9}, 0, {0, 0, 0, 0, 0}},
        {"uncovered 1 byte", 1, {77}, {9}, 0, {0}},
        {"uncovered 3 bytes", 3, {1, 2, 3}, {9, 9, 9}, 0, {1, 2, 0}},
        // A transparent backdrop: the group pixel stays.
        {"transparent target", 4, {10, 20, 30, 40}, {200, 200, 200, 0}, 128, {10, 20, 30, 40}},
        // Full coverage: no backdrop is taken, the alpha becomes 255.
        {"full coverage", 4, {10, 20, 30, 40}, {200, 200, 200, 255}, 255, {10, 20, 30, 255}},
        {"full coverage gray", 2, {90, 200}, {10, 255}, 255, {90, 255}},
        {"full coverage CMYKA", 5, {1, 2, 3, 250, 5}, {9, 9, 9, 9, 9}, 255, {1, 2, 3, 250, 255}},
        // c = 128: div255(r x 127); 200 -> 100, 100 -> 50, 2 -> 1.
        {"half BGRA", 4, {150, 40, 255, 255}, {200, 100, 2, 255}, 128, {50, 0, 128, 128}},
        {"half gray", 2, {150, 255}, {200, 255}, 128, {50, 128}},
        {"half CMYKA", 5, {150, 60, 255, 3, 9}, {200, 100, 2, 0, 77}, 128, {50, 10, 128, 3, 128}},
        // Other sizes: only the alpha changes.
        {"3 bytes", 3, {150, 60, 9}, {200, 100, 77}, 128, {150, 60, 128}},
        {"1 byte", 1, {150}, {200}, 128, {128}},
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        Pixels group(1, 1, c.n, c.n, c.group);
        std::vector<UInt8> target = c.target;
        RenderingBuffer rbuf(target.data(), 1, 1, c.n);
        const UInt8 cov = c.coverage;
        EXPECT_EQ(RemoveBackdropFromGroup(rbuf, c.n, group.Describe(), 0, 0, &cov, 1), cov != 0);
        EXPECT_EQ(group.Row(0), c.want);
        EXPECT_EQ(target, c.target);
    }
}

TEST(RemoveBackdropFromGroup, AtAnOriginInTheTargetAndOutsideIt)
{
    // A 3 x 2 gray-alpha target; the 2 x 2 group sits at (2, 1), so only
    // its first pixel has a target pixel under it.
    std::vector<UInt8> target = {0, 0, 0, 0, 0, 0,  //
                                 0, 0, 0, 0, 200, 255};
    RenderingBuffer rbuf(target.data(), 3, 2, 6);
    Pixels group(2, 2, 2, 4, {100, 255, 100, 255, 100, 255, 100, 255});
    const std::vector<UInt8> coverage = {64, 128, 7, 64, 64, 7};  // rows 3 apart
    EXPECT_TRUE(RemoveBackdropFromGroup(rbuf, 2, group.Describe(), 2, 1, coverage.data(), 3));
    // div255(200 x 191) = 150: 100 - 150 goes to 0; the rest lies outside
    // the target and keeps the group's pixels.
    EXPECT_EQ(group.Row(0), (std::vector<UInt8>{0, 64, 100, 255}));
    EXPECT_EQ(group.Row(1), (std::vector<UInt8>{100, 255, 100, 255}));

    // A target of fewer bytes per pixel than the group counts as transparent.
    Pixels wide(1, 1, 4, 4, {10, 20, 30, 40});
    std::vector<UInt8> gray = {255, 255};
    RenderingBuffer small(gray.data(), 1, 1, 2);
    const UInt8 cov = 9;
    EXPECT_TRUE(RemoveBackdropFromGroup(small, 2, wide.Describe(), 0, 0, &cov, 1));
    EXPECT_EQ(wide.Row(0), (std::vector<UInt8>{10, 20, 30, 40}));

    // No coverage anywhere: false, and every pixel cleared.
    const std::vector<UInt8> none(6, 0);
    EXPECT_FALSE(RemoveBackdropFromGroup(rbuf, 2, group.Describe(), 0, 0, none.data(), 3));
    EXPECT_EQ(group.Row(0), std::vector<UInt8>(4, 0));
    EXPECT_EQ(group.Row(1), std::vector<UInt8>(4, 0));
}

TEST(RemoveBackdropFromGroup, RunsOfUncoveredPixelsInARow)
{
    // Uncovered runs at both ends and in the middle of rows with padding;
    // for 3-byte pixels only the alphas of the run go.
    for (const UInt32 n : {4u, 3u}) {
        SCOPED_TRACE(n);
        const UInt32 w = 21;
        std::vector<UInt8> pixels(size_t(w) * n * 2 + 8, 0);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = UInt8(10 + i);
        const Int64 stride = Int64(w) * n + 4;
        Pixels group(w, 2, n, stride, pixels);
        const std::vector<UInt8> padding0(group.bytes.begin() + w * n, group.bytes.begin() + stride);
        std::vector<UInt8> target(size_t(w) * n, 0);  // transparent: covered pixels stay
        RenderingBuffer rbuf(target.data(), Int32(w), 1, Int64(w) * n);
        // Runs shorter and longer than 8 bytes, ending at a row's end.
        std::vector<UInt8> coverage(size_t(w) * 2, 0);
        for (const UInt32 k : {2u, 13u, w + 0, w + 20}) coverage[k] = 9;
        std::vector<UInt8> want = group.bytes;
        for (UInt32 i = 0; i < 2; ++i)
            for (UInt32 j = 0; j < w; ++j) {
                if (coverage[i * w + j] != 0) continue;
                UInt8* q = &want[size_t(i * stride + j * n)];
                for (UInt32 k = 0; k < n; ++k)
                    if (n == 4 || k == n - 1) q[k] = 0;
            }
        EXPECT_TRUE(RemoveBackdropFromGroup(rbuf, n, group.Describe(), 0, 0, coverage.data(), w));
        EXPECT_EQ(group.bytes, want);
        EXPECT_EQ(std::vector<UInt8>(group.bytes.begin() + w * n, group.bytes.begin() + stride), padding0);
    }
}

// Mostly clear layers: one set byte under no coverage goes wherever it
// lies in the run (its start, its end, any word of a 32-byte block), and a
// covered pixel in the middle keeps its bytes.
TEST(RemoveBackdropFromGroup, OneSetByteAnywhereInAnUncoveredRunGoes)
{
    for (const UInt32 n : {2u, 4u, 5u})
        for (const UInt32 w : {1u, 7u, 8u, 9u, 33u, 70u}) {
            const UInt32 covered_at = w / 2;
            for (UInt32 b = 0; b < w * n; ++b) {
                std::vector<UInt8> pixels(size_t(w) * n, 0);
                pixels[b] = 0x80;
                for (UInt32 k = 0; k < n; ++k) pixels[size_t(covered_at) * n + k] |= UInt8(1 + k);
                Pixels group(w, 1, n, Int64(w) * n, pixels);
                std::vector<UInt8> target(size_t(w) * n, 0);
                RenderingBuffer rbuf(target.data(), Int32(w), 1, Int64(w) * n);
                std::vector<UInt8> coverage(w, 0);
                if (w > 1) coverage[covered_at] = 200;
                RemoveBackdropFromGroup(rbuf, n, group.Describe(), 0, 0, coverage.data(), w);
                for (UInt32 i = 0; i < w * n; ++i)
                    ASSERT_EQ(group.bytes[i], coverage[i / n] ? pixels[i] : 0) << n << " " << w << " " << b << " " << i;
            }
        }
}

// With a record of what was written, the rows and columns outside it are
// not read (bytes planted there stay), and everything inside comes out as
// without the record; a record of another size is not used.
TEST(RemoveBackdropFromGroup, OnlyWhereTheRecordSaysTheContentWrote)
{
    const UInt32 w = 150, h = 6, n = 4;
    const Int64 stride = Int64(w) * n;
    std::vector<UInt8> target(size_t(w) * h * n);
    for (size_t i = 0; i < target.size(); ++i) target[i] = UInt8(i * 7 + 3);
    RenderingBuffer rbuf(target.data(), Int32(w), Int32(h), stride);
    // Written: row 1 at columns 70 .. 80 and row 4 at 3 .. 140; the record
    // widens to blocks of 64 columns.
    RowInk ink;
    ink.Reset(Int32(w), Int32(h));
    ink.Mark(1, 70, 81);
    ink.Mark(4, 3, 141);
    std::vector<UInt8> pixels(size_t(w) * h * n, 0), coverage(size_t(w) * h, 0);
    const auto write = [&](UInt32 y, UInt32 x, UInt8 c) {
        coverage[size_t(y) * w + x] = c;
        for (UInt32 k = 0; k < n; ++k) pixels[(size_t(y) * w + x) * n + k] = UInt8(c / (k + 1));
    };
    for (UInt32 x = 70; x <= 80; x += 2) write(1, x, UInt8(40 + x));
    for (UInt32 x = 3; x <= 140; x += 5) write(4, x, UInt8(x + 1));
    // Set bytes under no coverage inside the record go, as without it.
    pixels[(size_t(1) * w + 75) * n] = 9;
    pixels[(size_t(4) * w + 100) * n + 2] = 9;
    Pixels plain(w, h, n, stride, pixels), recorded(w, h, n, stride, pixels);
    PixelBox plain_box, recorded_box;
    EXPECT_TRUE(RemoveBackdropFromGroup(rbuf, n, plain.Describe(), 0, 0, coverage.data(), w, &plain_box));
    // Planted outside the record: in a row it leaves out, and in row 1 past
    // its block.
    recorded.bytes[size_t(2) * stride + 8] = 0x55;
    recorded.bytes[size_t(1) * stride + 130 * n] = 0x66;
    EXPECT_TRUE(
        RemoveBackdropFromGroup(rbuf, n, recorded.Describe(), 0, 0, coverage.data(), w, &recorded_box, &ink));
    EXPECT_EQ(recorded.bytes[size_t(2) * stride + 8], 0x55);
    EXPECT_EQ(recorded.bytes[size_t(1) * stride + 130 * n], 0x66);
    recorded.bytes[size_t(2) * stride + 8] = 0;
    recorded.bytes[size_t(1) * stride + 130 * n] = 0;
    EXPECT_EQ(recorded.bytes, plain.bytes);
    EXPECT_EQ(recorded_box.m_x0, plain_box.m_x0);
    EXPECT_EQ(recorded_box.m_x1, plain_box.m_x1);
    EXPECT_EQ(recorded_box.m_y0, plain_box.m_y0);
    EXPECT_EQ(recorded_box.m_y1, plain_box.m_y1);
    EXPECT_EQ(plain_box.m_y0, 1);
    EXPECT_EQ(plain_box.m_y1, 5);
    // A record of another size: the whole group is gone through.
    RowInk other;
    other.Reset(Int32(w) + 1, Int32(h));
    Pixels stray(w, h, n, stride, pixels);
    stray.bytes[size_t(2) * stride + 8] = 0x55;
    RemoveBackdropFromGroup(rbuf, n, stray.Describe(), 0, 0, coverage.data(), w, nullptr, &other);
    EXPECT_EQ(stray.bytes, plain.bytes);
    // Nothing written, nothing covered.
    RowInk none;
    none.Reset(Int32(w), Int32(h));
    Pixels untouched(w, h, n, stride, pixels);
    PixelBox box;
    EXPECT_FALSE(RemoveBackdropFromGroup(rbuf, n, untouched.Describe(), 0, 0, coverage.data(), w, &box, &none));
    EXPECT_TRUE(box.m_known);
    EXPECT_TRUE(box.Empty());
}

// Every target byte r against every coverage c: the colour byte is
// min(max(255 - r x (255 - c) / 255, 0), c) with AGG's rounded product.
TEST(RemoveBackdropFromGroup, EveryTargetByteAndCoverageAgainstAGG)
{
    const UInt32 w = 256, h = 256;
    std::vector<UInt8> target(size_t(w) * h * 4), group(size_t(w) * h * 4), coverage(size_t(w) * h);
    for (UInt32 i = 0; i < h; ++i)
        for (UInt32 j = 0; j < w; ++j) {
            UInt8* t = &target[(size_t(i) * w + j) * 4];
            t[0] = t[1] = t[2] = UInt8(j);
            t[3] = 255;
            UInt8* g = &group[(size_t(i) * w + j) * 4];
            g[0] = 255;
            g[1] = 128;
            g[2] = UInt8(j);
            g[3] = 255;
            coverage[size_t(i) * w + j] = UInt8(i);
        }
    RenderingBuffer rbuf(target.data(), Int32(w), Int32(h), Int64(w) * 4);
    BitmapDescription desc;
    desc.m_height = h;
    desc.m_width = w;
    desc.m_components = 4;
    desc.m_bits_per_component = 8;
    desc.m_stride = Int64(w) * 4;
    desc.mp_data = group.data();
    EXPECT_TRUE(RemoveBackdropFromGroup(rbuf, 4, desc, 0, 0, coverage.data(), w));
    int wrong = 0;
    for (UInt32 c = 1; c < h; ++c)
        for (UInt32 r = 0; r < w; ++r) {
            const int taken = agg::rgba8::multiply(agg::int8u(r), agg::int8u(255 - c));
            const UInt8* g = &group[(size_t(c) * w + r) * 4];
            const int want[3] = {255 - taken, 128 - taken, int(r) - taken};
            for (int k = 0; k < 3; ++k) wrong += g[k] != std::min(std::max(want[k], 0), int(c));
            wrong += g[3] != c;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(RemoveBackdropFromGroup, ReadsTheRenderContextsTarget)
{
    PageRenderContext ctx(nullptr);
    std::vector<UInt8> target = {0, 0, 0, 0, 200, 100, 2, 255};
    ctx.m_rbuf.Attach(target.data(), 2, 1, 8);
    ctx.m_pixf.Attach(&ctx.m_rbuf);
    ASSERT_EQ(ctx.m_pixf.m_pix_width, 4u);
    Pixels group(1, 1, 4, 4, {150, 40, 255, 255});
    const UInt8 cov = 128;
    EXPECT_TRUE(RemoveBackdropFromGroup(ctx, group.Describe(), 1, 0, &cov, 1));
    EXPECT_EQ(group.Row(0), (std::vector<UInt8>{50, 0, 128, 128}));
}

// Rows for the scans that skip clear or painted pixels several at a time.
// Patterns below w: row y paints the one pixel (pattern + 5 y) mod w, so
// every position before, inside and after a block of 2, 4, 8 or 32 is the
// first and the last painted one somewhere; patterns w .. w + 2 paint every
// 41st pixel; patterns from w + 3 paint all but the one pixel
// (pattern - w - 3 + 5 y) mod w. Clear pixels carry colour bytes that must
// not count, painted ones alphas from 1 to 255.
std::vector<UInt8> SparseRows(UInt32 w, UInt32 h, UInt32 n, UInt32 pattern)
{
    std::vector<UInt8> rows(size_t(w) * h * n, 0);
    for (UInt32 y = 0; y < h; ++y) {
        for (UInt32 x = 0; x < w; ++x) {
            UInt8* p = rows.data() + (size_t(y) * w + x) * n;
            p[0] = UInt8(x * 7 + y + 1);
            const bool painted = pattern < w       ? x == (pattern + 5 * y) % w
                                 : pattern < w + 3 ? (x + 3 * y + pattern) % 41 == 0
                                                   : x != (pattern - w - 3 + 5 * y) % w;
            if (painted) p[n - 1] = UInt8(1 + (x + y) % 255);
        }
    }
    return rows;
}

// The painted box pixel by pixel.
bool PaintedBoxReference(const Pixels& p, Int32& x0, Int32& y0, Int32& x1, Int32& y1)
{
    bool any = false;
    for (UInt32 y = 0; y < p.height; ++y)
        for (UInt32 x = 0; x < p.width; ++x) {
            if (p.bytes[size_t(y) * p.stride + size_t(x) * p.n + p.n - 1] == 0) continue;
            if (!any) x0 = Int32(x), x1 = Int32(x) + 1, y0 = Int32(y), y1 = Int32(y) + 1;
            x0 = std::min(x0, Int32(x));
            x1 = std::max(x1, Int32(x) + 1);
            y0 = std::min(y0, Int32(y));
            y1 = std::max(y1, Int32(y) + 1);
            any = true;
        }
    return any;
}

TEST(LayerPaintedBox, MatchesAPixelByPixelScanAcrossBlockEdges)
{
    for (UInt32 n : {2u, 4u, 5u})
        for (UInt32 w : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 64u, 70u})
            for (UInt32 pattern = 0; pattern < 2 * w + 3; ++pattern) {
                const UInt32 h = 4;
                Pixels p(w, h, n, Int64(w) * n + 3, SparseRows(w, h, n, pattern));
                Int32 r[4] = {-9, -9, -9, -9}, e[4] = {-9, -9, -9, -9};
                const bool got = LayerPaintedBox(p.bytes.data(), Int32(w), Int32(h), p.stride, Int32(n), r[0], r[1],
                                                 r[2], r[3]);
                const bool want = PaintedBoxReference(p, e[0], e[1], e[2], e[3]);
                ASSERT_EQ(got, want) << n << " " << w << " " << pattern;
                for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], e[i]) << n << " " << w << " " << pattern << " " << i;
            }
}

TEST(GroupEntry, BackdropCopyAndRemovalMatchPixelByPixelAcrossBlockEdges)
{
    for (UInt32 w : {1u, 2u, 3u, 7u, 8u, 9u, 16u, 17u, 31u, 32u, 33u, 65u, 70u})
        for (UInt32 pattern = 0; pattern < 2 * w + 3; ++pattern)
            for (bool zeroed : {false, true}) {
                const UInt32 n = 4, h = 3;
                Pixels source(w, h, n, Int64(w) * n, SparseRows(w, h, n, pattern));
                Pixels group(w, h, n, Int64(w) * n, std::vector<UInt8>(size_t(w) * h * n, zeroed ? 0 : 0x5A));
                Pixels second(w, h, n, Int64(w) * n, std::vector<UInt8>(size_t(w) * h * n, zeroed ? 0 : 0x33));
                GroupEntry entry = PendingEntry(source, group, second);
                entry.m_zeroed = zeroed;
                entry.InitFromBackdrop();
                for (UInt32 y = 0; y < h; ++y)
                    for (UInt32 x = 0; x < w; ++x) {
                        const size_t at = size_t(y) * source.stride + size_t(x) * n;
                        const bool painted = source.bytes[at + n - 1] != 0;
                        for (UInt32 k = 0; k < n; ++k) {
                            const UInt8 want = painted ? source.bytes[at + k] : 0;
                            ASSERT_EQ(group.bytes[at + k], want) << w << " " << pattern << " " << x << " " << y;
                            ASSERT_EQ(second.bytes[at + k], want) << w << " " << pattern << " " << x << " " << y;
                        }
                    }

                // The coverage: the painted source alphas; uncovered pixels
                // are cleared whole, covered ones over a clear target stay.
                std::vector<UInt8> coverage(size_t(w) * h);
                for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = source.bytes[i * n + n - 1];
                const std::vector<UInt8> before = group.bytes;
                std::vector<UInt8> target(size_t(w) * h * n, 0);
                RenderingBuffer rbuf;
                rbuf.Attach(target.data(), Int32(w), Int32(h), Int64(w) * n);
                PixelBox covered;
                const bool touched =
                    RemoveBackdropFromGroup(rbuf, n, group.Describe(), 0, 0, coverage.data(), w, &covered);
                bool any = false;
                Int32 box[4] = {Int32(w), Int32(h), 0, 0};
                for (size_t i = 0; i < coverage.size(); ++i) {
                    any = any || coverage[i] != 0;
                    if (coverage[i]) {
                        const Int32 x = Int32(i % w), y = Int32(i / w);
                        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                        box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
                    }
                    for (UInt32 k = 0; k < n; ++k)
                        ASSERT_EQ(group.bytes[i * n + k], coverage[i] ? before[i * n + k] : 0) << w << " " << i;
                }
                EXPECT_EQ(touched, any);
                // The box of the covered pixels, empty when there are none.
                ASSERT_TRUE(covered.m_known);
                EXPECT_EQ(covered.Empty(), !any);
                if (any) {
                    EXPECT_EQ((std::vector<Int32>{covered.m_x0, covered.m_y0, covered.m_x1, covered.m_y1}),
                              (std::vector<Int32>(box, box + 4)))
                        << w << " " << pattern;
                }
            }
}

// A coverage image with nothing in it: no header to read, and the bounds
// stay as the reader had them.
TEST(SerializedScanlines, RewindOfAnEmptyImageIsFalse)
{
    const UInt8 nothing[1] = {0};
    SerializedScanlineReader reader(nothing, 0, 5, 6);
    EXPECT_FALSE(reader.Rewind());
    EXPECT_EQ(reader.MinX(), 0x7FFFFFFF);
    EXPECT_EQ(reader.MinY(), 0x7FFFFFFF);
    EXPECT_EQ(reader.MaxX(), -0x7FFFFFFF);
    EXPECT_EQ(reader.MaxY(), -0x7FFFFFFF);
}

}}}  // namespace kzr::PDF::GroupRenderSupportTests
