#include "Filters/MemoryFilter.h"

#include <cstdint>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"

namespace kzr::Filters {

namespace {

LargeBufferRef NewBlock(UInt64 size) {
    LargeBufferRef block = LargeBufferRef::Adopt(RefCountedLargeBuffer::Create(size));
    if (!block) {
        Common::ReportText<Common::BadAllocException>(KZR_SITE("buffer", "MemoryFilter"), "Bad Allocation");
    }
    return block;
}

UInt64 Min(UInt64 a, UInt64 b) { return a < b ? a : b; }

}  // namespace

MemoryFilter::MemoryFilter(UInt64 size, bool is_input) : BufFilter(is_input) {
    // An input filter shows exactly the creator's bytes; the block itself is
    // never smaller than the minimum.
    m_buf_size = is_input ? size : (size < kMinBufferSize ? kMinBufferSize : size);
    ResetBuffer();
}

MemoryFilter::MemoryFilter(MemoryFilter& other) : BufFilter(other.m_is_input) {
    m_attached_filter = std::move(other.m_attached_filter);
    m_buffer = other.m_buffer;
    mp_buf_begin = other.mp_buf_begin;
    mp_buf_end = other.mp_buf_end;
    m_buf_size = other.m_buf_size;
    mp_begin = other.mp_begin;
    m_size = other.m_size;
    m_count = other.m_count;
    m_stream_length = other.m_stream_length;
    m_write_pos = other.m_write_pos;
    m_data_size = other.m_data_size;
    ResetBuffer();
}

MemoryFilter::~MemoryFilter() {
    // The bytes belong to the shared block, not to the BufFilter part.
    mp_buf_begin = mp_buf_end = mp_begin = nullptr;
}

UInt64 MemoryFilter::WindowAt(UInt64 start) const { return Min(m_buf_size - start, m_stream_length); }

void MemoryFilter::ResetBuffer() {
    const auto begin = reinterpret_cast<std::uintptr_t>(mp_buf_begin);
    const auto data = reinterpret_cast<std::uintptr_t>(m_buffer.GetData());
    const bool inside = m_buffer && mp_buf_begin && begin >= data && begin - data <= m_buffer.GetSize();
    if (!inside) {
        if (!m_buffer) m_buffer = NewBlock(m_buf_size < kMinBufferSize ? kMinBufferSize : m_buf_size);
        // A block adopted from elsewhere may be shorter than the size asked.
        if (m_buf_size > m_buffer.GetSize()) m_buf_size = m_buffer.GetSize();
        mp_buf_begin = m_buffer.GetData();
        mp_buf_end = mp_buf_begin + m_buf_size;
    }
    mp_begin = mp_buf_begin;
    m_size = WindowAt(0);
    m_write_pos = 0;
    m_count = 0;
    m_data_size = 0;
}

unsigned char* MemoryFilter::Begin() {
    if (m_size == 0) m_size = Process();
    return mp_begin;
}

UInt64 MemoryFilter::Size() {
    if (m_size == 0) m_size = Process();
    return m_size;
}

void MemoryFilter::ZeroGapBefore(UInt64 offset) {
    if (offset <= m_data_size || m_data_size >= m_buf_size) return;
    std::memset(mp_buf_begin + m_data_size, 0, Min(offset, m_buf_size) - m_data_size);
}

void MemoryFilter::Consume(UInt64 n) {
    if (m_is_input) {
        BufFilter::Consume(n);
        return;
    }
    ZeroGapBefore(static_cast<UInt64>(mp_begin - mp_buf_begin));
    BufFilter::Consume(n);
    m_write_pos = static_cast<UInt64>(mp_begin - mp_buf_begin);
    if (m_write_pos > m_data_size) m_data_size = m_write_pos;
}

void MemoryFilter::SetStreamLength(UInt64 n) {
    m_stream_length = n;
    if (n < static_cast<UInt64>(mp_buf_end - mp_begin)) m_size = n;
}

void MemoryFilter::Seek(Int64 offset, int origin) {
    // Targets are offsets from the buffer start, so a refused one never
    // becomes a pointer; a refused seek changes nothing.
    Int64 base = 0;
    switch (origin) {
        case e_begin: base = 0; break;
        case e_cur:
            base = m_is_input ? mp_begin - mp_buf_begin : static_cast<Int64>(m_write_pos);
            break;
        case e_end:
            base = static_cast<Int64>(m_is_input ? m_buf_size : m_data_size);
            break;
        default: KZR_THROW(Common::Exception, "mp_buf_begin<=new_pos", "File seek failed");
    }
    Int64 target = 0;
    if (__builtin_add_overflow(base, offset, &target)) {
        if (offset > 0) KZR_THROW(Common::Exception, "new_pos<=mp_buf_end", "File seek failed");
        KZR_THROW(Common::Exception, "mp_buf_begin<=new_pos", "File seek failed");
    }
    if (m_is_input && target > static_cast<Int64>(m_buf_size)) {
        KZR_THROW(Common::Exception, "new_pos<=mp_buf_end", "File seek failed");
    }
    if (target < 0) KZR_THROW(Common::Exception, "mp_buf_begin<=new_pos", "File seek failed");

    const UInt64 pos = static_cast<UInt64>(target);
    if (!m_is_input) m_write_pos = pos;  // may lie past the buffer: the next write grows it
    const UInt64 start = Min(pos, m_buf_size);
    mp_begin = mp_buf_begin + start;
    m_size = WindowAt(start);
    m_count = 0;
}

Int64 MemoryFilter::Tell() {
    return m_is_input ? mp_begin - mp_buf_begin : static_cast<Int64>(m_write_pos);
}

void MemoryFilter::GrowBuffer(UInt64 new_length) {
    LargeBufferRef block = NewBlock(new_length);
    const UInt64 keep = Min(m_buf_size, new_length);
    if (keep) std::memcpy(block.GetData(), mp_buf_begin, keep);
    if (new_length > keep) std::memset(block.GetData() + keep, 0, new_length - keep);
    const UInt64 window_offset = Min(static_cast<UInt64>(mp_begin - mp_buf_begin), new_length);
    m_buffer = std::move(block);
    mp_buf_begin = m_buffer.GetData();
    m_buf_size = new_length;
    mp_buf_end = mp_buf_begin + new_length;
    mp_begin = mp_buf_begin + window_offset;
}

UInt64 MemoryFilter::Process() {
    if (m_is_input) return 0;
    constexpr UInt64 kPastEndRoom = 1024;
    if (m_write_pos > m_buf_size) {
        // A seek went past the buffer: grow to the target and a little more.
        const UInt64 offset = m_write_pos;
        UInt64 length = 0;
        if (__builtin_add_overflow(offset, kPastEndRoom, &length)) {
            Common::ReportText<Common::BadAllocException>(KZR_SITE("offset + 1024 fits", "Process"), "Bad Allocation");
        }
        ZeroGapBefore(offset);
        m_data_size = offset;
        GrowBuffer(length);
        mp_begin = mp_buf_begin + offset;
        return kPastEndRoom;
    }
    if (m_write_pos == m_buf_size) {
        UInt64 length = 0;
        if (__builtin_mul_overflow(m_buf_size, UInt64{2}, &length)) {
            Common::ReportText<Common::BadAllocException>(KZR_SITE("2 * size fits", "Process"), "Bad Allocation");
        }
        GrowBuffer(length < kMinBufferSize ? kMinBufferSize : length);
    }
    // Normally the window was used up at the old end; a window cut short by
    // SetStreamLength continues at the write position, leaving no hole.
    mp_begin = mp_buf_begin + m_write_pos;
    return m_buf_size - m_write_pos;
}

FilterPtr MemoryFilter::CreateInputIterator() {
    FilterPtr iterator;
    UInt64 size = 0;
    if (m_is_input) {
        size = m_buf_size;
        // No data is an empty filter, not one over the whole block.
        iterator = std::make_unique<ExtSharedBufInputFilter>(size ? m_buffer.Get() : nullptr, size);
    } else {
        size = m_data_size;
        LargeBufferRef copy = NewBlock(size);
        if (size) std::memcpy(copy.GetData(), mp_buf_begin, size);
        iterator = std::make_unique<ExtSharedBufInputFilter>(size ? copy.Get() : nullptr, size);
    }
    if (m_stream_length < size) iterator->SetStreamLength(m_stream_length);
    return iterator;
}

Int64 MemoryFilter::Truncate(Int64 new_size) {
    KZR_VERIFY(!m_is_input, "Truncate cannot be applied to read-only filters");
    KZR_VERIFY(new_size >= 0, "Truncate to a negative size (%lld)", static_cast<long long>(new_size));
    const Int64 position = Tell();
    const UInt64 size = static_cast<UInt64>(new_size);
    if (size < m_data_size) {
        m_data_size = size;
        if (m_write_pos > size) m_write_pos = size;
    } else {
        // Extending makes the new bytes data, zero-filled, as a file would.
        Seek(new_size, e_begin);
        m_size = Process();
        ZeroGapBefore(size);
        m_data_size = size;
    }
    const Int64 reached = Tell();
    Seek(position, e_begin);
    return reached;
}

Int64 MemoryFilter::FileSize() { return static_cast<Int64>(m_is_input ? m_buf_size : m_data_size); }

void MemoryFilter::SetReadMode(bool read) {
    if (read && !m_is_input) {
        // Reading back what was written, not the rest of the buffer.
        m_buf_size = m_data_size;
        mp_buf_end = mp_buf_begin + m_buf_size;
    }
    m_is_input = read;
    ResetBuffer();
}

void MemoryFilter::SetAsInputFilter() {
    if (m_is_input) return;
    m_is_input = true;
    m_stream_length = ~UInt64{0};
    m_count = 0;
    m_buf_size = m_data_size;
    mp_buf_end = mp_buf_begin + m_data_size;
    mp_begin = mp_buf_begin;
    m_size = m_data_size;
}

bool MemoryFilter::HasJP2Signature() {
    if (Size() < 8) return false;
    return std::memcmp(Begin() + 4, "jP  ", 4) == 0;
}

}  // namespace kzr::Filters
