// The promise stream's buffer pool and block store: handles recycled last
// released first and never to two owners at once, small buffers merged and
// large ones linked, nested buffers resolved in place and bounded.
#include "Layout/Stream/PromiseStream.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Stream/BufferCallLog.h"

namespace kzr::Layout {
namespace {

using buffertest::BufferCallLog;

// Appends a record that names nested, without entering it in the NestedBuffers of into: the record
// decides what a replay visits, the list decides what a release takes along. Releasing into
// therefore leaves nested in use. back() is read after Resize, so that it is the new record.
void PromiseAppendNested(NestableContentBufferSink& into, ContentHandle nested) {
    ElementVector& records = into.SavedStream(true);
    records.Resize(records.size() + 1);
    records.back().m_op_and_int.m_element_type = eNestedBuffer;
    records.back().m_op_and_int.m_int = static_cast<Int32>(nested.m_val);
}

// Each marker takes one record, so count is also the number of records added; the tests use this
// to land exactly on a size limit.
void PromiseFillMarkers(NestableContentBufferSink& into, UInt32 count) {
    for (UInt32 i = 0; i < count; ++i) into.SetMarker(static_cast<Int32>(i));
}

TEST(PromiseStreamBuffers, ReleasedBuffersComeBackLastReleasedFirst) {
    PromiseStream stream(nullptr, nullptr);
    std::vector<ContentHandle> handles;
    for (int i = 0; i < 8; ++i) handles.push_back(stream.GetNewBuffer());
    stream.GetBuffer(handles[7])->MoveTo(1, 1);
    stream.ReleaseBuffer(handles[7]);
    const ContentHandle again = stream.GetNewBuffer();
    EXPECT_EQ(7u, again.m_val);
    EXPECT_EQ(0u, stream.GetBuffer(again)->GetElementCount());

    // A owns (B, C), B owns (D): released D, B, C, A, handed out A, C, B, D.
    const ContentHandle a = handles[0], b = handles[1], c = handles[2], d = handles[3];
    stream.GetBuffer(a)->NestedBuffers().PushBack(b);
    stream.GetBuffer(a)->NestedBuffers().PushBack(c);
    stream.GetBuffer(b)->NestedBuffers().PushBack(d);
    stream.ReleaseBuffer(a);
    for (ContentHandle h : {a, b, c, d}) EXPECT_FALSE(stream.IsBufferInUse(h));
    EXPECT_EQ(a, stream.GetNewBuffer());
    EXPECT_EQ(c, stream.GetNewBuffer());
    EXPECT_EQ(b, stream.GetNewBuffer());
    EXPECT_EQ(d, stream.GetNewBuffer());
    // The ownership list has to be emptied as well: b and c have just been handed out again, and a
    // stale entry would make a later release of a take them from their new holders.
    EXPECT_TRUE(stream.GetBuffer(a)->NestedBuffers().empty());

    stream.ReleaseBuffer(ContentHandle());  // the invalid handle: nothing
    EXPECT_EQ(nullptr, stream.GetBuffer(ContentHandle()));
}

TEST(PromiseStreamBuffers, ABufferReleasedTwiceHasOneOwnerAfterwards) {
    PromiseStream stream(nullptr, nullptr);
    const ContentHandle h = stream.GetNewBuffer();
    stream.ReleaseBuffer(h);
    // The second release must be ignored: a handle on the free list twice would be given to first
    // and second alike.
    stream.ReleaseBuffer(h);
    const ContentHandle first = stream.GetNewBuffer();
    const ContentHandle second = stream.GetNewBuffer();
    EXPECT_NE(first, second);

    // Listed twice, or owned in a cycle: each goes back once.
    const ContentHandle a = stream.GetNewBuffer();
    const ContentHandle b = stream.GetNewBuffer();
    stream.GetBuffer(a)->NestedBuffers().PushBack(b);
    stream.GetBuffer(a)->NestedBuffers().PushBack(b);
    stream.GetBuffer(b)->NestedBuffers().PushBack(a);
    stream.ReleaseBuffer(a);
    // Handles so far are 0 and 1 for first and second, 2 for a and 3 for b. The release returns 2
    // and 3 once each despite the double entry and the cycle, so x and y take those two and z has
    // to be new, number 4.
    const ContentHandle x = stream.GetNewBuffer();
    const ContentHandle y = stream.GetNewBuffer();
    const ContentHandle z = stream.GetNewBuffer();
    EXPECT_NE(x, y);
    EXPECT_NE(z, x);
    EXPECT_NE(z, y);
    EXPECT_EQ(4u, z.m_val);  // a fresh buffer: the free list held a and b once each
}

TEST(PromiseStreamBuffers, SmallBuffersAreCopiedInLargeOnesLinked) {
    PromiseStream stream(nullptr, nullptr);
    const ContentHandle target = stream.GetNewBuffer();
    const ContentHandle small = stream.GetNewBuffer();
    const ContentHandle owned_by_small = stream.GetNewBuffer();
    PromiseFillMarkers(*stream.GetBuffer(small), PromiseStream::kMaxCopiedRecords);
    stream.GetBuffer(small)->NestedBuffers().PushBack(owned_by_small);
    stream.AcceptBuffer(*stream.GetBuffer(target), small);
    EXPECT_EQ(100u, stream.GetBuffer(target)->GetElementCount());
    EXPECT_FALSE(stream.IsBufferInUse(small));
    ASSERT_EQ(1u, stream.GetBuffer(target)->NestedBuffers().size());
    // The copied records might name buffers that small owned, so ownership passes to target.
    // Releasing small with its list intact would have freed owned_by_small too.
    EXPECT_EQ(owned_by_small, stream.GetBuffer(target)->NestedBuffers()[0]);
    EXPECT_TRUE(stream.IsBufferInUse(owned_by_small));

    const ContentHandle large = stream.GetNewBuffer();
    EXPECT_EQ(small, large);  // the one just released
    PromiseFillMarkers(*stream.GetBuffer(large), PromiseStream::kMaxCopiedRecords + 1);
    stream.AcceptBuffer(*stream.GetBuffer(target), large);
    // Fetched after the last GetNewBuffer above, since a growing pool moves its buffers. The link
    // costs the target one record, at index 100, whatever the size of the linked buffer.
    NestableContentBufferSink& t = *stream.GetBuffer(target);
    ASSERT_EQ(101u, t.GetElementCount());
    EXPECT_EQ(eNestedBuffer, t.RecordAt(100)->m_op_and_int.m_element_type);
    EXPECT_EQ(static_cast<Int32>(large.m_val), t.RecordAt(100)->m_op_and_int.m_int);
    EXPECT_TRUE(stream.IsBufferInUse(large));

    // The target takes what it owns with it.
    stream.ReleaseBuffer(target);
    // That large goes too shows that linking entered it in target's ownership list besides writing
    // the record.
    for (ContentHandle h : {target, large, owned_by_small}) EXPECT_FALSE(stream.IsBufferInUse(h));

    // A buffer is never merged into itself.
    const ContentHandle self = stream.GetNewBuffer();
    EXPECT_THROW(stream.AcceptBuffer(*stream.GetBuffer(self), self), LayoutAssertException);
}

TEST(PromiseStreamReplay, NestedBuffersReplayInTheirPlace) {
    PromiseStream stream(nullptr, nullptr);
    const ContentHandle a = stream.GetNewBuffer();
    const ContentHandle b = stream.GetNewBuffer();
    stream.GetBuffer(b)->LineTo(2, 2);
    stream.GetBuffer(b)->Signal(StringRef("inner"));
    stream.GetBuffer(a)->MoveTo(1, 1);
    PromiseAppendNested(*stream.GetBuffer(a), b);
    PromiseAppendNested(*stream.GetBuffer(a), ContentHandle());  // none: stands for nothing
    stream.GetBuffer(a)->ClosePath();

    BufferCallLog log;
    // Records replayed: MoveTo 2, LineTo 2, Signal 2 for its head and five bytes of text,
    // ClosePath 1. The nested records themselves are not counted.
    EXPECT_EQ(2u + 2u + 2u + 1u, stream.ReplayBuffer(a, log));
    EXPECT_EQ((std::vector<std::string>{"MoveTo 1 1", "LineTo 2 2", "Signal | 'inner'", "ClosePath"}), log.m_lines);
    EXPECT_EQ(5u, stream.GetBuffer(a)->GetElementCount());  // unchanged

    ContentBufferSink expected;
    expected.MoveTo(1, 1);
    expected.LineTo(2, 2);
    expected.Signal(StringRef("inner"));
    expected.ClosePath();
    CollectedRecords flat;
    EXPECT_EQ(expected.GetElementCount(), stream.FlattenBuffer(a, flat));
    ASSERT_EQ(expected.GetElementCount(), flat.size());
    // Flattening has to give the bytes a direct recording would, 8 per record, with no trace of
    // the nesting.
    EXPECT_EQ(0, std::memcmp(expected.RecordAt(0), flat.data(), 8u * flat.size()));
}

TEST(PromiseStreamReplay, CyclesAndDeepNestingEndInAnError) {
    PromiseStream stream(nullptr, nullptr);
    // A names itself; B and C name each other.
    const ContentHandle a = stream.GetNewBuffer();
    stream.GetBuffer(a)->MoveTo(1, 1);
    PromiseAppendNested(*stream.GetBuffer(a), a);
    const ContentHandle b = stream.GetNewBuffer();
    const ContentHandle c = stream.GetNewBuffer();
    PromiseAppendNested(*stream.GetBuffer(b), c);
    PromiseAppendNested(*stream.GetBuffer(c), b);
    for (ContentHandle start : {a, b}) {
        NullContentStream sink;
        CollectedRecords flat;
        EXPECT_THROW(stream.ReplayBuffer(start, sink), LayoutException);
        EXPECT_THROW(stream.FlattenBuffer(start, flat), LayoutException);
    }

    // A buffer named twice would be replayed twice at every level that
    // names it twice: 2^n for n levels.
    std::vector<ContentHandle> doubling;
    for (int i = 0; i < 40; ++i) doubling.push_back(stream.GetNewBuffer());
    // 39 of the 40 buffers name the next one twice, so the last would be replayed 2^39 times, over
    // 500 billion. The walk must therefore give up early for the test to end at all.
    for (size_t i = 0; i + 1 < doubling.size(); ++i) {
        PromiseAppendNested(*stream.GetBuffer(doubling[i]), doubling[i + 1]);
        PromiseAppendNested(*stream.GetBuffer(doubling[i]), doubling[i + 1]);
    }
    stream.GetBuffer(doubling.back())->ClosePath();
    NullContentStream nowhere;
    EXPECT_THROW(stream.ReplayBuffer(doubling[0], nowhere), LayoutException);

    // A chain exactly as deep as the limit replays; one more level does not.
    std::vector<ContentHandle> chain;
    // This makes kMaxNesting + 1 buffers. Starting at chain[0] goes one level too deep; starting
    // at chain[1] leaves exactly kMaxNesting.
    for (UInt32 i = 0; i <= Limits::kMaxNesting; ++i) chain.push_back(stream.GetNewBuffer());
    for (UInt32 i = 0; i + 1 < chain.size(); ++i) PromiseAppendNested(*stream.GetBuffer(chain[i]), chain[i + 1]);
    stream.GetBuffer(chain.back())->ClosePath();
    BufferCallLog log;
    EXPECT_THROW(stream.ReplayBuffer(chain[0], log), LayoutException);
    EXPECT_EQ(1u, stream.ReplayBuffer(chain[1], log));
    // The failed replay left nothing in the shared log, because the only operation sits in the
    // deepest buffer.
    EXPECT_EQ(std::vector<std::string>{"ClosePath"}, log.m_lines);

    // A record naming a buffer that is not there, or no longer in use.
    const ContentHandle d = stream.GetNewBuffer();
    PromiseAppendNested(*stream.GetBuffer(d), ContentHandle(100000));
    EXPECT_THROW(stream.ReplayBuffer(d, log), LayoutAssertException);
    const ContentHandle gone = stream.GetNewBuffer();
    // e is taken before gone is released; the other way round e would get gone's handle and the
    // record would name its own buffer, a cycle instead of a dead handle.
    const ContentHandle e = stream.GetNewBuffer();
    stream.ReleaseBuffer(gone);
    PromiseAppendNested(*stream.GetBuffer(e), gone);
    EXPECT_THROW(stream.ReplayBuffer(e, log), LayoutAssertException);
}

TEST(PromiseStreamReplay, ABufferReplayedIntoItselfDoublesOnce) {
    // Replaying grows the very buffer it reads: the walk stops at the
    // length it started with, and strings are read before the records move.
    PromiseStream stream(nullptr, nullptr);
    const ContentHandle a = stream.GetNewBuffer();
    NestableContentBufferSink& buffer = *stream.GetBuffer(a);
    buffer.Signal(StringRef("a signal of 17 by"));
    // The signal takes 4 records, one head and three for 17 bytes at 8 each, so 60 markers fill
    // the first 64 exactly and the first record replayed forces the buffer to grow.
    PromiseFillMarkers(buffer, ContentBufferSink::kInitialRecords - 4);
    ASSERT_EQ(ContentBufferSink::kInitialRecords, buffer.GetElementCount());
    EXPECT_EQ(64u, stream.ReplayBuffer(a, *stream.GetBuffer(a)));
    const NestableContentBufferSink& grown = *stream.GetBuffer(a);
    // 128 is the old 64 plus one copy: without the fixed end the walk would keep meeting the
    // records it has just appended.
    ASSERT_EQ(128u, grown.GetElementCount());
    EXPECT_EQ(0, std::memcmp(grown.RecordAt(0), grown.RecordAt(64), 64 * 8));
}

TEST(PromiseStreamBlocks, GrowingTheStoreKeepsEveryHandle) {
    BufferCallLog down;
    PromiseStream stream(&down, nullptr);
    std::vector<ContentHandle> blocks;
    for (int i = 0; i < 33; ++i) {
        blocks.push_back(stream.NewBlock());
        // The block is looked up by handle on every use, as NewBlock may move the store and leave
        // a kept reference dangling.
        stream.GetBlock(blocks.back()).LineTo(i, 0);
    }
    for (UInt32 i = 0; i < 33; ++i) {
        ContentBlock& block = stream.GetBlock(blocks[i]);
        EXPECT_EQ(i, block.m_handle.m_val);
        EXPECT_EQ(static_cast<Int32>(i + 1), block.m_serial);
        EXPECT_EQ(ContentBlock::eWaitingOnPreMove, block.m_state);
        BufferCallLog held;
        // LineTo is 2 of the 7 records; the block put the other 5 ahead of it, a MoveTo of 2 and a
        // MarkPosition of 3.
        EXPECT_EQ(7u, block.ReplayBuffers(held));
        EXPECT_EQ("LineTo " + std::to_string(i) + " 0", held.m_lines.back());
    }
    EXPECT_TRUE(down.m_lines.empty());  // promised, not streamed
}

TEST(PromiseStreamBlocks, ABlockBesideABufferingOneFollowsItsBufferAcrossPoolGrowth) {
    BufferCallLog down;
    PromiseStream stream(&down, nullptr);
    const ContentHandle held = stream.NewBlock();
    const ContentHandle beside = stream.NewBlockBeside(held);
    stream.GetBlock(beside).LineTo(7, 7);
    // The pool grows and moves every buffer.
    for (int i = 0; i < 64; ++i) stream.GetNewBuffer();

    ContentBlock& block = stream.GetBlock(beside);
    // The block may now go as far as the base stream, yet its content must land in held's buffer,
    // since held itself has not been streamed.
    block.SetMaxTarget(ContentBlock::eBaseStream);
    block.m_pre_move = BlockMove{2, 3, true, true};
    // Needs m_pre_move set first: it writes that move and then the waiting LineTo 7 7, so that
    // LineTo 8 8 can follow in order.
    block.CheckPreMove();
    block.LineTo(8, 8);

    BufferCallLog held_content;
    stream.GetBlock(held).ReplayBuffers(held_content);
    EXPECT_EQ((std::vector<std::string>{"MoveTo 0 0", "MarkPosition 15 0 0 0 0", "MoveTo 2 3",
                                        "MarkPosition 15 0 0 0 0", "LineTo 7 7", "LineTo 8 8"}),
              held_content.m_lines);
    EXPECT_TRUE(down.m_lines.empty());
}

}  // namespace
}  // namespace kzr::Layout
