#pragma once
// kzr::Layout::ContentBlock: laid-out content held back until pagination
// knows where it goes, then released in document order into the stream of
// the parent block or into the block's base stream.
//
// A block is a pass-through handler whose target is chosen anew for every
// operation by its state: its own pre-buffer while its offset is open, a
// post-buffer while a child it waits on is open, whatever its parent chooses,
// or its base stream. Blocks live in the block store of a promise stream,
// which also owns every buffer they use; they name each other and their
// buffers by handle, since the store and the pool move when they grow.
//
// A slot knows whether it is owned (m_in_use): discarding or releasing a
// block twice returns its slot to the free list once, so a slot never gets
// two owners.
#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

class PromiseStream;

// Records collected from held content: 128 inline, the heap beyond.
using CollectedRecords = FlexVector<uStreamContent, 128>;

// An offset whose two components become known separately.
struct BlockMove {
    Int32 m_x = 0;
    Int32 m_y = 0;
    bool m_has_x = false;
    bool m_has_y = false;

    bool IsKnown() const noexcept { return m_has_x && m_has_y; }
};

class ContentBlock : public PassThroughContentHandler {
public:
    // The values are compared by order.
    enum State : Int32 {
        eWaitingOnPreMove = 0,
        eWaitingOnChild = 1,
        eWaitingOnFlush = 2,
        eComplete = 3,
        eVacant = 4,
    };
    enum StreamTarget : Int32 {
        eNoTarget = 0,
        ePreBuffer = 1,
        ePostBuffer = 2,
        eParentBuffer = 3,
        eBaseStream = 4,
    };
    enum Transition : Int32 {
        eUnspecified = 0,
        eInitialize = 1,
        ePreMoveKnown = 2,
        eAwaitChild = 3,
        eChildComplete = 4,
        eAttachToParent = 6,
        eFlush = 7,
        eRelease = 8,
        eDiscard = 9,
    };

    // A vacant slot of the store of `stream` at `handle`.
    ContentBlock(PromiseStream* stream, ContentHandle handle);
    // An empty slot that only receives a block by swap (store growth).
    ContentBlock() noexcept;
    ContentBlock(ContentBlock&& other) noexcept;
    ContentBlock(const ContentBlock&) = delete;
    ContentBlock& operator=(const ContentBlock&) = delete;
    ~ContentBlock() override;

    // Streaming ---------------------------------------------------------------

    // The whole run goes to the current target in one call.
    void AddElements(ElementSpan elements) override;
    iContentHandler* Target() override { return ChooseStream(m_self_target); }

    iContentHandler* ChooseStream(Int32 target);
    NestableContentBufferSink* PreBuffer();
    // The post-buffer; a new one is taken when there is none.
    NestableContentBufferSink* ChildWaitingSink();
    ContentBlock* Parent();

    void SetSelfTarget(Int32 target);
    void SetMaxTarget(Int32 target);
    void UpdateBaseStream();

    // Life cycle ----------------------------------------------------------------

    void TransitionState(Int32 trans);
    // After the owner set a component of m_pre_move.
    void CheckPreMove();
    // On the parent: `child` waits on this block.
    void AttachDependent(ContentHandle child);
    void AttachToParent(ContentHandle parent);
    // Tells the parent that this child is done.
    void DetachFromParent();
    void FinalizeContent();
    void Release();
    // Throws the content away; the parent is told first. A vacant slot is
    // left alone.
    void Discard();

    // Exchanges every member but the pass-through base.
    void swap(ContentBlock& other) noexcept;

    // Held content -----------------------------------------------------------------

    void SetHeaderInt(Int32 kind);
    void SetHeaderPair(Int32 x, Int32 y);
    void EmitPaddingBox(const PaddingX4& padding);
    // Replays (flattens) the pre-buffers, then the post-buffers; nested
    // buffers are resolved and the buffers keep their content.
    UInt32 ReplayBuffers(iContentHandler& handler);
    UInt32 CollectContent(CollectedRecords& out);
    // One eAttachedElements element of `object` holding the block's content
    // (none for a null block), given to the handler's AddElements.
    static void AttachBlockContent(iContentHandler& handler, const iFloatingContentInserter* object,
                                   ContentBlock* block);

    bool HasReachedCompletion() const noexcept { return m_highest_state >= eComplete; }
    bool IsInUse() const noexcept { return m_in_use; }

    PromiseStream* m_promise_stream = nullptr;
    iContentHandler* m_base_stream = nullptr;
    ContentHandle m_block_header;
    ContentHandle m_pre_buffer;
    ContentHandle m_post_buffer;
    PaddingX4 m_padding;
    PaddingX4 m_extra_padding;
    BlockMove m_pre_move;
    BlockMove m_post_move;
    ContentHandle m_parent;
    ContentHandle m_handle;
    ContentHandle m_child;
    Int32 m_state = eVacant;
    Int32 m_highest_state = 0;
    Int32 m_self_target = eNoTarget;
    Int32 m_base_target = eNoTarget;
    Int32 m_max_base_target = eNoTarget;
    Int32 m_serial = 0;
    ContentHandleList m_pre_buffer_collection;
    ContentHandleList m_post_buffer_collection;
    // The base stream when it is a buffer of the same pool (a block made
    // beside another one): kept by handle, as the pool moves its buffers.
    ContentHandle m_base_buffer;
    // Set while the slot belongs to someone (from AllocBlock until it goes
    // back to the free list).
    bool m_in_use = false;

private:
    friend class PromiseStream;

    // The header's move takes the pre-move, then the pre-stream flows.
    Int32 TransPreMoveKnown();
    Int32 TransCreatePreBuffer();
    Int32 TransInit();
    Int32 TransCreatePostBuffer();
    Int32 TransFlushPreStream();
    Int32 TransChildComplete();
    Int32 TransReleaseBuffers();
    Int32 TransClear();
    void AcceptChildBuffers(const ContentHandleList& buffers);
    NestableContentBufferSink* HeaderBuffer();
};

}  // namespace kzr::Layout
