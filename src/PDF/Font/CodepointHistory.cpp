#include "PDF/Font/CodepointHistory.h"

#include <algorithm>

#include "PDF/Font/FontLimits.h"

namespace kzr::PDF {

bool CodepointHistory::MakeRoom() {
    if (m_saturated) return false;
    if (m_items.size() < kMaxGatheredCodepoints) return true;
    std::sort(m_items.begin(), m_items.end());
    const UInt32 distinct = static_cast<UInt32>(std::unique(m_items.begin(), m_items.end()) - m_items.begin());
    m_items.Resize(distinct);
    // Folding again and again for a few free places would cost a sort per
    // code point.
    if (distinct > kMaxGatheredCodepoints / 2) m_saturated = true;
    return !m_saturated;
}

void CodepointHistory::Append(UInt32 cp) {
    if (MakeRoom()) m_items.PushBack(cp);
}

void CodepointHistory::Append(const UInt32* cps, UInt32 count) {
    for (UInt32 i = 0; i < count; ++i) {
        if (!MakeRoom()) return;
        m_items.PushBack(cps[i]);
    }
}

void CodepointHistory::Clear() noexcept {
    m_items.Clear();
    m_saturated = false;
}

bool CodepointHistory::EndsWith(const UInt32* cps, UInt32 count) const noexcept {
    if (count > m_items.size()) return false;
    return std::equal(cps, cps + count, m_items.end() - count);
}

}  // namespace kzr::PDF
