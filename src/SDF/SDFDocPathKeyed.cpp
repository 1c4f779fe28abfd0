// The path-keyed entries of a document (SDF/PathKeyedEntries.h): made on the
// first request for a place, kept until removed by number or until the
// document goes.
#include <memory>
#include <mutex>

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/DirectPath.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

namespace {
constexpr const char* kSourceFile = "SDF/SDFDocPathKeyed";
}  // namespace

Indirect* SDFDocImpl::GetPathKeyedEntry(Obj* place) {
    if (!place) Common::ReportText({"obj", __LINE__, kSourceFile, "GetPathKeyedEntry"}, "No object given");
    Indirect* owner = place->GetIndirect();
    if (!owner || owner->GetDocImpl() != this) {
        Common::ReportText({"owner && owner->GetDoc() == this", __LINE__, kSourceFile, "GetPathKeyedEntry"},
                           "The object does not belong to this document");
    }
    PathKey key;
    key.m_owner = owner;
    // The path is found before the table mutex is taken: finding it may load
    // the owner, and a load may ask the table for entries made in memory.
    // A failure creates nothing.
    if (!place->IsIndirect()) FindDirectPath(owner, place, key.m_path);

    std::lock_guard<std::mutex> lock(m_xref.GetMutex());
    PathKeyedEntries& registry = m_xref.PathKeyed();
    Indirect* entry = registry.Find(key);
    if (!entry) {
        entry = m_xref.NewPathKeyedEntryLocked();
        registry.InsertIfAbsent(key, entry);
    }
    if (!entry->IsLoaded()) {
        // An empty dictionary that does not count as a change: the entry
        // keeps the dirty and modified state it had.
        const bool was_dirty = entry->IsDirty();
        const bool was_modified = entry->IsModified();
        const UInt32 type = entry->GetEntryType();
        auto dict = std::make_unique<Dict>();
        try {
            entry->SetEntryType(Indirect::e_used);
            entry->SetMark(true);
            entry->SetRefObj(dict.get());
            dict.release();
        } catch (...) {
            entry->SetEntryType(type);
            if (!was_dirty) entry->ClearDirty();
            entry->SetModified(was_modified);
            throw;
        }
        if (!was_dirty) entry->ClearDirty();
        if (!was_modified) entry->ClearModified();
    }
    return entry;
}

bool SDFDocImpl::RemovePathKeyedEntry(UInt32 obj_num) {
    Indirect* entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_xref.GetMutex());
        Indirect* slot = m_xref.AtLocked(obj_num);
        // Only the registry's own entries: any other entry is referenced from
        // the object graph, which would be left pointing at nothing.
        if (!slot || !m_xref.PathKeyed().Contains(slot)) return false;
        m_xref.PathKeyed().Forget(slot);
        entry = m_xref.TakeSlotLocked(obj_num);
    }
    // Deleted outside the table mutex: its destructor leaves the registries.
    entry->SetDirty(true, nullptr);
    entry->ReleaseRefObj();
    delete entry;
    return true;
}

}  // namespace kzr::SDF
