/*
 * Implements chain ownership and the window bookkeeping shared by buffered filters. Filter
 * supplies defaults, under which optional operations such as Seek or Truncate fail until a
 * subclass overrides them. BufFilter keeps a buffer, a window start and a window size; Begin and
 * Size call the subclass's Process once the window is empty, and Consume moves the window forward.
 * The buffer is either allocated here or lent by the caller, and m_own_buffer decides whether it
 * is deleted.
 */
#include "Filters/Filter.h"

#include <new>

#include "Common/Exception.h"
#include "Common/UString.h"

namespace kzr::Filters {

Filter::Filter(FilterPtr attached) noexcept : m_attached_filter(std::move(attached)) {}

Filter::~Filter() = default;

void Filter::AttachFilter(FilterPtr filter) {
    if (filter.get() == m_attached_filter.get()) {
        // The same filter: keep it and do not let the caller's pointer destroy it.
        (void)filter.release();
        return;
    }
    m_attached_filter = std::move(filter);
}

FilterPtr Filter::ReleaseAttachedFilter() { return std::move(m_attached_filter); }

Filter* Filter::GetAttachedFilter() const { return m_attached_filter.get(); }

Filter* Filter::GetSourceFilter() {
    Filter* f = this;
    // Bounded by the chain itself: ownership makes a cycle impossible.
    while (Filter* next = f->GetAttachedFilter()) f = next;
    return f;
}

void Filter::Seek(Int64, int) { KZR_FAIL("Seek is not supported by this filter"); }

Int64 Filter::Tell() { KZR_FAIL("Tell is not supported by this filter"); }

FilterPtr Filter::CreateInputIterator() {
    KZR_FAIL("CreateInputIterator() is not supported by this filter (\"%s\")", GetName());
}

const UString& Filter::GetFilePath() const {
    static const UString empty;
    return empty;
}

Int64 Filter::Truncate(Int64) { KZR_FAIL("Truncate() is not supported by this filter"); }

// Measures on a separate iterator, so this filter's own position and window are not touched. A
// filter that does not override CreateInputIterator fails here instead of returning 0.
Int64 Filter::FileSize() {
    FilterPtr iterator = CreateInputIterator();
    if (!iterator->CanSeek()) return 0;
    const Int64 position = iterator->Tell();
    iterator->Seek(0, e_end);
    const Int64 size = iterator->Tell();
    iterator->Seek(position, e_begin);
    return size;
}

void Filter::SetReadMode(bool) { KZR_FAIL("Not supported call"); }

BufFilter::BufFilter(FilterPtr attached, UInt64 buf_size) : BufFilter(std::move(attached), buf_size, true) {}

BufFilter::BufFilter(FilterPtr attached, UInt64 buf_size, bool is_input)
    : BufFilter(std::move(attached), buf_size, is_input, nullptr) {}

// The closing ResetBuffer call runs BufFilter's own version even if a subclass overrides it,
// because the subclass part does not exist yet during this constructor.
BufFilter::BufFilter(FilterPtr attached, UInt64 buf_size, bool is_input, unsigned char* buffer)
    : Filter(std::move(attached)), m_is_input(is_input) {
    if (buffer) {
        mp_buf_begin = buffer;
        m_buf_size = buf_size;
        mp_buf_end = buffer + buf_size;
    } else {
        AllocateBuffer(buf_size);
    }
    ResetBuffer();
}

BufFilter::BufFilter(bool is_input) noexcept : Filter(nullptr), m_is_input(is_input) {}

BufFilter::~BufFilter() {
    if (m_own_buffer) delete[] mp_buf_begin;
}

void BufFilter::AllocateBuffer(UInt64 buf_size) {
    if (buf_size) {
        // The nothrow form returns null on failure, which lets the error be reported as the
        // toolkit's own exception. For a size of 0 nothing is allocated and the buffer pointers
        // stay null.
        mp_buf_begin = new (std::nothrow) unsigned char[buf_size];
        if (!mp_buf_begin) {
            Common::ReportText<Common::BadAllocException>(KZR_SITE("allocated_array == 0", "BufFilter"),
                                                          "Bad Allocation", static_cast<int>(buf_size));
        }
        m_own_buffer = true;
    }
    m_buf_size = buf_size;
    mp_buf_end = mp_buf_begin + buf_size;
}

unsigned char* BufFilter::Begin() {
    if (m_size == 0) {
        // Process has to run before mp_begin is reset: an output filter finds the end of its
        // pending bytes there, and resetting first would make it drain nothing.
        m_size = Process();
        mp_begin = mp_buf_begin;
    }
    return mp_begin;
}

// Refills just as Begin does, so the two may be called in either order. Whichever comes second
// finds a filled window and does not call Process again, except at the end of the data.
UInt64 BufFilter::Size() {
    if (m_size == 0) {
        m_size = Process();
        mp_begin = mp_buf_begin;
    }
    return m_size;
}

UInt64 BufFilter::SetCount(UInt64 new_count) {
    const UInt64 old = m_count;
    m_count = new_count;
    return old;
}

void BufFilter::ResetBuffer() {
    m_count = 0;
    if (m_is_input) {
        mp_begin = mp_buf_end;
        m_size = 0;
    } else {
        mp_begin = mp_buf_begin;
        m_size = m_buf_size;
    }
}

void BufFilter::SetExternalBuffer(unsigned char* buffer, UInt64 size, UInt64 available) {
    // Worked out before the old buffer is deleted and its pointers replaced. A window start at 300
    // moves to 200 when the new block has only 200 bytes. The available value is stored as given,
    // so the caller must keep it within what lies after that offset.
    UInt64 offset = mp_buf_begin ? static_cast<UInt64>(mp_begin - mp_buf_begin) : 0;
    if (offset > size) offset = size;
    if (m_own_buffer) delete[] mp_buf_begin;
    m_own_buffer = false;
    mp_buf_begin = buffer;
    m_buf_size = size;
    mp_buf_end = buffer + size;
    mp_begin = buffer + offset;
    m_size = available;
}

// Moves the filter itself, unlike Filter::FileSize. Only the position is put back: a filter whose
// Seek clears the count, such as ExtBufInputFilter, is left with Count() at 0.
Int64 GetSeekableSize(Filter& filter) {
    if (!filter.CanSeek()) return 0;
    const Int64 position = filter.Tell();
    filter.Seek(0, e_end);
    const Int64 size = filter.Tell();
    filter.Seek(position, e_begin);
    return size;
}

}  // namespace kzr::Filters
