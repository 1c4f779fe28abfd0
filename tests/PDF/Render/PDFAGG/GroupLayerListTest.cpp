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
