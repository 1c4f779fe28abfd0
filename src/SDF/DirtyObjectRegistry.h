#pragma once
// The set of cross-reference entries that carry the dirty bit, kept beside the
// entries' own flags so that a save finds them without walking the table.
//
// An open-addressing table keyed by the entry's address: with h the key's
// bits spread by a mixing function, the home slot is h & (slots - 1) and the
// i-th probe looks at (h + i(i+1)/2) & (slots - 1).
// The slot count is a power of two; an insert that finds slots/2 - 1 keys
// present first doubles it, so a probe always ends (tombstones count as
// keys; when they are most of them the table is rebuilt at its size). Keys are never removed
// while the entry lives: UnmarkDirty only clears the one-byte mark and counts
// the cleared keys. An entry that is destroyed while the table lives leaves a
// tombstone (Forget), so the set never holds the address of a dead entry.
// Growth points follow from these rules alone.
#include "Common/FlexVector.h"
#include "Common/Types.h"

namespace kzr::SDF {

class Indirect;

class DirtyObjectRegistry {
public:
    // Rehash(16): 32 slots.
    DirtyObjectRegistry();

    // Inserts the entry with its mark set; a present key whose mark was
    // cleared gets it back (one cleared key fewer).
    void MarkDirty(const Indirect* entry);
    // Clears the mark of a present key (one cleared key more); a missing key
    // or one already clear changes nothing.
    void UnmarkDirty(const Indirect* entry);
    // Turns the entry's slot into a tombstone, which probes pass over and
    // iteration skips. For an entry that is about to be destroyed.
    void Forget(const Indirect* entry);
    // Every slot empty, nothing counted; the slot count stays.
    void Clear();

    bool Contains(const Indirect* entry) const;
    bool IsMarked(const Indirect* entry) const;

    // Keys present (tombstones not counted).
    UInt32 KeyCount() const { return m_keys; }
    // Keys present whose mark is cleared.
    UInt32 UnmarkedCount() const { return m_unmarked; }
    UInt32 SlotCount() const { return m_slots.size(); }

    // Calls f(entry, marked) for every key in slot order.
    template <class F>
    void ForEach(F&& f) const {
        for (const Slot& s : m_slots) {
            if (s.key != kEmptyKey && s.key != kTombstoneKey)
                f(reinterpret_cast<Indirect*>(static_cast<std::uintptr_t>(s.key)), s.mark != 0);
        }
    }

private:
    static constexpr UInt64 kEmptyKey = ~UInt64{0};
    // No entry lies at this address (it is not even aligned).
    static constexpr UInt64 kTombstoneKey = ~UInt64{0} - 1;

    struct Slot {
        UInt64 key;
        UInt8 mark;
    };

    static UInt64 KeyOf(const Indirect* entry);
    static UInt64 Spread(UInt64 key);
    // The slot holding the key, or kNotFound.
    UInt32 Find(UInt64 key) const;
    void Rehash(UInt32 requested);

    static constexpr UInt32 kNotFound = 0xFFFFFFFFu;

    FlexVector<Slot> m_slots;
    UInt32 m_keys = 0;
    UInt32 m_tombstones = 0;
    UInt32 m_unmarked = 0;
};

}  // namespace kzr::SDF
