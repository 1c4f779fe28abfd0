#include "Tesselink/TesselinkImpl.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"

namespace kzr::tesselink {

// The translation itself is still to come: every conversion fails clearly.
TesselinkImpl::TesselinkImpl() = default;
TesselinkImpl::~TesselinkImpl() = default;
void TesselinkImpl::SetErrorCallback(ErrorCallback, void*) {}
void TesselinkImpl::SetResolution(int dpi) { m_context.SetResolution(static_cast<UInt32>(dpi)); }
void TesselinkImpl::SetRenderingAllowed(bool allowed) { m_context.m_rendering_allowed = allowed; }
void TesselinkImpl::SetOpenXPS(bool openxps) { m_context.SetOpenXPS(openxps); }
void TesselinkImpl::SetPrintMode(bool) {}
void TesselinkImpl::SetThinLineEnhancement(bool) {}
void TesselinkImpl::BeginPackage(SDF::SDFDoc&, const UString&, const std::vector<Int32>*) {
    KZR_FAIL("The converter is not built yet");
}
void TesselinkImpl::BeginPackage(SDF::SDFDoc&, std::unique_ptr<Filters::Filter>, const std::vector<Int32>*) {
    KZR_FAIL("The converter is not built yet");
}
void TesselinkImpl::ConvertPage(const PDF::Page&) {}
void TesselinkImpl::Finish() {}
xps::XPSContext& TesselinkImpl::GetContext() { return m_context; }

}  // namespace kzr::tesselink
