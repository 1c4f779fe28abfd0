#include "Filters/DCTDecode.h"

#include "Common/Exception.h"

namespace kzr::Filters {

struct DCTDecode::Decoder {};

DCTDecode::DCTDecode(FilterPtr source, int color_transform)
    : BufFilter(std::move(source), 0, true), m_color_transform(color_transform) {}
DCTDecode::~DCTDecode() = default;
void DCTDecode::Initialize() { KZR_FAIL("not available yet"); }
int DCTDecode::GetNumComponents() { Initialize(); return 0; }
UInt32 DCTDecode::GetWidth() { Initialize(); return 0; }
UInt32 DCTDecode::GetHeight() { Initialize(); return 0; }
UInt64 DCTDecode::Process() { Initialize(); return 0; }

}  // namespace kzr::Filters
