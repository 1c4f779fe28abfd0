#pragma once
// A map from unsigned 32-bit keys to small values in one flat array of slots,
// with open addressing and triangular probing. The keys are meant to be well
// spread already (file offsets, object numbers, glyph or style ids), so a key
// is its own hash.
//
// Probing for key k with mask m = bucket count - 1 visits (k + i(i+1)/2) & m
// for i = 0, 1, 2, ...: offsets 0, 1, 3, 6, 10, ... On a power-of-two table
// this visits every slot. A probe ends at the key or at an empty slot. Code
// that walks the slots itself must follow the same sequence (and, after
// Erase, pass over erased slots: see IsErased).
//
// Fewer than half of the slots are ever used (erased slots count as used), so
// every probe ends. The key 0xFFFFFFFF marks an empty slot and cannot be
// stored.
#include <type_traits>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/Types.h"

namespace kzr {

template <class K, class V>
class HashTableProbing {
    static_assert(std::is_same<K, UInt32>::value, "keys are unsigned 32-bit numbers");
    static_assert(std::is_trivially_copyable<V>::value, "values are small plain data");

public:
    static constexpr K kEmptyKey = 0xFFFFFFFFu;

    struct Slot {
        K key;
        V value;
    };

    HashTableProbing() = default;

    // n > 0: the bucket count becomes the smallest power of two of at least
    // 2n (more if the entries need it); n = 0: twice the present count, 16
    // for a table without slots. Every entry moves to the new array. A slot
    // array past the containers' maximum throws kzr::StorageCapacityException
    // and leaves the table as it was.
    void Rehash(UInt32 n) {
        UInt64 count;
        if (n == 0) {
            count = m_bucket_count == 0 ? 16 : UInt64{m_bucket_count} * 2;
        } else {
            count = 1;
            while (count < UInt64{n} * 2) count *= 2;
        }
        // The walk that moves the entries doubles again whenever the entries
        // moved so far reach the limit: sized here, so that the one
        // allocation happens before anything moves.
        while (m_element_count > 0 && m_element_count - 1 >= LimitFor(count)) count *= 2;
        RebuildAt(count);
    }

    // Makes the key present with the value 1 (the set form). Returns false
    // and changes nothing when the key is present already.
    bool Insert(K key) { return Insert(key, static_cast<V>(1)); }

    // Makes the key present with that value. Returns false and changes
    // nothing (the value included) when the key is present already.
    bool Insert(K key, const V& value) {
        KZR_VERIFY(key != kEmptyKey, "the key 0x%X marks empty slots and cannot be stored", key);
        if (m_bucket_count == 0) Rehash(0);
        UInt32 at = ProbeForInsert(key);
        if (m_slots[at].key == key) return false;
        if (m_element_count >= LimitFor(m_bucket_count)) {
            Rehash(0);
            at = ProbeForInsert(key);
        } else if (!IsErasedSlot(at) &&
                   Int64{m_element_count} + m_erased_count >= LimitFor(m_bucket_count)) {
            // Erased slots fill the table: rebuild at the same size to drop them.
            RebuildAt(m_bucket_count);
            at = ProbeForInsert(key);
        }
        if (IsErasedSlot(at)) ForgetErased(at);
        m_slots[at].key = key;
        m_slots[at].value = value;
        ++m_element_count;
        return true;
    }

    // The key's value, or null when it is absent.
    V* Find(K key) {
        const UInt32 at = ProbeForFind(key);
        return at == kNone ? nullptr : &m_slots[at].value;
    }
    const V* Find(K key) const { return const_cast<HashTableProbing*>(this)->Find(key); }
    bool Contains(K key) const { return Find(key) != nullptr; }

    // Removes the key; false when it was absent. Its slot becomes an erased
    // slot: empty, but not the end of a probe.
    bool Erase(K key) {
        const UInt32 at = ProbeForFind(key);
        if (at == kNone) return false;
        if (m_erased.size() == 0) m_erased.Resize((m_bucket_count + 63) / 64);
        m_erased[at / 64] |= UInt64{1} << (at % 64);
        ++m_erased_count;
        m_slots[at].key = kEmptyKey;
        m_slots[at].value = V{};
        --m_element_count;
        return true;
    }

    // Removes every entry; the bucket count stays.
    void Clear() {
        for (UInt32 i = 0; i < m_bucket_count; ++i) m_slots[i] = Slot{kEmptyKey, V{}};
        m_element_count = 0;
        DropErased();
    }

    UInt32 GetBucketCount() const { return m_bucket_count; }
    Int32 GetElementCount() const { return m_element_count; }
    const Slot& GetSlot(UInt32 index) const { return m_slots[index]; }
    // True for a slot emptied by Erase, which a probe must pass over.
    bool IsErased(UInt32 index) const { return IsErasedSlot(index); }

    // Calls f(key, value) for every entry, in slot order.
    template <class F>
    void ForEach(F&& f) const {
        for (UInt32 i = 0; i < m_bucket_count; ++i) {
            if (m_slots[i].key != kEmptyKey) f(m_slots[i].key, m_slots[i].value);
        }
    }

private:
    static constexpr UInt32 kNone = 0xFFFFFFFFu;

    // Inserting stops growing the table once the element count reaches this.
    static Int64 LimitFor(UInt64 bucket_count) { return static_cast<Int64>(bucket_count / 2) - 1; }

    bool IsErasedSlot(UInt32 index) const {
        return m_erased_count != 0 && (m_erased[index / 64] >> (index % 64) & 1) != 0;
    }

    void ForgetErased(UInt32 index) {
        m_erased[index / 64] &= ~(UInt64{1} << (index % 64));
        --m_erased_count;
    }

    void DropErased() {
        m_erased.Clear();
        m_erased_count = 0;
    }

    // The slot holding the key, or kNone.
    UInt32 ProbeForFind(K key) const {
        if (m_bucket_count == 0 || key == kEmptyKey) return kNone;
        const UInt32 mask = m_bucket_count - 1;
        const Slot* slots = &m_slots[0];
        UInt32 at = key & mask;
        for (UInt32 i = 1;; ++i) {
            const K found = slots[at].key;
            if (found == key) return at;
            if (found == kEmptyKey && !IsErasedSlot(at)) return kNone;
            at = (at + i) & mask;
        }
    }

    // The slot holding the key, else the first erased or empty slot of its
    // probe: where it is to be stored.
    UInt32 ProbeForInsert(K key) const {
        const UInt32 mask = m_bucket_count - 1;
        const Slot* slots = &m_slots[0];
        UInt32 at = key & mask;
        UInt32 first_erased = kNone;
        for (UInt32 i = 1;; ++i) {
            const K found = slots[at].key;
            if (found == key) return at;
            if (found == kEmptyKey) {
                if (!IsErasedSlot(at)) return first_erased != kNone ? first_erased : at;
                if (first_erased == kNone) first_erased = at;
            }
            at = (at + i) & mask;
        }
    }

    // Moves every entry into a new array of `count` slots, in the order of
    // the old slots.
    void RebuildAt(UInt64 count) {
        // The slot array reports sizes past its maximum itself; a count that
        // does not even fit the 32-bit bucket count is refused the same way.
        if (count > 0xFFFFFFFFu) {
            Common::ReportText<StorageCapacityException>(KZR_SITE("bucket_count <= 0xFFFFFFFF", "Rehash"),
                                                         "required buffer exceeds maximum size");
        }
        FlexVector<Slot, 0> slots;
        slots.Resize(static_cast<UInt32>(count));
        for (UInt32 i = 0; i < count; ++i) slots[i].key = kEmptyKey;

        const UInt32 mask = static_cast<UInt32>(count) - 1;
        for (UInt32 j = 0; j < m_bucket_count; ++j) {
            const Slot& old = m_slots[j];
            if (old.key == kEmptyKey) continue;
            UInt32 at = old.key & mask;
            for (UInt32 i = 1; slots[at].key != kEmptyKey; ++i) at = (at + i) & mask;
            slots[at] = old;
        }
        m_slots.Swap(slots);
        m_bucket_count = static_cast<UInt32>(count);
        DropErased();
    }

    UInt32 m_bucket_count = 0;
    Int32 m_element_count = 0;
    FlexVector<Slot, 0> m_slots;
    // One bit per slot for the slots emptied by Erase; no block until the
    // first Erase after a rebuild.
    UInt32 m_erased_count = 0;
    FlexVector<UInt64, 0> m_erased;
};

}  // namespace kzr
