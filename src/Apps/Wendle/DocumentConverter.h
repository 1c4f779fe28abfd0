#pragma once
// The driver's view of the converter: one object per document, called in
// this order: the setters, BeginPackage, ConvertPage once per selected page
// in ascending order, Finish, destruction. MakeTesselinkConverter gives the
// real one (kzr::tesselink::TesselinkImpl); tests hand the driver their own.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class UString;
}  // namespace kzr

namespace kzr::PDF {
class Page;
}  // namespace kzr::PDF

namespace kzr::tesselink {

// Same signature as the converter's own error callback.
using ConverterErrorCallback = void (*)(const char* message, void* data);

class iDocumentConverter {
public:
    virtual ~iDocumentConverter() = default;
    virtual void SetErrorCallback(ConverterErrorCallback callback, void* data) = 0;
    // What the converter repaired without loss; ignored by default.
    virtual void SetWarningCallback(ConverterErrorCallback, void*) {}
    virtual void SetRenderingAllowed(bool allowed) = 0;
    virtual void SetOpenXPS(bool openxps) = 0;
    virtual void SetResolution(int dpi) = 0;
    virtual void SetPrintMode(bool printmode) = 0;
    virtual void SetThinLineEnhancement(bool enhance) = 0;
    // page_map[i]: the fixed-page number of PDF page i, 0 when not converted;
    // it outlives the converter. Throws kzr::Common::Exception when the
    // package cannot be started.
    virtual void BeginPackage(SDF::SDFDoc& doc, const UString& output_path, const std::vector<Int32>* page_map) = 0;
    virtual void ConvertPage(const PDF::Page& page) = 0;
    virtual void Finish() = 0;
};

// Makes the converter for one document; data is the settings' converter data.
using ConverterFactory = std::unique_ptr<iDocumentConverter> (*)(void* data);

std::unique_ptr<iDocumentConverter> MakeTesselinkConverter(void* data);

}  // namespace kzr::tesselink
