/*
 * Feeds PositionTrackingHandler and ParaBreakPositionsCollector short runs of drawing operations
 * and compares the outcome with worked-out lists. The tracker sits in front of a CallLog that
 * turns what it receives into lines of text, so the order and the merging of moves can be read
 * off. Relative moves wait in the tracker as one sum until something that depends on the pen
 * arrives or FlushPending is called; CurrentX and CurrentY leave that waiting sum out. The
 * collector's result is the list of positions it is constructed with.
 */
#include "Layout/Stream/PositionTrackingHandler.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ParaBreakPositionsCollector.h"
#include "StreamTestLog.h"

namespace kzr::Layout {
namespace {

using stream_test::CallLog;

// x and y are the pen after feed with no flush added, so a move still waiting at the end is not in
// them.
struct TrackingCase {
    const char* name;
    std::function<void(PositionTrackingHandler&)> feed;
    std::vector<std::string> expected;
    Int32 x;
    Int32 y;
};

TEST(PositionTracking, MovesAreCoalescedAndHandedOnBeforeWhatDependsOnThePen) {
    const Int32 rect[4] = {1, 2, 3, 4};
    const std::vector<TrackingCase> cases = {
        {"a zero move still goes before a rectangle",
         [](PositionTrackingHandler& h) {
             // A pending move is not recognised by its offset: the sum is zero here, yet the move
             // has to be handed on.
             h.MoveTo(0, 0);
             h.Rect(1, 2, 3, 4);
         },
         {"MoveTo 0 0", "Rect 1 2 3 4"}, 0, 0},
        {"two moves reach the target as one",
         [](PositionTrackingHandler& h) {
             h.MoveTo(10, 5);
             h.MoveTo(3, 4);
             h.LineTo(2, 1);
         },
         {"MoveTo 13 9", "LineTo 2 1"}, 15, 10},
        {"state setters overtake a pending move",
         [](PositionTrackingHandler& h) {
             // The sum 1 + 2 = 3 on each axis waits through five calls that do not use the pen,
             // and only LineTo sends it: x ends at 3 + 5 = 8, y at 3 + 0 = 3.
             h.MoveTo(1, 1);
             h.MoveTo(2, 2);
             h.SetFillColor(0xFF00FF00u);
             h.SetLineWidth(7);
             h.BeginTag("p");
             h.PopTransform("t");
             h.PushOffset(false, 2.0);
             h.LineTo(5, 0);
         },
         {"SetFillColor FF00FF00", "SetLineWidth 7", "BeginTag 'p'", "PopTransform 't'", "PushOffset 0 2",
          "MoveTo 3 3", "LineTo 5 0"},
         8, 3},
        {"segments advance the pen by their end",
         [](PositionTrackingHandler& h) {
             // Only the end point counts, not the control points or radii: x is 30 - 10 + 7 = 27,
             // y is 40 + 2 - 2 = 40.
             h.CurveTo(CurveSegment{1, 1, 2, 2, 30, 40});
             h.QuadTo(QuadSegment{5, 5, -10, 2});
             ArcSegment arc;
             arc.m_rx = arc.m_ry = 10;
             arc.m_dx = 7;
             arc.m_dy = -2;
             h.ArcTo(arc);
         },
         {"CurveTo 1 1 2 2 30 40", "QuadTo 5 5 -10 2", "ArcTo 10 10 7 -2 0 1"}, 27, 40},
        {"placing and bounding operations flush, a rectangle does not move the pen",
         [&rect](PositionTrackingHandler& h) {
             h.MoveTo(4, 0);
             h.OnBoundingBox(0, 0, 1, 1, 2);
             h.MoveTo(0, 6);
             h.MarkPosition(3, rect);
             h.MoveTo(1, 0);
             h.EndPage();
             h.Rect(100, 100, 5, 5);
         },
         {"MoveTo 4 0", "OnBoundingBox 0 0 1 1 2", "MoveTo 0 6", "MarkPosition 3 1 2 3 4", "MoveTo 1 0", "EndPage",
          "Rect 100 100 5 5"},
         5, 6},
        {"a trailing move stays pending",
         [](PositionTrackingHandler& h) {
             h.LineTo(1, 2);
             h.MoveTo(9, 9);
         },
         {"LineTo 1 2"}, 1, 2},
    };
    for (const TrackingCase& c : cases) {
        CallLog log;
        PositionTrackingHandler tracker(&log);
        c.feed(tracker);
        EXPECT_EQ(c.expected, log.calls) << c.name;
        EXPECT_EQ(c.x, tracker.CurrentX()) << c.name;
        EXPECT_EQ(c.y, tracker.CurrentY()) << c.name;
    }
}

TEST(PositionTracking, FlushAndReplayLeaveNothingPending) {
    CallLog log;
    PositionTrackingHandler tracker(&log);
    tracker.LineTo(1, 2);
    tracker.MoveTo(9, 9);
    EXPECT_EQ(1, tracker.PendingMoveCount());
    tracker.FlushPending();
    EXPECT_EQ((std::vector<std::string>{"LineTo 1 2", "MoveTo 9 9"}), log.calls);
    EXPECT_EQ(0, tracker.PendingMoveCount());
    EXPECT_EQ(10, tracker.CurrentX());
    tracker.FlushPending();  // nothing left: nothing handed on
    EXPECT_EQ(2u, log.calls.size());

    ContentBufferSink recorded;
    recorded.MoveTo(5, 6);
    recorded.MoveTo(1, 0);
    recorded.LineTo(1, 1);
    recorded.MoveTo(7, 0);
    CallLog replay_log;
    PositionTrackingHandler replay(&replay_log);
    // AddElements ends by flushing: the last move, 7 0, has no operation after it, yet it reaches
    // the log. The pen's x is 5 + 1 + 1 + 7 = 14, its y 6 + 0 + 1 + 0 = 7.
    replay.AddElements(std::as_const(recorded).SavedStream(false));
    EXPECT_EQ((std::vector<std::string>{"MoveTo 6 6", "LineTo 1 1", "MoveTo 7 0"}), replay_log.calls);
    EXPECT_EQ(0, replay.PendingMoveCount());
    EXPECT_EQ(0, replay.PendingDx());
    EXPECT_EQ(14, replay.CurrentX());
    EXPECT_EQ(7, replay.CurrentY());
}

TEST(PositionTracking, OffsetsFromDamagedContentSaturate) {
    CallLog log;
    PositionTrackingHandler tracker(&log);
    tracker.MoveTo(INT_MAX, INT_MIN);
    tracker.MoveTo(INT_MAX, INT_MIN);
    EXPECT_EQ(INT_MAX, tracker.PendingDx());
    EXPECT_EQ(INT_MIN, tracker.PendingDy());
    // The clamped sum is flushed first, so the pen already stands at both limits when the
    // segment's offset is added; it has to stay there rather than wrap.
    tracker.LineTo(INT_MAX, INT_MIN);
    EXPECT_EQ(INT_MAX, tracker.CurrentX());
    EXPECT_EQ(INT_MIN, tracker.CurrentY());
}

TEST(PositionTracking, MarkFloatBoxPublishesTheFloatKindsThenClearsTheTextKinds) {
    CallLog log;
    PositionTrackingHandler tracker(&log);
    tracker.MoveTo(3, 0);
    tracker.MarkFloatBox(10, 20, 30, 40);
    std::vector<std::string> expected = {"MoveTo 3 0"};
    for (int kind : {2, 16, 5, 3, 4, 7}) expected.push_back("MarkPosition " + std::to_string(kind) + " 10 20 30 40");
    for (int kind : {11, 12, 13, 14, 9, 10}) expected.push_back("MarkPosition " + std::to_string(kind) + " 0 0 0 0");
    EXPECT_EQ(expected, log.calls);
}

TEST(PositionTracking, TheAttachmentDiesWithTheHandler) {
    struct Probe : PositionTrackingHandler::Attachment {
        bool* destroyed;
        explicit Probe(bool* flag) : destroyed(flag) {}
        ~Probe() override { *destroyed = true; }
    };
    // Declared outside the inner scope because Probe's destructor writes through the pointer when
    // tracker goes away.
    bool destroyed = false;
    {
        PositionTrackingHandler tracker;
        EXPECT_EQ(nullptr, tracker.GetAttachment());
        tracker.SetAttachment(std::make_unique<Probe>(&destroyed));
    }
    EXPECT_TRUE(destroyed);
}

TEST(ParaBreakPositions, BreakSignalsRecordThePenAfterThePendingMove) {
    std::vector<Int32> positions;
    ParaBreakPositionsCollector collector(&positions);
    // Measured from the block's origin at y 1000.
    collector.SetCurrentPoint(0, -1000);
    // -1000 + 1000 puts the first break at 0. Each break signal flushes the waiting move, which is
    // why the two moves go on separately and not as one of 1120.
    collector.MoveTo(0, 1000);
    collector.Signal("{{PotentialParaBreak}}");
    collector.MoveTo(0, 120);
    collector.Signal("{{PotentialParaBreak}}");
    collector.LineTo(0, 30);
    collector.Signal("{{PotentialParaBreak}}x");  // not the signal
    // Recorded at 120 + 30 = 150 and taken off again by the next signal, which removes the latest
    // entry.
    collector.Signal("{{PotentialParaBreak}}");
    collector.Signal("{{PopPotentialParaBreak}}");
    EXPECT_EQ((std::vector<Int32>{0, 120}), positions);
    collector.Signal("{{PopPotentialParaBreak}}");
    collector.Signal("{{PopPotentialParaBreak}}");
    collector.Signal("{{PopPotentialParaBreak}}");  // on an empty list
    EXPECT_TRUE(positions.empty());
    // Signals are consumed; the segment and the flushed moves went on.
    EXPECT_EQ(3u, collector.ForwardedCount());
}

}  // namespace
}  // namespace kzr::Layout
