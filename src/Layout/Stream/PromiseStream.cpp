#include "Layout/Stream/PromiseStream.h"

#include <cstdint>
#include <utility>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Stream/ContentDispatch.h"

namespace kzr::Layout {

PromiseStream::PromiseStream(iContentHandler* downstream, PaginationContext* context)
    : PassThroughContentHandler(downstream), mp_context(context) {
    m_block_store.Reserve(32);
}

PromiseStream::~PromiseStream() = default;

void PromiseStream::AddElements(ElementSpan elements) { ReplayElements(*this, elements); }

// Buffers -------------------------------------------------------------------------

NestableContentBufferSink* PromiseStream::GetBuffer(ContentHandle handle) {
    if (!handle.IsValid()) return nullptr;
    KZR_LAYOUT_ASSERT(handle.m_val < m_buffer_pool.size());
    return &m_buffer_pool[handle.m_val];
}

const NestableContentBufferSink* PromiseStream::GetBuffer(ContentHandle handle) const {
    if (!handle.IsValid()) return nullptr;
    KZR_LAYOUT_ASSERT(handle.m_val < m_buffer_pool.size());
    return &m_buffer_pool[handle.m_val];
}

bool PromiseStream::IsBufferInUse(ContentHandle handle) const noexcept {
    return handle.m_val < m_buffer_pool.size() && m_buffer_pool[handle.m_val].IsInUse();
}

ContentHandle PromiseStream::GetNewBuffer() {
    const bool reused = !m_free_buffers.empty();
    if (!reused) m_buffer_pool.EmplaceBack();
    const ContentHandle new_handle = reused ? m_free_buffers.back() : ContentHandle(m_buffer_pool.size() - 1);
    if (m_buffer_pool[new_handle.m_val].GetElementCount() != 0) {
        KZR_LAYOUT_ASSERT_FAIL("m_buffer_pool[new_handle].GetElementCount() == 0");
    }
    KZR_LAYOUT_ASSERT(!m_buffer_pool[new_handle.m_val].IsInUse());
    if (reused) m_free_buffers.PopBack();
    m_buffer_pool[new_handle.m_val].SetInUse(true);
    return new_handle;
}

void PromiseStream::ReleaseBuffer(ContentHandle handle) {
    if (!IsBufferInUse(handle)) return;
    // Each buffer is on the free list at most once, so this room is enough
    // and nothing below can fail half-way.
    m_free_buffers.Reserve(m_buffer_pool.size());

    // Owned buffers first, in list order, each before its owner. The flag is
    // cleared on the way down, so a buffer listed twice (or a cycle) is
    // returned once.
    struct Frame {
        UInt32 m_buffer;
        UInt32 m_next;
    };
    FlexVector<Frame, 16> stack;
    m_buffer_pool[handle.m_val].SetInUse(false);
    stack.PushBack({handle.m_val, 0});
    while (!stack.empty()) {
        const UInt32 current = stack.back().m_buffer;
        ContentHandleList& nested = m_buffer_pool[current].NestedBuffers();
        if (stack.back().m_next < nested.size()) {
            const ContentHandle child = nested[stack.back().m_next++];
            if (IsBufferInUse(child)) {
                m_buffer_pool[child.m_val].SetInUse(false);
                stack.PushBack({child.m_val, 0});
            }
            continue;
        }
        nested.Resize(0);
        m_buffer_pool[current].Resize(0);
        m_free_buffers.PushBack(ContentHandle(current));
        stack.PopBack();
    }
}

void PromiseStream::AcceptBuffer(NestableContentBufferSink& target, ContentHandle handle) {
    KZR_LAYOUT_ASSERT(IsBufferInUse(handle));
    NestableContentBufferSink& source = m_buffer_pool[handle.m_val];
    KZR_LAYOUT_ASSERT(&source != &target);
    if (source.GetElementCount() > kMaxCopiedRecords) {
        target.NestedBuffers().PushBack(handle);
        ElementVector& records = target.SavedStream(true);
        const UInt32 at = records.size();
        records.Resize(at + 1);
        records[at].m_op_and_int.m_element_type = eNestedBuffer;
        records[at].m_op_and_int.m_int = static_cast<Int32>(handle.m_val);
        return;
    }
    ContentHandleList& from = source.NestedBuffers();
    target.NestedBuffers().AppendRange(from.begin(), from.end());
    from.Resize(0);
    const ElementSpan records = std::as_const(source).SavedStream(true);
    target.AddElements(records);
    source.Resize(0);
    ReleaseBuffer(handle);
}

namespace {

// A buffer the walk is inside: its handle, the next record and where the
// walk of it stops (its length when the walk entered it, so content that
// a handler appends to a buffer being replayed is not replayed again).
struct PromiseReplayFrame {
    UInt32 m_buffer;
    UInt32 m_index;
    UInt32 m_end;
};

// Walks a buffer's elements in order, entering the buffer an eNestedBuffer
// record names in its place; on_element gets each other element. The buffer
// is looked up anew for every element, since a handler may grow the pool.
// A buffer has one owner, so a walk enters it once: a second entry means
// buffers shared or in a cycle, whose replay could multiply without end.
template <class OnElement>
UInt32 WalkPromiseBuffer(FlexVector<NestableContentBufferSink>& pool, ContentHandle buffer, OnElement&& on_element) {
    auto live = [&pool](UInt32 handle) -> const NestableContentBufferSink& {
        KZR_LAYOUT_ASSERT(handle < pool.size() && pool[handle].IsInUse());
        return pool[handle];
    };
    FlexVector<PromiseReplayFrame, 16> stack;
    stack.PushBack({buffer.m_val, 0, live(buffer.m_val).GetElementCount()});
    // Made at the first nested record: most buffers have none.
    FlexVector<bool, 64> entered;
    UInt32 walked = 0;
    while (!stack.empty()) {
        PromiseReplayFrame& frame = stack.back();
        if (frame.m_index >= frame.m_end) {
            stack.PopBack();
            continue;
        }
        const NestableContentBufferSink& sink = live(frame.m_buffer);
        KZR_LAYOUT_ASSERT(sink.GetElementCount() >= frame.m_end);
        const uStreamContent* element = sink.RecordAt(frame.m_index);
        if (element->m_op_and_int.m_element_type == eNestedBuffer) {
            ++frame.m_index;
            const ContentHandle nested(static_cast<UInt32>(element->m_op_and_int.m_int));
            if (!nested.IsValid()) continue;
            if (stack.size() >= Limits::kMaxNesting) {
                Common::ReportText<LayoutException>(KZR_SITE("stack.size() < Limits::kMaxNesting", KZR_FUNCTION),
                                                    "nested content buffers too deep or in a cycle");
            }
            const UInt32 end = live(nested.m_val).GetElementCount();
            if (entered.size() < pool.size()) {
                const bool first = entered.empty();
                entered.Resize(pool.size());
                if (first) entered[buffer.m_val] = true;
            }
            if (entered[nested.m_val]) {
                Common::ReportText<LayoutException>(KZR_SITE("!entered[nested.m_val]", KZR_FUNCTION),
                                                    "nested content buffers shared or in a cycle");
            }
            entered[nested.m_val] = true;
            stack.PushBack({nested.m_val, 0, end});
            continue;
        }
        const UInt32 size = ElementSize(*element);
        KZR_LAYOUT_ASSERT(size > 0 && size <= frame.m_end - frame.m_index);
        frame.m_index += size;
        walked += size;
        on_element(ElementSpan{element, size});
    }
    return walked;
}

}  // namespace

UInt32 PromiseStream::ReplayBuffer(ContentHandle buffer, iContentHandler& handler) {
    return WalkPromiseBuffer(m_buffer_pool, buffer,
                             [&handler](ElementSpan element) { DispatchElement(handler, element.m_data); });
}

UInt32 PromiseStream::FlattenBuffer(ContentHandle buffer, CollectedRecords& out) {
    return WalkPromiseBuffer(m_buffer_pool, buffer,
                             [&out](ElementSpan element) { out.AppendRange(element.begin(), element.end()); });
}

// Blocks -----------------------------------------------------------------------------

ContentHandle PromiseStream::AllocBlock() {
    ContentHandle handle;
    if (!m_free_blocks.empty()) {
        handle = m_free_blocks.back();
        KZR_LAYOUT_ASSERT(!m_block_store[handle.m_val].IsInUse());
        m_free_blocks.PopBack();
    } else {
        m_block_store.EmplaceBack(this, ContentHandle(m_block_store.size()));
        handle = ContentHandle(m_block_store.size() - 1);
    }
    m_block_store[handle.m_val].m_in_use = true;
    return handle;
}

ContentHandle PromiseStream::NewBlock() {
    const ContentHandle handle = AllocBlock();
    ContentBlock& block = m_block_store[handle.m_val];
    block.m_serial = ++m_block_serial;
    block.m_base_stream = this;
    block.TransitionState(ContentBlock::eInitialize);
    block.SetMaxTarget(ContentBlock::ePreBuffer);
    return handle;
}

ContentHandle PromiseStream::NewBlockBeside(ContentHandle other) {
    const ContentHandle handle = NewBlock();
    if (!other.IsValid()) return handle;
    ContentBlock& beside = GetBlock(other);
    if (beside.m_state == ContentBlock::eVacant) return handle;
    iContentHandler* stream = beside.ChooseStream(beside.m_base_target);
    ContentBlock& block = m_block_store[handle.m_val];
    // A pool buffer moves when the pool grows: keep it by handle.
    const auto base = reinterpret_cast<std::uintptr_t>(m_buffer_pool.data());
    const auto at = reinterpret_cast<std::uintptr_t>(stream);
    const std::uintptr_t extent = std::uintptr_t{m_buffer_pool.size()} * sizeof(NestableContentBufferSink);
    if (stream && base && at >= base && at - base < extent) {
        block.m_base_buffer = ContentHandle(static_cast<UInt32>((at - base) / sizeof(NestableContentBufferSink)));
        block.m_base_stream = this;
    } else {
        block.m_base_stream = stream ? stream : this;
    }
    return handle;
}

ContentBlock& PromiseStream::GetBlock(ContentHandle handle) {
    KZR_LAYOUT_ASSERT(handle.m_val < m_block_store.size());
    return m_block_store[handle.m_val];
}

void PromiseStream::FreeBlock(ContentHandle handle) {
    if (handle.m_val >= m_block_store.size() || !m_block_store[handle.m_val].IsInUse()) return;
    m_free_blocks.Reserve(m_block_store.size());
    m_block_store[handle.m_val].m_in_use = false;
    m_free_blocks.PushBack(handle);
}

}  // namespace kzr::Layout
