#include "Filters/JPXDecode.h"

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"

namespace kzr::Filters {

struct JPXDecode::Image {};

JPXDecode::JPXDecode(FilterPtr source, int, bool four_channels, int bits_per_component, bool expand_low_precision)
    : BufFilter(std::move(source), 0, true), m_four_channels(four_channels), m_bits(bits_per_component),
      m_expand(expand_low_precision) {
    KZR_FAIL("not available yet");
}
JPXDecode::~JPXDecode() = default;
UInt64 JPXDecode::Process() { return 0; }
bool JPXDecode::GetImagePropertiesWithOffset(FilterPtr, Int64, JPXImageProperties&) { return false; }
std::unique_ptr<MemoryFilter> JPXEncode(FilterReader&, int, int, int, int, int, bool) {
    KZR_FAIL("not available yet");
}

}  // namespace kzr::Filters
