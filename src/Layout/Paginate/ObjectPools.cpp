/*
 * Hands out raw slots for working elements and reclaims them one at a time or by mark and sweep. A
 * request goes through FindFreePool, which picks a block with room, and then through that block's
 * Allocate; Free brings the slot back. A block keeps a stack of free slots and a mask of live
 * ones, and reports hand-outs and returns to its manager, which holds the current block, a search
 * hint and a two-level bitmap of blocks with room. An element type must be bound before the first
 * block is made.
 */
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

// Assumes all slots taken, then clears those the stack names; entries from m_free_count up are
// stale and not read. After two allocations from a fresh block the stack still names 11 down to 2,
// so slots 0 and 1 stay true.
void MutableObjectPool::OccupiedSlots(bool (&occupied)[kSlots]) const noexcept {
    for (bool& slot : occupied) slot = true;
    for (UInt32 i = 0; i < m_free_count; ++i) {
        const Int32 slot = m_free[i];
        if (slot >= 0 && static_cast<UInt32>(slot) < kSlots) occupied[slot] = false;
    }
}

// Requires a free slot: at zero the unsigned count would wrap and index far outside m_free. The
// slot counts as live from here, so the caller must construct the element before a Sweep asks for
// its mark.
iMutableElement* MutableObjectPool::Allocate() {
    --m_free_count;
    const UInt32 slot = static_cast<UInt32>(m_free[m_free_count]);
    m_free[m_free_count] = -1;
    m_live |= 1u << slot;
    iMutableElement* storage = ElementAt(slot);
    if (m_free_count != 0)
        m_manager->NoteRoom(*this);
    else
        m_manager->NoteFull(*this);
    return storage;
}

void MutableObjectPool::Free(iMutableElement* element) {
    const UInt32 slot = SlotOf(element);
    // The live bit goes before the destructor runs and the index is pushed after it, so the slot
    // cannot be handed out while its element is still being destroyed.
    m_live &= ~(1u << slot);
    DestroyElement(element);
    m_free[m_free_count] = static_cast<Int32>(slot);
    ++m_free_count;
    m_manager->NoteRoom(*this);
}

// The slot stays off the free stack, so it is not reused and still counts in LiveCount; the
// cleared live bit turns a second call into a no-op.
void MutableObjectPool::DestroyAt(UInt32 slot) {
    if (!IsLive(slot)) return;
    m_live &= ~(1u << slot);
    DestroyElement(ElementAt(slot));
}

// Works from a snapshot, because DestroySelf gives slots back and so changes the stack during the
// loop. A mark lasts for one sweep only. With five slots occupied and two marked, the result is 3
// * ElementSize().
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
    // Both bit arrays grow before the entry is added, since MarkRoom ignores an index past their
    // end. With 64 blocks present the new index is 64 and words is 64 / 64 + 1 = 2, which covers
    // it.
    const std::size_t words = m_blocks.size() / 64 + 1;
    if (m_room_bits.size() < words) m_room_bits.resize(words, 0);
    if (m_room_words.size() < words / 64 + 1) m_room_words.resize(words / 64 + 1, 0);
    m_blocks.emplace_back();
    const UInt32 index = static_cast<UInt32>(m_blocks.size() - 1);
    try {
        CreatePool(index, m_blocks.back());
    } catch (...) {
        // Removes the null entry, which Sweep, LiveCount and BlockBytes would otherwise
        // dereference.
        m_blocks.pop_back();
        throw;
    }
    MarkRoom(index, m_blocks.back()->HasRoom());
    return *m_blocks.back();
}

MutableObjectPool& ObjectPoolManager::FindFreePool() {
    if (m_current && m_current->HasRoom()) return *m_current;
    const Int32 top = m_hint < static_cast<Int32>(m_blocks.size()) ? m_hint : static_cast<Int32>(m_blocks.size()) - 1;
    for (Int32 i = top < 0 ? -1 : HighestWithRoom(static_cast<UInt32>(top)); i >= 0;
         i = i == 0 ? -1 : HighestWithRoom(static_cast<UInt32>(i - 1))) {
        MutableObjectPool& block = *m_blocks[static_cast<std::size_t>(i)];
        if (!block.HasRoom()) {
            MarkRoom(static_cast<UInt32>(i), false);
            continue;
        }
        m_current = &block;
        // The search found no room between i and its starting point, so the next one can start at
        // i. NoteRoom raises the hint again when a slot comes back higher up.
        m_hint = i;
        return block;
    }
    m_hint = static_cast<Int32>(m_blocks.size());
    MutableObjectPool& block = AddPool();
    m_current = &block;
    return block;
}

// The block just used becomes current, so FindFreePool tries it before searching. A return to
// block 7 with the hint at 3 lifts the hint to 7; a lower block leaves it alone.
void ObjectPoolManager::NoteRoom(MutableObjectPool& block) noexcept {
    m_current = &block;
    const Int32 index = static_cast<Int32>(block.BlockIndex());
    if (m_hint < index) m_hint = index;
    MarkRoom(block.BlockIndex(), true);
}

void ObjectPoolManager::NoteFull(MutableObjectPool& block) noexcept { MarkRoom(block.BlockIndex(), false); }

// A summary bit in m_room_words is set exactly while its word in m_room_bits is nonzero;
// HighestWithRoom depends on this. Block 130 is bit 2 of m_room_bits[2], and that word is bit 2 of
// m_room_words[0].
void ObjectPoolManager::MarkRoom(UInt32 index, bool room) noexcept {
    const std::size_t word = index / 64;
    if (word >= m_room_bits.size()) return;  // not a block of this manager
    const UInt64 bit = UInt64{1} << (index % 64);
    const UInt64 word_bit = UInt64{1} << (word % 64);
    if (room) {
        m_room_bits[word] |= bit;
        m_room_words[word / 64] |= word_bit;
    } else {
        m_room_bits[word] &= ~bit;
        if (m_room_bits[word] == 0) m_room_words[word / 64] &= ~word_bit;
    }
}

namespace {

// The highest set bit of `bits` at or below `top` (0..63); -1 for none.
int PoolHighestBitAtOrBelow(UInt64 bits, unsigned top) noexcept {
    // Shifting by 64 and __builtin_clzll(0) are both undefined, hence the two tests. For top 5 the
    // mask is 0x3F.
    const UInt64 masked = top >= 63 ? bits : bits & ((UInt64{1} << (top + 1)) - 1);
    return masked == 0 ? -1 : 63 - __builtin_clzll(masked);
}

}  // namespace

// For top 200, word 3 is read up to bit 8. If that gives nothing, bits 0 to 2 of m_room_words[0]
// are tried, and a hit at bit 1 leads to the highest set bit among blocks 64 to 127.
Int32 ObjectPoolManager::HighestWithRoom(UInt32 top) const noexcept {
    std::size_t word = top / 64;
    if (word >= m_room_bits.size()) return -1;
    const int in_word = PoolHighestBitAtOrBelow(m_room_bits[word], top % 64);
    if (in_word >= 0) return static_cast<Int32>(word * 64 + static_cast<unsigned>(in_word));
    // The highest non-empty word below this one.
    while (word > 0) {
        const std::size_t below = word - 1;
        const int w = PoolHighestBitAtOrBelow(m_room_words[below / 64], below % 64);
        if (w >= 0) {
            const std::size_t found = below / 64 * 64 + static_cast<unsigned>(w);
            return static_cast<Int32>(found * 64 + static_cast<unsigned>(63 - __builtin_clzll(m_room_bits[found])));
        }
        // Drops to the first word of this group, so the next round reads the preceding summary
        // word from bit 63.
        word = below / 64 * 64;
    }
    return -1;
}

// Emptied blocks stay allocated for reuse, so the result counts element bytes and BlockBytes does
// not shrink.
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
