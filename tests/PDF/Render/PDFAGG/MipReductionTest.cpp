// The 2x2 reduction of image slices against a box average computed here,
// level by level, for odd and even sizes, 1 to 4 components, several level
// ranges, rows at every offset from a 16-byte boundary and the SIMD level
// capped or not (the same bytes in every case); the named edge cases;
// slices the reduction must leave alone. Row padding and the bytes past
// each level stay untouched.
#include "PDF/Render/PDFAGG/MipReduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/PlatformInfo.h"

using namespace kzr;
using namespace kzr::PDF;

namespace {

constexpr UInt8 kMipUntouched = 0xCD;

UInt32 MipHalf(UInt32 n, UInt64 s) {
    return s >= 32 ? (n != 0) : static_cast<UInt32>((UInt64(n) + (UInt64(1) << s) - 1) >> s);
}
UInt64 MipPitch16(UInt64 bytes) { return (bytes + 15) / 16 * 16; }

// A picture as plain numbers.
struct MipPicture {
    UInt32 w = 0, h = 0, p = 0;
    std::vector<int> v;
    int& At(UInt32 x, UInt32 y, UInt32 c) { return v[(UInt64(y) * w + x) * p + c]; }
    int At(UInt32 x, UInt32 y, UInt32 c) const { return v[(UInt64(y) * w + x) * p + c]; }
};

// One level down. The block rule holds for outputs inside the whole blocks
// (32 source pixels for 1 and 3 bytes, 16 for 2 and 4), whatever the rows'
// alignment; elsewhere the plain box average with its rounding.
MipPicture BoxHalf(const MipPicture& s) {
    MipPicture d;
    d.w = (s.w + 1) / 2;
    d.h = (s.h + 1) / 2;
    d.p = s.p;
    d.v.assign(UInt64(d.w) * d.h * d.p, 0);
    const UInt32 block = (s.p == 1 || s.p == 3) ? 32 : 16;
    const UInt32 block_outputs = (s.w / block) * block / 2;
    for (UInt32 oy = 0; oy < d.h; ++oy) {
        const UInt32 y0 = 2 * oy;
        const UInt32 y1 = std::min(y0 + 1, s.h - 1);
        for (UInt32 ox = 0; ox < d.w; ++ox) {
            const UInt32 x0 = 2 * ox;
            for (UInt32 c = 0; c < s.p; ++c) {
                int out;
                if (x0 + 1 >= s.w) {
                    const int sum = s.At(x0, y0, c) + s.At(x0, y1, c);
                    out = s.p == 4 ? (sum + 1) / 2 : sum / 2;
                } else if (ox < block_outputs) {
                    const int left = (s.At(x0, y0, c) + s.At(x0, y1, c) + 1) / 2;
                    const int right = (s.At(x0 + 1, y0, c) + s.At(x0 + 1, y1, c) + 1) / 2;
                    out = (left + right + 1) / 2;
                } else {
                    const int sum =
                        s.At(x0, y0, c) + s.At(x0 + 1, y0, c) + s.At(x0, y1, c) + s.At(x0 + 1, y1, c);
                    out = s.p == 4 ? (sum + 3) / 4 : sum / 4;
                }
                d.At(ox, oy, c) = out;
            }
        }
    }
    return d;
}

// A buffer of rows at a pitch, starting offset bytes past a 16-byte
// boundary, with guard bytes behind; everything not written stays
// kMipUntouched.
struct MipRows {
    std::vector<UInt8> store;
    UInt8* begin = nullptr;
    UInt64 pitch = 0;
    UInt32 rows = 0;
    MipRows(UInt32 n, UInt64 row_pitch, UInt32 offset)
        : store(n * row_pitch + 64, kMipUntouched), pitch(row_pitch), rows(n) {
        auto base = reinterpret_cast<std::uintptr_t>(store.data());
        begin = store.data() + ((16 - base % 16) % 16) + offset;
    }
    UInt8* end() const { return begin + rows * pitch; }
};

struct MipSlice {
    MipRows rows;
    MipPicture source;
    BitmapDescription desc;
};

UInt32 g_mip_seed = 12345;
UInt8 MipNextByte() {
    g_mip_seed = g_mip_seed * 1103515245u + 12345u;
    return static_cast<UInt8>(g_mip_seed >> 16);
}

MipSlice MakeMipSlice(UInt32 w, UInt32 h, UInt32 p, UInt32 offset) {
    MipSlice s{MipRows(h, MipPitch16(UInt64(w) * p), offset), MipPicture{w, h, p, {}}, {}};
    s.source.v.resize(UInt64(w) * h * p);
    for (UInt32 y = 0; y < h; ++y)
        for (UInt32 x = 0; x < w; ++x)
            for (UInt32 c = 0; c < p; ++c) {
                const UInt8 b = MipNextByte();
                s.source.At(x, y, c) = b;
                s.rows.begin[y * s.rows.pitch + UInt64(x) * p + c] = b;
            }
    s.desc.m_height = h;
    s.desc.m_width = w;
    s.desc.m_components = p;
    s.desc.m_bits_per_component = 8;
    s.desc.m_stride = static_cast<Int64>(s.rows.pitch);
    s.desc.mp_data = s.rows.begin;
    return s;
}

// Level buffers for levels first..last of a w x h slice of p components.
std::vector<MipRows> MakeMipLevels(UInt32 w, UInt32 h, UInt32 p, UInt32 first, UInt32 last, UInt32 offset) {
    std::vector<MipRows> levels;
    for (UInt64 s = first; s <= last; ++s)
        levels.emplace_back(MipHalf(h, s), MipPitch16(UInt64(MipHalf(w, s)) * p), offset);
    return levels;
}

void ReduceInto(const MipSlice& slice, std::vector<MipRows>& levels, UInt32 first, UInt32 last) {
    std::vector<UInt8*> begins, ends;
    for (auto& l : levels) {
        begins.push_back(l.begin);
        ends.push_back(l.end());
    }
    ReduceSliceLevels(slice.desc, begins.data(), ends.data(), first, last);
}

// The level's pixels against the picture, its padding and guard untouched.
::testing::AssertionResult LevelMatches(const MipRows& level, const MipPicture& want) {
    for (UInt32 y = 0; y < want.h; ++y)
        for (UInt64 i = 0; i < level.pitch; ++i) {
            const UInt8 got = level.begin[y * level.pitch + i];
            const bool pixel = i < UInt64(want.w) * want.p;
            const int expected = pixel ? want.At(static_cast<UInt32>(i / want.p), y, static_cast<UInt32>(i % want.p))
                                       : kMipUntouched;
            if (got != expected)
                return ::testing::AssertionFailure() << (pixel ? "pixel" : "padding") << " byte " << i << " of row "
                                                     << y << ": " << int(got) << ", want " << expected;
        }
    for (const UInt8* g = level.end(); g < level.end() + 16; ++g)
        if (*g != kMipUntouched) return ::testing::AssertionFailure() << "byte past the level written";
    return ::testing::AssertionSuccess();
}

bool MipUntouched(const std::vector<MipRows>& levels) {
    for (const auto& l : levels)
        if (std::any_of(l.store.begin(), l.store.end(), [](UInt8 b) { return b != kMipUntouched; })) return false;
    return true;
}

}  // namespace

TEST(MipReduction, LevelsMatchTheBoxAverage)
{
    ASSERT_TRUE(HasSSE2());
    const UInt32 widths[] = {1, 2, 3, 5, 31, 33, 64, 67, 97};
    const UInt32 heights[] = {1, 2, 3, 7};
    const std::pair<UInt32, UInt32> ranges[] = {{0, 0}, {0, 3}, {1, 1}, {1, 4}, {2, 2}, {3, 5}, {0, 6}};
    for (UInt32 offset : {0u, 1u})
        for (UInt32 p = 1; p <= 4; ++p)
            for (UInt32 w : widths)
                for (UInt32 h : heights)
                    for (auto [first, last] : ranges) {
                        MipSlice slice = MakeMipSlice(w, h, p, offset);
                        std::vector<MipRows> levels = MakeMipLevels(w, h, p, first, last, offset);
                        ReduceInto(slice, levels, first, last);
                        MipPicture want = slice.source;
                        for (UInt32 s = 0; s <= last; ++s) {
                            if (s > 0) want = BoxHalf(want);
                            if (s >= first)
                                ASSERT_TRUE(LevelMatches(levels[s - first], want))
                                    << w << "x" << h << " p" << p << " levels " << first << ".." << last
                                    << " offset " << offset << ", level " << s;
                        }
                    }
}

// Hand-computed single levels: what each rounding rule gives.
TEST(MipReduction, EdgeCases)
{
    struct Case {
        const char* what;
        UInt32 w, h, p;
        UInt32 offset;
        std::vector<UInt8> source;  // rows of w x p bytes
        std::vector<UInt8> level1;  // rows of the level, w1 x p bytes
    };
    std::vector<UInt8> wide(66 * 2, 0);
    wide[0] = 1;   // upper 1, 0 over lower 0, 0 in the first block
    wide[64] = 1;  // and again past the last whole block
    std::vector<UInt8> wide_out(33, 0);
    wide_out[0] = 1;  // avg(avg(1, 0), avg(0, 0)) = 1; (1 + 0 + 0 + 0) >> 2 = 0 at column 32
    const Case cases[] = {
        {"1x1 gray", 1, 1, 1, 0, {77}, {77}},
        {"1x1 4 components", 1, 1, 4, 0, {1, 254, 255, 0}, {1, 254, 255, 0}},
        {"width 5: two boxes and a last column", 5, 2, 1, 1, {10, 11, 20, 22, 7, 13, 14, 30, 31, 8},
         {(10 + 11 + 13 + 14) >> 2, (20 + 22 + 30 + 31) >> 2, (7 + 8) >> 1}},
        {"width 3, 4 components: rounds up", 3, 2, 4, 1,
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 1, 1, 2, 2}},
        {"height 3: last row with itself", 1, 3, 1, 1, {10, 21, 9}, {15, 9}},
        {"width 66 aligned: block rule, then plain", 66, 2, 1, 0, wide, wide_out},
        {"width 66 unaligned: the same", 66, 2, 1, 1, wide, wide_out},
    };
    for (const auto& c : cases) {
        MipSlice slice = MakeMipSlice(c.w, c.h, c.p, c.offset);
        for (UInt32 y = 0; y < c.h; ++y)
            std::memcpy(slice.rows.begin + y * slice.rows.pitch, c.source.data() + UInt64(y) * c.w * c.p,
                        UInt64(c.w) * c.p);
        std::vector<MipRows> levels = MakeMipLevels(c.w, c.h, c.p, 1, 1, c.offset);
        ReduceInto(slice, levels, 1, 1);
        MipPicture want{(c.w + 1) / 2, (c.h + 1) / 2, c.p, {}};
        want.v.assign(c.level1.begin(), c.level1.end());
        EXPECT_TRUE(LevelMatches(levels[0], want)) << c.what;
    }
}

// From level 3 the passes run over the slice buffer; the result is still
// the box average of the original slice.
TEST(MipReduction, InPlacePassesConsumeTheSlice)
{
    MipSlice slice = MakeMipSlice(37, 19, 3, 0);
    const std::vector<UInt8> before(slice.rows.store);
    std::vector<MipRows> levels = MakeMipLevels(37, 19, 3, 3, 3, 0);
    ReduceInto(slice, levels, 3, 3);
    MipPicture want = slice.source;
    for (int s = 0; s < 3; ++s) want = BoxHalf(want);
    EXPECT_TRUE(LevelMatches(levels[0], want));
    EXPECT_NE(slice.rows.store, before);
    // Nothing past the slice's own rows.
    EXPECT_TRUE(std::all_of(slice.rows.end(), slice.rows.end() + 16, [](UInt8 b) { return b == kMipUntouched; }));
}

// Slices the box reduction does not take, and level buffers that cannot
// hold the rows: nothing is written.
TEST(MipReduction, WritesNothing)
{
    struct Case {
        const char* what;
        UInt32 components, bits, first, last;
        int shrink_level;  // bytes taken off the end of level buffer 0
        Int64 stride_change;
    };
    const Case cases[] = {
        {"16-bit, 3 components", 3, 16, 0, 2, 0, 0},
        {"5 components", 5, 8, 0, 2, 0, 0},
        {"0 components", 0, 8, 0, 2, 0, 0},
        {"last below first", 3, 8, 2, 1, 0, 0},
        {"33 levels", 1, 8, 0, 32, 0, 0},
        {"levels at the top of the 32-bit range", 1, 8, 0xFFFFFFF0u, 0xFFFFFFFFu, 0, 0},
        {"level pitch below its row", 3, 8, 1, 2, 64, 0},
        {"level pitch below its row, in place", 3, 8, 2, 2, 16, 0},
        {"slice pitch below the row", 3, 8, 1, 1, 0, -64},
        {"negative slice pitch", 3, 8, 1, 1, 0, -1000},
    };
    for (const auto& c : cases) {
        const UInt32 p = std::max<UInt32>(c.components, 1);
        MipSlice slice = MakeMipSlice(40, 9, p, 0);
        slice.desc.m_components = c.components;
        slice.desc.m_bits_per_component = c.bits;
        slice.desc.m_stride += c.stride_change;
        // Buffers for at most 32 levels.
        const UInt32 last = c.first + std::min<UInt32>(c.last >= c.first ? c.last - c.first : 0, 31);
        std::vector<MipRows> levels = MakeMipLevels(40, 9, p, c.first, last, 0);
        std::vector<UInt8*> begins, ends;
        for (auto& l : levels) {
            begins.push_back(l.begin);
            ends.push_back(l.end());
        }
        ends[0] -= c.shrink_level;
        ReduceSliceLevels(slice.desc, begins.data(), ends.data(), c.first, c.last);
        EXPECT_TRUE(MipUntouched(levels)) << c.what;
    }
}

// The block kernels on their own: the block rule on every whole block, the
// output written over the upper row.
TEST(MipReduction, BlockKernels)
{
    using Kernel = void (*)(const UInt8*, const UInt8*, UInt8*, UInt64);
    const Kernel kernels[] = {HalfDownsample1SSE2, HalfDownsample2SSE2, HalfDownsample3SSE2, HalfDownsample4SSE2};
    for (UInt32 p = 1; p <= 4; ++p) {
        const UInt32 block = (p == 1 || p == 3) ? 32 : 16;
        const UInt32 w = 3 * block;
        MipSlice slice = MakeMipSlice(w, 2, p, 0);
        alignas(16) static UInt8 aligned_out[512];
        std::fill(std::begin(aligned_out), std::end(aligned_out), kMipUntouched);
        kernels[p - 1](slice.rows.begin, slice.rows.begin + slice.rows.pitch, aligned_out, 3);
        const MipPicture want = BoxHalf(slice.source);
        for (UInt32 i = 0; i < w * p / 2; ++i)
            ASSERT_EQ(aligned_out[i], want.v[i]) << "p" << p << " byte " << i;
        EXPECT_EQ(aligned_out[w * p / 2], kMipUntouched) << "p" << p;
        // In place over the upper row.
        kernels[p - 1](slice.rows.begin, slice.rows.begin + slice.rows.pitch, slice.rows.begin, 3);
        EXPECT_EQ(0, std::memcmp(slice.rows.begin, aligned_out, w * p / 2)) << "p" << p;
        kernels[p - 1](slice.rows.begin, slice.rows.begin, aligned_out, 0);
        EXPECT_EQ(0, std::memcmp(slice.rows.begin, aligned_out, w * p / 2)) << "no blocks";
    }
}

namespace {

// Lifts the SIMD cap however the test ends.
struct MipSimdCap {
    explicit MipSimdCap(int limit) { Common::SetSimdLevelLimit(limit); }
    ~MipSimdCap() { Common::SetSimdLevelLimit(-1); }
};

}  // namespace

// The same slice reduced with its rows at every offset from a 16-byte
// boundary, with the SIMD level capped to 0 and at the default: every run
// gives the same level bytes, and they are the box average above. The
// ranges from level 2 also run the in-place passes over the slice.
TEST(MipReduction, NeitherAlignmentNorSimdLevelChangesTheResult)
{
    const std::pair<UInt32, UInt32> ranges[] = {{1, 2}, {2, 3}};
    for (UInt32 p = 1; p <= 4; ++p)
        for (UInt32 w = 1; w <= 67; ++w)
            for (auto [first, last] : ranges) {
                const UInt32 h = 5;
                const UInt32 seed = g_mip_seed;
                std::vector<std::vector<UInt8>> reference;
                for (int limit : {0, -1})
                    for (UInt32 offset = 0; offset < 16; ++offset) {
                        g_mip_seed = seed;
                        MipSlice slice = MakeMipSlice(w, h, p, offset);
                        std::vector<MipRows> levels = MakeMipLevels(w, h, p, first, last, offset);
                        {
                            MipSimdCap cap(limit);
                            ReduceInto(slice, levels, first, last);
                        }
                        MipPicture want = slice.source;
                        for (UInt32 s = 1; s <= last; ++s) {
                            want = BoxHalf(want);
                            if (s < first) continue;
                            const MipRows& level = levels[s - first];
                            ASSERT_TRUE(LevelMatches(level, want))
                                << "p" << p << " width " << w << " levels " << first << ".." << last << " offset "
                                << offset << (limit == 0 ? " level 0" : " default level") << ", level " << s;
                            const std::vector<UInt8> bytes(level.begin, level.end());
                            if (reference.size() < s - first + 1)
                                reference.push_back(bytes);
                            else
                                ASSERT_EQ(bytes, reference[s - first]) << "p" << p << " width " << w << " offset "
                                                                       << offset << " limit " << limit;
                        }
                    }
            }
}

// The level test follows the process-wide cap at each call, after it has
// been asked once; capped, the block kernels write nothing and the row
// reduction still gives the block rule.
TEST(MipReduction, LevelTestFollowsTheCap)
{
    ASSERT_TRUE(HasSSE2());
    MipSlice slice = MakeMipSlice(64, 2, 1, 0);
    const MipPicture want = BoxHalf(slice.source);
    alignas(16) UInt8 out[48];
    {
        MipSimdCap cap(0);
        EXPECT_FALSE(HasSSE2());
        std::fill(std::begin(out), std::end(out), kMipUntouched);
        HalfDownsample1SSE2(slice.rows.begin, slice.rows.begin + slice.rows.pitch, out, 2);
        EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](UInt8 b) { return b == kMipUntouched; }));
        HalfReduceRows(1, slice.rows.begin, out, 64, 2, static_cast<Int64>(slice.rows.pitch), 32);
        for (UInt32 i = 0; i < 32; ++i) ASSERT_EQ(out[i], want.v[i]) << "capped, byte " << i;
        EXPECT_EQ(out[32], kMipUntouched);
    }
    EXPECT_TRUE(HasSSE2());
}
