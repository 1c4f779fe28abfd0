#include "Layout/Paginate/FloatManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {
namespace {

struct FloatTestLog : NullContentStream {
    std::vector<std::string> m_ops;
    void LineTo(Int32 dx, Int32 dy) override { m_ops.push_back("line " + std::to_string(dx) + "," + std::to_string(dy)); }
    void BeginTag(const StringRef& t) override { m_ops.push_back("tag " + t.ToString()); }
    void MarkPosition(Int32 kind, const Int32*) override { m_ops.push_back("mark " + std::to_string(kind)); }
};

std::vector<Int32> FloatRect(const LayoutRect& r) { return {r.x, r.y, r.width, r.height}; }

TEST(FloatManagerPages, APageWithoutFloatsNeedsNoRetry) {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    const IntVec2 page{24480, 31680};
    floats.StartPage(&page);
    EXPECT_FALSE(floats.NeedsPageRetry());
    EXPECT_FALSE(floats.HasFloatRasterIntersection(LayoutRect{0, 0, 24480, 31680}));
    EXPECT_EQ((std::vector<Int32>{100, 50, 2000, 30}), FloatRect(floats.FreeIntervals({100, 50, 2000, 30})[0]));
    EXPECT_TRUE(floats.FreeIntervals({100, 50, 0, 30}).empty());

    // Tracking switched on from off asks for one more attempt, which the
    // retry grants and clears.
    floats.SetTracking(true);
    EXPECT_TRUE(floats.NeedsPageRetry());
    floats.RetryPage(page);
    EXPECT_FALSE(floats.NeedsPageRetry());
    EXPECT_EQ(1u, floats.RetryCount());
    // Already on: no new request.
    floats.SetTracking(true);
    EXPECT_FALSE(floats.NeedsPageRetry());
    floats.CommitPage();
    EXPECT_EQ(1u, floats.RetryCount());
    floats.StartPage();
    EXPECT_EQ(0u, floats.RetryCount());
    EXPECT_EQ(page, floats.PageSize());
}

TEST(FloatManagerPages, RasterSizeRoundsAnyFractionUp) {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    struct Case {
        IntVec2 size;
        IntVec2 raster;
    };
    for (const Case& c : {Case{{24480, 31680}, {2448, 3168}}, Case{{24481, 31689}, {2449, 3169}},
                          Case{{0, 5}, {0, 1}}, Case{{-30, 10}, {0, 1}}}) {
        floats.ResetPage(&c.size);
        EXPECT_EQ(c.raster, floats.RasterSize()) << c.size.x << "x" << c.size.y;
    }
    floats.ResetPage(nullptr);
    EXPECT_EQ((IntVec2{0, 0}), floats.RasterSize());
}

TEST(FloatManagerPages, PageAreaRectCombinesTheTwoReadings) {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    FloatFilteringBuffer& buffer = floats.CreateFilterBuffer();
    const Int32 left[4] = {0, 0, 2880, 31680};
    const Int32 bottom[4] = {0, 28800, 24480, 2880};
    const Int32 cell[4] = {5, 6, 7, 8};
    buffer.MarkPosition(11, left);
    buffer.MarkPosition(14, bottom);
    buffer.MarkPosition(16, cell);
    buffer.MarkPosition(19, cell);  // no such kind: not recorded
    buffer.MarkPosition(-1, cell);
    // Leading margin across, trailing margin down: LeftMargin's x and
    // width, BottomMargin's y and height.
    EXPECT_EQ((std::vector<Int32>{0, 28800, 2880, 2880}), FloatRect(floats.PageAreaRect(8, 9)));
    // Table cells read the handler's kind 16; codes past 13 read kind 0.
    EXPECT_EQ((std::vector<Int32>{5, 6, 7, 8}), FloatRect(floats.PageAreaRect(13, 13)));
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), FloatRect(floats.PageAreaRect(14, 99)));
}

TEST(FloatManagerPages, WriteLayersReplaysEveryClosedLevelOnceInOrder) {
    FloatTestLog out;
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    floats.CreateFilterBuffer().LineTo(1, 0);
    floats.SetNestingLevel(2);
    floats.CreateFilterBuffer().LineTo(3, 0);
    floats.SetNestingLevel(0);
    floats.CloseFilterLevel();
    floats.CreateFilterBuffer().BeginTag("next");
    EXPECT_EQ(2u, floats.PageDrawingRecords());
    floats.WriteLayers(out);
    EXPECT_EQ((std::vector<std::string>{"line 1,0", "line 3,0", "tag next"}), out.m_ops);
    EXPECT_EQ(0u, floats.PageDrawingRecords());
    out.m_ops.clear();
    floats.WriteLayers(out);
    EXPECT_TRUE(out.m_ops.empty());
}

TEST(FloatManagerPages, LinkedPoolBuffersAreReplayedAndReturned) {
    FloatTestLog out;
    PaginationContextCore core(nullptr, nullptr, &out, nullptr, PaginationSettings{});
    PromiseStream& promise = *core.Promise();
    FloatManager& floats = core.Floats();
    const ContentHandle big = promise.GetNewBuffer();
    for (UInt32 i = 0; i < PromiseStream::kMaxCopiedRecords + 5; ++i) promise.GetBuffer(big)->LineTo(Int32(i), 0);
    floats.CreateFilterBuffer().LineTo(-1, 0);
    promise.AcceptBuffer(floats.CreateFilterBuffer(), big);
    EXPECT_TRUE(promise.IsBufferInUse(big));  // linked, not copied
    floats.WriteLayers(out);
    ASSERT_EQ(PromiseStream::kMaxCopiedRecords + 6, out.m_ops.size());
    EXPECT_EQ("line -1,0", out.m_ops.front());
    EXPECT_EQ("line 104,0", out.m_ops.back());
    EXPECT_FALSE(promise.IsBufferInUse(big));
}

TEST(FloatManagerPages, PageStateKeepsThePendingFloat) {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    PageFloatState state;
    floats.SaveState(state);
    EXPECT_EQ(nullptr, state.m_pending);
    EXPECT_TRUE(state.m_items.empty());
}

}  // namespace
}  // namespace kzr::Layout
