/*
 * Keeps the entries of a document in two vectors that act as one number range: the main vector
 * answers for the low object numbers and the overflow vector for those that follow. An entry made
 * in memory takes the next number after both, is marked dirty and waits in the overflow vector
 * until MergeOverflow appends it at the slot its number names. Lookups try the main vector first
 * and take the mutex only for the rest. Each slot owns its entry, so Clear merges first and then
 * deletes everything through the main vector.
 */
#include "SDF/XRefTable.h"

#include <algorithm>
#include <memory>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {

XRefTable::XRefTable(SDFDocImpl* doc) : m_doc(doc) {}

XRefTable::~XRefTable() { Clear(); }

UInt32 XRefTable::CombinedSize() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return NextOverflowNumberLocked();
}

UInt32 XRefTable::NextOverflowNumberLocked() const {
    const UInt64 next = UInt64{m_entries.size()} + m_overflow.size();
    // The highest number given out is 0xFFFFFFFE, which leaves a combined count of 0xFFFFFFFF, the
    // most MergeOverflow accepts.
    KZR_VERIFY(next < 0xFFFFFFFFu, "No object number is left after %llu entries",
               static_cast<unsigned long long>(next));
    return static_cast<UInt32>(next);
}

Indirect* XRefTable::At(UInt32 obj_num) const {
    const UInt32 main = m_entries.size();
    if (obj_num < main) return m_entries[obj_num];
    // AtLocked tests the main vector again, so an entry merged before the lock was gained is still
    // found.
    std::lock_guard<std::mutex> lock(m_mutex);
    return AtLocked(obj_num);
}

Indirect* XRefTable::AtLocked(UInt32 obj_num) const noexcept {
    if (obj_num < m_entries.size()) return m_entries[obj_num];
    // With 10 main entries, object 12 is overflow slot 2. The subtraction cannot wrap, as smaller
    // numbers returned above.
    const UInt64 extra = UInt64{obj_num} - m_entries.size();
    return extra < m_overflow.size() ? m_overflow[static_cast<UInt32>(extra)] : nullptr;
}

Indirect* XRefTable::Front() const {
    if (!m_entries.empty()) return m_entries[0];
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overflow.empty() ? nullptr : m_overflow[0];
}

void XRefTable::Set(UInt32 obj_num, Indirect* entry) {
    KZR_VERIFY(obj_num < m_entries.size(), "Slot %u is beyond the table of %u entries", obj_num,
               m_entries.size());
    m_entries[obj_num] = entry;
}

void XRefTable::PushBack(Indirect* entry) {
    // Null is accepted and appends an empty slot.
    KZR_VERIFY(entry == nullptr || entry->GetObjNum() == m_entries.size(),
               "Entry %u appended as object %u", entry ? entry->GetObjNum() : 0u,
               m_entries.size());
    m_entries.PushBack(entry);
}

void XRefTable::MergeOverflow() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_overflow.empty()) return;
    const UInt64 total = UInt64{m_entries.size()} + m_overflow.size();
    KZR_VERIFY(total <= 0xFFFFFFFFu, "The table cannot hold %llu entries",
               static_cast<unsigned long long>(total));
    // Room first, so that no entry is lost when growing fails.
    if (total > m_entries.capacity()) {
        // At least doubling spares a reallocation at each small merge: 100 entries in a full
        // vector plus 3 from the overflow reserve 200, not 103.
        m_entries.Reserve(static_cast<UInt32>(std::max<UInt64>(total, 2 * UInt64{m_entries.size()})));
    }
    for (Indirect* e : m_overflow) m_entries.PushBack(e);
    m_overflow.Clear();
}

void XRefTable::Resize(UInt64 n) {
    if (n > m_entries.size()) {
        KZR_VERIFY(n <= kMaxXRefSize, "Cross-reference table of %llu entries exceeds the limit of %u",
                   static_cast<unsigned long long>(n), kMaxXRefSize);
        // Adding empty slots before the merge would shift the overflow entries away from their
        // numbers.
        MergeOverflow();
        // The merged entries stay even when they reach past n: cutting them
        // off would lose entries that nobody else holds.
        if (n > m_entries.size()) m_entries.Resize(static_cast<UInt32>(n));  // empty slots
    } else if (n < m_entries.size()) {
        m_entries.Resize(static_cast<UInt32>(n));  // entries beyond are not deleted here
    }
}

void XRefTable::Reserve(UInt64 n) {
    if (n <= m_entries.capacity()) return;
    KZR_VERIFY(n <= kMaxXRefSize, "Cross-reference table of %llu entries exceeds the limit of %u",
               static_cast<unsigned long long>(n), kMaxXRefSize);
    m_entries.Reserve(static_cast<UInt32>(n));
}

void XRefTable::Clear() {
    // The places are named by entries about to go.
    m_path_keyed.Clear();
    // Takes the mutex, which is not recursive, so the caller of Clear must not hold it.
    MergeOverflow();
    // Objects first: a loaded object may refer to any entry, and releasing
    // it asks each value whether it is a reference.
    for (Indirect* e : m_entries) {
        if (e) e->ReleaseRefObj();
    }
    for (Indirect*& e : m_entries) {
        Indirect* doomed = e;
        // Emptied before the delete, so that a lookup made during destruction finds null and not a
        // dying entry.
        e = nullptr;
        delete doomed;
    }
    m_entries.Clear();
    m_dirty.Clear();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fallback_font = nullptr;
        m_dummy_page = nullptr;
    }
}

Indirect* XRefTable::FallbackFontEntry() {
    if (m_fallback_font) return m_fallback_font;
    // Free, dirty and modified: savers leave it out.
    m_fallback_font = NewOverflowEntryLocked();
    return m_fallback_font;
}

Indirect* XRefTable::NewPathKeyedEntryLocked() { return NewOverflowEntryLocked(); }

Indirect* XRefTable::NewOverflowEntryLocked() {
    const UInt32 number = NextOverflowNumberLocked();
    // Room comes before the entry is registered, so that the append after MarkDirty has no need to
    // allocate.
    m_overflow.Reserve(m_overflow.size() + 1);
    auto entry = std::make_unique<Indirect>(m_doc, nullptr, 0, number, 0,
                                            Indirect::kDirty | Indirect::kModified);
    m_dirty.MarkDirty(entry.get());
    m_overflow.PushBack(entry.get());
    return entry.release();
}

// The slot itself stays, because removing it would renumber every entry behind it.
Indirect* XRefTable::TakeSlotLocked(UInt32 obj_num) {
    Indirect* entry = nullptr;
    if (obj_num < m_entries.size()) {
        std::swap(entry, m_entries[obj_num]);
    } else if (const UInt64 extra = UInt64{obj_num} - m_entries.size(); extra < m_overflow.size()) {
        std::swap(entry, m_overflow[static_cast<UInt32>(extra)]);
    }
    return entry;
}

bool XRefTable::IsMadeInMemory(const Indirect* entry) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null is ruled out first: both members are null until their entries exist and would match it.
    return entry != nullptr && (entry == m_fallback_font || entry == m_dummy_page);
}

// The entry must have left its old slot, or Clear would delete it twice.
void XRefTable::ReturnToOverflow(Indirect* entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    KZR_VERIFY(entry && (entry == m_fallback_font || entry == m_dummy_page),
               "Only an entry made in memory goes to the overflow area");
    const UInt32 number = NextOverflowNumberLocked();
    // Growing first means a failed allocation leaves the entry with its old number.
    m_overflow.Reserve(m_overflow.size() + 1);
    entry->SetObjNum(number);
    m_overflow.PushBack(entry);
}

DummyPage* XRefTable::DummyPageEntryLocked() {
    if (m_dummy_page) return m_dummy_page;
    const UInt32 number = NextOverflowNumberLocked();
    m_overflow.Reserve(m_overflow.size() + 1);
    auto entry = std::make_unique<DummyPage>(m_doc, nullptr, 0, number, 0,
                                             Indirect::kDirty | Indirect::kModified);
    m_dirty.MarkDirty(entry.get());
    m_overflow.PushBack(entry.get());
    // Ownership passes to the overflow slot; this member only remembers the entry for later calls.
    m_dummy_page = entry.release();
    return m_dummy_page;
}

}  // namespace kzr::SDF
