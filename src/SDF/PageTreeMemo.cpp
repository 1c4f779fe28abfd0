#include "SDF/PageTreeMemo.h"

namespace kzr::SDF {

PageTreeMemo::~PageTreeMemo() {
    if (m_listening) m_tracker.Unregister(this);
}

void PageTreeMemo::Begin(const Obj* root) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The tracker's callbacks only set the flag and never take this mutex,
    // so registering under it cannot deadlock. Nothing was recorded before
    // the first Begin, so nothing can be stale then.
    if (!m_listening) {
        m_tracker.Register(this);
        m_listening = true;
    }
    // Cleared before the values are used, so that a change made from now
    // on is seen by the next Begin.
    const bool stale = m_stale.exchange(false);
    if (stale || root != m_root) m_values.clear();
    m_root = root;
}

bool PageTreeMemo::Lookup(const Obj* node, Value& value) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find(node);
    if (it == m_values.end()) return false;
    value = it->second;
    return true;
}

void PageTreeMemo::Record(const Obj* node, const Value& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[node] = value;
}

void PageTreeMemo::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.clear();
    m_root = nullptr;
}

std::size_t PageTreeMemo::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.size();
}

void PageTreeMemo::OnChange(const ChangePair&) { m_stale.store(true); }

void PageTreeMemo::OnObjectGone(const Obj*) { m_stale.store(true); }

}  // namespace kzr::SDF
