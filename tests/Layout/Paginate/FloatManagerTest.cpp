/*
 * Checks what a float manager keeps for a page and when it lets go of it. Drawing calls made on
 * its filter buffers are held back until WriteLayers replays them to an output stream and empties
 * the store. Each test reaches the FloatManager through its own PaginationContextCore, so no state
 * passes between tests. The output tests feed buffers by hand, call WriteLayers and compare a
 * small logging stream with the exact order expected; the others read page size, raster, retry,
 * reference box and placed-float state after the calls that start, retry or restore a page.
 */
#include "Layout/Paginate/FloatManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {
namespace {

// Logs three kinds of call and leaves the rest to NullContentStream, so an exact comparison of
// m_ops says nothing about other calls a replay may make.
struct FloatTestLog : NullContentStream {
    std::vector<std::string> m_ops;
    void LineTo(Int32 dx, Int32 dy) override { m_ops.push_back("line " + std::to_string(dx) + "," + std::to_string(dy)); }
    void BeginTag(const StringRef& t) override { m_ops.push_back("tag " + t.ToString()); }
    void MarkPosition(Int32 kind, const Int32*) override { m_ops.push_back("mark " + std::to_string(kind)); }
};

// Flattens a rectangle to x, y, width, height so that EXPECT_EQ can compare it with a plain list
// and print all four numbers on failure.
std::vector<Int32> FloatRect(const LayoutRect& r) { return {r.x, r.y, r.width, r.height}; }

TEST(FloatManagerPages, APageWithoutFloatsNeedsNoRetry) {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    const IntVec2 page{24480, 31680};
    floats.StartPage(&page);
    EXPECT_FALSE(floats.NeedsPageRetry());
    EXPECT_FALSE(floats.HasFloatRasterIntersection(LayoutRect{0, 0, 24480, 31680}));
    // With no float in the way the asked rectangle comes back whole as the first interval, while
    // one of zero width yields an empty list. A caller must therefore test for empty before it
    // takes element 0.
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
    // Committing a page leaves the retry count at 1; the next StartPage is what sets it back to 0.
    // That call passes no size, and the page size given earlier stays in force.
    floats.CommitPage();
    EXPECT_EQ(1u, floats.RetryCount());
    floats.StartPage();
    EXPECT_EQ(0u, floats.RetryCount());
    EXPECT_EQ(page, floats.PageSize());
}

// One raster cell covers 10 layout units, and a started cell counts as a whole one: 24481 / 10 =
// 2448.1 gives 2449, and 5 gives 1. A negative extent gives 0 cells, so -30 does not become -3.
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
    // A null size resets the raster to nothing instead of keeping the last page's: the case before
    // left 0 x 1, and both extents must now be 0.
    floats.ResetPage(nullptr);
    EXPECT_EQ((IntVec2{0, 0}), floats.RasterSize());
}

// PageAreaRect takes one area code for across and one for down, and builds its answer from two
// marked boxes. Area codes and mark kinds are numbered differently: code 8 reads kind 11, code 9
// reads kind 14 and code 13 reads kind 16.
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
    // Kind 0 was never marked here, so the zeros also show that the marks of kinds 19 and -1 did
    // not spill into it.
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), FloatRect(floats.PageAreaRect(14, 99)));
}

// The reference boxes a page's content marks are that page's and that
// attempt's only: a float on the next page or in a retry must not be
// positioned from them.
TEST(FloatManagerPages, ReferenceBoxesDoNotOutliveTheirPageOrAttempt) {
    const IntVec2 size{16000, 16000};
    // Every way to begin a page or an attempt, brought to one signature. The lambdas capture
    // nothing, which lets them convert to plain function pointers; the two restarts take no size
    // and ignore the one passed.
    const std::vector<std::pair<const char*, void (*)(FloatManager&, IntVec2)>> starts = {
        {"start", [](FloatManager& f, IntVec2 s) { f.StartPage(&s); }},
        {"retry", [](FloatManager& f, IntVec2 s) { f.RetryPage(s); }},
        {"restart", [](FloatManager& f, IntVec2) { f.RestartPage(); }},
        {"restart keeping", [](FloatManager& f, IntVec2) { f.RestartPageKeepingFloats({}); }},
    };
    for (const auto& [name, start] : starts) {
        // A fresh core for each way of starting, so that a box cleared by one cannot hide that
        // another fails to clear it.
        PaginationContextCore core;
        FloatManager& floats = core.Floats();
        floats.StartPage(&size);
        const Int32 text_run[4] = {1200, 3400, 5000, 560};
        floats.CreateFilterBuffer().MarkPosition(2, text_run);
        // Area code 1 reads mark kind 2. This must hold before the start call, or the zeros
        // expected afterwards would prove nothing.
        ASSERT_EQ((std::vector<Int32>{1200, 3400, 5000, 560}), FloatRect(floats.PageAreaRect(1, 1))) << name;
        start(floats, size);
        EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), FloatRect(floats.PageAreaRect(1, 1))) << name;
    }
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
    // Three operations have been recorded by now, but the count covers just the two lines of the
    // closed levels; the tag in the newest buffer is replayed all the same.
    EXPECT_EQ(2u, floats.PageDrawingRecords());
    floats.WriteLayers(out);
    EXPECT_EQ((std::vector<std::string>{"line 1,0", "line 3,0", "tag next"}), out.m_ops);
    EXPECT_EQ(0u, floats.PageDrawingRecords());
    // Emptying the log first makes the second call's output stand alone: the first WriteLayers
    // consumed the recordings, so nothing is written twice.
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
    // Five records above the copy limit, so that AcceptBuffer links the pool buffer instead of
    // copying its records. The last index is the limit plus 4, which is the 104 expected at the
    // end of the output. With the separate line -1 in front, the limit plus 6 operations come out.
    for (UInt32 i = 0; i < PromiseStream::kMaxCopiedRecords + 5; ++i) promise.GetBuffer(big)->LineTo(Int32(i), 0);
    floats.CreateFilterBuffer().LineTo(-1, 0);
    promise.AcceptBuffer(floats.CreateFilterBuffer().Recorder(), big);
    EXPECT_TRUE(promise.IsBufferInUse(big));  // linked, not copied
    floats.WriteLayers(out);
    ASSERT_EQ(PromiseStream::kMaxCopiedRecords + 6, out.m_ops.size());
    EXPECT_EQ("line -1,0", out.m_ops.front());
    EXPECT_EQ("line 104,0", out.m_ops.back());
    // A linked buffer has to stay in use until its records are replayed; WriteLayers then gives it
    // back to the pool.
    EXPECT_FALSE(promise.IsBufferInUse(big));
}

TEST(FloatManagerPages, PageStateKeepsThePendingFloatAndThePlacedFloats) {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    PageFloatState state;
    floats.SaveState(state);
    EXPECT_EQ(nullptr, state.m_pending);
    EXPECT_TRUE(state.m_items.empty());
    // A rewind to a page start finds the floats placed before it, and only those.
    floats.SetPlacedFloats({4, 9});
    // A pending float does not count as placed until FlushPlacedFloats. Id 12 therefore reads as
    // not placed right after the restore, yet is still waiting and becomes placed with the flush.
    floats.AddPendingPlaced(12);
    floats.SaveState(state);
    // Makes the live set differ from the saved one, so the restore has to replace it: 4 and 9
    // return and 1 is gone. A merge of the two sets would leave 1 behind.
    floats.SetPlacedFloats({1});
    floats.StartPage();
    floats.RestoreState(state, nullptr);
    EXPECT_TRUE(floats.IsPlacedOnPage(4));
    EXPECT_TRUE(floats.IsPlacedOnPage(9));
    EXPECT_FALSE(floats.IsPlacedOnPage(1));
    EXPECT_FALSE(floats.IsPlacedOnPage(12));
    floats.FlushPlacedFloats();
    EXPECT_TRUE(floats.IsPlacedOnPage(12));
}

// ---- page output ---------------------------------------------------------------------------------

struct FloatOutputLog : NullContentStream {
    // Operations in call order, a closing call marked by a leading slash so that nesting can be
    // read from the list. Arguments the tests don't compare are dropped: a line keeps its dx as a
    // label, a rectangle its height, and a transform loses its matrix.
    std::vector<std::string> m_ops;
    void LineTo(Int32 dx, Int32) override { m_ops.push_back("line " + std::to_string(dx)); }
    void MoveTo(Int32 dx, Int32 dy) override { m_ops.push_back("move " + std::to_string(dx) + "," + std::to_string(dy)); }
    void Rect(Int32, Int32, Int32, Int32 h) override { m_ops.push_back("rect " + std::to_string(h)); }
    void PushClip(const StringRef& name, ElementSpan) override { m_ops.push_back("clip " + name.ToString()); }
    void PopClip(const StringRef& name) override { m_ops.push_back("/clip " + name.ToString()); }
    void PushTransform(const StringRef& name, const Common::Matrix2D&) override {
        m_ops.push_back("transform " + name.ToString());
    }
    void PopTransform(const StringRef& name) override { m_ops.push_back("/transform " + name.ToString()); }
};

// Keeps the entries that begin with "line ", so a test of drawing order is not tied to the moves
// written between the pieces.
std::vector<std::string> FloatOutputLines(const std::vector<std::string>& ops) {
    std::vector<std::string> lines;
    for (const auto& op : ops)
        if (op.rfind("line ", 0) == 0) lines.push_back(op);
    return lines;
}

TEST(FloatManagerOutput, PiecesOfAllBuffersAreWrittenByDepthThenLayer) {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    FloatFilteringBuffer& first = floats.CreateFilterBuffer();
    first.LineTo(1, 0);  // A, depth 0
    first.PushOffset(false, 5.0);
    first.LineTo(2, 0);  // B, depth 5 from the base layer
    first.PopOffset(false, 5.0);
    first.LineTo(3, 0);  // C, depth 0 again
    // Ends the first buffer's level, so the pieces that follow come from a second buffer and the
    // sort has to work across both.
    floats.CloseFilterLevel();
    FloatFilteringBuffer& second = floats.CreateFilterBuffer();
    second.LineTo(4, 0);  // D
    second.PushOffset(false, 5.0);
    second.LineTo(5, 0);  // E
    second.PopOffset(false, 5.0);
    second.PushOffset(false, -4294967295.0);
    second.MoveTo(70, 80);  // left open: the recording is brought back to its origin
    second.LineTo(6, 0);    // behind the text
    FloatOutputLog out;
    floats.WriteLayers(out);
    EXPECT_EQ((std::vector<std::string>{"line 6", "line 1", "line 3", "line 4", "line 2", "line 5"}),
              FloatOutputLines(out.m_ops));
    EXPECT_EQ(0u, floats.PageDrawingRecords());
}

TEST(FloatManagerOutput, VerticalAlignmentShiftsTheContentInsideClipAndTransform) {
    struct Case {
        UInt8 alignment;
        Int32 height;  // of the content
        // Expected downward move. Alignment 2 takes half of the free height, rounded down: (1000 -
        // 401) / 2 = 299. Alignment 3 takes all of it: 1000 - 401 = 599. Content of 1200 overflows
        // and stays at 0 instead of moving up, and alignments 0 and 1 do not move it.
        Int32 shift;
    };
    // Available height 1000.
    const Case cases[] = {{2, 401, 299}, {2, 1200, 0}, {3, 401, 599}, {3, 1000, 0}, {1, 401, 0}, {0, 401, 0}};
    for (const Case& c : cases) {
        PaginationContextCore core;
        FloatManager& floats = core.Floats();
        floats.SetContentAreaSize(5000, 1000);
        floats.SetVerticalAlignment(c.alignment);
        // The top at 100 has no part in the shift: the same height drawn from 0 further down also
        // moves by 299.
        floats.CreateFilterBuffer().Rect(0, 100, 10, c.height);
        FloatOutputLog out;
        floats.WriteLayers(out);
        std::vector<std::string> expected;
        // The move is undone after the content, so the output position ends where it began. With a
        // shift of 0 neither move is written.
        if (c.shift != 0) expected.push_back("move 0," + std::to_string(c.shift));
        expected.push_back("rect " + std::to_string(c.height));
        if (c.shift != 0) expected.push_back("move 0," + std::to_string(-c.shift));
        EXPECT_EQ(expected, out.m_ops) << int(c.alignment) << " " << c.height;
    }

    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    floats.SetContentAreaSize(5000, 1000);
    floats.SetVerticalAlignment(2);
    floats.SetPageClip(LayoutRect{0, 0, 5000, 1000});
    // The scale of 2 leaves the shift at 299, because the move is computed in the content's own
    // units and written inside the transform. The clip encloses both, and everything closes in
    // reverse order.
    floats.SetPageTransform(Common::Matrix2D(2, 0, 0, 2, 0, 0));
    floats.CreateFilterBuffer().Rect(0, 0, 10, 401);
    FloatOutputLog out;
    floats.WriteLayers(out);
    EXPECT_EQ((std::vector<std::string>{"clip page_content_clipping", "transform page_content_transform", "move 0,299",
                                        "rect 401", "move 0,-299", "/transform page_content_transform",
                                        "/clip page_content_clipping"}),
              out.m_ops);
}

// A replacement marker names a result box whose content takes its place.
void FloatOutputMarker(FloatFilteringBuffer& buffer, UInt32 box_index) {
    uStreamContent first{};
    uStreamContent second{};
    // The box index travels in the high half of the second value; the first value stays zero.
    second.m_upair.hi = box_index;
    buffer.OnInternalData(MakeInternalData(InternalStreamData::kReplacementMarker, first, second));
}

TEST(FloatManagerOutput, AnAlignedPageStillWritesItsReplacementContent) {
    for (UInt8 alignment : {UInt8(1), UInt8(2)}) {
        FloatOutputLog sink;
        PaginationContextCore core(nullptr, nullptr, &sink, nullptr, PaginationSettings{});
        FloatManager& floats = core.Floats();
        floats.SetContentAreaSize(5000, 10000);
        floats.SetVerticalAlignment(alignment);
        // The marker finds its box by position in m_result_boxes, so this first box answers to
        // index 0 and index 9 finds none.
        core.m_result_boxes.push_back(std::make_unique<ResultBox>());
        ResultBox& box = *core.m_result_boxes.back();
        NullContentStream nowhere;
        box.InitRoot(*core.Promise(), &nowhere);
        box.Block().LineTo(77, 0);
        FloatFilteringBuffer& buffer = floats.CreateFilterBuffer();
        buffer.LineTo(1, 0);
        FloatOutputMarker(buffer, 0);
        buffer.LineTo(2, 0);
        FloatOutputMarker(buffer, 9);  // no such box: nothing in its place
        buffer.LineTo(3, 0);
        // Set by hand because the markers go straight into the buffer. Both are counted, also the
        // one without a box, and the count must be back at 0 after the write.
        core.m_pending_replacements = 2;
        FloatOutputLog out;
        floats.WriteLayers(out);
        // The measuring pass of an aligned page leaves the replacement to
        // the output.
        EXPECT_EQ((std::vector<std::string>{"line 1", "line 77", "line 2", "line 3"}), FloatOutputLines(out.m_ops))
            << int(alignment);
        EXPECT_EQ(0u, core.m_pending_replacements);
        EXPECT_FALSE(box.m_content.IsValid());  // the block was written and discarded
    }
}

}  // namespace
}  // namespace kzr::Layout
