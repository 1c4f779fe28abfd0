/*
 * Hands changes of entries, and news of objects that go away, to the registered listeners under
 * one mutex. The listener count is mirrored in an atomic, so reporting a change costs one read and
 * no lock while nobody listens. ChangeLog is such a listener: it gathers the pairs in an ordered
 * set and purges those naming a vanished address.
 */
#include "SDF/ChangeTracker.h"

#include <algorithm>
#include <functional>

#include "SDF/Indirect.h"

namespace kzr::SDF {

bool ChangePairLess::operator()(const ChangePair& a, const ChangePair& b) const {
    // std::less orders unrelated pointers totally, which the built-in < does not promise.
    std::less<const void*> less;
    if (a.indirect != b.indirect) return less(a.indirect, b.indirect);
    return less(a.changed, b.changed);
}

iChangeListener::~iChangeListener() = default;

void iChangeListener::OnObjectGone(const Obj*) {}

void ChangeLog::OnChange(const ChangePair& change) { m_changes.insert(change); }

void ChangeLog::OnObjectGone(const Obj* object) {
    for (auto it = m_changes.begin(); it != m_changes.end();) {
        // A vanished address is looked for on both sides of the pair, as the object may be the
        // entry or what changed inside it.
        if (static_cast<const Obj*>(it->indirect) == object || it->changed == object)
            it = m_changes.erase(it);
        else
            ++it;
    }
}

void ChangeTracker::Register(iChangeListener* listener) {
    if (listener == nullptr) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) return;
    m_listeners.push_back(listener);
    m_recording.store(static_cast<UInt32>(m_listeners.size()), std::memory_order_release);
}

void ChangeTracker::Unregister(iChangeListener* listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end()) return;
    m_listeners.erase(it);
    m_recording.store(static_cast<UInt32>(m_listeners.size()), std::memory_order_release);
}

void ChangeTracker::RecordChange(const Indirect* indirect, const Obj* changed) {
    if (indirect == nullptr || RecordingCount() == 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const ChangePair pair{indirect, changed};
    for (iChangeListener* l : m_listeners) l->OnChange(pair);
}

void ChangeTracker::ForgetObject(const Obj* object) {
    if (object == nullptr || RecordingCount() == 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (iChangeListener* l : m_listeners) l->OnObjectGone(object);
}

}  // namespace kzr::SDF
