#include "Layout/Paginate/ObjectPools.h"

#include "Common/Exception.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElement.h"

namespace kzr::Layout {

MutableObjectPool::MutableObjectPool(ObjectPoolManager& manager, UInt32 block_index) noexcept
    : m_manager(&manager), m_block_index(block_index) {
    // Slot 0 on top: a fresh block hands out 0, 1, 2, ...
    for (UInt32 i = 0; i < kSlots; ++i) m_free[i] = static_cast<Int32>(kSlots - 1 - i);
}

void MutableObjectPool::OccupiedSlots(bool (&occupied)[kSlots]) const noexcept {
    for (bool& slot : occupied) slot = true;
    for (UInt32 i = 0; i < m_free_count; ++i) {
        const Int32 slot = m_free[i];
        if (slot >= 0 && static_cast<UInt32>(slot) < kSlots) occupied[slot] = false;
    }
}

iMutableElement* MutableObjectPool::Allocate() {
    --m_free_count;
    const UInt32 slot = static_cast<UInt32>(m_free[m_free_count]);
    m_free[m_free_count] = -1;
    m_live |= 1u << slot;
    iMutableElement* storage = ElementAt(slot);
    if (m_free_count != 0) m_manager->NoteRoom(*this);
    return storage;
}

void MutableObjectPool::Free(iMutableElement* element) {
    const UInt32 slot = SlotOf(element);
    m_live &= ~(1u << slot);
    DestroyElement(element);
    m_free[m_free_count] = static_cast<Int32>(slot);
    ++m_free_count;
    m_manager->NoteRoom(*this);
}

void MutableObjectPool::DestroyAt(UInt32 slot) {
    if (!IsLive(slot)) return;
    m_live &= ~(1u << slot);
    DestroyElement(ElementAt(slot));
}

UInt64 MutableObjectPool::Sweep() {
    if (m_free_count == kSlots) return 0;
    bool occupied[kSlots];
    OccupiedSlots(occupied);
    UInt64 destroyed = 0;
    for (UInt32 slot = 0; slot < kSlots; ++slot) {
        if (!occupied[slot]) continue;
        // Off the stack but given back: the element released itself without
        // its slot returning.
        if (!IsLive(slot))
            ::kzr::Common::ReportText<LayoutAssertException>(KZR_SITE("(IsValid())", "Release"), "IsValid()", 0);
        iMutableElement* element = ElementAt(slot);
        if (element->IsMarkedAlive()) {
            element->ClearAliveMark();
            continue;
        }
        element->DestroySelf();
        ++destroyed;
    }
    return destroyed * ElementSize();
}

void MutableObjectPool::DestroyLiveElements() noexcept {
    if (m_free_count == kSlots) return;
    bool occupied[kSlots];
    OccupiedSlots(occupied);
    for (UInt32 slot = 0; slot < kSlots; ++slot)
        if (occupied[slot]) DestroyAt(slot);
}

ObjectPoolManager::~ObjectPoolManager() {
    while (!m_blocks.empty()) {
        m_blocks.back().reset();
        m_blocks.pop_back();
    }
    m_current = nullptr;
}

void ObjectPoolManager::BindElementType(PoolBlockFactory factory, UInt32 element_size) {
    if (m_factory == factory) return;
    if (m_factory)
        ::kzr::Common::ReportText<LayoutAssertException>(KZR_SITE("(!IsBound())", KZR_FUNCTION),
                                                          "A pool holds elements of one type only", 0);
    m_factory = factory;
    m_element_size = element_size;
}

void ObjectPoolManager::CreatePool(UInt32 block_index, std::unique_ptr<MutableObjectPool>& entry) {
    if (!m_factory)
        ::kzr::Common::ReportText<LayoutAssertException>(KZR_SITE("(IsBound())", KZR_FUNCTION),
                                                          "The pool has no element type", 0);
    std::unique_ptr<MutableObjectPool> block = m_factory(*this, block_index);
    if (entry.get() != block.get()) entry = std::move(block);
}

MutableObjectPool& ObjectPoolManager::AddPool() {
    // The foundation's growable array: 16 entries first, then doubling, and
    // no more than 0xFFFFF000 bytes of entries.
    constexpr std::size_t kMaxEntries = 0xFFFFF000u / sizeof(std::unique_ptr<MutableObjectPool>);
    if (m_blocks.size() >= kMaxEntries)
        ::kzr::Common::Report<StorageCapacityException>(
            KZR_SITE("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", "GrowHeapArray"),
            "required buffer exceeds maximum size");
    if (m_blocks.capacity() == 0) m_blocks.reserve(16);
    m_blocks.emplace_back();
    const UInt32 index = static_cast<UInt32>(m_blocks.size() - 1);
    try {
        CreatePool(index, m_blocks.back());
    } catch (...) {
        m_blocks.pop_back();
        throw;
    }
    return *m_blocks.back();
}

MutableObjectPool& ObjectPoolManager::FindFreePool() {
    if (m_current && m_current->HasRoom()) return *m_current;
    for (Int32 i = m_hint < static_cast<Int32>(m_blocks.size()) ? m_hint : static_cast<Int32>(m_blocks.size()) - 1;
         i >= 0; --i) {
        MutableObjectPool& block = *m_blocks[static_cast<std::size_t>(i)];
        if (block.HasRoom()) {
            m_current = &block;
            m_hint = i;
            return block;
        }
    }
    m_hint = static_cast<Int32>(m_blocks.size());
    MutableObjectPool& block = AddPool();
    m_current = &block;
    return block;
}

void ObjectPoolManager::NoteRoom(MutableObjectPool& block) noexcept {
    m_current = &block;
    const Int32 index = static_cast<Int32>(block.BlockIndex());
    if (m_hint < index) m_hint = index;
}

UInt64 ObjectPoolManager::Sweep() {
    UInt64 freed = 0;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) freed += m_blocks[i]->Sweep();
    return freed;
}

UInt64 ObjectPoolManager::LiveCount() const noexcept {
    UInt64 live = 0;
    for (const auto& block : m_blocks) live += block->LiveCount();
    return live;
}

UInt64 ObjectPoolManager::BlockBytes() const noexcept {
    UInt64 bytes = 0;
    for (const auto& block : m_blocks) bytes += block->BlockSize();
    return bytes;
}

}  // namespace kzr::Layout
