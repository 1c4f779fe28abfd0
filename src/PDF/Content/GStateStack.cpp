/*
 * Moves graphics states between a stack of saved ones and a pool of released ones, keeping
 * mp_current on the top of the stack. There is no current state before the first Push or after
 * Clear.
 */
#include "PDF/Content/GStateStack.h"

#include "PDF/Content/ContentLimits.h"

namespace kzr::PDF {

namespace {
constexpr std::size_t kInitialCapacity = 4;
}

GStateStack::GStateStack() {
    m_saved.reserve(kInitialCapacity);
    m_pool.reserve(kInitialCapacity);
}

// source may be the current state itself: the vectors hold pointers, so growing them moves no
// state.
bool GStateStack::Push(const GStateImpl& source) {
    if (Depth() >= kMaxGStateDepth) return false;
    if (!m_pool.empty()) {
        // Reserve first, so that a failed allocation loses no state.
        m_saved.reserve(m_saved.size() + 1);
        std::unique_ptr<GStateImpl> state = std::move(m_pool.back());
        m_pool.pop_back();
        *state = source;
        m_saved.push_back(std::move(state));
    } else {
        auto state = std::make_unique<GStateImpl>(source);
        m_saved.push_back(std::move(state));
    }
    mp_current = m_saved.back().get();
    return true;
}

bool GStateStack::Pop() {
    if (m_saved.size() < 2) return false;
    m_pool.reserve(m_pool.size() + 1);
    std::unique_ptr<GStateImpl> top = std::move(m_saved.back());
    m_saved.pop_back();
    top->ReleaseResources();
    m_pool.push_back(std::move(top));
    mp_current = m_saved.back().get();
    return true;
}

void GStateStack::Clear() {
    // Reserving up front keeps the push_back calls below from reallocating halfway through the
    // move.
    m_pool.reserve(m_pool.size() + m_saved.size());
    for (auto& state : m_saved) {
        state->ReleaseResources();
        m_pool.push_back(std::move(state));
    }
    m_saved.clear();
    mp_current = nullptr;
}

}  // namespace kzr::PDF
