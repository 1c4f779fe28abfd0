#pragma once
// kzr::tesselink::TesselinkImpl: turns one PDF document into one XPS or
// OpenXPS package. The driver constructs it, sets the callback and the
// settings, calls BeginPackage, ConvertPage once per selected page in
// page-list order, then Finish, and destroys it.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "PDF/Page.h"
#include "SDF/SDFFwd.h"
#include "XPS/XPSContext.h"

namespace kzr {
class UString;
}  // namespace kzr

namespace kzr::Filters {
class Filter;
}  // namespace kzr::Filters

namespace kzr::tesselink {

// Called for every failure the converter absorbs; the text is temporary.
using ErrorCallback = void (*)(const char* message, void* data);

class TesselinkImpl {
public:
    TesselinkImpl();
    ~TesselinkImpl();
    TesselinkImpl(const TesselinkImpl&) = delete;
    TesselinkImpl& operator=(const TesselinkImpl&) = delete;

    void SetErrorCallback(ErrorCallback callback, void* data);
    void SetResolution(int dpi);
    // Rendering of what XPS cannot express (off with --norender).
    void SetRenderingAllowed(bool allowed);
    // Output flavour, for the converter and its writing context.
    void SetOpenXPS(bool openxps);
    void SetPrintMode(bool printmode);
    void SetThinLineEnhancement(bool enhance);

    // Opens the package file at the path. page_map[i] is the fixed-page
    // number of PDF page i (0: not converted); it must outlive the converter.
    void BeginPackage(SDF::SDFDoc& doc, const UString& output_path, const std::vector<Int32>* page_map);
    // Writes the package into the filter, which the converter owns from now on.
    void BeginPackage(SDF::SDFDoc& doc, std::unique_ptr<Filters::Filter> output, const std::vector<Int32>* page_map);
    void ConvertPage(const PDF::Page& page);
    void Finish();

    xps::XPSContext& GetContext();

private:
    xps::XPSContext m_context;
};

}  // namespace kzr::tesselink
