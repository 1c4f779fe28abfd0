#pragma once
// Pools of working elements. Pagination makes and drops working copies by
// the thousand per page; each type has a manager owning blocks of 12 slots,
// and a block hands slots out and takes them back through a stack of free
// slot indices. Elements go one at a time (DestroySelf gives the slot back)
// or in bulk: the context marks what it keeps, a sweep destroys the rest.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class iMutableElement;
class ObjectPoolManager;

// Status bits of a pooled element that the pools read.
constexpr UInt32 kElementKeepAlive = 2;
constexpr UInt32 kElementReleased = 4;

class ObjectPool {
public:
    static constexpr UInt32 kSlots = 12;

    virtual ~ObjectPool() = default;
    virtual UInt32 ElementSize() const = 0;
    virtual UInt32 FreeCount() const = 0;
    // Called by the element base constructor on the block that got the
    // element.
    virtual void OnElementCreated() = 0;
    // Destroys every unmarked element, clears the marks of the others and
    // returns the bytes freed.
    virtual UInt64 Sweep() = 0;
    virtual UInt32 LiveCount() const = 0;
    virtual UInt32 Capacity() const = 0;
    // Header and the storage of all slots.
    virtual UInt32 BlockSize() const = 0;
    // Runs the destructor and returns the slot; the most recent slot freed is
    // the next one handed out.
    virtual void Free(iMutableElement* element) = 0;
    // Raw storage of one slot; the caller constructs the element in it. The
    // block must have a free slot (FindFreePool only returns such blocks).
    virtual iMutableElement* Allocate() = 0;
    // Destroys the element of a slot unless it is released.
    virtual void DestroyAt(UInt32 slot) = 0;
};

// The operations that are the same for every element type.
class MutableObjectPool : public ObjectPool {
public:
    MutableObjectPool(ObjectPoolManager& manager, UInt32 block_index) noexcept;

    UInt32 FreeCount() const override { return m_free_count; }
    void OnElementCreated() override {}
    UInt64 Sweep() override;
    UInt32 LiveCount() const override { return Capacity() - m_free_count; }
    UInt32 Capacity() const override { return kSlots; }
    iMutableElement* Allocate() override;
    void DestroyAt(UInt32 slot) override;
    void Free(iMutableElement* element) override;

    virtual iMutableElement* ElementAt(UInt32 slot) = 0;

    // Whether the slot holds an element (handed out and not given back). The
    // block keeps this itself: an element that has destroyed itself is no
    // object any more, so its status word is not read.
    bool IsLive(UInt32 slot) const noexcept { return slot < kSlots && (m_live >> slot & 1u) != 0; }

    ObjectPoolManager& Manager() const noexcept { return *m_manager; }
    UInt32 BlockIndex() const noexcept { return m_block_index; }
    bool HasRoom() const noexcept { return m_free_count != 0; }

protected:
    // The slot index of an element of this block.
    virtual UInt32 SlotOf(const iMutableElement* element) const = 0;
    virtual void DestroyElement(iMutableElement* element) = 0;
    // Destroys the live elements in ascending slot order; the slots are not
    // given back. For the derived destructor, while the storage still exists.
    void DestroyLiveElements() noexcept;
    // Which slots hold an element: those not named on the free stack.
    void OccupiedSlots(bool (&occupied)[kSlots]) const noexcept;

private:
    ObjectPoolManager* m_manager;
    Int32 m_free[kSlots];
    UInt32 m_free_count = kSlots;
    UInt32 m_block_index;
    UInt32 m_live = 0;  // bit i: slot i holds an element
};

// The block of one element type: header, then 12 slots of T back to back.
template <class T>
class SpecificObjectPool final : public MutableObjectPool {
public:
    SpecificObjectPool(ObjectPoolManager& manager, UInt32 block_index) noexcept
        : MutableObjectPool(manager, block_index) {
        // A slot that never held an element reads as released.
        for (std::size_t i = 0; i < sizeof(m_storage); ++i) m_storage[i] = 0xFF;
    }
    ~SpecificObjectPool() override { DestroyLiveElements(); }

    UInt32 ElementSize() const override { return static_cast<UInt32>(sizeof(T)); }
    UInt32 BlockSize() const override { return static_cast<UInt32>(sizeof(SpecificObjectPool)); }
    iMutableElement* ElementAt(UInt32 slot) override {
        return static_cast<iMutableElement*>(std::launder(reinterpret_cast<T*>(m_storage + slot * sizeof(T))));
    }

protected:
    UInt32 SlotOf(const iMutableElement* element) const override {
        const auto* bytes = reinterpret_cast<const unsigned char*>(static_cast<const T*>(element));
        return static_cast<UInt32>((bytes - m_storage) / sizeof(T));
    }
    void DestroyElement(iMutableElement* element) override { static_cast<T*>(element)->~T(); }

private:
    alignas(T) unsigned char m_storage[kSlots * sizeof(T)];
};

// Makes the block of one element type; bound once per manager.
using PoolBlockFactory = std::unique_ptr<MutableObjectPool> (*)(ObjectPoolManager& manager, UInt32 block_index);

template <class T>
std::unique_ptr<MutableObjectPool> MakeSpecificObjectPool(ObjectPoolManager& manager, UInt32 block_index) {
    return std::make_unique<SpecificObjectPool<T>>(manager, block_index);
}

// The blocks of one element type. The element type is bound by the first
// typed request (BindElementType); a manager never holds blocks of two types.
class ObjectPoolManager {
public:
    ObjectPoolManager() = default;
    ObjectPoolManager(const ObjectPoolManager&) = delete;
    ObjectPoolManager& operator=(const ObjectPoolManager&) = delete;
    // Deletes the blocks from the last to the first.
    virtual ~ObjectPoolManager();

    // Makes an empty block with the index into the entry (replacing another
    // block there). Raises LayoutAssertException before a type is bound.
    virtual void CreatePool(UInt32 block_index, std::unique_ptr<MutableObjectPool>& entry);

    // Binds the element type; a second binding of another type raises
    // LayoutAssertException.
    void BindElementType(PoolBlockFactory factory, UInt32 element_size);
    bool IsBound() const noexcept { return m_factory != nullptr; }
    UInt32 BoundElementSize() const noexcept { return m_element_size; }

    // Appends a new empty block and returns it.
    MutableObjectPool& AddPool();
    // A block with a free slot: the current one, else the highest block with
    // room from the hint down, else a new block.
    MutableObjectPool& FindFreePool();

    // Kept up to date by the blocks as they hand out and take back slots.
    void NoteRoom(MutableObjectPool& block) noexcept;
    // The block handed out its last free slot.
    void NoteFull(MutableObjectPool& block) noexcept;

    UInt32 BlockCount() const noexcept { return static_cast<UInt32>(m_blocks.size()); }
    MutableObjectPool& Block(UInt32 index) const { return *m_blocks[index]; }
    Int32 SearchHint() const noexcept { return m_hint; }
    MutableObjectPool* CurrentPool() const noexcept { return m_current; }

    // Every block's sweep; the bytes freed.
    UInt64 Sweep();
    UInt64 LiveCount() const noexcept;
    UInt64 BlockBytes() const noexcept;

private:
    void MarkRoom(UInt32 index, bool room) noexcept;
    // The highest block with room at or below `top`; -1 for none.
    Int32 HighestWithRoom(UInt32 top) const noexcept;

    Int32 m_hint = -1;
    std::vector<std::unique_ptr<MutableObjectPool>> m_blocks;
    // Which blocks have a free slot (bit i: block i), and which words of
    // that have a bit set, so that the search from the hint down skips full
    // blocks 4096 at a time instead of asking each.
    std::vector<UInt64> m_room_bits;
    std::vector<UInt64> m_room_words;
    MutableObjectPool* m_current = nullptr;
    PoolBlockFactory m_factory = nullptr;
    UInt32 m_element_size = 0;
};

template <class T>
class SpecificObjectPoolManager final : public ObjectPoolManager {
public:
    SpecificObjectPoolManager() { BindElementType(&MakeSpecificObjectPool<T>, static_cast<UInt32>(sizeof(T))); }
};

}  // namespace kzr::Layout
