/*
 * Sets up the byte-counting sink with a fixed-size buffer and no source.
 */
#include "Filters/CountFilter.h"

namespace kzr::Filters {

CountFilter::CountFilter() : BufFilter(nullptr, kBufferSize, false) {}

const char* CountFilter::GetName() const { return "CountFilter"; }

}  // namespace kzr::Filters
