#pragma once
// The code points a substitution source has been asked for since its last
// look-up, kept in order as they came: a hint for the next look-up, which
// prefers a face that covers all of them. Text comes from documents, so the
// list is bounded (kMaxGatheredCodepoints): when it fills up it is folded
// once to its distinct values; when those still fill more than half of it,
// later code points are dropped until the list is cleared.
#include "Common/FlexVector.h"
#include "Common/Types.h"

namespace kzr::PDF {

class CodepointHistory {
public:
    void Append(UInt32 cp);
    void Append(const UInt32* cps, UInt32 count);
    void Clear() noexcept;

    // The last count code points are exactly these, in this order.
    bool EndsWith(const UInt32* cps, UInt32 count) const noexcept;
    bool empty() const noexcept { return m_items.empty(); }
    UInt32 size() const noexcept { return m_items.size(); }
    const UInt32* data() const noexcept { return m_items.data(); }
    UInt32 back() const noexcept { return m_items.back(); }
    // A copy, for callers that hand the list to code that may clear it.
    FlexVector<UInt32> Copy() const { return m_items; }

private:
    // False once the list is full and folding gave no room.
    bool MakeRoom();

    FlexVector<UInt32> m_items;
    bool m_saturated = false;
};

}  // namespace kzr::PDF
