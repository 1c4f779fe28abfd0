#pragma once
// kzr::PDF::DispMemoryLists: display lists held in memory, keyed by their
// content object, for readers that do not go through a document's display
// cache: the fuzz target and the tests. A list is a run of ranges; a list
// may grow while it is read (Append from a writer thread, then Finish), and
// its reader waits for each range as it would for a display view.
//
// Refs: a raw ref value is accepted only when it was mapped (MapRef, or
// AddRef for an object's own address), so arbitrary bytes never reach an
// object pointer.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "PDF/DispCache/DispListReader.h"

namespace kzr::PDF {

class DispImageCache;

class DispMemoryLists final : public IDispListProvider {
public:
    DispMemoryLists();
    ~DispMemoryLists() override;

    // The finished list of a content object (page dictionary or stream).
    void SetList(SDF::Obj* key, std::vector<std::vector<UInt8>> ranges);
    // A list that is still being written: it ends with Finish, or fails with Fail.
    void StartList(SDF::Obj* key);
    void Append(SDF::Obj* key, std::vector<UInt8> range);
    void Finish(SDF::Obj* key);
    // The list's reader is told that caching failed once it has read what is there.
    void Fail(SDF::Obj* key);

    // raw stands for object in every list.
    void MapRef(UInt64 raw, SDF::Obj* object);
    // object stands for itself.
    void AddRef(SDF::Obj* object) { MapRef(reinterpret_cast<UInt64>(object), object); }

    // Gives the lists an image cache (memory only).
    void EnableImageCache();

    // Counts for tests.
    int GetReleaseCount() const noexcept { return m_releases; }
    int GetOpenCount() const noexcept { return m_opens; }

    // IDispListProvider.
    DispRecordSourcePtr OpenPage(const Page& page) override;
    DispRecordSourcePtr OpenObject(SDF::Obj* object, const Page* page) override;
    DispRecordSourcePtr OpenNested(SDF::Obj* object) override;
    void Release(IDispRecordSource& bottom) override;
    DispImageCache* GetImageCache() override { return mp_images.get(); }

    struct List;

private:
    DispRecordSourcePtr Open(SDF::Obj* object);
    List* Find(SDF::Obj* key) const;
    List& Get(SDF::Obj* key);

    mutable std::mutex m_mutex;
    std::condition_variable m_grown;
    std::map<const SDF::Obj*, std::unique_ptr<List>> m_lists;
    std::map<UInt64, SDF::Obj*> m_refs;
    std::unique_ptr<DispImageCache> mp_images;
    int m_releases = 0;
    int m_opens = 0;

    friend class DispMemorySource;
};

}  // namespace kzr::PDF
