#include "SDF/SharedResourceRegistry.h"

#include <utility>

#include "SDF/Obj.h"

namespace kzr::SDF {
namespace {

// Ages start below this bound when the eviction pass looks for the lowest.
constexpr Int64 kAgeBound = 10000000;

}  // namespace

SharedResourceRegistry::~SharedResourceRegistry() { Clear(); }

Obj* SharedResourceRegistry::KeyOf(Obj* obj, bool load) {
    if (!obj) return nullptr;
    return obj->IsIndirect() ? obj->Resolve(load) : obj;
}

const Obj* SharedResourceRegistry::KeyOf(const Obj* obj) {
    if (!obj) return nullptr;
    return obj->IsIndirect() ? obj->Resolve(false) : obj;
}

const ResourceHandle& SharedResourceRegistry::Insert(SharedResource* resource, Obj* key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto found = m_entries.find(key);
    if (found != m_entries.end()) return found->second.m_anchor;
    if (m_entries.size() > kSoftLimit) EvictOne();
    Entry& entry = m_entries[key];
    entry.m_anchor.m_impl = resource;
    entry.m_age = 1;
    m_count.store(static_cast<UInt32>(m_entries.size()), std::memory_order_relaxed);
    return entry.m_anchor;
}

void SharedResourceRegistry::EvictOne() {
    auto victim = m_entries.end();
    Int64 lowest = kAgeBound;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        Entry& entry = it->second;
        if (entry.m_anchor.m_next) continue;  // in use
        --entry.m_age;
        if (entry.m_age < lowest) {  // a tie keeps the first in key order
            lowest = entry.m_age;
            victim = it;
        }
    }
    if (victim == m_entries.end()) return;
    SharedResource* resource = victim->second.m_anchor.m_impl;
    victim->second.m_anchor.m_impl = nullptr;
    m_entries.erase(victim);
    m_count.store(static_cast<UInt32>(m_entries.size()), std::memory_order_relaxed);
    delete resource;
}

SharedResourceRegistry::Entry* SharedResourceRegistry::Lookup(const Obj* key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) return nullptr;
    found->second.m_age = 1;
    return &found->second;
}

void SharedResourceRegistry::Erase(const Obj* obj) {
    // Every released object of the document comes here; most documents
    // register nothing.
    if (m_count.load(std::memory_order_relaxed) == 0) return;
    const Obj* key = KeyOf(obj);
    if (!key) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) return;
    ResourceHandle& anchor = found->second.m_anchor;
    const bool idle = anchor.UnlinkNoLock();
    SharedResource* resource = anchor.m_impl;
    anchor.m_impl = nullptr;
    m_entries.erase(found);
    m_count.store(static_cast<UInt32>(m_entries.size()), std::memory_order_relaxed);
    // In use: the users keep it, and the last of them deletes it.
    if (idle) delete resource;
}

void SharedResourceRegistry::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Taken out whole, so that a destructor that reaches the registry
    // (through handles the resource holds) finds it empty.
    Map entries;
    entries.swap(m_entries);
    m_count.store(0, std::memory_order_relaxed);
    for (auto& item : entries) {
        const ResourceHandle& anchor = item.second.m_anchor;
        for (const ResourceHandle* user = anchor.m_next; user; user = user->m_next) {
            user->m_impl = nullptr;
        }
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        SharedResource* resource = it->second.m_anchor.m_impl;
        it->second.m_anchor.m_impl = nullptr;
        delete resource;
    }
}

UInt32 SharedResourceRegistry::Size() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<UInt32>(m_entries.size());
}

}  // namespace kzr::SDF
