#include "Filters/CCITTFaxDecode.h"

#include "Common/Exception.h"

namespace kzr::Filters {

CCITTFaxDecode::CCITTFaxDecode(FilterPtr source, int k, bool end_of_line, bool byte_align, int columns, int rows,
                               bool end_of_block, bool black_is_1, int damaged_rows_limit)
    : BufFilter(std::move(source), 1), m_k(k), m_end_of_line(end_of_line), m_byte_align(byte_align),
      m_columns(columns), m_rows(rows), m_end_of_block(end_of_block), m_black_is_1(black_is_1),
      m_damaged_limit(damaged_rows_limit), m_reader(m_attached_filter.get()), m_two_d(k < 0) {}
void CCITTFaxDecode::AttachFilter(FilterPtr filter) {
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}
void CCITTFaxDecode::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}
void CCITTFaxDecode::Unexpected() { m_end = true; }
UInt64 CCITTFaxDecode::Process() { KZR_FAIL("not available yet"); }

}  // namespace kzr::Filters
