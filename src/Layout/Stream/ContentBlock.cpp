/*
 * Holds back content whose final place is not yet known and hands it on, in order, once it is. A
 * block collects into a pre-buffer until its offset (m_pre_move) is known, and into a post-buffer
 * while a child block is unfinished. TransitionState drives this: the Trans helpers move buffers
 * and return the next state, and m_self_target and m_base_target say where new and held content
 * go. Buffers and blocks are reached by handle through the shared PromiseStream. The usual order
 * is eInitialize, content, optional AttachDependent calls, then FinalizeContent and Release;
 * Discard can end a block early.
 */
#include "Layout/Stream/ContentBlock.h"

#include <utility>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {

namespace {

// The header buffer: an eMoveRelative (the pre-move) and the ePosition mark.
constexpr UInt32 kHeaderRecords = 5;

// Adds in 64 bits and clamps to the Int32 range, so padding sums cannot wrap: 0x7FFFFFFF + 1 stays
// 0x7FFFFFFF.
Int32 SaturatedSum(Int64 a, Int64 b) noexcept {
    const Int64 sum = a + b;
    if (sum > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (sum < -0x7FFFFFFF - 1) return -0x7FFFFFFF - 1;
    return static_cast<Int32>(sum);
}

// The absolute value is taken in 64 bits, where the negation of any sum of two Int32 values fits.
// -3 and -4 give 7; twice the Int32 minimum gives 0x7FFFFFFF.
Int32 SaturatedAbsSum(Int64 a, Int64 b) noexcept {
    const Int64 sum = a + b;
    return SaturatedSum(sum < 0 ? -sum : sum, 0);
}

}  // namespace

// TransClear asserts that both buffer lists are empty and sets every target to eNoTarget, so the
// block accepts no content before eInitialize.
ContentBlock::ContentBlock(PromiseStream* stream, ContentHandle handle) : m_promise_stream(stream), m_handle(handle) {
    TransClear();
}

ContentBlock::ContentBlock() noexcept = default;

// Starts from a default block and swaps, so the source is left in the default-constructed state
// and no handle is held by both.
ContentBlock::ContentBlock(ContentBlock&& other) noexcept : ContentBlock() { swap(other); }

// Runs no state transition; buffers go back to the stream through Release or Discard, which must
// come first.
ContentBlock::~ContentBlock() = default;

// The move constructor relies on this list: a field added to the class needs a line here, or it is
// lost when a block moves.
void ContentBlock::swap(ContentBlock& other) noexcept {
    using std::swap;
    swap(m_promise_stream, other.m_promise_stream);
    swap(m_base_stream, other.m_base_stream);
    swap(m_block_header, other.m_block_header);
    swap(m_pre_buffer, other.m_pre_buffer);
    swap(m_post_buffer, other.m_post_buffer);
    swap(m_padding, other.m_padding);
    swap(m_extra_padding, other.m_extra_padding);
    swap(m_pre_move, other.m_pre_move);
    swap(m_post_move, other.m_post_move);
    swap(m_parent, other.m_parent);
    swap(m_handle, other.m_handle);
    swap(m_child, other.m_child);
    swap(m_state, other.m_state);
    swap(m_highest_state, other.m_highest_state);
    swap(m_self_target, other.m_self_target);
    swap(m_base_target, other.m_base_target);
    swap(m_max_base_target, other.m_max_base_target);
    swap(m_serial, other.m_serial);
    m_pre_buffer_collection.Swap(other.m_pre_buffer_collection);
    m_post_buffer_collection.Swap(other.m_post_buffer_collection);
    swap(m_base_buffer, other.m_base_buffer);
    swap(m_in_use, other.m_in_use);
}

// Streaming ----------------------------------------------------------------------------

void ContentBlock::AddElements(ElementSpan elements) { ChooseStream(m_self_target)->AddElements(elements); }

// Resolves a target value to the sink that receives the content now. Callers resolve again for
// each write, because a transition can change the target at any time between writes.
iContentHandler* ContentBlock::ChooseStream(Int32 target) {
    ContentBlock* block = this;
    // eParentBuffer: the choice of the first ancestor that does not defer
    // to its own parent. The chain is walked, not recursed, and bounded.
    for (UInt32 depth = 0; target == eParentBuffer; ++depth) {
        if (depth >= Limits::kMaxNesting) {
            Common::ReportText<LayoutException>(KZR_SITE("depth < Limits::kMaxNesting", KZR_FUNCTION),
                                                "content blocks nested too deep or in a cycle");
        }
        block = block->Parent();
        // Reads the ancestor's m_base_target, not its m_self_target. An ancestor waiting on this
        // block has m_self_target at ePostBuffer, and content sent there would mix with what must
        // follow the child.
        target = block->m_base_target;
    }
    switch (target) {
        case ePreBuffer:
            return block->PreBuffer();
        case ePostBuffer:
            return block->ChildWaitingSink();
        case eBaseStream:
            // A base buffer takes precedence over m_base_stream; one of the two has to be set
            // before the base target reaches eBaseStream.
            if (block->m_base_buffer.IsValid()) {
                KZR_LAYOUT_ASSERT(block->m_promise_stream->IsBufferInUse(block->m_base_buffer));
                return block->m_promise_stream->GetBuffer(block->m_base_buffer);
            }
            KZR_LAYOUT_ASSERT(block->m_base_stream != nullptr);
            return block->m_base_stream;
        default:
            // A cleared block ends here, since its targets are eNoTarget.
            KZR_LAYOUT_ASSERT_FAIL("!\"Bad base target value\"");
    }
}

// Valid only until TransFlushPreStream hands the pre-buffers on and resets the handle.
NestableContentBufferSink* ContentBlock::PreBuffer() {
    KZR_LAYOUT_ASSERT(m_pre_buffer.IsValid());
    return m_promise_stream->GetBuffer(m_pre_buffer);
}

NestableContentBufferSink* ContentBlock::ChildWaitingSink() {
    if (!m_post_buffer.IsValid()) {
        // Room is reserved before the buffer is taken, so the PushBack needs no growth that could
        // fail and leave a new buffer in no list.
        m_post_buffer_collection.Reserve(m_post_buffer_collection.size() + 1);
        m_post_buffer = m_promise_stream->GetNewBuffer();
        m_post_buffer_collection.PushBack(m_post_buffer);
    }
    KZR_LAYOUT_ASSERT(m_post_buffer.IsValid());
    return m_promise_stream->GetBuffer(m_post_buffer);
}

ContentBlock* ContentBlock::Parent() {
    KZR_LAYOUT_ASSERT(m_parent.IsValid());
    return &m_promise_stream->GetBlock(m_parent);
}

// The fixed record layout is: 0 the move, 1 its offset, 2 the position mark, 3 the origin, 4 the
// size. The setters patch records by these indices, so the asserts stop a changed layout before a
// wrong record is written. Once the pre-stream is handed on the list is empty and this asserts.
NestableContentBufferSink* ContentBlock::HeaderBuffer() {
    KZR_LAYOUT_ASSERT(!m_pre_buffer_collection.empty() && m_pre_buffer_collection.front() == m_block_header);
    NestableContentBufferSink* header = m_promise_stream->GetBuffer(m_block_header);
    KZR_LAYOUT_ASSERT(header->GetElementCount() >= kHeaderRecords &&
                      header->RecordAt(0)->m_op_and_int.m_element_type == eMoveRelative &&
                      header->RecordAt(2)->m_op_and_int.m_element_type == ePosition);
    return header;
}

// Apart from the post-buffer, new content may not be aimed beyond m_base_target, or it would
// overtake content still held.
void ContentBlock::SetSelfTarget(Int32 target) {
    KZR_LAYOUT_ASSERT(target == ePostBuffer || m_base_target >= target);
    m_self_target = target;
}

// The limit may rise or fall, but not below the target the block has already reached.
void ContentBlock::SetMaxTarget(Int32 target) {
    KZR_LAYOUT_ASSERT(m_base_target <= target);
    m_max_base_target = target;
}

// Moves the base target forward as far as the limit allows. With the limit at eBaseStream and the
// offset known, ePreBuffer becomes eParentBuffer; if there is no parent, or the parent has itself
// moved past eParentBuffer, the same call goes on to eBaseStream. Otherwise the block keeps
// deferring to its parent.
void ContentBlock::UpdateBaseStream() {
    KZR_LAYOUT_ASSERT(m_base_target <= m_max_base_target);
    if (m_base_target == ePreBuffer && m_max_base_target >= eParentBuffer && m_pre_move.IsKnown()) {
        m_base_target = eParentBuffer;
    }
    if (m_base_target == eParentBuffer && m_max_base_target != eParentBuffer) {
        if (!m_parent.IsValid() || Parent()->m_base_target > eParentBuffer) m_base_target = eBaseStream;
    }
    if (m_base_target == eParentBuffer) KZR_LAYOUT_ASSERT(m_parent.IsValid());
}

// The state machine -----------------------------------------------------------------------

void ContentBlock::TransitionState(Int32 trans) {
    if (m_state > eVacant || m_state < eWaitingOnPreMove) KZR_LAYOUT_ASSERT_FAIL("!\"unknown state!\"");
    Int32 result = m_state;
    // Accepted in every state, which lets Discard drop a block halfway through its work.
    if (trans == eDiscard) {
        result = TransReleaseBuffers();
    } else {
        switch (m_state) {
            case eVacant:
                if (trans == eInitialize) {
                    result = TransCreatePreBuffer();
                } else if (trans != eUnspecified) {
                    KZR_LAYOUT_ASSERT_FAIL("trans == eUnspecified");
                }
                break;
            case eWaitingOnPreMove:
                if (trans == ePreMoveKnown) {
                    result = TransPreMoveKnown();
                } else if (trans == eAwaitChild) {
                    result = TransCreatePostBuffer();
                } else if (trans != eUnspecified && trans != eAttachToParent && trans != eFlush) {
                    KZR_LAYOUT_ASSERT_FAIL("trans == eUnspecified || trans == eAttachToParent || trans == eFlush");
                }
                break;
            case eWaitingOnChild:
                if (trans == eChildComplete) {
                    result = TransChildComplete();
                } else if (trans == ePreMoveKnown) {
                    result = TransPreMoveKnown();
                } else if (trans != eUnspecified) {
                    KZR_LAYOUT_ASSERT_FAIL("trans == eUnspecified");
                }
                break;
            case eWaitingOnFlush:
                if (trans == eAwaitChild) {
                    result = TransCreatePostBuffer();
                } else if (trans == eFlush && m_post_move.IsKnown()) {
                    // The closing move is issued before the detach: detaching makes the parent
                    // pass on its post-buffer, which must come after it, and a target of
                    // eParentBuffer cannot be resolved once m_parent is cleared.
                    if (!HasReachedCompletion()) MoveTo(m_post_move.m_x, m_post_move.m_y);
                    if (m_parent.IsValid()) DetachFromParent();
                    m_parent = ContentHandle();
                    result = eComplete;
                }
                break;
            case eComplete:
                // A block that completed without a parent still holds its content in the
                // pre-buffers; attaching it now passes them on.
                if (trans == eAttachToParent) {
                    result = TransFlushPreStream();
                } else if (trans == eRelease) {
                    result = TransReleaseBuffers();
                } else if (trans != eUnspecified && trans != eFlush) {
                    KZR_LAYOUT_ASSERT_FAIL("trans == eFlush || trans == eUnspecified");
                }
                break;
        }
    }
    if (result > eVacant || result < eWaitingOnPreMove) KZR_LAYOUT_ASSERT_FAIL("!\"unknown state!\"");
    m_state = result;
    // eVacant is the highest state, so releasing a block raises this too; TransInit sets it back
    // to 0 when the slot is used again.
    if (result > m_highest_state) m_highest_state = result;
}

Int32 ContentBlock::TransPreMoveKnown() {
    // Record 1 is the offset of the move that TransInit wrote as 0, 0. It has to be patched before
    // the flush below, which may give the header away.
    uStreamContent* move = HeaderBuffer()->RecordAt(1);
    move->m_pair.lo = m_pre_move.m_x;
    move->m_pair.hi = m_pre_move.m_y;
    return TransFlushPreStream();
}

// The header gets a buffer of its own, placed first, so that its record indices stay fixed
// whatever content is written and it is replayed ahead of that content.
Int32 ContentBlock::TransCreatePreBuffer() {
    KZR_LAYOUT_ASSERT(!m_pre_buffer.IsValid());
    KZR_LAYOUT_ASSERT(!m_block_header.IsValid());
    KZR_LAYOUT_ASSERT(m_pre_buffer_collection.empty());
    m_pre_buffer_collection.Reserve(2);
    m_block_header = m_promise_stream->GetNewBuffer();
    m_pre_buffer_collection.PushBack(m_block_header);
    m_pre_buffer = m_promise_stream->GetNewBuffer();
    m_pre_buffer_collection.PushBack(m_pre_buffer);
    if (m_state == eVacant) return TransInit();
    SetSelfTarget(ePreBuffer);
    return eWaitingOnPreMove;
}

Int32 ContentBlock::TransInit() {
    KZR_LAYOUT_ASSERT(m_state == eVacant);
    KZR_LAYOUT_ASSERT(m_promise_stream->GetBuffer(m_pre_buffer)->GetElementCount() == 0);
    m_highest_state = 0;
    m_self_target = ePreBuffer;
    m_base_target = ePreBuffer;
    m_max_base_target = ePreBuffer;
    NestableContentBufferSink* header = m_promise_stream->GetBuffer(m_block_header);
    // These two calls produce the five header records. The zeros hold the place until the offset,
    // origin and size are known.
    header->MoveTo(0, 0);
    const Int32 zero[4] = {0, 0, 0, 0};
    header->MarkPosition(15, zero);
    return eWaitingOnPreMove;
}

// From here on the block's own content goes to the post-buffer and waits there until
// TransChildComplete.
Int32 ContentBlock::TransCreatePostBuffer() {
    KZR_LAYOUT_ASSERT(!m_post_buffer.IsValid());
    m_post_buffer_collection.Reserve(m_post_buffer_collection.size() + 1);
    m_post_buffer = m_promise_stream->GetNewBuffer();
    m_post_buffer_collection.PushBack(m_post_buffer);
    m_self_target = ePostBuffer;
    return eWaitingOnChild;
}

// Hands the held pre-stream on if the base target allows it, then picks the next state. While the
// target is still ePreBuffer nothing moves and the block goes on holding its content.
Int32 ContentBlock::TransFlushPreStream() {
    UpdateBaseStream();
    // A pre-stream handed on earlier is gone with its header: nothing to
    // patch or to hand on again.
    if (m_base_target != ePreBuffer && !m_pre_buffer_collection.empty()) {
        if (m_pre_buffer_collection.front() == m_block_header) {
            NestableContentBufferSink* header = HeaderBuffer();
            uStreamContent& origin = *header->RecordAt(3);
            uStreamContent& size = *header->RecordAt(4);
            // Padding is taken off the origin already in the header. With origin 0, left 10, right
            // 20 and extra left 5, the origin becomes -15 and the width 5 + 30 = 35. Widening to
            // Int64 comes before the negation, which would overflow for the Int32 minimum.
            origin.m_pair.lo = SaturatedSum(origin.m_pair.lo, -(Int64{m_padding.m_left} + m_extra_padding.m_left));
            origin.m_pair.hi = SaturatedSum(origin.m_pair.hi, -(Int64{m_padding.m_up} + m_extra_padding.m_up));
            size.m_pair.lo = SaturatedSum(m_extra_padding.m_left, SaturatedAbsSum(m_padding.m_left, m_padding.m_right));
            size.m_pair.hi = SaturatedSum(m_extra_padding.m_up, SaturatedAbsSum(m_padding.m_up, m_padding.m_down));
        }
        AcceptChildBuffers(m_pre_buffer_collection);
        // The receiver has taken or released these buffers, so the handles must be dropped here or
        // TransReleaseBuffers would release them a second time.
        m_pre_buffer_collection.Resize(0);
        m_pre_buffer = ContentHandle();
    }
    // With no child outstanding, new content can follow the held content directly. Otherwise it
    // must keep going to the post-buffer, even though the pre-stream may already be gone.
    if (!m_post_buffer.IsValid() || !m_child.IsValid()) {
        SetSelfTarget(m_base_target);
        return HasReachedCompletion() ? eComplete : eWaitingOnFlush;
    }
    if (!HasReachedCompletion()) {
        m_self_target = ePostBuffer;
        return eWaitingOnChild;
    }
    KZR_LAYOUT_ASSERT_FAIL("!HasReachedCompletion()");
}

// Passes on what was written after the child. For content A, a child, then B: A sits in the
// pre-buffer or is already handed on, the child's buffers went in behind it, and only now does B
// follow.
Int32 ContentBlock::TransChildComplete() {
    AcceptChildBuffers(m_post_buffer_collection);
    m_post_buffer_collection.Resize(0);
    m_post_buffer = ContentHandle();
    if (m_pre_move.IsKnown()) {
        SetSelfTarget(m_base_target);
        return eWaitingOnFlush;
    }
    if (!m_pre_buffer.IsValid()) return TransCreatePreBuffer();
    SetSelfTarget(ePreBuffer);
    return eWaitingOnPreMove;
}

// Each handle leaves its list right after its release, so none is released twice.
Int32 ContentBlock::TransReleaseBuffers() {
    while (!m_post_buffer_collection.empty()) {
        m_promise_stream->ReleaseBuffer(m_post_buffer_collection.back());
        m_post_buffer_collection.PopBack();
    }
    m_post_buffer = ContentHandle();
    while (!m_pre_buffer_collection.empty()) {
        m_promise_stream->ReleaseBuffer(m_pre_buffer_collection.back());
        m_pre_buffer_collection.PopBack();
    }
    m_block_header = ContentHandle();
    m_pre_buffer = ContentHandle();
    // The slot goes back once, however often the block is discarded.
    m_promise_stream->FreeBlock(m_handle);
    // This object is still written after FreeBlock, here and in TransitionState, so freeing the
    // slot must not destroy the block.
    return TransClear();
}

// Both lists must be empty by now, because nothing here gives buffers back. m_handle and
// m_promise_stream are kept for the next use of the slot.
Int32 ContentBlock::TransClear() {
    KZR_LAYOUT_ASSERT(m_pre_buffer_collection.size() == 0);
    KZR_LAYOUT_ASSERT(m_post_buffer_collection.size() == 0);
    m_max_base_target = eNoTarget;
    m_base_target = eNoTarget;
    m_self_target = eNoTarget;
    m_base_stream = nullptr;
    m_base_buffer = ContentHandle();
    m_pre_move = BlockMove();
    m_post_move = BlockMove();
    m_parent = ContentHandle();
    m_child = ContentHandle();
    m_padding = PaddingX4();
    m_extra_padding = PaddingX4();
    return eVacant;
}

// Passes this block's own buffers, pre or post, to the nearest block up the chain that does not
// defer to its parent, which may be this block itself. List order is kept. The caller must empty
// its list afterwards, since ownership ends here in both branches.
void ContentBlock::AcceptChildBuffers(const ContentHandleList& buffers) {
    if (buffers.empty()) return;
    ContentBlock* block = this;
    for (UInt32 depth = 0; block->m_base_target == eParentBuffer; ++depth) {
        if (depth >= Limits::kMaxNesting) {
            Common::ReportText<LayoutException>(KZR_SITE("depth < Limits::kMaxNesting", KZR_FUNCTION),
                                                "content blocks nested too deep or in a cycle");
        }
        block = block->Parent();
    }
    PromiseStream& stream = *m_promise_stream;
    switch (block->m_base_target) {
        case ePostBuffer:
            KZR_LAYOUT_ASSERT_FAIL("m_base_target != ePostBuffer");
        case ePreBuffer: {
            // Guards against a block's pre-buffers being accepted into its own pre-buffer, which
            // would make a buffer contain itself.
            if (!block->m_pre_buffer_collection.empty() &&
                block->m_pre_buffer_collection.front().m_val == buffers[0].m_val) {
                KZR_LAYOUT_ASSERT_FAIL("m_pre_buffer_collection.front().m_val != buffers[0].m_val");
            }
            if (!block->m_pre_buffer.IsValid()) KZR_LAYOUT_ASSERT_FAIL("m_pre_buffer.IsValid()");
            for (UInt32 i = 0; i < buffers.size(); ++i) stream.AcceptBuffer(*block->PreBuffer(), buffers[i]);
            break;
        }
        case eBaseStream:
            for (UInt32 i = 0; i < buffers.size(); ++i) {
                stream.ReplayBuffer(buffers[i], *block->ChooseStream(eBaseStream));
                // Released only after the replay, which still reads the records.
                stream.ReleaseBuffer(buffers[i]);
            }
            break;
        default:
            KZR_LAYOUT_ASSERT_FAIL("!\"Bad base target value\"");
    }
}

// Life cycle ----------------------------------------------------------------------------

void ContentBlock::CheckPreMove() {
    KZR_LAYOUT_ASSERT(m_state == eWaitingOnChild || m_state == eWaitingOnPreMove);
    if (m_pre_move.IsKnown()) TransitionState(ePreMoveKnown);
}

// Places a child at the current point of this block's content. One child at a time: the previous
// one must have completed or been detached.
void ContentBlock::AttachDependent(ContentHandle handle) {
    KZR_LAYOUT_ASSERT(handle != m_handle);
    KZR_LAYOUT_ASSERT(!m_child.IsValid());
    KZR_LAYOUT_ASSERT(m_state != eWaitingOnChild && m_state < eComplete);
    m_child = handle;
    ContentBlock& child = m_promise_stream->GetBlock(handle);
    // A child that is already complete hands its content over within this call, directly behind
    // what this block has written, so no waiting is needed and m_child is cleared again below.
    child.AttachToParent(m_handle);
    if (child.m_state < eComplete) {
        TransitionState(eAwaitChild);
        KZR_LAYOUT_ASSERT(m_state == eWaitingOnChild);
    } else {
        KZR_LAYOUT_ASSERT(m_state != eWaitingOnChild);
        m_child = ContentHandle();
    }
}

// Requires a block that is initialised and not attached, as the limit of ePreBuffer shows. A block
// that is itself waiting on a child fails in TransitionState.
void ContentBlock::AttachToParent(ContentHandle parent) {
    KZR_LAYOUT_ASSERT(!m_parent.IsValid());
    KZR_LAYOUT_ASSERT(m_max_base_target == ePreBuffer);
    // Set before UpdateBaseStream, which looks at the parent to decide how far the target may
    // move.
    m_parent = parent;
    m_max_base_target = eBaseStream;
    UpdateBaseStream();
    TransitionState(eAttachToParent);
}

// Tells the parent its child is done, if it is still waiting on this block. A child that was
// complete when attached keeps m_parent but is no longer the parent's m_child, so nothing happens
// for it. Clearing m_parent is left to the caller.
void ContentBlock::DetachFromParent() {
    if (!m_parent.IsValid()) return;
    ContentBlock* parent = Parent();
    if (parent->m_child == m_handle) {
        parent->m_child = ContentHandle();
        parent->TransitionState(eChildComplete);
    }
}

void ContentBlock::FinalizeContent() {
    // A block still waiting on its child may not know its offset either;
    // it takes it now, or the child's completion would leave it open and
    // the block could never complete.
    if (m_state == eWaitingOnPreMove || (m_state == eWaitingOnChild && !m_pre_move.IsKnown())) {
        // Only the flags change; whatever offset has been gathered so far becomes final.
        m_pre_move.m_has_x = true;
        m_pre_move.m_has_y = true;
        TransitionState(ePreMoveKnown);
    }
    if (m_state == eWaitingOnChild) {
        KZR_LAYOUT_ASSERT(m_child.IsValid());
        ContentBlock& child = m_promise_stream->GetBlock(m_child);
        // The unfinished child is cut loose and keeps its content for itself. SetMaxTarget asserts
        // that its base target has not gone beyond ePreBuffer. Detaching it completes the wait,
        // which moves this block out of eWaitingOnChild.
        child.SetMaxTarget(ePreBuffer);
        if (child.m_parent.IsValid()) child.DetachFromParent();
        child.m_parent = ContentHandle();
        KZR_LAYOUT_ASSERT(m_state != eWaitingOnChild);
    }
    if (m_state == eComplete || m_state == eVacant) return;
    m_post_move.m_has_x = true;
    m_post_move.m_has_y = true;
    TransitionState(eFlush);
}

// A vacant block passes straight through. Content still held at this point is given back with the
// buffers.
void ContentBlock::Release() {
    FinalizeContent();
    KZR_LAYOUT_ASSERT(m_state >= eComplete);
    if (m_state == eComplete) TransitionState(eRelease);
    KZR_LAYOUT_ASSERT(m_state == eVacant);
}

void ContentBlock::Discard() {
    if (m_state == eVacant && !m_in_use) return;
    // The parent is told first, or it would go on waiting for a child whose slot has been freed.
    if (m_parent.IsValid()) DetachFromParent();
    TransitionState(eDiscard);
}

// Held content ------------------------------------------------------------------------------

void ContentBlock::SetHeaderInt(Int32 kind) { HeaderBuffer()->RecordAt(2)->m_op_and_int.m_int = kind; }

// Must be called while the header is still held. Padding is applied later, relative to this
// origin: x 100 with left padding 10 ends up as 90.
void ContentBlock::SetHeaderPair(Int32 x, Int32 y) {
    uStreamContent* origin = HeaderBuffer()->RecordAt(3);
    origin->m_pair.lo = x;
    origin->m_pair.hi = y;
}

// The box reaches from the negated left and up padding across both sides: left 10 and right 20
// give x -10 and width 30.
void ContentBlock::EmitPaddingBox(const PaddingX4& padding) {
    OnBoundingBox(SaturatedSum(0, -Int64{padding.m_left}), SaturatedSum(0, -Int64{padding.m_up}),
                  SaturatedAbsSum(padding.m_left, padding.m_right), SaturatedAbsSum(padding.m_up, padding.m_down), 0);
}

UInt32 ContentBlock::ReplayBuffers(iContentHandler& handler) {
    // By index and with the lengths of now: a handler writing into this
    // block may add buffers while they are replayed.
    const UInt32 pre = m_pre_buffer_collection.size();
    const UInt32 post = m_post_buffer_collection.size();
    PromiseStream& stream = *m_promise_stream;
    const ContentHandle self = m_handle;
    UInt32 replayed = 0;
    for (UInt32 i = 0; i < pre; ++i) {
        // The block is looked up by handle for every buffer, and no member is read through this
        // object once replaying has begun, so the loop does not depend on the block staying at its
        // address.
        replayed += stream.ReplayBuffer(stream.GetBlock(self).m_pre_buffer_collection[i], handler);
    }
    for (UInt32 i = 0; i < post; ++i) {
        replayed += stream.ReplayBuffer(stream.GetBlock(self).m_post_buffer_collection[i], handler);
    }
    return replayed;
}

// Appends to out without clearing it and leaves the buffers in place; AttachBlockContent counts on
// its two leading records surviving.
UInt32 ContentBlock::CollectContent(CollectedRecords& out) {
    UInt32 collected = 0;
    for (UInt32 i = 0; i < m_pre_buffer_collection.size(); ++i) {
        collected += m_promise_stream->FlattenBuffer(m_pre_buffer_collection[i], out);
    }
    for (UInt32 i = 0; i < m_post_buffer_collection.size(); ++i) {
        collected += m_promise_stream->FlattenBuffer(m_post_buffer_collection[i], out);
    }
    return collected;
}

void ContentBlock::AttachBlockContent(iContentHandler& handler, const iFloatingContentInserter* object,
                                      ContentBlock* block) {
    CollectedRecords records;
    records.Resize(2);
    records[0].m_op_and_int.m_element_type = eAttachedElements;
    records[1].m_pointer = object;
    if (block) block->CollectContent(records);
    // The count excludes the two leading records and is known only now: 7 collected records give a
    // span of 9 and a count of 7, and a null block gives 0.
    records[0].m_op_and_int.m_int = static_cast<Int32>(records.size() - 2);
    // The span points into the local list, so it is valid only during this call.
    handler.AddElements(ElementSpan{records.data(), records.size()});
}

}  // namespace kzr::Layout
