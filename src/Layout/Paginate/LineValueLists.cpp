/*
 * Feeds integer data to the pagination state and to a collector: one function stores a list back
 * to front, the other gathers one value per call as elements arrive in sibling order.
 */
#include "Layout/Paginate/LineValueLists.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

void PushReversedIntegers(PaginationContext& context, const std::vector<Int32>& values) {
    auto& lists = context.Core().m_pagination_state.m_int_lists;
    if (lists.size() >= Limits::kMaxElements || values.size() > Limits::kMaxElements)
        KZR_THROW(StorageCapacityException, "lists.size() < Limits::kMaxElements",
                  "required buffer exceeds maximum size");
    // Grows by doubling from a minimum of 6, so that repeated pushes do not move the lists each
    // time.
    if (lists.size() == lists.capacity()) lists.reserve(std::max<size_t>(6, lists.capacity() * 2));
    std::vector<Int32> list;
    list.reserve(std::max<size_t>(32, values.size()));
    list.assign(values.rbegin(), values.rend());
    lists.push_back(std::move(list));
}

void CollectChainValues(ChainValueCollector& collector, const iConstElement* element) {
    // A null element ends the collection for good, because m_done is not reset here.
    if (collector.m_done || !element) {
        collector.m_done = true;
        return;
    }
    // The collector stays open, so the expected element can still arrive in a later call.
    if (!collector.m_values.empty() && element != collector.m_expected) return;
    const iMutableElement* working = const_cast<iConstElement*>(element)->TryMutable();
    if (!working) {
        collector.m_done = true;
        return;
    }
    if (collector.m_values.size() >= Limits::kMaxElements)
        KZR_THROW(StorageCapacityException, "m_values.size() < Limits::kMaxElements",
                  "required buffer exceeds maximum size");
    collector.m_values.push_back(working->ValueQuery());
    collector.m_expected = element->Next();
    if (!collector.m_expected) collector.m_done = true;
}

}  // namespace kzr::Layout
