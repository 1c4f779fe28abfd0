/*
 * Feeds a filter window from a client's read callback. Process fills the window at m_next, the
 * offset just past its last byte, so the current position is m_next minus the m_size bytes still
 * in the window. SetStreamLength and Seek have to keep that pair consistent. Iterators share one
 * Shared object with the callbacks, while position, window and length limit belong to each filter.
 */
#include "Filters/CWrapFilterBase.h"

#include "Common/Exception.h"

namespace kzr::Filters {

struct CWrapFilterBase::Shared {
    explicit Shared(const CWrapCallbacks& c) : callbacks(c) {}
    ~Shared() {
        if (callbacks.release) callbacks.release(callbacks.user_data);
    }
    // A copy would call release a second time for the same user_data.
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    const CWrapCallbacks callbacks;
};

namespace {

// Runs before Shared is built, so a refused set of callbacks never reaches the destructor that
// calls release.
const CWrapCallbacks& Checked(const CWrapCallbacks& callbacks) {
    if (!callbacks.read_at || !callbacks.size) {
        KZR_THROW(Common::Exception, "callbacks.read_at && callbacks.size", "The client filter has no read callbacks");
    }
    return callbacks;
}

}  // namespace

CWrapFilterBase::CWrapFilterBase(const CWrapCallbacks& callbacks)
    : CWrapFilterBase(std::make_shared<Shared>(Checked(callbacks))) {}

CWrapFilterBase::CWrapFilterBase(std::shared_ptr<Shared> shared)
    : BufFilter(nullptr, kBufferSize, true), m_shared(std::move(shared)) {}

CWrapFilterBase::~CWrapFilterBase() = default;

Int64 CWrapFilterBase::DataSize() const {
    const CWrapCallbacks& c = m_shared->callbacks;
    const Int64 size = c.size(c.user_data);
    if (size < 0) KZR_THROW(Common::Exception, "size >= 0", "The client filter cannot tell its size");
    return size;
}

UInt64 CWrapFilterBase::Process() {
    if (m_stream_length == 0) return 0;
    const CWrapCallbacks& c = m_shared->callbacks;
    // With 20000 bytes allowed and a 16384-byte buffer, the first read asks for 16384 and the next
    // for 3616.
    const UInt64 wanted = m_stream_length < m_buf_size ? m_stream_length : m_buf_size;
    const Int64 got = c.read_at(c.user_data, m_next, mp_buf_begin, wanted);
    // More than was asked may have been written past the buffer already;
    // counting it would hand out bytes that are not there.
    if (got < 0 || static_cast<UInt64>(got) > wanted) {
        KZR_THROW(Common::Exception, "got >= 0 && got <= size", "The client filter failed to read at offset %llu",
                  static_cast<unsigned long long>(m_next));
    }
    m_next += static_cast<UInt64>(got);
    m_stream_length -= static_cast<UInt64>(got);
    return static_cast<UInt64>(got);
}

void CWrapFilterBase::SetStreamLength(UInt64 n) {
    // The part of the window beyond n is read again should it be allowed
    // later.
    if (m_size > n) {
        // With 100 bytes in the window, m_next 500 and n 30, m_next becomes 430 and m_size 30;
        // Tell still answers 400.
        m_next -= m_size - n;
        m_size = n;
    }
    m_stream_length = n - m_size;
}

void CWrapFilterBase::Seek(Int64 offset, int origin) {
    const Int64 here = Tell();
    Int64 base = 0;
    if (origin == e_cur) base = here;
    if (origin == e_end) base = DataSize();
    Int64 target = 0;
    if (origin != e_begin && origin != e_cur && origin != e_end) {
        // An unknown origin ignores the offset and stays at the current position.
        target = here;
    } else if (__builtin_add_overflow(base, offset, &target)) {
        // An overflowing sum becomes -1 so that the range check below refuses it.
        target = -1;
    }
    if (target < 0 || target > (origin == e_end ? base : DataSize())) {
        KZR_THROW(Common::Exception, "offset >= 0 && offset <= size", "Seek failed");
    }
    // Reached only after the checks, so a refused seek leaves position and window as they were.
    m_next = static_cast<UInt64>(target);
    ResetBuffer();
}

Int64 CWrapFilterBase::Tell() { return static_cast<Int64>(m_next - m_size); }

FilterPtr CWrapFilterBase::CreateInputIterator() {
    return FilterPtr(new CWrapFilterBase(m_shared));
}

}  // namespace kzr::Filters
