/*
 * Adapts TesselinkImpl to the iDocumentConverter interface: each call goes unchanged to the
 * implementation object the adapter owns, so the order of calls the interface asks for applies to
 * that object as well.
 */
#include "Apps/Wendle/DocumentConverter.h"

#include "Tesselink/TesselinkImpl.h"

namespace kzr::tesselink {

namespace {

class TesselinkConverter final : public iDocumentConverter {
public:
    void SetErrorCallback(ConverterErrorCallback callback, void* data) override {
        m_impl.SetErrorCallback(callback, data);
    }
    void SetWarningCallback(ConverterErrorCallback callback, void* data) override {
        m_impl.SetWarningCallback(callback, data);
    }
    void SetRenderingAllowed(bool allowed) override { m_impl.SetRenderingAllowed(allowed); }
    void SetOpenXPS(bool openxps) override { m_impl.SetOpenXPS(openxps); }
    void SetResolution(int dpi) override { m_impl.SetResolution(dpi); }
    void SetPrintMode(bool printmode) override { m_impl.SetPrintMode(printmode); }
    void SetThinLineEnhancement(bool enhance) override { m_impl.SetThinLineEnhancement(enhance); }
    void BeginPackage(SDF::SDFDoc& doc, const UString& output_path, const std::vector<Int32>* page_map) override {
        m_impl.BeginPackage(doc, output_path, page_map);
    }
    void ConvertPage(const PDF::Page& page) override { m_impl.ConvertPage(page); }
    void Finish() override { m_impl.Finish(); }

private:
    TesselinkImpl m_impl;
};

}  // namespace

// The parameter is ignored and is there to match ConverterFactory. Each call gives a new converter
// that the caller owns.
std::unique_ptr<iDocumentConverter> MakeTesselinkConverter(void*) { return std::make_unique<TesselinkConverter>(); }

}  // namespace kzr::tesselink
