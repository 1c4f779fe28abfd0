#pragma once
// kzr::SDF::PageTreeMemo: what the page iterators of the page layer have
// learnt about the nodes of a document's page tree (how many pages each node
// holds), so that finding page n and stepping over empty nodes cost one
// walk of each node while the tree stays as it is. This layer only keeps
// the values; the page layer says what they mean.
//
// A value depends on the node's "Kids" and on every object below it, and
// objects are keyed by address: any change to an object of the document,
// and any loaded object going away, makes the memo stale, and its next
// Begin empties it. It listens to the document's change tracker from its
// first Begin until it is destroyed.
//
// One mutex guards the values (taken before the tracker's lock; the
// tracker's callbacks only set a flag). Several iterators of one document
// may use it at once.
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "Common/Types.h"
#include "SDF/ChangeTracker.h"

namespace kzr::SDF {

class PageTreeMemo : public iChangeListener {
public:
    struct Value {
        // Pages below the node.
        UInt64 pages = 0;
        // The depth (entries of the iterator's path above the node) the
        // value was found at.
        UInt32 depth = 0;
        // Every kid of the node is a page.
        bool flat = false;
    };

    explicit PageTreeMemo(ChangeTracker& tracker) noexcept : m_tracker(tracker) {}
    ~PageTreeMemo() override;
    PageTreeMemo(const PageTreeMemo&) = delete;
    PageTreeMemo& operator=(const PageTreeMemo&) = delete;

    // Starts a use of the memo for the tree below root: empties it when it
    // was filled for another root or when something changed since.
    void Begin(const Obj* root);
    bool Lookup(const Obj* node, Value& value) const;
    void Record(const Obj* node, const Value& value);
    void Clear();
    std::size_t Size() const;

    // iChangeListener (called under the tracker's lock).
    void OnChange(const ChangePair& change) override;
    void OnObjectGone(const Obj* object) override;

private:
    ChangeTracker& m_tracker;
    mutable std::mutex m_mutex;
    std::unordered_map<const Obj*, Value> m_values;
    const Obj* m_root = nullptr;
    bool m_listening = false;
    std::atomic<bool> m_stale{false};
};

}  // namespace kzr::SDF
