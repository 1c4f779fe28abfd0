#include "Filters/JBIG2Decode.h"

#include "Common/Exception.h"

namespace kzr::Filters {

JBIG2Decode::JBIG2Decode(FilterPtr source, FilterPtr globals, UInt32 width, UInt32 height)
    : BufFilter(true), m_globals(std::move(globals)), m_width(width), m_height(height),
      m_row_length((UInt64{width} + 7) / 8), m_stride((m_row_length + 7) / 8 * 8) {
    m_attached_filter = std::move(source);
}
JBIG2Decode::~JBIG2Decode() = default;
void JBIG2Decode::Decode() { KZR_FAIL("not available yet"); }
UInt64 JBIG2Decode::Process() { Decode(); return 0; }

}  // namespace kzr::Filters
