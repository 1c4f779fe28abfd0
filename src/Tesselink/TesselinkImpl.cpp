#include "Tesselink/TesselinkImpl.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/OCG/OCMD.h"
#include "SDF/SDFDoc.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/FixedPage.h"
#include "ZIP/ZIPEncode.h"

namespace kzr::tesselink {

TesselinkImpl::TesselinkImpl()
    : mp_zip(std::make_unique<Filters::zipencode::ZIPEncode>()),
      mp_package_writer(std::make_unique<Filters::FilterWriter>(mp_zip.get())),
      mp_fonts(std::make_unique<FontResourceCache>(m_context)),
      mp_images(std::make_unique<ImageResourceCache>(m_context, &m_pattern_counter, &m_image_counter)),
      mp_reader(std::make_unique<PDF::ElementReader>(1)) {
    m_used_resource_stack.push_back(&m_page_resources);
    m_writer_stack.push_back(mp_package_writer.get());
    mp_current_writer = mp_package_writer.get();
}
TesselinkImpl::~TesselinkImpl() = default;
void TesselinkImpl::SetErrorCallback(ErrorCallback callback, void* data) {
    m_error_callback = callback;
    mp_callback_data = data;
}
void TesselinkImpl::SetResolution(int dpi) { m_context.SetResolution(static_cast<UInt32>(dpi)); }
void TesselinkImpl::SetRenderingAllowed(bool allowed) { m_context.m_rendering_allowed = allowed; }
void TesselinkImpl::SetOpenXPS(bool openxps) {
    m_openxps = openxps;
    m_context.SetOpenXPS(openxps);
}
void TesselinkImpl::SetPrintMode(bool printmode) { m_print_mode = printmode; }
void TesselinkImpl::SetThinLineEnhancement(bool enhance) { m_thin_lines = enhance; }
void TesselinkImpl::BeginPackage(SDF::SDFDoc&, const UString&, const std::vector<Int32>*) {
    KZR_FAIL("The converter is not built yet");
}
void TesselinkImpl::BeginPackage(SDF::SDFDoc&, std::unique_ptr<Filters::Filter>, const std::vector<Int32>*) {
    KZR_FAIL("The converter is not built yet");
}
void TesselinkImpl::ConvertPage(const PDF::Page&) {}
void TesselinkImpl::Finish() {}
xps::XPSContext& TesselinkImpl::GetContext() { return m_context; }

void TesselinkImpl::PartBegin(const std::string&) {}
Filters::FilterWriter& TesselinkImpl::CurrentWriter() { return *mp_current_writer; }
void TesselinkImpl::PartEnd() {}
void TesselinkImpl::NotConvertedYet(Pending kind) { ++m_pending[kind]; }

}  // namespace kzr::tesselink
