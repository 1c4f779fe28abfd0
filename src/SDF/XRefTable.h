#pragma once
// The cross-reference table of a document: one kzr::SDF::Indirect per object
// number, owned by the table.
//
// Object n lives in slot n of the main vector; a slot may be empty. Slot 0
// is never a real object: its entry is free with generation 65535, its
// object is the trailer, and its offset field heads the free list, which is
// threaded through the offset fields of the free entries (0 ends it).
//
// The main vector is read without a lock; the operations that grow or
// rebuild it take none either: callers that share a document serialise
// them. Entries made while other threads may be holding slots (the fallback
// font, the page placeholder) go to the overflow area under the table mutex
// and move into the main vector at the next MergeOverflow. The dirty-object
// registry beside the entries lists every entry that carries the dirty bit.
#include <mutex>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "SDF/DirtyObjectRegistry.h"
#include "SDF/PathKeyedEntries.h"

namespace kzr::SDF {

class Indirect;
class DummyPage;
class SDFDocImpl;

class XRefTable {
public:
    explicit XRefTable(SDFDocImpl* doc);
    // Clear: every loaded object, then every entry, goes.
    ~XRefTable();
    XRefTable(const XRefTable&) = delete;
    XRefTable& operator=(const XRefTable&) = delete;

    // Entries of the main vector (the overflow area not counted).
    UInt32 size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }
    // Main vector and overflow area together.
    UInt32 CombinedSize() const;

    // Slot n of the main vector, or null beyond it; no lock, no overflow.
    Indirect* Get(UInt32 obj_num) const noexcept {
        return obj_num < m_entries.size() ? m_entries[obj_num] : nullptr;
    }
    // Slot n of the main vector, else of the overflow area (under the table
    // mutex); null beyond both.
    Indirect* At(UInt32 obj_num) const;
    // The same; the caller holds the table mutex.
    Indirect* AtLocked(UInt32 obj_num) const noexcept;
    // Object 0's entry: the first slot of the main vector, else of the
    // overflow area; null when both are empty.
    Indirect* Front() const;
    // Stores an entry into slot n of the main vector (n below size()).
    // Whatever was there is not deleted: the caller has dealt with it.
    void Set(UInt32 obj_num, Indirect* entry);
    // Appends an entry to the main vector; its number must be size().
    void PushBack(Indirect* entry);

    // Appends every overflow slot, in order, to the main vector.
    void MergeOverflow();
    // Grows with empty slots to n entries, merging the overflow area first
    // (whose entries stay, should they reach past n); or truncates to n
    // entries, without deleting the entries cut off. A growing n is checked
    // against kMaxXRefSize before anything is allocated.
    void Resize(UInt64 n);
    // Reserves room for n entries of the main vector (checked as Resize).
    void Reserve(UInt64 n);
    // Deletes every loaded object (without loading any), then every entry;
    // the dirty-object registry is emptied and the fallback font and page
    // placeholder are forgotten.
    void Clear();

    void MarkDirty(const Indirect* entry) { m_dirty.MarkDirty(entry); }
    void UnmarkDirty(const Indirect* entry) { m_dirty.UnmarkDirty(entry); }
    void ForgetDirty(const Indirect* entry) { m_dirty.Forget(entry); }
    const DirtyObjectRegistry& Dirty() const noexcept { return m_dirty; }
    // Entries of the registry whose mark is cleared.
    UInt32 UnmarkedCount() const noexcept { return m_dirty.UnmarkedCount(); }

    // The fallback font entry, created on first use as a free, dirty,
    // modified entry numbered after every existing slot and placed in the
    // overflow area. The caller holds the table mutex.
    Indirect* FallbackFontEntry();
    // The page placeholder's entry, created on first use the same way
    // (without a target: the document gives it its page). The caller holds
    // the table mutex.
    DummyPage* DummyPageEntryLocked();

    // A new path-keyed entry: free, dirty and modified, numbered after every
    // existing slot, placed in the overflow area, without a target and not
    // yet in the registry. The caller holds the table mutex.
    Indirect* NewPathKeyedEntryLocked();
    // Takes the entry out of slot n (of the main vector or the overflow
    // area) and leaves the slot empty; null when it was empty already. The
    // entry is not deleted. The caller holds the table mutex.
    Indirect* TakeSlotLocked(UInt32 obj_num);
    // The places answered by SDFDocImpl::GetPathKeyedEntry.
    PathKeyedEntries& PathKeyed() noexcept { return m_path_keyed; }
    const PathKeyedEntries& PathKeyed() const noexcept { return m_path_keyed; }

    // Whether the entry is the fallback font or the page placeholder (takes
    // the table mutex).
    bool IsMadeInMemory(const Indirect* entry) const;
    // Such an entry that a save took out of the main vector goes back to the
    // overflow area, numbered after every slot: the table keeps what it
    // hands out (takes the table mutex).
    void ReturnToOverflow(Indirect* entry);

    std::mutex& GetMutex() const noexcept { return m_mutex; }

    // The value after the file's last "startxref" (the header offset not
    // added); after a save, the cross-reference offset written.
    UInt64 m_startxref = 0;
    // The header offset: bytes in front of the file's header.
    UInt32 m_section_info = 0;

private:
    // The number of the next entry made in memory: CombinedSize(). The
    // caller holds the table mutex.
    UInt32 NextOverflowNumberLocked() const;
    // A free, dirty and modified entry without a target, numbered after
    // every slot, in the overflow area and the dirty-object registry. The
    // caller holds the table mutex.
    Indirect* NewOverflowEntryLocked();

    mutable std::mutex m_mutex;
    FlexVector<Indirect*> m_overflow;
    Indirect* m_fallback_font = nullptr;
    DummyPage* m_dummy_page = nullptr;
    SDFDocImpl* m_doc;
    FlexVector<Indirect*> m_entries;
    DirtyObjectRegistry m_dirty;
    PathKeyedEntries m_path_keyed;
};

}  // namespace kzr::SDF
