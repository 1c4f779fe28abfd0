/*
 * Deep-copies iterators; one without an implementation copies as empty.
 */
#include "PDF/PageIterator.h"

namespace kzr::PDF {

PageIterator::PageIterator(const PageIterator& other)
    : mp_impl(other.mp_impl ? other.mp_impl->Clone() : nullptr) {}

PageIterator& PageIterator::operator=(const PageIterator& other) {
    // Clone runs before reset deletes the old implementation, so a throw leaves this iterator
    // unchanged.
    if (this != &other) mp_impl.reset(other.mp_impl ? other.mp_impl->Clone() : nullptr);
    return *this;
}

PageIterator::~PageIterator() = default;

}  // namespace kzr::PDF
