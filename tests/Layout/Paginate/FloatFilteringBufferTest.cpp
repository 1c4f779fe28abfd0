#include "Layout/Paginate/FloatFilteringBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "../Stream/StreamTestLog.h"
#include "Layout/Model/iFloatingContentInserter.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Stream/ContentDispatch.h"

namespace kzr::Layout {
namespace {

using stream_test::CallLog;

std::vector<std::string> FloatBufferPieceCalls(const FloatLayerPiece& piece) {
    CallLog log;
    ReplayElements(log, ElementSpan{piece.m_records, piece.m_length});
    return log.calls;
}

std::vector<std::string> FloatBufferCalls(const FloatFilteringBuffer& buffer) {
    CallLog log;
    buffer.ReplayInto(log, nullptr);
    return log.calls;
}

std::vector<Int32> FloatBufferBox(const LayoutRect& r) { return {r.x, r.y, r.width, r.height}; }

struct FloatBufferFixture : ::testing::Test {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    FloatFilteringBuffer& buffer = floats.CreateFilterBuffer();
};

using FloatFilteringBufferTest = FloatBufferFixture;

TEST_F(FloatFilteringBufferTest, ALayerRestoresTheEnclosingStateAndUnwindsItself) {
    buffer.PushTransform("outer", Common::Matrix2D(2, 0, 0, 2, 0, 0));
    buffer.MoveTo(10, 20);
    buffer.PushOffset(false, 5.0);
    buffer.LineTo(3, 0);
    buffer.PopOffset(false, 5.0);
    buffer.LineTo(1, 1);
    const auto& records = buffer.LayerRecords();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(0.0, records[0].m_depth);
    EXPECT_EQ(5.0, records[1].m_depth);
    EXPECT_EQ(0u, records[1].m_layer_index);
    EXPECT_EQ(0.0, records[2].m_depth);
    EXPECT_LT(records[0].m_start, records[1].m_start);
    EXPECT_LT(records[1].m_start, records[2].m_start);

    std::vector<FloatLayerPiece> pieces;
    buffer.CollectLayerPieces(pieces);
    ASSERT_EQ(3u, pieces.size());
    // The move pending at the push belongs to the piece before the layer.
    EXPECT_EQ((std::vector<std::string>{"PushTransform 'outer' 2 0 0 2 0 0", "MoveTo 10 20"}),
              FloatBufferPieceCalls(pieces[0]));
    EXPECT_EQ((std::vector<std::string>{"PushTransform 'DLT' 2 0 0 2 0 0", "MoveTo 10 20", "LineTo 3 0",
                                        "MoveTo -10 -20", "PopTransform 'DLT'"}),
              FloatBufferPieceCalls(pieces[1]));
    EXPECT_EQ((std::vector<std::string>{"LineTo 1 1"}), FloatBufferPieceCalls(pieces[2]));
    EXPECT_EQ(5.0, pieces[1].m_depth);
    // Back in the enclosing layer: the pen where the layer began (the layer's
    // own moves do not carry over), and its transforms.
    EXPECT_EQ(11, buffer.CurrentX());
    EXPECT_EQ(21, buffer.CurrentY());
    EXPECT_EQ(1u, buffer.Transforms().Size());
    EXPECT_EQ(0u, buffer.LayerDepth());
}

TEST_F(FloatFilteringBufferTest, PushesAtTheCurrentDepthOpenNoLayer) {
    buffer.PushOffset(false, 0.0);
    buffer.LineTo(1, 0);
    EXPECT_EQ(1u, buffer.LayerDepth());
    buffer.PopOffset(false, 0.0);
    EXPECT_EQ(1u, buffer.LayerRecords().size());
    EXPECT_EQ(0u, buffer.LayerDepth());
    EXPECT_EQ((std::vector<std::string>{"LineTo 1 0"}), FloatBufferCalls(buffer));
}

TEST_F(FloatFilteringBufferTest, RelativeDepthsAddToTheEnclosingLayer) {
    buffer.PushOffset(false, 5.0);
    buffer.PushOffset(true, 2.0);
    EXPECT_EQ(7.0, buffer.CurrentLayer().m_depth);
    EXPECT_EQ(1u, buffer.CurrentLayer().m_layer_index);
    buffer.PopOffset(true, 2.0);
    EXPECT_EQ(5.0, buffer.CurrentLayer().m_depth);
    buffer.PopOffset(false, 5.0);
    EXPECT_EQ(0.0, buffer.CurrentLayer().m_depth);
    std::vector<double> depths;
    for (const auto& record : buffer.LayerRecords()) depths.push_back(record.m_depth);
    EXPECT_EQ((std::vector<double>{0.0, 5.0, 7.0, 5.0, 0.0}), depths);
}

// Pushes and pops come from recorded content and need not pair.
TEST_F(FloatFilteringBufferTest, UnpairedPopsNeverUnwindALayerThatWasNotStarted) {
    buffer.PopOffset(false, 3.0);  // nothing open
    EXPECT_EQ(2u, buffer.LayerRecords().size());
    buffer.PushOffset(false, 0.0);
    buffer.PopOffset(false, 3.0);  // its push started no layer
    EXPECT_EQ(0u, buffer.LayerDepth());
    buffer.PushTransform("t", Common::Matrix2D(1, 0, 0, 1, 5, 5));
    buffer.PopTransform("t");
    buffer.PopTransform("t");  // nothing left to pop
    EXPECT_EQ(0u, buffer.Transforms().Size());
    EXPECT_EQ((std::vector<std::string>{"PushTransform 't' 1 0 0 1 5 5", "PopTransform 't'", "PopTransform 't'"}),
              FloatBufferCalls(buffer));
}

TEST_F(FloatFilteringBufferTest, PositionMarksKeepABoxPerKindAndAreNotRecorded) {
    const Int32 rect[4] = {100, 200, 30, 40};
    buffer.MoveTo(7, 9);
    struct Case {
        Int32 kind;
        UInt32 slot;
        std::vector<Int32> box;
    };
    for (const Case& c : {Case{3, 3, {107, 209, 30, 40}}, Case{0x402, 2, {7, 209, 0, 40}},
                          Case{0x805, 5, {107, 9, 30, 0}}, Case{0xC12, 18, {7, 9, 0, 0}}}) {
        buffer.MarkPosition(c.kind, rect);
        EXPECT_EQ(c.box, FloatBufferBox(buffer.TrackedBox(c.slot))) << c.kind;
    }
    // Kind 1 is the float itself; kinds past 18 are damaged and dropped.
    for (Int32 kind : {1, 0x401, 19, 0x413, 200, 0x7FFFFFFF, -1}) buffer.MarkPosition(kind, rect);
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), FloatBufferBox(buffer.TrackedBox(1)));
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), FloatBufferBox(buffer.TrackedBox(19)));
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), FloatBufferBox(buffer.TrackedBox(0)));
    EXPECT_EQ(0u, buffer.SavedTableBoxCount());
    EXPECT_EQ((std::vector<std::string>{"MoveTo 7 9"}), FloatBufferCalls(buffer));
}

TEST_F(FloatFilteringBufferTest, TableTagsSaveAndRestoreTheTableBox) {
    const Int32 first[4] = {1, 2, 3, 4};
    const Int32 second[4] = {5, 6, 7, 8};
    buffer.MarkPosition(16, first);
    buffer.BeginTag("<<Table::row");
    buffer.MarkPosition(16, second);
    buffer.BeginTag("<<Tab");  // not a table tag
    EXPECT_EQ(1u, buffer.SavedTableBoxCount());
    buffer.EndTag("<<Table::row");
    EXPECT_EQ((std::vector<Int32>{1, 2, 3, 4}), FloatBufferBox(buffer.TrackedBox(16)));
    buffer.MarkPosition(16, second);
    buffer.EndTag("<<Table::");  // nothing saved
    EXPECT_EQ((std::vector<Int32>{5, 6, 7, 8}), FloatBufferBox(buffer.TrackedBox(16)));
    EXPECT_EQ((std::vector<std::string>{"BeginTag '<<Table::row'", "BeginTag '<<Tab'", "EndTag '<<Table::row'",
                                        "EndTag '<<Table::'"}),
              FloatBufferCalls(buffer));
    // A reset keeps what table tags saved.
    buffer.BeginTag("<<Table::cell");
    buffer.Reset();
    EXPECT_EQ(1u, buffer.SavedTableBoxCount());
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), FloatBufferBox(buffer.TrackedBox(16)));
}

// Records the clip paths it sees as their path calls.
struct FloatBufferClipLog : CallLog {
    void PushClip(const StringRef& name, ElementSpan path) override {
        CallLog::PushClip(name, path);
        ReplayPathElements(*this, path);
    }
};

TEST_F(FloatFilteringBufferTest, RegionClipsReadThePagesBoxesFromAnyLevel) {
    const Int32 left[4] = {100, 200, -300, 400};
    const Int32 top[4] = {10, 20, 30, -40};
    buffer.MarkPosition(11, left);
    buffer.MarkPosition(12, top);
    floats.SetNestingLevel(1);
    FloatFilteringBuffer& nested = floats.CreateFilterBuffer();
    ASSERT_NE(&nested, &buffer);
    nested.MoveTo(50, 5);
    nested.PushRegionClip("area", 11, 12, 11, 12);
    // References past 18 read an empty box.
    nested.PushRegionClip("bad", 19, 400, -1, 0x7FFFFFFF);
    floats.SetNestingLevel(0);
    FloatBufferClipLog log;
    nested.ReplayInto(log, nullptr);
    ASSERT_GE(log.calls.size(), 5u);
    EXPECT_EQ("MoveTo 50 5", log.calls[0]);
    EXPECT_EQ("Rect 50 15 300 40", log.calls[2]);
    EXPECT_EQ("Rect -50 -5 0 0", log.calls.back());
}

TEST_F(FloatFilteringBufferTest, BoundingBoxesWithoutAreaAreDroppedOnlyWhileFloatsAreTracked) {
    buffer.OnBoundingBox(0, 0, 0, 10, 2);
    floats.SetTracking(true);
    buffer.MoveTo(4, 0);
    buffer.OnBoundingBox(0, 0, 0, 10, 2);
    buffer.OnBoundingBox(0, 0, 10, 0, 2);
    buffer.OnBoundingBox(1, 2, 10, 10, 2);
    // No float placed in this attempt: no conflict, the box goes on as it came.
    EXPECT_EQ((std::vector<std::string>{"OnBoundingBox 0 0 0 10 2", "MoveTo 4 0", "OnBoundingBox 1 2 10 10 2"}),
              FloatBufferCalls(buffer));
}

// The full 64-bit words of internal data, which the shared log cuts short.
struct FloatConflictLog : stream_test::CallLog {
    void OnInternalData(const InternalStreamData& d) override {
        const auto word = [](const uStreamContent& w) {
            char text[24];
            std::snprintf(text, sizeof text, "%016llX",
                          (static_cast<unsigned long long>(w.m_upair.hi) << 32) | w.m_upair.lo);
            return std::string(text);
        };
        calls.push_back("OnInternalData " + std::to_string(d.m_data_type) + " " + word(d.m_first) + " " + word(d.m_second));
    }
};

// The first box of an attempt that meets a float placed in it asks for the
// page again and is handed on between the conflict markers; the boxes after
// it (the page is placed again already) pass plain.
TEST_F(FloatFilteringBufferTest, TheFirstBoxOverAFloatOfTheAttemptIsMarkedAsAConflict) {
    const IntVec2 size{6000, 6000};
    floats.SetTracking(true);
    floats.StartPage(&size);
    FloatFilteringBuffer& page = floats.CreateFilterBuffer();
    page.OnBoundingBox(100, 100, 50, 50, 0);  // no float yet
    FloatRegistration reg;
    reg.id = 1;
    reg.position = IntVec2{1000, 1000};
    reg.placed_size = IntVec2{500, 500};
    floats.RegisterFloat(reg);
    floats.ClearFlags(FloatManager::eRelayout);
    page.OnBoundingBox(3000, 3000, 50, 50, 0);  // beside it
    EXPECT_EQ(0u, floats.Flags() & FloatManager::eRelayout);
    page.OnBoundingBox(1200, 1200, 50, 50, 0);
    EXPECT_NE(0u, floats.Flags() & FloatManager::eRelayout);
    page.OnBoundingBox(1300, 1300, 50, 50, 0);
    FloatConflictLog log;
    page.ReplayInto(log, nullptr);
    EXPECT_EQ((std::vector<std::string>{"OnBoundingBox 100 100 50 50 0", "OnBoundingBox 3000 3000 50 50 0",
                                        "OnInternalData 1 44FFA52560DF8501 0000000000000028",
                                        "OnBoundingBox 1200 1200 50 50 0",
                                        "OnInternalData 1 111CD4C54295C12F 0000000000000028",
                                        "OnBoundingBox 1300 1300 50 50 0"}),
              log.calls);
}

TEST_F(FloatFilteringBufferTest, AFreshBufferHasOneEmptyPieceAndResetReturnsToIt) {
    std::vector<FloatLayerPiece> pieces;
    buffer.CollectLayerPieces(pieces);
    ASSERT_EQ(1u, pieces.size());
    EXPECT_EQ(0u, pieces[0].m_length);

    const Int32 rect[4] = {1, 1, 1, 1};
    buffer.PushTransform("t", Common::Matrix2D(1, 0, 0, 1, 0, 0));
    buffer.PushOffset(false, 3.0);
    buffer.MarkPosition(4, rect);
    buffer.MoveTo(8, 8);
    buffer.Reset();
    EXPECT_EQ(0u, buffer.Recorder().GetElementCount());
    EXPECT_EQ(0, buffer.CurrentX());
    EXPECT_EQ(0, buffer.PendingDx());
    EXPECT_EQ(0u, buffer.LayerDepth());
    EXPECT_EQ(0u, buffer.Transforms().Size());
    EXPECT_EQ(1u, buffer.LayerRecords().size());
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), FloatBufferBox(buffer.TrackedBox(4)));
    pieces.clear();
    buffer.MoveTo(2, 2);
    buffer.CollectLayerPieces(pieces);  // hands the move on first
    ASSERT_EQ(1u, pieces.size());
    EXPECT_EQ((std::vector<std::string>{"MoveTo 2 2"}), FloatBufferPieceCalls(pieces[0]));
}

struct FloatBufferInserter : iFloatingContentInserter {
    UInt32 id = 0xFFFFFFFFu;
    Int32 level_seen = -1;
    bool fail = false;
    void InsertFloat(FloatManager& floats, ContentBlock&) override {
        level_seen = floats.NestingLevel();
        floats.CreateFilterBuffer().LineTo(9, 9);
        if (fail) throw std::runtime_error("insert failed");
    }
    UInt32 FloatId() const override { return id; }
};

// Keeps what the stream hands over, so a dropped recording shows.
struct FloatBufferElementsInserter : iFloatingContentInserter {
    const uStreamContent* data = nullptr;
    Int64 count = -1;
    void InsertFloat(FloatManager&, ContentBlock&) override {}
    void InsertFloatElements(FloatManager&, ContentBlock&, ElementSpan elements) override {
        data = elements.m_data;
        count = elements.m_count;
    }
};

TEST_F(FloatFilteringBufferTest, AttachedContentReachesItsInserter) {
    const std::vector<uStreamContent> records(3);
    FloatBufferElementsInserter inserter;
    buffer.AddAttachedElements(&inserter, ElementSpan{records.data(), UInt32(records.size())});
    EXPECT_EQ(records.data(), inserter.data);
    EXPECT_EQ(3, inserter.count);
    FloatBufferElementsInserter empty;
    buffer.AddAttachedElements(&empty, ElementSpan{});
    EXPECT_EQ(0, empty.count);
}

// A float that inserted itself through the page's buffer counts as placed
// once the page's level closes, and stays placed for a restart of that page
// and for the next one; a header's or footer's floats do not.
TEST_F(FloatFilteringBufferTest, InsertedFloatsReachThePlacedFloatTable) {
    FloatBufferInserter header_float;
    header_float.id = 3;
    buffer.AddAttachedElements(&header_float, ElementSpan{});
    floats.RestartPage();
    FloatBufferInserter body_float;
    body_float.id = 9;
    floats.CreateFilterBuffer().AddAttachedElements(&body_float, ElementSpan{});
    EXPECT_FALSE(floats.IsPlacedOnPage(9));
    floats.CloseFilterLevel();
    EXPECT_TRUE(floats.IsPlacedOnPage(9));
    EXPECT_FALSE(floats.IsPlacedOnPage(3));
    floats.RestartPageKeepingFloats(floats.PlacedFloatIds());
    EXPECT_TRUE(floats.IsPlacedOnPage(9));
    floats.CarryOverPlacedFloats();
    floats.StartPage(nullptr);
    EXPECT_EQ((std::vector<UInt32>{9}), floats.PlacedFloatIds());
}

TEST_F(FloatFilteringBufferTest, AttachedContentInsertsItselfOneLevelDown) {
    FloatBufferInserter anonymous;
    FloatBufferInserter numbered;
    numbered.id = 7;
    buffer.AddAttachedElements(&anonymous, ElementSpan{});
    buffer.AddAttachedElements(&numbered, ElementSpan{});
    buffer.AddAttachedElements(nullptr, ElementSpan{});
    EXPECT_EQ(1, anonymous.level_seen);
    EXPECT_EQ(0, floats.NestingLevel());
    EXPECT_EQ((std::vector<UInt32>{7}), floats.InsertedFloats());
    EXPECT_EQ(0u, buffer.Recorder().GetElementCount());
    FloatBufferInserter failing;
    failing.fail = true;
    EXPECT_THROW(buffer.AddAttachedElements(&failing, ElementSpan{}), std::runtime_error);
    EXPECT_EQ(0, floats.NestingLevel());
    // What the inserters drew went to the nested level's buffer.
    floats.SetNestingLevel(1);
    EXPECT_EQ(3u, floats.CreateFilterBuffer().DrawingRecordCount());
    floats.SetNestingLevel(0);
}

TEST(FloatFilteringBufferCell, ATableCellContextHandsLayersOn) {
    PaginationContextCore core;
    FloatManager cell(core, true);
    FloatFilteringBuffer& buffer = cell.CreateFilterBuffer();
    buffer.MoveTo(1, 0);
    buffer.PushOffset(false, 5.0);
    buffer.PopOffset(false, 5.0);
    EXPECT_EQ(1u, buffer.LayerRecords().size());
    EXPECT_EQ((std::vector<std::string>{"MoveTo 1 0", "PushOffset 0 5", "PopOffset 0 5"}), FloatBufferCalls(buffer));
}

}  // namespace
}  // namespace kzr::Layout
