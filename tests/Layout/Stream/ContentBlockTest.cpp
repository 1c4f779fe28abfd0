// Content blocks: held content released in document order (parent before,
// child, parent after), every buffer and slot returned once, and the
// refusals of the state machine.
#include "Layout/Stream/ContentBlock.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Layout/Stream/BufferCallLog.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {
namespace {

using buffertest::BufferCallLog;
using Lines = std::vector<std::string>;

// m_down is declared before m_stream because the stream's initializer takes its address. Members
// are destroyed in reverse order, so the log also outlives the stream that writes to it.
struct BlockFixture {
    BufferCallLog m_down;
    PromiseStream m_stream{&m_down, nullptr};

    ContentBlock& Block(ContentHandle h) { return m_stream.GetBlock(h); }
    // A top-level block that learnt its offset: it streams.
    ContentHandle Streaming(Int32 x, Int32 y) {
        // SetMaxTarget is what lets the block stream: the same move and check without it leave
        // m_down empty, as the held-block test shows. When this returns, m_down already holds the
        // block's MoveTo and MarkPosition lines, so a test that looks at later output has to allow
        // for those two.
        const ContentHandle h = m_stream.NewBlock();
        Block(h).SetMaxTarget(ContentBlock::eBaseStream);
        Block(h).m_pre_move = BlockMove{x, y, true, true};
        Block(h).CheckPreMove();
        return h;
    }
    UInt32 BuffersInUse() const {
        UInt32 n = 0;
        // Goes by slot index and not by the handles a test was given, so a buffer that no test
        // variable names any more is still counted.
        for (UInt32 i = 0; i < m_stream.GetBufferCount(); ++i) n += m_stream.IsBufferInUse(ContentHandle(i)) ? 1 : 0;
        return n;
    }
};

TEST(ContentBlockFlow, ABlockWithAKnownOffsetStreamsAtOnce) {
    BlockFixture f;
    const ContentHandle h = f.m_stream.NewBlock();
    ContentBlock& block = f.Block(h);
    // The padding has to be in place before CheckPreMove, which sends the header. The mark starts
    // at the first two values negated and spans the sums of opposite sides: -10, -20, then 10 + 30
    // = 40 and 20 + 40 = 60.
    block.m_padding = PaddingX4(10, 20, 30, 40);
    block.SetMaxTarget(ContentBlock::eBaseStream);
    block.m_pre_move = BlockMove{3, 4, true, true};
    block.CheckPreMove();
    EXPECT_EQ((Lines{"MoveTo 3 4", "MarkPosition 15 -10 -20 40 60"}), f.m_down.m_lines);
    EXPECT_EQ(ContentBlock::eWaitingOnFlush, block.m_state);

    block.LineTo(1, 1);
    EXPECT_EQ("LineTo 1 1", f.m_down.m_lines.back());
    block.FinalizeContent();
    // The closing MoveTo carries m_post_move, which nobody set here, so it goes out as 0 0.
    // Finalizing does not wait for those components, unlike a bare eFlush request.
    EXPECT_EQ("MoveTo 0 0", f.m_down.m_lines.back());
    EXPECT_EQ(ContentBlock::eComplete, block.m_state);
    EXPECT_EQ(0u, f.BuffersInUse());
    // A complete block has given back its buffers but still occupies its slot; only Release makes
    // it eVacant and lets NewBlock hand out the same handle again.
    block.Release();
    EXPECT_EQ(ContentBlock::eVacant, block.m_state);
    EXPECT_EQ(h, f.m_stream.NewBlock());  // the slot is free again
}

TEST(ContentBlockFlow, AHeldBlockKeepsEverythingUntilReleased) {
    BlockFixture f;
    const ContentHandle h = f.m_stream.NewBlock();
    ContentBlock& block = f.Block(h);
    // Content may arrive before the offset is known. The replay below still puts the header first,
    // so the order of calls on the block is not the order of its output.
    block.LineTo(5, 5);
    block.m_pre_move = BlockMove{3, 4, true, true};
    block.CheckPreMove();
    block.FinalizeContent();
    EXPECT_EQ(ContentBlock::eComplete, block.m_state);
    EXPECT_TRUE(f.m_down.m_lines.empty());

    BufferCallLog held;
    // The sum counts records, not calls: the header takes 5 (MoveTo 2, MarkPosition 3), the LineTo
    // 2 and the closing MoveTo 2.
    EXPECT_EQ(5u + 2u + 2u, block.ReplayBuffers(held));
    EXPECT_EQ((Lines{"MoveTo 3 4", "MarkPosition 15 0 0 0 0", "LineTo 5 5", "MoveTo 0 0"}), held.m_lines);
    CollectedRecords collected;
    // Replaying does not use the content up: after ReplayBuffers the same 9 records can still be
    // collected.
    EXPECT_EQ(9u, block.CollectContent(collected));
    EXPECT_EQ(9u, collected.size());

    // Releasing a held block drops its content. The buffers come back, and nothing is sent
    // downstream on the way.
    block.Release();
    EXPECT_EQ(0u, f.BuffersInUse());
    EXPECT_TRUE(f.m_down.m_lines.empty());
}

TEST(ContentBlockFlow, ChildContentLandsBetweenTheParentsBeforeAndAfter) {
    BlockFixture f;
    const ContentHandle p = f.Streaming(0, 0);
    f.Block(p).LineTo(1, 0);
    const ContentHandle c = f.m_stream.NewBlock();
    f.Block(c).LineTo(2, 0);
    // From here the parent may not write through, because the child's place in the document comes
    // before whatever the parent adds next. The parent stays in eWaitingOnChild until the child
    // completes.
    f.Block(p).AttachDependent(c);
    EXPECT_EQ(ContentBlock::eWaitingOnChild, f.Block(p).m_state);
    f.Block(p).LineTo(3, 0);  // after the child: held

    f.Block(c).m_pre_move = BlockMove{9, 9, true, true};
    f.Block(c).CheckPreMove();
    f.Block(c).LineTo(4, 0);
    // Completing the child is what wakes the parent: its state goes back to eWaitingOnFlush, and
    // the held LineTo 3 0 goes out before the parent's next call, LineTo 5 0.
    f.Block(c).FinalizeContent();
    EXPECT_EQ(ContentBlock::eComplete, f.Block(c).m_state);
    EXPECT_EQ(ContentBlock::eWaitingOnFlush, f.Block(p).m_state);
    f.Block(p).LineTo(5, 0);
    f.Block(p).FinalizeContent();

    // LineTo 2 0 was given to the child before its offset and before it was attached, yet it comes
    // after MoveTo 9 9. The child's closing MoveTo 0 0 comes before LineTo 3 0, which the parent
    // received while the child was still open.
    EXPECT_EQ((Lines{"MoveTo 0 0", "MarkPosition 15 0 0 0 0", "LineTo 1 0", "MoveTo 9 9", "MarkPosition 15 0 0 0 0",
                     "LineTo 2 0", "LineTo 4 0", "MoveTo 0 0", "LineTo 3 0", "LineTo 5 0", "MoveTo 0 0"}),
              f.m_down.m_lines);
    f.Block(c).Release();
    f.Block(p).Release();
    EXPECT_EQ(0u, f.BuffersInUse());
}

TEST(ContentBlockFlow, AttachingACompleteChildFlushesItAndLeavesTheParent) {
    BlockFixture f;
    const ContentHandle p = f.Streaming(0, 0);
    const ContentHandle c = f.m_stream.NewBlock();
    f.Block(c).LineTo(2, 0);
    // The child is finalized with no offset ever set, so its header carries MoveTo 0 0. It belongs
    // to no parent yet and keeps its content, complete, until it is attached.
    f.Block(c).FinalizeContent();
    ASSERT_EQ(ContentBlock::eComplete, f.Block(c).m_state);
    // The parent's own header is in the log already; the comparison below starts after it and so
    // covers the child's lines alone.
    const size_t before = f.m_down.m_lines.size();

    // A complete child has nothing to wait for: its content goes out within this call, m_child is
    // cleared again, and the parent can take another child or stream on.
    f.Block(p).AttachDependent(c);
    EXPECT_EQ(ContentBlock::eWaitingOnFlush, f.Block(p).m_state);
    EXPECT_FALSE(f.Block(p).m_child.IsValid());
    EXPECT_EQ((Lines{"MoveTo 0 0", "MarkPosition 15 0 0 0 0", "LineTo 2 0", "MoveTo 0 0"}),
              Lines(f.m_down.m_lines.begin() + before, f.m_down.m_lines.end()));
}

TEST(ContentBlockFlow, FlushWaitsForBothComponentsOfThePostMove) {
    BlockFixture f;
    const ContentHandle h = f.Streaming(0, 0);
    f.Block(h).m_post_move.m_has_x = true;
    // With one component missing the flush request is not an error; the block simply stays in
    // eWaitingOnFlush, and the request has to be made again once the other component is known.
    f.Block(h).TransitionState(ContentBlock::eFlush);
    EXPECT_EQ(ContentBlock::eWaitingOnFlush, f.Block(h).m_state);
    f.Block(h).m_post_move.m_has_y = true;
    f.Block(h).TransitionState(ContentBlock::eFlush);
    EXPECT_EQ(ContentBlock::eComplete, f.Block(h).m_state);
}

TEST(ContentBlockFlow, FinalizingABlockThatWaitsOnAChildWithItsOffsetOpenCompletesIt) {
    BlockFixture f;
    const ContentHandle p = f.m_stream.NewBlock();
    // The block is allowed to stream but has no offset, so LineTo 1 0 is held together with
    // everything after it.
    f.Block(p).SetMaxTarget(ContentBlock::eBaseStream);
    f.Block(p).LineTo(1, 0);
    const ContentHandle c = f.m_stream.NewBlock();
    f.Block(c).LineTo(2, 0);
    f.Block(p).AttachDependent(c);
    f.Block(p).LineTo(3, 0);

    // Finalizing settles the open offset as 0 0 and does not wait for the child. The child's
    // LineTo 2 0 is therefore absent between LineTo 1 0 and LineTo 3 0.
    f.Block(p).FinalizeContent();
    EXPECT_EQ(ContentBlock::eComplete, f.Block(p).m_state);
    EXPECT_EQ((Lines{"MoveTo 0 0", "MarkPosition 15 0 0 0 0", "LineTo 1 0", "LineTo 3 0", "MoveTo 0 0"}),
              f.m_down.m_lines);
    f.Block(p).Release();

    // The child was cut loose and keeps its content for its owner.
    EXPECT_FALSE(f.Block(c).m_parent.IsValid());
    BufferCallLog held;
    f.Block(c).ReplayBuffers(held);
    // There is no closing MoveTo, because the child itself was never finalized.
    EXPECT_EQ((Lines{"MoveTo 0 0", "MarkPosition 15 0 0 0 0", "LineTo 2 0"}), held.m_lines);
}

TEST(ContentBlockErrors, TheStateMachineRefusesWhatItCannotDo) {
    // m_condition is the full text of the asserted expression, outer parentheses included, and is
    // compared exactly. Rewording an assertion in the state machine means changing its row here,
    // even when the rule stays the same.
    struct Row {
        const char* m_condition;
        void (*m_act)(BlockFixture&);
    };
    const Row rows[] = {
        {"(!m_child.IsValid())",
         [](BlockFixture& f) {
             const ContentHandle p = f.Streaming(0, 0);
             f.Block(p).AttachDependent(f.m_stream.NewBlock());
             // The first child is still open and sits in m_child, so a second one has no place to
             // go.
             f.Block(p).AttachDependent(f.m_stream.NewBlock());
         }},
        {"(m_state != eWaitingOnChild && m_state < eComplete)",
         [](BlockFixture& f) {
             const ContentHandle p = f.Streaming(0, 0);
             // Finalizing brings the parent to eComplete, which fails the second half of the
             // condition; the row above it fails on m_child before the state matters.
             f.Block(p).FinalizeContent();
             f.Block(p).AttachDependent(f.m_stream.NewBlock());
         }},
        {"(trans == eUnspecified)",
         [](BlockFixture& f) {
             // The child waits on a child of its own.
             const ContentHandle c = f.m_stream.NewBlock();
             // Puts the child into the waiting state directly, without a grandchild. The attach
             // below then asks it for a step that has no entry from that state.
             f.Block(c).TransitionState(ContentBlock::eAwaitChild);
             const ContentHandle p = f.Streaming(0, 0);
             f.Block(p).AttachDependent(c);
         }},
        {"(handle != m_handle)",
         [](BlockFixture& f) {
             const ContentHandle p = f.Streaming(0, 0);
             f.Block(p).AttachDependent(p);
         }},
        {"(trans == eUnspecified || trans == eAttachToParent || trans == eFlush)",
         [](BlockFixture& f) { f.Block(f.m_stream.NewBlock()).TransitionState(ContentBlock::eRelease); }},
        {"(m_base_target <= target)",
         [](BlockFixture& f) { f.Block(f.Streaming(0, 0)).SetMaxTarget(ContentBlock::ePreBuffer); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.m_condition);
        // A new fixture for each row, so that whatever a refused call leaves behind cannot reach
        // the next one.
        BlockFixture f;
        try {
            row.m_act(f);
            ADD_FAILURE() << "accepted";
        } catch (const LayoutAssertException& e) {
            EXPECT_STREQ(row.m_condition, e.GetConditionalExpression());
        }
    }
}

TEST(ContentBlockDiscard, ADiscardedBlockGivesEverythingBackOnce) {
    BlockFixture f;
    const ContentHandle p = f.Streaming(0, 0);
    const ContentHandle c = f.m_stream.NewBlock();
    f.Block(c).LineTo(1, 1);
    f.Block(p).AttachDependent(c);
    f.Block(p).LineTo(2, 2);

    // Discarding the child must not leave the parent waiting for it. The parent goes back to
    // eWaitingOnFlush and sends on the LineTo 2 2 it had held.
    f.Block(c).Discard();
    EXPECT_EQ(ContentBlock::eVacant, f.Block(c).m_state);
    EXPECT_EQ(ContentBlock::eWaitingOnFlush, f.Block(p).m_state);  // told first
    EXPECT_EQ("LineTo 2 2", f.m_down.m_lines.back());                // its held content followed
    // Only p's header buffer went on with its stream: nothing is held.
    EXPECT_EQ(0u, f.BuffersInUse());

    // Discarding or releasing again must not free the slot a second time.
    f.Block(c).Discard();
    f.Block(c).TransitionState(ContentBlock::eDiscard);
    f.Block(c).Release();
    const ContentHandle first = f.m_stream.NewBlock();
    const ContentHandle second = f.m_stream.NewBlock();
    EXPECT_EQ(c, first);
    // A slot freed twice would be handed out twice, making both handles equal.
    EXPECT_NE(first, second);
    f.Block(first).LineTo(3, 3);
    BufferCallLog held;
    f.Block(second).ReplayBuffers(held);
    // The two lines are MoveTo and MarkPosition. A third would be the LineTo 3 3 written through
    // the first handle, meaning that both handles share a slot.
    EXPECT_EQ(2u, held.m_lines.size());  // only its own header
}

TEST(ContentBlockCycles, AParentChainThatLoopsEndsInAnError) {
    BlockFixture f;
    const ContentHandle a = f.m_stream.NewBlock();
    const ContentHandle b = f.m_stream.NewBlock();
    for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        ContentBlock& block = f.Block(self);
        // The links are written straight into the fields to close the loop a to b to a. With every
        // target set to eParentBuffer, each block passes its content to its parent, so a walk up
        // the chain finds no block that stores it.
        block.m_parent = other;
        block.m_max_base_target = ContentBlock::eParentBuffer;
        block.m_base_target = ContentBlock::eParentBuffer;
        block.m_self_target = ContentBlock::eParentBuffer;
    }
    // The walk has to end in an exception; otherwise it would go round without end or run out of
    // stack.
    EXPECT_THROW(f.Block(a).LineTo(1, 1), LayoutException);
    EXPECT_THROW(f.Block(a).FinalizeContent(), LayoutException);
}

}  // namespace
}  // namespace kzr::Layout
