#pragma once
// Intrusive reference counting, and byte blocks that share one allocation
// with their count.
#include <atomic>
#include <cstddef>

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
