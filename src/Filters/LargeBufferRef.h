#pragma once
// Counted references to kzr::RefCountedObject subclasses. LargeBufferRef is
// the one to a kzr::RefCountedLargeBuffer: the memory filter and the
// shared-buffer input filter hold their bytes through it, so a block lives as
// long as any filter that reads it.
#include <utility>

#include "Common/RefCounted.h"

namespace kzr::Filters {

template <class T>
class CountedRef {
public:
    CountedRef() noexcept = default;
    // Takes a further reference on `object` (which may be null).
    explicit CountedRef(T* object) noexcept : m_object(object) {
        if (m_object) m_object->AddRef();
    }
    // Takes over a reference the caller holds (such as the one Create returns).
    static CountedRef Adopt(T* object) noexcept {
        CountedRef ref;
        ref.m_object = object;
        return ref;
    }
    CountedRef(const CountedRef& other) noexcept : CountedRef(other.m_object) {}
    CountedRef(CountedRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    CountedRef& operator=(CountedRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~CountedRef() { Reset(); }

    void Reset() noexcept {
        if (T* object = std::exchange(m_object, nullptr)) object->Release();
    }

    T* Get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

class LargeBufferRef : public CountedRef<RefCountedLargeBuffer> {
public:
    using CountedRef::CountedRef;
    LargeBufferRef(CountedRef<RefCountedLargeBuffer>&& other) noexcept : CountedRef(std::move(other)) {}
    static LargeBufferRef Adopt(RefCountedLargeBuffer* buffer) noexcept { return CountedRef::Adopt(buffer); }

    unsigned char* GetData() const noexcept { return Get() ? Get()->GetData() : nullptr; }
    UInt64 GetSize() const noexcept { return Get() ? Get()->GetSize() : 0; }
};

}  // namespace kzr::Filters
