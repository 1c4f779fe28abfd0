#pragma once
// Cache identifiers and their invalidator: how a cache of data derived from
// a document's objects learns that the objects changed.
//
// A cache owns a kzr::SDF::CacheIdentifier naming the root object its data
// came from, and asks IsInvalid before it uses the data. The document's
// kzr::SDF::CacheInvalidator listens to the document's change tracker while
// an identifier is registered and keeps the change pairs in shared states;
// each identifier judges only the changes made since it was last found
// valid. The objects an identifier depends on (the references reachable
// from its root, less what its kind skips) are found once, on the first
// judgement that needs them.
//
// Locks: the invalidator's mutex guards its maps and states and is never
// held while objects are read or loaded, so a judgement may load objects.
// Changes arrive under the change tracker's lock, which is taken before
// the invalidator's mutex. An identifier is used by one thread at a time
// (its cache serialises its use); it may be unregistered from another
// thread when its root goes away.
//
// Objects are compared by address only. When an entry or a loaded object
// goes away, identifiers rooted at it lose their root (and answer invalid
// from then on), and the entry counts as changed as a whole, so a vanished
// entry's address is never read again and no cache keeps pointers into a
// released object.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "SDF/ChangeTracker.h"
#include "SDF/Obj.h"
#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

class CacheIdentifier;

class CacheInvalidator : public iChangeListener {
public:
    // The changes recorded since it was made; shared by the identifiers
    // that were registered or found valid while it was current.
    struct InvalidationState {
        // Joins the invalidator's live states (its mutex held).
        explicit InvalidationState(CacheInvalidator& owner);
        // Leaves them (its mutex held).
        ~InvalidationState();
        InvalidationState(const InvalidationState&) = delete;
        InvalidationState& operator=(const InvalidationState&) = delete;

        ChangeSet m_changes;
        CacheInvalidator* m_invalidator;
    };

    // Listens to tracker while identifiers are registered.
    explicit CacheInvalidator(ChangeTracker& tracker);
    // Identifiers still registered lose their root.
    ~CacheInvalidator() override;
    CacheInvalidator(const CacheInvalidator&) = delete;
    CacheInvalidator& operator=(const CacheInvalidator&) = delete;

    // Gives the identifier the current state (replacing an earlier one) and
    // indexes it by its root.
    void Register(CacheIdentifier& id);
    // Removes the identifier.
    void Unregister(CacheIdentifier& id);
    // The object goes away: identifiers rooted at it lose their root and are
    // removed; its entry (the object itself, or a direct object's owner)
    // counts as changed as a whole.
    void ForgetRoot(const Obj* object);
    // Adds the pair to every live state; nothing for a null entry or while
    // no identifier is registered.
    void RecordChange(const Indirect* indirect, const Obj* changed);
    // True when a change since the identifier was last found valid touches
    // an object it depends on, when it has no root (never had one, or it
    // went away), or when judging failed (after a warning). A false answer
    // forgets the judged changes for this identifier; a true one keeps them.
    bool IsInvalid(CacheIdentifier& id);
    // A copy of the identifier's dependencies, found first when not yet.
    ObjSet GetDependencies(CacheIdentifier& id);

    // iChangeListener (called under the change tracker's lock).
    void OnChange(const ChangePair& change) override;
    void OnObjectGone(const Obj* object) override;

    // For tests: registered identifiers and states that exist.
    UInt32 RegisteredCount() const;
    UInt32 LiveStateCount() const;
    bool IsListening() const;

private:
    friend class CacheIdentifier;
    using StatePtr = std::shared_ptr<InvalidationState>;

    // The current state, a new empty one when the current one has changes
    // (the mutex held).
    StatePtr GetCurrentState();
    void RecordChangeLocked(const Indirect* indirect, const Obj* changed);
    // Joins or leaves the tracker to match whether identifiers are
    // registered (m_listen_mutex held, m_mutex not).
    void UpdateListening();
    // Finds the dependencies of id into it, once.
    static void FindDependencies(CacheIdentifier& id);

    ChangeTracker& m_tracker;
    // Serialises joining and leaving the tracker; taken before m_mutex and
    // before the tracker's lock.
    mutable std::mutex m_listen_mutex;
    bool m_listening = false;

    mutable std::mutex m_mutex;
    std::map<CacheIdentifier*, StatePtr> m_states;
    std::set<std::pair<const Obj*, CacheIdentifier*>> m_by_root;
    std::set<InvalidationState*> m_live;
    StatePtr m_current;
};

// Names the root object a cache's data derives from and says which changes
// and which objects its data cannot depend on. Registered with the root's
// document's invalidator from construction to destruction; a root without
// a document registers nowhere and is always invalid.
class CacheIdentifier {
public:
    explicit CacheIdentifier(Obj* root);
    virtual ~CacheIdentifier();
    CacheIdentifier(const CacheIdentifier&) = delete;
    CacheIdentifier& operator=(const CacheIdentifier&) = delete;

    // True when the change cannot affect the cached data.
    virtual bool ShouldIgnore(const ChangePair& change) const;
    // Called by the dependency walk for each reference it meets: adds the
    // objects whose contents the walk must not enter.
    virtual void AddSkippedObjects(Obj& visited, ObjSet& skip) const;

    // IsInvalid of the invalidator the identifier is registered with; true
    // when there is none.
    bool IsInvalid();
    // The root; null once it went away.
    Obj* GetRoot() const;
    // The dependencies found so far (empty until a judgement needed them).
    const ObjSet& Dependencies() const noexcept { return m_dependencies; }

private:
    friend class CacheInvalidator;

    Obj* m_root;  // guarded by the invalidator's mutex once registered
    ObjSet m_dependencies;
    bool m_dependencies_found = false;
    std::atomic<CacheInvalidator*> m_invalidator{nullptr};
};

// The page-number cache's identifier, rooted at the catalog: no page is
// entered, nor any catalog value but "Pages".
class SkipPagesCacheIdentifier : public CacheIdentifier {
public:
    using CacheIdentifier::CacheIdentifier;
    void AddSkippedObjects(Obj& visited, ObjSet& skip) const override;
};

// A page's display cache, rooted at the page: its annotations, its rotation
// and the page tree's "Kids" and "Count" are neither entered nor changes
// that count, nor are other pages entered.
class DispCacheIdentifier : public CacheIdentifier {
public:
    using CacheIdentifier::CacheIdentifier;
    bool ShouldIgnore(const ChangePair& change) const override;
    void AddSkippedObjects(Obj& visited, ObjSet& skip) const override;
};

// Ignores every change: invalid only once its root went away.
class DummyObjectIdentifier : public CacheIdentifier {
public:
    using CacheIdentifier::CacheIdentifier;
    bool ShouldIgnore(const ChangePair& change) const override;
};

// The walk that finds an identifier's dependencies: every reference
// reachable from the root, the root always entered, skipped objects and
// references already found not entered. References are followed from a
// work list, so only direct nesting deepens the stack (bounded by
// kMaxNestingDepth).
class DependencyVisitor : public ContainerVisitor {
public:
    DependencyVisitor(const CacheIdentifier& id, ObjSet& dependencies);
    ~DependencyVisitor() override;

    // Walks from root.
    void Run(Obj& root);

    void Visit(Array& obj) override;
    void Visit(Dict& obj) override;
    void Visit(Stream& obj) override;
    void Visit(Indirect& obj) override;
    using ContainerVisitor::Visit;

private:
    void Enter(Indirect& obj, bool is_root);
    void VisitValue(Obj* value);

    const CacheIdentifier& m_id;
    ObjSet& m_dependencies;
    ObjSet m_skip;
    FlexVector<Indirect*, 0> m_pending;
};

}  // namespace kzr::SDF
