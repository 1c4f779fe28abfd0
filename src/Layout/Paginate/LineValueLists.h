#pragma once
// Integer lists the line builder keeps in the pagination state, and the values it collects along a
// chain of working elements.
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class PaginationContext;
class iConstElement;

// Appends to the state's integer lists a new list holding `values` in reverse order (a reader pops its
// entries in the order given). Raises "required buffer exceeds maximum size" past the element limit.
void PushReversedIntegers(PaginationContext& context, const std::vector<Int32>& values);

// Walks a chain one element per call; `m_done` is set at the first element that is not a working one
// or has no successor. Once something was collected, an element other than the expected next one is
// ignored.
struct ChainValueCollector {
    std::vector<Int64> m_values;
    const iConstElement* m_expected = nullptr;
    bool m_done = false;
};
void CollectChainValues(ChainValueCollector& collector, const iConstElement* element);

}  // namespace kzr::Layout
