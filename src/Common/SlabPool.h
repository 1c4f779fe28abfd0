#pragma once
// Bump allocation over linked slabs, and a pool that keeps freed slabs for
// reuse. Single objects are never given back: a slab allocator releases its
// memory wholesale, when it is reset or destroyed.
#include <cstddef>
#include <new>
#include <utility>

#include "Common/Allocators.h"
#include "Common/Types.h"

namespace kzr {

// One block from malloc: this 16-byte header, then the objects.
struct Slab {
    Slab* m_next;           // the next (older) slab of the chain, or null
    UInt32 m_size;          // bytes, header included
    UInt32 m_free_offset;   // first free byte from the start; 16 when empty

    // The size of the header.
    static constexpr UInt32 SlabSize() { return 16; }

    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this); }
};
static_assert(sizeof(Slab) == Slab::SlabSize(), "the slab header is 16 bytes");

// Free slabs of one size, chained through their headers. No locks: one owner
// at a time.
class SlabPool {
public:
    // Throws kzr::Common::Exception when slab_size is 16 or less.
    explicit SlabPool(UInt32 slab_size);
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;
    // Frees every slab of the chain, head first.
    ~SlabPool();

    UInt32 GetSlabSize() const { return m_slab_size; }

    // The head slab, taken off the chain, when there is one with room for
    // `bytes` behind its header; else null.
    Slab* Take(std::size_t bytes);
    // Takes a slab back: null is ignored, a slab of another size is freed,
    // any other is emptied and becomes the head of the chain.
    void GiveBack(Slab* slab);

    // The number of slabs on the chain.
    UInt32 CountFree() const;

private:
    Slab* m_head = nullptr;
    UInt32 m_slab_size;
};

class SlabAllocator : public BasicAllocator {
public:
    // Called with each slab just before the allocator lets go of it.
    using ReleaseCallback = void (*)(Slab* slab);

    // Slabs of slab_size bytes from malloc.
    explicit SlabAllocator(UInt32 slab_size);
    // Slabs from the pool, which must outlive the allocator; its slab size
    // is taken.
    explicit SlabAllocator(SlabPool& pool);
    ~SlabAllocator() override;

    // Deallocate does nothing: memory goes back with Reset or destruction.
    void Deallocate(void* address, const char* file, int line) override;

    // Rounds the size up to 8 and bumps. Throws
    // kzr::Common::BadAllocException when no slab can be had.
    void* DoAllocate(std::size_t size) override;
    void DoDeallocate(void* address) override;

    // Releases every slab as the destructor does; the allocator stays usable.
    void Reset();

    void SetReleaseCallback(ReleaseCallback callback) { m_release_callback = callback; }
    Slab* GetCurrentSlab() const { return m_current; }
    UInt32 GetSlabSize() const { return m_slab_size; }

protected:
    // Gives back the most recent allocation, which is at `address`.
    void UndoLastAllocation(void* address);

private:
    void ReleaseSlabs();

    SlabPool* m_pool = nullptr;
    Slab* m_current = nullptr;
    UInt32 m_slab_size;
    ReleaseCallback m_release_callback = nullptr;
};

// A slab allocator whose objects are all of type T, back to back. Its slabs
// run the destructors of their objects, last first, when they are released.
template <class T>
class SpecificSlabAllocator : public SlabAllocator {
    static_assert(alignof(T) <= 8, "slab objects are placed on 8-byte boundaries");

public:
    // The distance between two objects: the size of T rounded up to 8, as
    // DoAllocate places them.
    static constexpr std::size_t kStride = (sizeof(T) + 7) / 8 * 8;

    explicit SpecificSlabAllocator(UInt32 slab_size = 4096) : SlabAllocator(slab_size) {
        SetReleaseCallback(&DestroyObjects);
    }
    explicit SpecificSlabAllocator(SlabPool& pool) : SlabAllocator(pool) {
        SetReleaseCallback(&DestroyObjects);
    }
    // A new T on the slabs. A constructor that throws leaves no object
    // behind for the release to destroy.
    template <class... Args>
    T* New(Args&&... args) {
        void* place = DoAllocate(sizeof(T));
        try {
            return new (place) T(std::forward<Args>(args)...);
        } catch (...) {
            UndoLastAllocation(place);
            throw;
        }
    }

    // Runs the destructor of every object in the slab, from the one just
    // below the free offset down to the one just above the header.
    static void DestroyObjects(Slab* slab) {
        UInt32 offset = slab->m_free_offset;
        while (offset >= Slab::SlabSize() + kStride) {
            offset -= static_cast<UInt32>(kStride);
            std::launder(reinterpret_cast<T*>(slab->Bytes() + offset))->~T();
        }
    }
};

}  // namespace kzr
