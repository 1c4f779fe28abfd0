#include "Layout/Paginate/PoolSet.h"

namespace kzr::Layout {

PoolManagerSet::PoolManagerSet() {
    try {
        for (auto& manager : m_managers) manager = std::make_unique<ObjectPoolManager>();
    } catch (...) {
        for (std::size_t i = kManagerCount; i-- > 0;) m_managers[i].reset();
        throw;
    }
}

PoolManagerSet::~PoolManagerSet() {
    for (std::size_t i = kManagerCount; i-- > 0;) m_managers[i].reset();
}

UInt64 PoolManagerSet::Sweep() {
    UInt64 freed = 0;
    for (auto& manager : m_managers) freed += manager->Sweep();
    m_resume_copies = 0;
    return freed;
}

UInt64 PoolManagerSet::LiveCount() const noexcept {
    UInt64 live = 0;
    for (const auto& manager : m_managers) live += manager->LiveCount();
    return live;
}

UInt64 PoolManagerSet::BlockBytes() const noexcept {
    UInt64 bytes = 0;
    for (const auto& manager : m_managers) bytes += manager->BlockBytes();
    return bytes;
}

}  // namespace kzr::Layout
