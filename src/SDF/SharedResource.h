#pragma once
// Resources shared between the users of one COS object: fonts, colour
// spaces, functions and shadings are built once per object and shared.
//
// kzr::SDF::SharedResource is the base of every shared implementation.
// kzr::SDF::ResourceHandle is what users hold: a plain value of four fields
// that joins the resource's sharing chain, the doubly linked list of every
// (non-borrowed) handle on the resource. The resource lives while its chain
// is not empty; the release of the last handle deletes it. A resource in a
// document's registry (SharedResourceRegistry.h) has the registry's anchor
// handle at the head of its chain, so it outlives its last user until the
// registry evicts, erases or clears it.
//
// Every chain change happens under the resource mutex of the resource's
// document (SDFDocImpl::m_caches.m_resource_mutex, recursive: deleting a
// resource releases the handles it holds itself); a resource without a
// document is never locked. Lock order: the object-load mutex before the resource
// mutex; the handles here resolve references before they lock.
//
// A borrowed handle refers to a resource without taking part in its chain:
// it never links, unlinks or deletes (process-wide resources that nothing
// owns). Copies of a borrowed handle are borrowed.
//
// Nothing here reports an error of its own; Register may pass on a failure
// to load the resource's object.
#include <mutex>

#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class SharedResourceRegistry;

class SharedResource {
public:
    virtual ~SharedResource();

    // The COS object the resource was built from.
    virtual Obj* GetSDFObj() const = 0;
    // The document the resource belongs to; null for none.
    virtual SDFDoc* GetDoc() const = 0;

protected:
    SharedResource() noexcept = default;
    SharedResource(const SharedResource&) noexcept = default;
    SharedResource& operator=(const SharedResource&) noexcept = default;
};

class ResourceHandle {
public:
    // An empty handle.
    ResourceHandle() noexcept = default;
    // Shares the source's resource, right after it in the chain; a borrowed
    // source gives a borrowed copy.
    ResourceHandle(const ResourceHandle& other);
    // Releases the old resource (deleting it when this was its last handle)
    // and shares the other's. Assigning a borrowed handle to an empty or
    // borrowed one takes no lock.
    ResourceHandle& operator=(const ResourceHandle& other);
    // Releases the resource.
    ~ResourceHandle();

    // A borrowed handle on a resource that nothing here may delete.
    static ResourceHandle MakeBorrowed(SharedResource* resource) noexcept;

    // Makes this fresh (empty) handle share the other's resource, linked
    // right after it. An old resource of this handle is not released.
    void LinkAfter(const ResourceHandle& other);

    // Links this empty handle to the resource registered for obj (a
    // reference is resolved without loading: an unloaded object has none).
    // Nothing for a null object, one without document, or no entry; the
    // caller tests Get() afterwards.
    void AttachRegistered(Obj* obj);

    // Enters a newly built resource into the registry of its object's
    // document and links this empty handle to the entry. False when the
    // object has no document: nothing changes and the resource stays the
    // caller's (see OwnAlone). True: the resource belongs to the registry;
    // when another resource was registered for the object first, the handle
    // shares that one and the new resource is deleted.
    bool Register(SharedResource* resource);

    // Makes this empty handle the only holder of a resource outside any
    // registry; its release deletes it.
    void OwnAlone(SharedResource* resource) noexcept;

    // Drops the resource: unlinks this handle and deletes the resource when
    // the handle was alone in its chain. An empty handle takes no lock; a
    // borrowed one changes nothing.
    void Release();

    SharedResource* Get() const noexcept { return m_impl; }
    bool IsEmpty() const noexcept { return m_impl == nullptr; }
    bool IsBorrowed() const noexcept { return m_borrowed; }
    // The neighbours in the chain (meaningless for an empty handle).
    const ResourceHandle* Prev() const noexcept { return m_prev; }
    const ResourceHandle* Next() const noexcept { return m_next; }

private:
    friend class SharedResourceRegistry;

    // Places this handle right after x in x's chain.
    void LinkAfterNoLock(const ResourceHandle& x) const noexcept;
    // Takes this handle out of its chain; true when it was alone.
    bool UnlinkNoLock() const noexcept;
    // Release with the resource mutex held.
    void ReleaseNoLock();

    // The chain is bookkeeping shared by all its handles, changed through
    // any of them (also through the source of a copy); clearing the registry
    // empties every handle on its resources.
    mutable SharedResource* m_impl = nullptr;
    mutable const ResourceHandle* m_prev = nullptr;
    mutable const ResourceHandle* m_next = nullptr;
    bool m_borrowed = false;
};

// The resource mutex of a resource's document; null for none.
std::recursive_mutex* ResourceMutexOf(const SharedResource* resource);

}  // namespace kzr::SDF
