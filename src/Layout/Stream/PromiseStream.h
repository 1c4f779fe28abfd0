#pragma once
// kzr::Layout::PromiseStream: the root of the content-block machinery of one
// pagination run. Content leaves the layout engine through it (it forwards
// every operation to its downstream handler), and it owns what holds content
// back on the way: the store of content blocks and the pool of recording
// buffers the blocks fill now and hand on later.
//
// Blocks and buffers are named by handles into the two arrays; released
// handles are recycled last-released first, so buffers and their storage are
// reused once the pool has reached its working size. Addresses are not
// stable: growing an array moves its elements.
//
// Replay and flattening resolve eNestedBuffer records without recursion and
// refuse nesting deeper than Limits::kMaxNesting, so a damaged pool (a buffer
// that names itself, a cycle of buffers) ends in an error instead of running
// for ever. Every pool buffer carries an in-use flag: a buffer released
// twice, or reached twice through nested lists, goes back to the free list
// once.
#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentBufferSink.h"

namespace kzr::Layout {

class PaginationContext;

class PromiseStream : public PassThroughContentHandler {
public:
    // A buffer of more records than this is linked, not copied, when it is
    // handed to another buffer.
    static constexpr UInt32 kMaxCopiedRecords = 100;

    PromiseStream(iContentHandler* downstream, PaginationContext* context);
    PromiseStream(const PromiseStream&) = delete;
    PromiseStream& operator=(const PromiseStream&) = delete;
    ~PromiseStream() override;

    // Dispatches each element of the run through this stream.
    void AddElements(ElementSpan elements) override;

    // Buffers ---------------------------------------------------------------------

    // Null for the invalid handle; a handle outside the pool fails.
    NestableContentBufferSink* GetBuffer(ContentHandle handle);
    const NestableContentBufferSink* GetBuffer(ContentHandle handle) const;
    // An empty buffer: the one released last, else a new one.
    ContentHandle GetNewBuffer();
    // Releases the buffer and, first, every buffer its nested list holds.
    // The invalid handle and a buffer not in use are left alone.
    void ReleaseBuffer(ContentHandle handle);
    // Merges the buffer of `handle` into the end of `target`: copied in and
    // released when small, else linked by one eNestedBuffer record.
    void AcceptBuffer(NestableContentBufferSink& target, ContentHandle handle);
    // Replays the buffer into the handler, each eNestedBuffer record by the
    // buffer it names; the buffers are not changed. Returns the records
    // replayed (eNestedBuffer records not counted).
    UInt32 ReplayBuffer(ContentHandle buffer, iContentHandler& handler);
    // The same walk, copying the records into `out`; returns their count.
    UInt32 FlattenBuffer(ContentHandle buffer, CollectedRecords& out);
    UInt32 GetBufferCount() const noexcept { return m_buffer_pool.size(); }
    bool IsBufferInUse(ContentHandle handle) const noexcept;

    // Blocks ----------------------------------------------------------------------

    // A vacant, owned block: the one freed last, else a new one.
    ContentHandle AllocBlock();
    // A numbered block holding its content in its own pre-buffer.
    ContentHandle NewBlock();
    // As NewBlock; its base stream is what `other` (when live) writes its
    // base target to.
    ContentHandle NewBlockBeside(ContentHandle other);
    // A handle outside the store fails.
    ContentBlock& GetBlock(ContentHandle handle);
    UInt32 GetBlockCount() const noexcept { return m_block_store.size(); }
    // Returns an owned slot to the free list; a slot not in use is left alone.
    void FreeBlock(ContentHandle handle);

    PaginationContext* GetContext() const noexcept { return mp_context; }

private:
    FlexVector<ContentBlock> m_block_store;
    FlexVector<NestableContentBufferSink> m_buffer_pool;
    ContentHandleList m_free_buffers;
    ContentHandleList m_free_blocks;
    PaginationContext* mp_context;
    Int32 m_block_serial = 0;
};

}  // namespace kzr::Layout
