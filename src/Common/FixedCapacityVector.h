#pragma once
// An array whose capacity is fixed when it is made: one block from the C
// allocator (AlignedBuffer<16>) and the count of items in use. Adding to a
// full vector throws kzr::Common::Exception ("vector capacity exceeded").
#include <new>
#include <type_traits>
#include <utility>

#include "Common/AlignedBuffer.h"
#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"
#include "Common/Types.h"

namespace kzr {

template <class T>
class FixedCapacityVector {
    static_assert(alignof(T) <= 16, "items need at most 16-byte alignment");

public:
    using value_type = T;
    using size_type = UInt32;
    using iterator = T*;
    using const_iterator = const T*;

    // An empty vector with room for capacity items. A capacity whose bytes
    // pass kMaxAlignedBufferBytes throws kzr::Common::BadAllocException.
    explicit FixedCapacityVector(UInt32 capacity = 0) {
        if (!HaveEnoughBytes(capacity, static_cast<UInt32>(sizeof(T)))) {
            KZR_THROW(Common::BadAllocException, "HaveEnoughBytes(capacity, sizeof(T))",
                      "Bad Allocation");
        }
        m_buffer.Allocate(capacity * static_cast<UInt32>(sizeof(T)));
        m_capacity = capacity;
    }

    FixedCapacityVector(const FixedCapacityVector&) = delete;
    FixedCapacityVector& operator=(const FixedCapacityVector&) = delete;

    ~FixedCapacityVector() { clear(); }

    UInt32 size() const noexcept { return m_size; }
    UInt32 capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    bool full() const noexcept { return m_size == m_capacity; }

    T* data() noexcept { return reinterpret_cast<T*>(m_buffer.GetData()); }
    const T* data() const noexcept { return reinterpret_cast<const T*>(m_buffer.GetData()); }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + m_size; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + m_size; }
    T& operator[](UInt32 index) noexcept { return data()[index]; }
    const T& operator[](UInt32 index) const noexcept { return data()[index]; }
    T& back() noexcept { return data()[m_size - 1]; }

    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (!(m_size < capacity())) {
            Common::Report<Common::Exception>({"m_size<capacity()", 88, __FILE__, "push_back"},
                                                   "vector capacity exceeded");
        }
        ::new (static_cast<void*>(data() + m_size)) T(std::forward<Args>(args)...);
        return data()[m_size++];
    }

    // Destroys the last item; the vector must not be empty.
    void pop_back() noexcept { data()[--m_size].~T(); }

    // Destroys the items, last first; the capacity stays.
    void clear() noexcept {
        while (m_size) data()[--m_size].~T();
    }

    // Destroys the items (last first), frees the block and makes a new one
    // of exactly capacity items. A failure (the checks of the constructor)
    // leaves the vector empty with capacity 0.
    void Reallocate(UInt32 capacity) {
        clear();
        m_buffer.Free();
        m_capacity = 0;
        if (!HaveEnoughBytes(capacity, static_cast<UInt32>(sizeof(T)))) {
            KZR_THROW(Common::BadAllocException, "HaveEnoughBytes(capacity, sizeof(T))",
                      "Bad Allocation");
        }
        m_buffer.Allocate(capacity * static_cast<UInt32>(sizeof(T)));
        m_capacity = capacity;
    }

private:
    AlignedBuffer<16> m_buffer;
    UInt32 m_capacity = 0;
    UInt32 m_size = 0;
};

}  // namespace kzr
