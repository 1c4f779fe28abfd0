#include "Filters/ThreadSafeFilter.h"

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

ThreadSafeFilter::ThreadSafeFilter(FilterPtr source, FilterPool* pool)
    : BufFilter(nullptr, kBufferSize, true),
      m_pool(pool ? pool : new FilterPool),
      m_mutex(std::make_shared<std::mutex>()) {
    Filter* const raw = source.get();
    m_name = "ThreadSafeFilter: ";
    if (raw && raw->GetName()) m_name += raw->GetName();
    if (!raw || !raw->CanSeek() || !raw->IsInputFilter()) {
        // Refused before the pool takes it, so a bad source never waits there
        // to be handed to a reader.
        KZR_THROW(Common::Exception, "m_base_filter->CanSeek() && m_base_filter->IsInputFilter()",
                  "Provided filter is not a seekable input filter");
    }
    m_base_filter = m_pool->Register(std::move(source));
    m_base_filter->Seek(0, e_end);
    m_base_size = m_base_filter->Tell();
    m_base_filter->Seek(0, e_begin);
}

ThreadSafeFilter::ThreadSafeFilter(ThreadSafeFilter& other)
    : BufFilter(nullptr, kBufferSize, true),
      m_pool(other.m_pool),
      m_mutex(other.m_mutex),
      m_base_size(other.m_base_size),
      m_name(other.m_name) {
    std::lock_guard<std::mutex> lock(*m_mutex);
    m_base_filter = m_pool->Acquire(*other.m_base_filter);
}

ThreadSafeFilter::~ThreadSafeFilter() {
    if (!m_base_filter) return;
    try {
        std::lock_guard<std::mutex> lock(*m_mutex);
        m_pool->Release(m_base_filter);
    } catch (...) {
        // A lock that cannot be taken leaves the filter in use; the pool
        // still destroys it.
    }
}

unsigned char* ThreadSafeFilter::Begin() {
    if (m_size == 0) m_size = Process();
    return mp_begin;
}

UInt64 ThreadSafeFilter::Size() {
    if (m_size == 0) m_size = Process();
    return m_size;
}

UInt64 ThreadSafeFilter::FillBuffer() {
    std::lock_guard<std::mutex> lock(*m_mutex);
    m_base_filter->Seek(m_pos, e_begin);
    const UInt64 wanted = m_stream_length < kBufferSize ? m_stream_length : kBufferSize;
    // Not committed: the next fill seeks the pooled filter again anyway.
    FilterReader reader(m_base_filter);
    const UInt64 got = reader.Read(mp_buf_begin, wanted);
    m_served = 0;
    return got;
}

UInt64 ThreadSafeFilter::Process() {
    if (m_stream_length == 0) return 0;
    if (m_served >= m_held) m_held = FillBuffer();
    const UInt64 left = m_held - m_served;
    const UInt64 n = m_stream_length < left ? m_stream_length : left;
    mp_begin = mp_buf_begin + m_served;
    m_stream_length -= n;
    m_served += n;
    return n;
}

void ThreadSafeFilter::SetStreamLength(UInt64 n) {
    // The window not yet read counts against the new length, and what lies
    // beyond it in the buffer is served again later.
    if (m_size > n) m_size = n;
    const UInt64 window_end = static_cast<UInt64>(mp_begin - mp_buf_begin) + m_size;
    if (window_end < m_served) m_served = window_end;
    m_stream_length = n - m_size;
}

void ThreadSafeFilter::Seek(Int64 offset, int origin) {
    Int64 target = m_pos;
    bool overflow = false;
    switch (origin) {
        case e_begin: target = offset; break;
        case e_cur: overflow = __builtin_add_overflow(m_pos, offset, &target); break;
        case e_end: overflow = __builtin_add_overflow(m_base_size, offset, &target); break;
        default: break;
    }
    if (overflow || target < 0 || target > m_base_size) {
        KZR_THROW(Common::Exception, "tmp_offset >= 0 && tmp_offset <= (Int64)m_base_size", "Seek failed");
    }
    m_pos = target;
    mp_begin = mp_buf_end;
    m_size = 0;
    m_count = 0;
    m_served = m_held = 0;
}

FilterPtr ThreadSafeFilter::CreateInputIterator() { return std::make_unique<ThreadSafeFilter>(*this); }

Int64 ThreadSafeFilter::Truncate(Int64 new_size) {
    std::lock_guard<std::mutex> lock(*m_mutex);
    return m_base_filter->Truncate(new_size);
}

}  // namespace kzr::Filters
