/*
 * Keeps resources alive through a doubly linked chain of handles instead of a reference count: a
 * handle with no neighbours is the last one, and its release deletes the resource. Copying,
 * assigning and releasing find the mutex through the resource's document, lock it, and leave the
 * pointer work to the NoLock methods, which expect it held. AttachRegistered and Register lock
 * through the registry instead and link behind the anchor they find there. Handles point at each
 * other, so copying links a new member into the chain and does not copy the neighbour pointers.
 */
#include "SDF/SharedResource.h"

#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SharedResourceRegistry.h"

namespace kzr::SDF {
namespace {

// Holds the resource mutexes of two handles (either may be null), locking
// once when they are the same. Both are taken together so that two threads
// assigning across the same two documents in opposite directions cannot
// deadlock.
class PairLock {
public:
    PairLock(std::recursive_mutex* first, std::recursive_mutex* second) {
        if (second == first) second = nullptr;
        if (first && second) {
            std::lock(*first, *second);
        } else if (first) {
            first->lock();
        } else if (second) {
            second->lock();
        }
        m_first = first;
        m_second = second;
    }
    ~PairLock() {
        if (m_second) m_second->unlock();
        if (m_first) m_first->unlock();
    }
    PairLock(const PairLock&) = delete;
    PairLock& operator=(const PairLock&) = delete;

private:
    std::recursive_mutex* m_first = nullptr;
    std::recursive_mutex* m_second = nullptr;
};

SharedResourceRegistry* RegistryOf(const Obj* obj) {
    SDFDoc* doc = obj ? obj->GetDoc() : nullptr;
    SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
    return impl ? &impl->m_caches.m_resources : nullptr;
}

}  // namespace

SharedResource::~SharedResource() = default;

std::recursive_mutex* ResourceMutexOf(const SharedResource* resource) {
    if (!resource) return nullptr;
    SDFDoc* doc = resource->GetDoc();
    SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
    return impl ? &impl->m_caches.m_resource_mutex : nullptr;
}

ResourceHandle::ResourceHandle(const ResourceHandle& other)
    : m_impl(other.m_impl), m_borrowed(other.m_borrowed) {
    if (!m_borrowed) LinkAfter(other);
}

ResourceHandle& ResourceHandle::operator=(const ResourceHandle& other) {
    if (this == &other) return *this;
    // Neither side has links to mend here, so two fields are all that changes. An owning handle
    // given a borrowed source goes on below, because it must first leave its chain.
    if (other.m_borrowed && (m_borrowed || !m_impl)) {
        m_borrowed = true;
        m_impl = other.m_impl;
        return *this;
    }
    PairLock lock(ResourceMutexOf(m_impl), ResourceMutexOf(other.m_impl));
    SharedResource* doomed = nullptr;
    if (m_impl && !m_borrowed && UnlinkNoLock()) doomed = m_impl;
    m_impl = other.m_impl;
    m_borrowed = other.m_borrowed;
    m_prev = m_next = nullptr;
    if (m_impl && !m_borrowed) LinkAfterNoLock(other);
    // Deleted only now: the old resource may own the other handle, whose
    // release then leaves this one linked to the new resource.
    if (doomed != m_impl) delete doomed;
    return *this;
}

ResourceHandle::~ResourceHandle() { Release(); }

ResourceHandle ResourceHandle::MakeBorrowed(SharedResource* resource) noexcept {
    ResourceHandle handle;
    handle.m_impl = resource;
    handle.m_borrowed = true;
    return handle;
}

void ResourceHandle::LinkAfter(const ResourceHandle& other) {
    PairLock lock(ResourceMutexOf(m_impl), ResourceMutexOf(other.m_impl));
    // Read again under the lock, because a registry Clear may have emptied the source; this handle
    // then stays empty and unlinked.
    m_impl = other.m_impl;
    if (m_impl && !m_borrowed) LinkAfterNoLock(other);
}

void ResourceHandle::AttachRegistered(Obj* obj) {
    SharedResourceRegistry* registry = RegistryOf(obj);
    if (!registry) return;
    // Resolved before the resource mutex is taken: the object-load mutex
    // comes first.
    const Obj* key = SharedResourceRegistry::KeyOf(static_cast<const Obj*>(obj));
    if (!key) return;
    // The old resource may belong to another document, so it goes before this registry's mutex is
    // taken.
    Release();
    // Held from the lookup to the link; otherwise an eviction could remove the entry in between.
    std::lock_guard<std::recursive_mutex> lock(registry->GetMutex());
    SharedResourceRegistry::Entry* entry = registry->Lookup(key);
    if (!entry) return;
    m_impl = entry->m_anchor.m_impl;
    if (m_impl && !m_borrowed) LinkAfterNoLock(entry->m_anchor);
}

bool ResourceHandle::Register(SharedResource* resource) {
    Obj* obj = resource ? resource->GetSDFObj() : nullptr;
    SharedResourceRegistry* registry = RegistryOf(obj);
    if (!registry) return false;
    Obj* key = SharedResourceRegistry::KeyOf(obj, true);
    Release();
    SharedResource* unused = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(registry->GetMutex());
        const ResourceHandle& anchor = registry->Insert(resource, key);
        m_impl = anchor.m_impl;
        if (m_impl != resource) unused = resource;  // another thread registered first
        if (m_impl && !m_borrowed) LinkAfterNoLock(anchor);
    }
    delete unused;
    return true;
}

// No neighbours and not borrowed is the state in which UnlinkNoLock answers true, so the next
// Release deletes the resource.
void ResourceHandle::OwnAlone(SharedResource* resource) noexcept {
    Release();
    m_impl = resource;
    m_prev = m_next = nullptr;
    m_borrowed = false;
}

void ResourceHandle::Release() {
    if (!m_impl) return;
    std::recursive_mutex* mutex = ResourceMutexOf(m_impl);
    if (!mutex) {
        ReleaseNoLock();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(*mutex);
    ReleaseNoLock();
}

void ResourceHandle::ReleaseNoLock() {
    if (!m_impl || m_borrowed) return;
    const bool alone = UnlinkNoLock();
    SharedResource* resource = m_impl;
    // Emptied before the delete, so that a Release reached again from the resource's destructor
    // returns at once.
    m_impl = nullptr;
    if (alone) delete resource;
}

// With a chain anchor, a, linking b after the anchor gives anchor, b, a. x.m_next is read before
// it is overwritten, or the rest of the chain would be lost.
void ResourceHandle::LinkAfterNoLock(const ResourceHandle& x) const noexcept {
    m_prev = &x;
    m_next = x.m_next;
    if (m_next) m_next->m_prev = this;
    x.m_next = this;
}

// Joins the two neighbours: anchor, b, a without b becomes anchor, a, and the answer is false. The
// answer is taken before the links are cleared.
bool ResourceHandle::UnlinkNoLock() const noexcept {
    if (m_prev) m_prev->m_next = m_next;
    if (m_next) m_next->m_prev = m_prev;
    const bool alone = !m_prev && !m_next;
    m_prev = m_next = nullptr;
    return alone;
}

}  // namespace kzr::SDF
