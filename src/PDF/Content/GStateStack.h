#pragma once
// kzr::PDF::GStateStack: the q/Q stack of graphics states of an element
// builder (and of the content writer's running state), with a pool of
// states that Q gave back, so that a q at a depth reached before assigns into
// a pooled state instead of allocating one.
//
// The stack owns every state in it and in the pool; pooled states hold no
// resource references (GStateImpl::ReleaseResources). The depth is bounded
// by kMaxGStateDepth: Push at the limit answers false and changes nothing.
#include <memory>
#include <vector>

#include "PDF/Content/GStateImpl.h"

namespace kzr::PDF {

class GStateStack {
public:
    GStateStack();
    GStateStack(const GStateStack&) = delete;
    GStateStack& operator=(const GStateStack&) = delete;
    ~GStateStack() = default;

    // The state operators change; null before the first Push.
    GStateImpl* Current() const noexcept { return mp_current; }
    // States saved, the current one included.
    Int32 Depth() const noexcept { return static_cast<Int32>(m_saved.size()); }
    Int32 PoolSize() const noexcept { return static_cast<Int32>(m_pool.size()); }

    // A copy of source becomes the current state (a pooled one when there
    // is one). False, with nothing changed, when the stack is full.
    bool Push(const GStateImpl& source);
    // Drops the current state into the pool; the one below becomes
    // current. False, with nothing changed, when only the base state is left.
    bool Pop();
    // Every saved state goes to the pool, bottom first; no current state.
    void Clear();

private:
    GStateImpl* mp_current = nullptr;
    std::vector<std::unique_ptr<GStateImpl>> m_saved;
    std::vector<std::unique_ptr<GStateImpl>> m_pool;
};

}  // namespace kzr::PDF
