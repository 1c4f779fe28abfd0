#pragma once
// The document's change tracker: every object change that marks an entry
// dirty is handed, as the pair (entry, changed object), to each registered
// listener. Caches derived from a document's objects register a listener and
// later judge the changes they were given.
//
// Recording is off while no listener is registered: RecordChange then costs
// one atomic read. Listeners are called under the tracker's change lock and
// must not call back into the tracker. Pairs are compared by address only and
// never dereferenced here.
#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "Common/Types.h"

namespace kzr::SDF {

class Indirect;
class Obj;

// (the entry that changed, the object inside it that was changed); the
// changed object is null when the entry changed as a whole.
struct ChangePair {
    const Indirect* indirect;
    const Obj* changed;
};

// First by the entry's address, then by the changed object's address; a null
// changed object sorts before every other change of the same entry.
struct ChangePairLess {
    bool operator()(const ChangePair& a, const ChangePair& b) const;
};

using ChangeSet = std::set<ChangePair, ChangePairLess>;

class iChangeListener {
public:
    virtual ~iChangeListener();
    // Called under the change lock for every recorded change.
    virtual void OnChange(const ChangePair& change) = 0;
    // Called under the change lock when an entry is destroyed or a loaded
    // object is released; the object's address may be reused afterwards.
    virtual void OnObjectGone(const Obj* object);
};

// A listener that keeps the changes as an ordered set; an equal pair is kept
// once. Pairs naming an object that went away are dropped, so that a new
// object at the same address is not taken for the old one.
class ChangeLog : public iChangeListener {
public:
    void OnChange(const ChangePair& change) override;
    void OnObjectGone(const Obj* object) override;

    // Only while the tracker cannot call in (no concurrent changes), or under
    // the tracker's lock (ChangeTracker::WithLock).
    const ChangeSet& Changes() const { return m_changes; }
    void ClearChanges() { m_changes.clear(); }

private:
    ChangeSet m_changes;
};

class ChangeTracker {
public:
    ChangeTracker() = default;
    ChangeTracker(const ChangeTracker&) = delete;
    ChangeTracker& operator=(const ChangeTracker&) = delete;

    // A listener is registered once; registering it again does nothing. It
    // must stay alive until Unregister returns.
    void Register(iChangeListener* listener);
    void Unregister(iChangeListener* listener);

    // The recording counter: the number of registered listeners, zero while
    // recording is off.
    UInt32 RecordingCount() const { return m_recording.load(std::memory_order_acquire); }

    // Nothing when the entry is null or recording is off.
    void RecordChange(const Indirect* indirect, const Obj* changed);
    // Tells every listener that the object goes away.
    void ForgetObject(const Obj* object);

    // Runs f() under the change lock.
    template <class F>
    void WithLock(F&& f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        f();
    }

private:
    std::mutex m_mutex;
    std::vector<iChangeListener*> m_listeners;
    std::atomic<UInt32> m_recording{0};
};

}  // namespace kzr::SDF
