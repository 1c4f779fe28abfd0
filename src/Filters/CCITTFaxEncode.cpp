#include "Filters/CCITTFaxEncode.h"

#include "Common/Exception.h"

namespace kzr::Filters {

struct CCITTFaxEncode::Encoder {};

CCITTFaxEncode::CCITTFaxEncode(FilterPtr sink, int columns, UInt64 buf_size)
    : BufFilter(std::move(sink), buf_size, false), m_columns(columns) {}
CCITTFaxEncode::~CCITTFaxEncode() = default;
void CCITTFaxEncode::AttachFilter(FilterPtr filter) { BufFilter::AttachFilter(std::move(filter)); }
void CCITTFaxEncode::Flush() { KZR_FAIL("not available yet"); }
UInt64 CCITTFaxEncode::Process() { KZR_FAIL("not available yet"); }
void CCITTFaxEncode::Fax4Encode(const unsigned char*, UInt64) {}

}  // namespace kzr::Filters
