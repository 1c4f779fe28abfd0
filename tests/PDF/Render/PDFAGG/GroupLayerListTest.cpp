// The list of finished group buffers: the take rule, the pool's fit and
// bounds and its trim, and pages of several groups drawn with buffers
// handed on from group to group, compared with an independent renderer and
// with the same page drawn from fresh buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/GroupLayerList.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace group_layer_list_test {

UInt8* Block(UInt64 n, UInt8 fill = 0) {
    UInt8* p = static_cast<UInt8*>(std::malloc(size_t(n)));
    std::memset(p, fill, size_t(n));
    return p;
}

std::vector<UInt64> Lengths(const GroupLayerList& list) {
    std::vector<UInt64> out;
    for (const auto& l : list) out.push_back(l->m_length);
    return out;
}

TEST(TakeReusableLayer, FirstFlaggedNonEmptyLayerLeavesTheRestInOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<UInt64, bool>> layers;  // length, reuse flag
        UInt64 want;                                  // length taken, 0 for none
        std::vector<UInt64> left;
    };
    const Case cases[] = {
        {"only the third qualifies", {{10, false}, {20, false}, {30, true}}, 30, {10, 20}},
        {"the first of two", {{10, false}, {20, true}, {30, true}}, 20, {10, 30}},
        {"a flagged empty layer is passed over", {{0, true}, {20, true}}, 20, {0}},
        {"none flagged", {{10, false}, {20, false}}, 0, {10, 20}},
        {"empty list", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupLayerList list;
        for (const auto& [length, flag] : c.layers) {
            list.push_back(std::make_unique<SpareGroupLayer>(length ? Block(length) : nullptr, length));
            list.back()->m_reusable = flag;
        }
        const std::unique_ptr<SpareGroupLayer> taken = TakeReusableLayer(list);
        EXPECT_EQ(taken ? taken->m_length : 0u, c.want);
        EXPECT_EQ(Lengths(list), c.left);
    }
}

// A take gives the smallest buffer of the request's size up to twice it,
// and only that one leaves the pool.
TEST(GroupLayerPool, TakesTheClosestFitWithinTwiceTheRequest) {
    struct Case {
        UInt64 request;
        UInt64 want;
    };
    const Case cases[] = {{1000, 1000}, {999, 1000}, {1001, 1500}, {1500, 1500}, {1501, 0},
                          {2000, 4000}, {4000, 4000}, {4001, 0},   {400, 0},     {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        GroupLayerPool pool;
        for (UInt64 n : {4000, 1000, 1500}) pool.GiveBack(Block(n), n);
        EXPECT_EQ(Lengths(pool.Layers()), (std::vector<UInt64>{1000, 1500, 4000}));
        const std::unique_ptr<SpareGroupLayer> taken = pool.Take(c.request);
        EXPECT_EQ(taken ? taken->m_length : 0u, c.want);
        EXPECT_EQ(pool.Count(), c.want ? 2u : 3u);
        EXPECT_EQ(pool.Bytes(), 6500 - c.want);
    }
}

// Kept buffers stay within the count and the bytes allowed; the smallest go
// first, a buffer larger than a kept layer may be is freed at once.
TEST(GroupLayerPool, BoundsCountAndBytes) {
    GroupLayerPool pool;
    for (UInt64 n = 1; n <= kMaxSpareGroupLayers + 3; ++n) pool.GiveBack(Block(n * 100), n * 100);
    EXPECT_EQ(pool.Count(), kMaxSpareGroupLayers);
    EXPECT_EQ(pool.Layers().front()->m_length, 400u);
    EXPECT_EQ(pool.Layers().back()->m_length, (kMaxSpareGroupLayers + 3) * 100);

    pool.GiveBack(Block(kMaxSpareGroupLayerBytes + 1), kMaxSpareGroupLayerBytes + 1);
    EXPECT_EQ(pool.Count(), kMaxSpareGroupLayers);

    GroupLayerPool full;
    const UInt64 big = kMaxSpareGroupLayerBytes;
    for (UInt64 i = 0; i < kMaxSpareGroupBytes / big + 2; ++i) full.GiveBack(Block(big), big);
    EXPECT_LE(full.Bytes(), kMaxSpareGroupBytes);
    EXPECT_EQ(full.Count(), size_t(kMaxSpareGroupBytes / big));
    full.GiveBack(nullptr, 100);
    EXPECT_EQ(full.Count(), size_t(kMaxSpareGroupBytes / big));
}

// Between pages a kept buffer stays only while it is no longer than the
// page asks for; 0 frees every one.
TEST(GroupLayerPool, TrimKeepsOnlyWhatFitsTheRequest) {
    struct Case {
        UInt64 request;
        std::vector<UInt64> left;
    };
    const Case cases[] = {{0, {}},
                          {1024, {1024}},
                          {1536, {1024, 1536}},
                          {1535, {1024}},
                          {UInt64{1} << 40, {1024, 1536, 4096}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        GroupLayerPool pool;
        for (UInt64 n : {4096, 1024, 1536}) pool.GiveBack(Block(n), n);
        pool.Trim(c.request);
        EXPECT_EQ(Lengths(pool.Layers()), c.left);
        UInt64 sum = 0;
        for (UInt64 n : c.left) sum += n;
        EXPECT_EQ(pool.Bytes(), sum);
    }
}

// A kept buffer's set bytes: only the box is cleared; a box that does not
// lie inside the buffer, or dirt not known, clears it all.
TEST(GroupLayerDirt, ClearsTheBoxOnlyAndAllWhenItDoesNotFit) {
    struct Case {
        const char* what;
        bool all;
        UInt64 stride, row0, row1, col0, col1;
        UInt64 length;
        bool whole;  // every byte cleared
    };
    const UInt64 big = ~UInt64{0};
    const Case cases[] = {
        {"box inside", false, 10, 1, 3, 2, 5, 40, false},
        {"box ending at the last byte", false, 10, 2, 4, 7, 10, 40, false},
        {"short last row, box inside it", false, 10, 3, 4, 0, 5, 35, false},
        {"box one byte past the end", false, 10, 2, 4, 7, 10, 39, true},
        {"columns past the row", false, 10, 0, 1, 5, 11, 40, true},
        {"no row length", false, 0, 0, 1, 0, 1, 40, true},
        {"rows past any length", false, 10, 0, big, 0, 1, 40, true},
        {"stride past any length", false, big, 1, 2, 0, 1, 40, true},
        {"empty box", false, 10, 2, 2, 0, 10, 40, false},
        {"empty columns", false, 10, 0, 4, 3, 3, 40, false},
        {"not known", true, 10, 1, 2, 1, 2, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupLayerDirt d;
        d.m_all = c.all;
        d.m_stride = c.stride;
        d.m_row0 = c.row0;
        d.m_row1 = c.row1;
        d.m_col0 = c.col0;
        d.m_col1 = c.col1;
        std::vector<UInt8> bytes(size_t(c.length), 0xA5);
        ClearGroupLayerDirt(bytes.data(), c.length, d);
        for (UInt64 i = 0; i < c.length; ++i) {
            const UInt64 r = c.stride ? i / c.stride : 0, col = c.stride ? i % c.stride : 0;
            const bool in_box = r >= c.row0 && r < c.row1 && col >= c.col0 && col < c.col1;
            ASSERT_EQ(bytes[size_t(i)], (c.whole || in_box) ? 0 : 0xA5) << i;
        }
        // The pool keeps a box that does not fit as "anywhere".
        GroupLayerPool pool;
        pool.GiveBack(Block(c.length, 0), c.length, d);
        ASSERT_EQ(pool.Count(), 1u);
        EXPECT_EQ(pool.Layers().front()->m_dirt.m_all, c.whole);
    }
}

// Pages --------------------------------------------------------------------

constexpr int kSide = 60;

std::string Form(const std::string& group, const std::string& content, const std::string& resources = "<< >>") {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 60 60] /Group << /S /Transparency " + group +
           " >> /Resources " + resources + " /Length LEN >>\nstream\n" + content + "\nendstream";
}

// Six groups one after the other over a backdrop, each box a different
// part of the page: isolated and not, knockout, half transparent, one
// nested in another, one under a clip. Each group after the first draws
// into buffers an earlier one gave back.
std::string SeveralGroupsPage() {
    const std::string backdrop =
        "1 1 0 rg 0 0 60 20 re f 0 1 1 rg 0 20 60 20 re f 0.6 0.6 0.6 rg 0 40 60 20 re f ";
    const std::string alpha = "<< /ExtGState << /H << /ca 0.6 >> >> >>";
    const std::vector<std::string> forms = {
        Form("/I true", "1 0 0 rg 2 2 20 20 re f"),                                      // 5
        Form("/I false", "/H gs 0 0 1 rg 30 5 25 25 re f", alpha),                      // 6
        Form("/I true /K true", "/H gs 1 0 0 rg 5 30 20 20 re f 0 1 0 rg 12 37 20 20 re f", alpha),  // 7
        Form("/I true", "0 0 0 rg 40 40 15 15 re f /G Do", "<< /XObject << /G 5 0 R >> >>"),  // 8
        Form("/I false /K true", "/H gs 0.5 0 0.5 rg 20 20 20 20 re f", alpha),          // 9
    };
    const std::string content = backdrop +
                                "q /A gs /F1 Do Q q /F2 Do Q q /F3 Do Q q /A gs /F4 Do Q "
                                "q 25 0 30 30 re W n /F5 Do Q q /A gs /F1 Do Q";
    const std::string resources =
        "<< /ExtGState << /A << /ca 0.5 >> >> /XObject << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 9 0 R >> >>";
    return testing::SquarePagePdf(kSide, content, resources, forms);
}

// Buffers left dirty by earlier groups come back cleared: a page drawn with
// a pool full of garbage is the page drawn from fresh buffers, to the byte.
TEST(GroupLayerPool, GroupsDrawnFromHandedOnBuffersMatchFreshOnes) {
    const std::string bytes = SeveralGroupsPage();
    size_t kept = 0;
    const testing::ContextRender fresh = testing::RenderPageWithContext(
        bytes, kSide, {}, [&](PageRenderContext& ctx) {
            kept = ctx.m_spare_group_layers.Count();
            EXPECT_EQ(ctx.m_group_bytes, 0u);
        });
    ASSERT_TRUE(fresh.messages.empty()) << fresh.messages[0];
    EXPECT_GT(kept, 0u);
    // Every size the page's groups ask for (layers of 60 rows of 240 bytes,
    // planes of 60 x 60), several times, filled with garbage.
    const testing::ContextRender dirty = testing::RenderPageWithContext(bytes, kSide, [](PageRenderContext& ctx) {
        for (UInt64 n : {3600, 3600, 3600, 14400, 14400, 14400, 14400})
            ctx.m_spare_group_layers.GiveBack(Block(n, 0xA5), n);
    });
    ASSERT_TRUE(dirty.messages.empty()) << dirty.messages[0];
    EXPECT_TRUE(dirty.image.rgb == fresh.image.rgb);
}

std::string BoxForm(const std::string& bbox, const std::string& group, const std::string& content,
                    const std::string& resources = "<< >>") {
    return "<< /Type /XObject /Subtype /Form /BBox [" + bbox + "] /Group << /S /Transparency " + group +
           " >> /Resources " + resources + " /Length LEN >>\nstream\n" + content + "\nendstream";
}

std::string TilingPattern(double step, const std::string& bbox, const std::string& content,
                          const std::string& resources) {
    const std::string s = std::to_string(step);
    return "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [" + bbox + "] /XStep " + s +
           " /YStep " + s + " /Resources " + resources + " /Length LEN >>\nstream\n" + content + "\nendstream";
}

// Non-isolated groups of boxes of different sizes, so that a buffer one
// group gave back is taken by another of other rows: one painting past its
// box, a knockout one, one nested in another, a small mark in a group as
// large as the page, and groups drawn in the cells of a pattern drawn once
// at page size and of one repeated.
std::string BoxedGroupsPage() {
    const std::string backdrop = "1 1 0 rg 0 0 60 30 re f 0 0.5 1 rg 0 30 60 30 re f ";
    const std::string alpha = "<< /ExtGState << /H << /ca 0.6 >> >> >>";
    const std::string nested = "<< /ExtGState << /H << /ca 0.6 >> >> /XObject << /G 6 0 R >> >>";
    const std::vector<std::string> objects = {
        BoxForm("0 0 60 60", "/I false", "/H gs 0 0 0 rg 40 42 3 3 re f", alpha),                      // 5
        BoxForm("5 5 25 45", "/I false", "/H gs 1 0 0 rg 0 0 60 60 re f 0 0 1 rg 8 9 7 30 re f", alpha),  // 6
        BoxForm("10 30 58 50", "/I false /K true",
                "/H gs 1 0 1 rg 12 32 30 12 re f 0 1 0 rg 25 36 30 12 re f", alpha),  // 7
        BoxForm("0 0 37 13", "/I false", "/H gs 0 1 1 rg 1 1 30 10 re f /G Do", nested),  // 8
        TilingPattern(1000, "0 0 60 60", "/F Do", "<< /XObject << /F 5 0 R >> >>"),      // 9
        BoxForm("0 0 15 15", "/I false", "/H gs 0.2 0.2 0.8 rg 2 2 9 9 re f", alpha),    // 10
        TilingPattern(15, "0 0 15 15", "/F Do", "<< /XObject << /F 10 0 R >> >>"),       // 11
    };
    const std::string content = backdrop +
                                "q /F1 Do Q q /F2 Do Q q /F3 Do Q q /F4 Do Q q /F2 Do Q "
                                "q /Pattern cs /P1 scn 10 10 40 40 re f Q q /Pattern cs /P2 scn 30 0 30 30 re f Q "
                                "q /F3 Do Q q /F1 Do Q";
    const std::string resources =
        "<< /XObject << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R >> /Pattern << /P1 9 0 R /P2 11 0 R >> >>";
    return testing::SquarePagePdf(kSide, content, resources, objects);
}

// A kept buffer is 0 outside the box its group says it left set.
void ExpectZeroOutsideTheirDirt(const GroupLayerPool& pool, size_t& boxed) {
    for (const auto& layer : pool.Layers()) {
        const GroupLayerDirt& d = layer->m_dirt;
        if (d.m_all) continue;
        ++boxed;
        for (UInt64 i = 0; i < layer->m_length; ++i) {
            const UInt64 r = i / d.m_stride, col = i % d.m_stride;
            if (r >= d.m_row0 && r < d.m_row1 && col >= d.m_col0 && col < d.m_col1) continue;
            ASSERT_EQ(layer->mp_data[i], 0) << "byte " << i << " of " << layer->m_length;
        }
    }
}

// Groups that hand their buffers on with only the bytes they left set
// draw the page of buffers cleared whole: the set bytes are where they say,
// from one group's rows to another's, and pattern cells take from the
// page's buffers.
TEST(GroupLayerPool, BuffersHandedOnWithTheBytesTheirGroupsSetMatchClearedOnes) {
    const std::string bytes = BoxedGroupsPage();
    size_t boxed = 0;
    std::vector<std::unique_ptr<SpareGroupLayer>> carried;
    const testing::ContextRender fresh =
        testing::RenderPageWithContext(bytes, kSide, {}, [&](PageRenderContext& ctx) {
            ExpectZeroOutsideTheirDirt(ctx.m_spare_group_layers, boxed);
            // Taken out for the next render, with what they say of their bytes.
            while (ctx.m_spare_group_layers.Count() > 0)
                carried.push_back(ctx.m_spare_group_layers.Take(ctx.m_spare_group_layers.Layers().back()->m_length));
        });
    ASSERT_TRUE(fresh.messages.empty()) << fresh.messages[0];
    EXPECT_GT(boxed, 0u);
    ASSERT_FALSE(carried.empty());

    // The same page drawn from those buffers, and from buffers of garbage
    // whose bytes are not known.
    const testing::ContextRender handed_on =
        testing::RenderPageWithContext(bytes, kSide, [&](PageRenderContext& ctx) {
            for (auto& layer : carried) {
                const UInt64 n = layer->m_length;
                const GroupLayerDirt d = layer->m_dirt;
                ctx.m_spare_group_layers.GiveBack(layer->Release(), n, d);
            }
        }, [&](PageRenderContext& ctx) { ExpectZeroOutsideTheirDirt(ctx.m_spare_group_layers, boxed); });
    ASSERT_TRUE(handed_on.messages.empty()) << handed_on.messages[0];
    EXPECT_TRUE(handed_on.image.rgb == fresh.image.rgb);
    const testing::ContextRender dirty = testing::RenderPageWithContext(bytes, kSide, [](PageRenderContext& ctx) {
        for (UInt64 n : {900, 900, 3200, 3600, 3840, 14400, 14400, 14400})
            ctx.m_spare_group_layers.GiveBack(Block(n, 0xA5), n);
    });
    ASSERT_TRUE(dirty.messages.empty()) << dirty.messages[0];
    EXPECT_TRUE(dirty.image.rgb == fresh.image.rgb);
}

// A group drawn in a pattern cell gives its buffers to the page's pool,
// where the next cell finds them.
TEST(GroupLayerPool, PatternCellsTakeFromThePagesBuffers) {
    const std::string alpha = "<< /ExtGState << /H << /ca 0.6 >> >> >>";
    const std::string bytes = testing::SquarePagePdf(
        kSide, "q /Pattern cs /P1 scn 0 0 60 60 re f Q q /Pattern cs /P1 scn 20 20 30 30 re f Q",
        "<< /Pattern << /P1 6 0 R >> >>",
        {BoxForm("0 0 60 60", "/I false", "/H gs 0 0 1 rg 5 5 20 20 re f", alpha),
         TilingPattern(1000, "0 0 60 60", "/F Do", "<< /XObject << /F 5 0 R >> >>")});
    size_t kept = 0;
    const testing::ContextRender out = testing::RenderPageWithContext(
        bytes, kSide, {}, [&](PageRenderContext& ctx) { kept = ctx.m_spare_group_layers.Count(); });
    ASSERT_TRUE(out.messages.empty()) << out.messages[0];
    EXPECT_GT(kept, 0u);
}

TEST(GroupLayerPool, SeveralGroupsMatchIndependentRenderers) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-render-group-pool");
    const std::string bytes = SeveralGroupsPage();
    const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "groups", bytes);
    const testing::ContextRender ours = testing::RenderPageWithContext(bytes, kSide);
    ASSERT_TRUE(ours.messages.empty()) << ours.messages[0];
    ASSERT_EQ(tools.poppler.width, kSide);
    ASSERT_EQ(tools.mupdf.width, kSide);
    const double poppler = testing::MatchShare(ours.image, tools.poppler, 2);
    const double mupdf = testing::MatchShare(ours.image, tools.mupdf, 2);
    // The two tools differ from each other by a few levels in places (the
    // rounding of the half-transparent groups): a pixel counts when it lies
    // within 2 of either.
    size_t either = 0;
    const auto near = [](const UInt8* a, const UInt8* b) {
        return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
    };
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const UInt8* p = ours.image.At(x, y);
            either += near(p, tools.poppler.At(x, y)) || near(p, tools.mupdf.At(x, y));
        }
    }
    std::printf("within 2 of pdftoppm %.2f %%, of mutool %.2f %%, of either %zu of %d\n", poppler, mupdf, either,
                kSide * kSide);
    EXPECT_EQ(either, size_t(kSide) * kSide);
}

}  // namespace group_layer_list_test
}  // namespace kzr::PDF
