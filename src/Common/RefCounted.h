#pragma once
// Intrusive reference counting, counted references that hold and drop a
// reference, and byte blocks that share one allocation with their count.
#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "Common/Types.h"

namespace kzr {

// The count starts at 0: the creator takes the first reference. The last
// Release writes kDyingCount, so a late AddRef on an object that is being
// destroyed fails instead of reviving it. Counts change only by atomic
// operations; references may be taken and dropped from several threads.
class RefCountedObject {
public:
    static constexpr Int32 kDyingCount = -1234567;

    RefCountedObject() = default;
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;
    virtual ~RefCountedObject();

    // Names the class; callers compare it before they convert a pointer.
    virtual const char* RefCountedClassName() const = 0;

    // This object, or null when the count was negative (being destroyed).
    RefCountedObject* AddRef();
    // Null when this dropped the last reference and destroyed the object,
    // else this object.
    RefCountedObject* Release();

    Int32 GetRefCount() const { return m_ref_count.load(std::memory_order_acquire); }

private:
    std::atomic<Int32> m_ref_count{0};
};

// The object and its data in one block from posix_memalign: the data starts
// right behind the object. Made only by Create; the last Release frees the
// block with free.
class RefCountedBuffer final : public RefCountedObject {
public:
    // A buffer with count 1, or null when memory is not available.
    static RefCountedBuffer* Create(UInt32 size);

    const char* RefCountedClassName() const override;

    unsigned char* GetData() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* GetData() const { return reinterpret_cast<const unsigned char*>(this + 1); }
    UInt32 GetSize() const { return m_size; }

    static void operator delete(void* block) noexcept;

private:
    explicit RefCountedBuffer(UInt32 size) : m_size(size) {}
    ~RefCountedBuffer() override;

    UInt32 m_size;
};

// As RefCountedBuffer with a 64-bit size; the data starts at the first
// 16-byte boundary behind the object, so it is 16-byte aligned.
class RefCountedLargeBuffer final : public RefCountedObject {
public:
    // The distance from the object to its data.
    static constexpr std::size_t kHeaderSize = (sizeof(RefCountedObject) + sizeof(UInt64) + 15) / 16 * 16;

    // A buffer with count 1, or null when memory is not available (also when
    // header and size together do not fit in the address space).
    static RefCountedLargeBuffer* Create(UInt64 size);

    const char* RefCountedClassName() const override;

    unsigned char* GetData() { return reinterpret_cast<unsigned char*>(this) + kHeaderSize; }
    const unsigned char* GetData() const {
        return reinterpret_cast<const unsigned char*>(this) + kHeaderSize;
    }
    UInt64 GetSize() const { return m_size; }

    static void operator delete(void* block) noexcept;

private:
    explicit RefCountedLargeBuffer(UInt64 size) : m_size(size) {}
    ~RefCountedLargeBuffer() override;

    UInt64 m_size;
};

}  // namespace kzr

namespace kzr::Common {

// Holds one reference to an object with AddRef and Release (a
// kzr::RefCountedObject or any class with the same pair): copies take
// another, and the last holder to go releases it, so no caller pairs an
// AddRef or a Create with a Release of its own.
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
    // Takes over the reference of a holder of a derived class.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CountedRef(CountedRef<U>&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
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
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    template <class U>
    friend class CountedRef;

    T* m_object = nullptr;
};

}  // namespace kzr::Common
