/*
 * Decides whether a cache built from a tree of PDF objects is outdated. An identifier names the
 * tree's root and holds a state, shared with others that joined since the last change; live states
 * collect the changes the tracker reports. A judgement drops the changes the identifier ignores
 * and looks for the rest among its dependencies, which a visitor gathers once by walking from the
 * root. Losing the root or the invalidator makes an identifier invalid. Where both locks are
 * needed, m_listen_mutex is taken before m_mutex, and objects are read with m_mutex released.
 */
#include "SDF/CacheInvalidator.h"

#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Stream.h"

namespace kzr::SDF {
namespace {

// A judgement that keeps being overtaken by new changes gives up and
// answers invalid.
constexpr int kJudgeAttempts = 4;

// The "Type" name of a loaded dictionary or stream, else null.
const char* TypeOf(const Obj* obj) {
    if (!obj || !(obj->IsDict() || obj->IsStream())) return nullptr;
    Obj* type = const_cast<Obj*>(obj)->FindObj(Name("Type"));
    return type && type->IsName() ? type->GetName() : nullptr;
}

bool Is(const char* text, const char* expected) {
    // Null text matches nothing, so the result of TypeOf can be passed in unchecked.
    return text && std::strcmp(text, expected) == 0;
}

// The object of a reference met by the dependency walk, loaded; null for a
// free entry (which has none to read).
Obj* Loaded(Obj& visited) { return visited.IsFree() ? nullptr : visited.Resolve(true); }

// The value stored under key, as stored (a reference stays a reference);
// null when absent.
Obj* ValueOf(Obj& dict, const char* key) { return dict.FindObj(Name(key)); }

CacheInvalidator* InvalidatorOf(const Obj* root) {
    // A root without a document yields null; its identifier is then never registered and judges
    // invalid each time.
    SDFDoc* doc = root ? root->GetDoc() : nullptr;
    SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
    return impl ? &impl->m_caches.m_cache_invalidator : nullptr;
}

}  // namespace

// InvalidationState -----------------------------------------------------------

CacheInvalidator::InvalidationState::InvalidationState(CacheInvalidator& owner)
    : m_invalidator(&owner) {
    // The set holds raw pointers. States are created and dropped under m_mutex, so recording a
    // change can walk the set.
    owner.m_live.insert(this);
}

CacheInvalidator::InvalidationState::~InvalidationState() { m_invalidator->m_live.erase(this); }

// CacheInvalidator ------------------------------------------------------------

CacheInvalidator::CacheInvalidator(ChangeTracker& tracker) : m_tracker(tracker) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_current = std::make_shared<InvalidationState>(*this);
}

CacheInvalidator::~CacheInvalidator() {
    {
        std::lock_guard<std::mutex> listen(m_listen_mutex);
        if (m_listening) m_tracker.Unregister(this);
        m_listening = false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Identifiers may outlive the invalidator: cut loose here, they judge invalid and their
    // destructors do not call back.
    for (auto& item : m_states) {
        item.first->m_root = nullptr;
        item.first->m_invalidator.store(nullptr);
    }
    // Dying states erase themselves from m_live, so the holders are emptied while that set still
    // exists.
    m_states.clear();
    m_by_root.clear();
    m_current.reset();
}

// Call with m_mutex held. A state can be shared while it has no changes: A and B registered in a
// row share one, a change lands in it, and C, registered next, gets a fresh one.
CacheInvalidator::StatePtr CacheInvalidator::GetCurrentState() {
    if (!m_current->m_changes.empty()) m_current = std::make_shared<InvalidationState>(*this);
    return m_current;
}

// Call with m_listen_mutex held. m_mutex is let go before the tracker is called, because the
// tracker's callbacks take m_mutex while its own lock is held; the opposite order could deadlock.
void CacheInvalidator::UpdateListening() {
    bool want;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        want = !m_states.empty();
    }
    if (want == m_listening) return;
    if (want) {
        m_tracker.Register(this);
    } else {
        m_tracker.Unregister(this);
    }
    m_listening = want;
}

void CacheInvalidator::Register(CacheIdentifier& id) {
    std::lock_guard<std::mutex> listen(m_listen_mutex);
    // Listening first, so that no change made after the identifier is in
    // the map can be missed.
    if (!m_listening) {
        m_tracker.Register(this);
        m_listening = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The state given here is empty, so changes made before registration do not count against
        // the cache.
        m_states[&id] = GetCurrentState();
        if (id.m_root) m_by_root.emplace(id.m_root, &id);
        id.m_invalidator.store(this);
    }
}

void CacheInvalidator::Unregister(CacheIdentifier& id) {
    std::lock_guard<std::mutex> listen(m_listen_mutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id.m_root) m_by_root.erase({id.m_root, &id});
        m_states.erase(&id);
        id.m_invalidator.store(nullptr);
    }
    UpdateListening();
}

void CacheInvalidator::OnChange(const ChangePair& change) { RecordChange(change.indirect, change.changed); }

void CacheInvalidator::RecordChange(const Indirect* indirect, const Obj* changed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    RecordChangeLocked(indirect, changed);
}

void CacheInvalidator::RecordChangeLocked(const Indirect* indirect, const Obj* changed) {
    // With nobody registered there is nothing to judge, so the change is not kept.
    if (!indirect || m_states.empty()) return;
    const ChangePair pair{indirect, changed};
    for (InvalidationState* state : m_live) state->m_changes.insert(pair);
}

void CacheInvalidator::OnObjectGone(const Obj* object) { ForgetRoot(object); }

void CacheInvalidator::ForgetRoot(const Obj* object) {
    if (!object) return;
    // Called while an entry is destroyed or a loaded object released: the
    // object and its owner link are still intact. The tracker's lock is
    // held, so the tracker is left alone here; an empty invalidator leaves
    // it on the next Register or Unregister.
    //
    // The entry counts as changed as a whole: a vanished entry's other
    // changes are then never judged one by one, so its address is not read
    // again; an entry whose object was released may hold another one when
    // next read, and caches must not keep pointers into the old one.
    const Indirect* entry = object->GetIndirect();
    std::lock_guard<std::mutex> lock(m_mutex);
    RecordChangeLocked(entry, nullptr);
    // No buffer: this runs in destructors and must not fail.
    auto it = m_by_root.lower_bound({object, nullptr});
    // The null identifier in the search key sorts first, so the loop meets every identifier rooted
    // at this object. Each is unhooked completely and judges invalid from then on.
    while (it != m_by_root.end() && it->first == object) {
        CacheIdentifier* id = it->second;
        it = m_by_root.erase(it);
        id->m_root = nullptr;
        id->m_invalidator.store(nullptr);
        m_states.erase(id);
    }
}

// Copies the changes under the mutex, judges the copy, then accepts a valid verdict only if the
// state and its change count are the same. With 3 changes copied and 4 present afterwards it goes
// round again; after the fourth such round it answers invalid.
bool CacheInvalidator::IsInvalid(CacheIdentifier& id) {
    for (int attempt = 0; attempt < kJudgeAttempts; ++attempt) {
        const InvalidationState* state = nullptr;
        std::vector<ChangePair> changes;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_states.find(&id);
            if (!id.m_root || found == m_states.end()) return true;
            state = found->second.get();
            changes.assign(state->m_changes.begin(), state->m_changes.end());
        }
        // Judged without the mutex: reading the objects may load them.
        bool invalid = false;
        try {
            ObjSet relevant;
            const Indirect* whole = nullptr;
            for (const ChangePair& change : changes) {
                // Relies on the set ordering an entry's null change before its others: after (E,
                // null), the pair (E, X) is skipped without E being read. The initial null matches
                // nothing, as changes without an entry are not recorded.
                if (change.indirect == whole) continue;  // already judged as a whole
                if (!change.changed) whole = change.indirect;
                if (!id.ShouldIgnore(change)) relevant.insert(change.indirect);
            }
            if (!relevant.empty()) {
                // The walk may load many objects, so it waits until some change is not ignored.
                FindDependencies(id);
                for (const Obj* obj : relevant) {
                    if (id.m_dependencies.count(obj)) {
                        invalid = true;
                        break;
                    }
                }
            }
        } catch (const Common::Exception& e) {
            // A tree that cannot be read cannot be judged, so the cache counts as invalid.
            KZR_WARN("false", "%s", e.GetDescription().c_str());
            return true;
        }
        if (invalid) return true;  // the state stays until the cache is rebuilt
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looked up again, as the root may have gone while the mutex was free.
        auto found = m_states.find(&id);
        if (!id.m_root || found == m_states.end()) return true;
        // Changes recorded meanwhile were not judged: judge again.
        if (found->second.get() != state || state->m_changes.size() != changes.size()) continue;
        // Moves on to a state without changes, so the ones just judged are not judged again and
        // the old state can die with its last holder.
        found->second = GetCurrentState();
        return false;
    }
    return true;
}

ObjSet CacheInvalidator::GetDependencies(CacheIdentifier& id) {
    FindDependencies(id);
    return id.m_dependencies;
}

void CacheInvalidator::FindDependencies(CacheIdentifier& id) {
    if (id.m_dependencies_found) return;
    Obj* root = id.GetRoot();
    if (!root) return;
    // Filled locally and swapped in when complete: a walk that throws leaves nothing half done,
    // and the next call starts over.
    ObjSet found;
    DependencyVisitor walk(id, found);
    walk.Run(*root);
    id.m_dependencies.swap(found);
    id.m_dependencies_found = true;
}

UInt32 CacheInvalidator::RegisteredCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<UInt32>(m_states.size());
}

UInt32 CacheInvalidator::LiveStateCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Includes the current state, so the count is 1 with nothing registered.
    return static_cast<UInt32>(m_live.size());
}

bool CacheInvalidator::IsListening() const {
    std::lock_guard<std::mutex> listen(m_listen_mutex);
    return m_listening;
}

// CacheIdentifier -------------------------------------------------------------

CacheIdentifier::CacheIdentifier(Obj* root) : m_root(root) {
    if (CacheInvalidator* invalidator = InvalidatorOf(root)) invalidator->Register(*this);
}

CacheIdentifier::~CacheIdentifier() {
    if (CacheInvalidator* invalidator = m_invalidator.load()) invalidator->Unregister(*this);
}

// By default each change counts.
bool CacheIdentifier::ShouldIgnore(const ChangePair&) const { return false; }

void CacheIdentifier::AddSkippedObjects(Obj&, ObjSet&) const {}

bool CacheIdentifier::IsInvalid() {
    CacheInvalidator* invalidator = m_invalidator.load();
    return invalidator ? invalidator->IsInvalid(*this) : true;
}

Obj* CacheIdentifier::GetRoot() const {
    CacheInvalidator* invalidator = m_invalidator.load();
    if (!invalidator) return m_root;
    // ForgetRoot clears the root under the same mutex.
    std::lock_guard<std::mutex> lock(invalidator->m_mutex);
    return m_root;
}

// Narrows the walk to the page tree: a page skips itself, and a catalog skips its values other
// than Pages. The values are skipped as stored, so a reference is skipped without being followed.
void SkipPagesCacheIdentifier::AddSkippedObjects(Obj& visited, ObjSet& skip) const {
    Obj* obj = Loaded(visited);
    const char* type = TypeOf(obj);
    if (Is(type, "Page")) {
        skip.insert(&visited);
    } else if (Is(type, "Catalog")) {
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
            if (it->second && std::strcmp(it->first->GetName(), "Pages") != 0) skip.insert(it->second);
        }
    }
}

bool DispCacheIdentifier::ShouldIgnore(const ChangePair& change) const {
    // A change of the whole entry always counts, and its entry may be gone, so it is not read.
    if (!change.changed) return false;
    try {
        Obj* obj = const_cast<Indirect*>(change.indirect)->Resolve(false);
        if (!obj || !obj->IsDict()) return false;
        const char* type = TypeOf(obj);
        if (Is(type, "Page")) {
            // Compared by address with what is stored now. The changed object is not null here, so
            // an absent key never matches.
            return ValueOf(*obj, "Annots") == change.changed || ValueOf(*obj, "Rotate") == change.changed;
        }
        if (Is(type, "Pages")) {
            return ValueOf(*obj, "Kids") == change.changed || ValueOf(*obj, "Count") == change.changed;
        }
    } catch (const Common::Exception& e) {
        KZR_WARN("false", "%s", e.GetDescription().c_str());
    }
    // Reached after a failed read too: in doubt the change counts.
    return false;
}

// Counterpart of ShouldIgnore for the walk. A page that is not the root stops the walk at itself;
// for a root page the skipped annotations and rotation matter.
void DispCacheIdentifier::AddSkippedObjects(Obj& visited, ObjSet& skip) const {
    Obj* obj = Loaded(visited);
    const char* type = TypeOf(obj);
    if (Is(type, "Page")) {
        skip.insert(&visited);
        if (Obj* annots = ValueOf(*obj, "Annots"); annots && annots->IsArray()) {
            skip.insert(annots);
            const UInt32 count = annots->Size();
            for (UInt32 i = 0; i < count; ++i) {
                if (Obj* annot = annots->GetAt(i)) skip.insert(annot);
            }
        }
        if (Obj* rotate = ValueOf(*obj, "Rotate")) skip.insert(rotate);
    } else if (Is(type, "Pages")) {
        // A page leads to its Pages node through Parent. Skipping Kids keeps the sibling pages out
        // while the node itself remains a dependency.
        if (Obj* kids = ValueOf(*obj, "Kids")) skip.insert(kids);
        if (Obj* count = ValueOf(*obj, "Count")) skip.insert(count);
    }
}

// No recorded change is ever looked up for this one; losing its root still makes it invalid.
bool DummyObjectIdentifier::ShouldIgnore(const ChangePair&) const { return true; }

// DependencyVisitor -----------------------------------------------------------

DependencyVisitor::DependencyVisitor(const CacheIdentifier& id, ObjSet& dependencies)
    : m_id(id), m_dependencies(dependencies) {}

DependencyVisitor::~DependencyVisitor() = default;

void DependencyVisitor::Run(Obj& root) {
    if (root.IsIndirect()) {
        // The root is entered even if it has just put itself in the skip set, as a page does.
        Enter(static_cast<Indirect&>(root), true);
    } else {
        root.Accept(*this);
    }
    while (!m_pending.empty()) {
        Indirect* next = m_pending.back();
        m_pending.PopBack();
        Enter(*next, false);
    }
}

void DependencyVisitor::Enter(Indirect& obj, bool is_root) {
    // Must come before the test below, since an entry may add itself to the skip set.
    m_id.AddSkippedObjects(obj, m_skip);
    // Tested again here because an entry can be queued several times before its first turn, or be
    // skipped after it was queued.
    if (!is_root && (m_dependencies.count(&obj) || m_skip.count(&obj))) return;
    // Recorded before the free test, so a change to a free entry counts as well.
    m_dependencies.insert(&obj);
    if (obj.IsFree()) return;
    obj.Resolve(true)->Accept(*this);
}

void DependencyVisitor::VisitValue(Obj* value) {
    // The skip set also holds direct values, such as an Annots array stored in the page itself.
    if (value && !m_skip.count(value)) value->Accept(*this);
}

void DependencyVisitor::Visit(Indirect& obj) {
    // Followed from the work list, not by recursion.
    if (!m_dependencies.count(&obj) && !m_skip.count(&obj)) m_pending.PushBack(&obj);
}

void DependencyVisitor::Visit(Array& obj) {
    // Only containers nested directly in one another recurse; references go to the work list.
    DepthGuard guard(*this);
    const UInt32 count = obj.Size();
    for (UInt32 i = 0; i < count; ++i) VisitValue(obj.GetAt(i));
}

void DependencyVisitor::Visit(Dict& obj) {
    DepthGuard guard(*this);
    for (auto it = obj.DictBegin(); it != obj.DictEnd(); ++it) VisitValue(it->second);
}

void DependencyVisitor::Visit(Stream& obj) {
    DepthGuard guard(*this);
    // Only the stream's dictionary is walked, as its data holds no references to follow here.
    for (auto it = obj.DictBegin(); it != obj.DictEnd(); ++it) VisitValue(it->second);
}

}  // namespace kzr::SDF
