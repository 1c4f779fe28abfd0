#pragma once
// kzr::SDF::SharedResourceRegistry: a document's map from COS object to the
// one shared resource built from it (SharedResource.h). Each entry holds an
// anchor handle at the head of the resource's chain and an age.
//
// Keys are object addresses; a reference is resolved first, so the key is
// the direct object. An entry is idle when no handle but its anchor is on
// the resource. Above kSoftLimit entries every insertion evicts the idle
// entry idle for the most insertions (the first in key order among equals),
// so idle resources stay few; entries in use are never evicted.
//
// Every operation takes the document's resource mutex (recursive, so
// callers may hold it already). Resources are deleted with the mutex held;
// their destructors may release handles on other resources of the document.
#include <atomic>
#include <map>
#include <mutex>

#include "Common/Types.h"
#include "SDF/Obj.h"
#include "SDF/SharedResource.h"

namespace kzr::SDF {

class SharedResourceRegistry {
public:
    // Entries kept before idle ones are evicted.
    static constexpr UInt32 kSoftLimit = 20;

    struct Entry {
        ResourceHandle m_anchor;
        Int64 m_age = 1;
    };

    explicit SharedResourceRegistry(std::recursive_mutex& mutex) noexcept : m_mutex(mutex) {}
    // Clears the registry.
    ~SharedResourceRegistry();
    SharedResourceRegistry(const SharedResourceRegistry&) = delete;
    SharedResourceRegistry& operator=(const SharedResourceRegistry&) = delete;

    // The key of obj: a reference's target (loaded when load is set; null
    // when it is not loaded), else obj itself.
    static Obj* KeyOf(Obj* obj, bool load);
    // The same, never loading.
    static const Obj* KeyOf(const Obj* obj);

    // Find-or-insert under key (KeyOf the resource's object): an existing
    // entry is answered unchanged; otherwise, above kSoftLimit entries, one
    // idle entry may be evicted, and a new entry anchors the resource with
    // age 1. Answers the entry's anchor.
    const ResourceHandle& Insert(SharedResource* resource, Obj* key);
    // The entry of key with its age reset to 1, or null.
    Entry* Lookup(const Obj* key);
    // Removes the entry of obj (a reference resolved without loading) and
    // releases its anchor: the resource goes now when idle, else with its
    // last user.
    void Erase(const Obj* obj);
    // Empties every handle on every registered resource, removes all
    // entries, then deletes the resources, the last collected first.
    void Clear();

    UInt32 Size() const;
    std::recursive_mutex& GetMutex() const noexcept { return m_mutex; }

private:
    // Evicts the idle entry of lowest age after lowering every idle age.
    void EvictOne();

    using Map = std::map<const Obj*, Entry, std::less<const Obj*>,
                         ObjBlockAllocator<std::pair<const Obj* const, Entry>>>;

    std::recursive_mutex& m_mutex;
    Map m_entries;
    // The entry count, read without the mutex by Erase's quick exit.
    std::atomic<UInt32> m_count{0};
};

}  // namespace kzr::SDF
