#pragma once
// Shared helpers of the page-rendering fuzz targets: a stream object's text,
// and drawing page 1 of an in-memory file with the drawing object.
#include <string>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PDFDraw.h"

namespace kzr::fuzz {

// "<< dict /Length n >> stream ... endstream" around the data.
inline std::string StreamObject(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline void IgnoreRasterMessage(const char*, void*) {}

// Page 1 of the file drawn by PDFDraw at dpi on white BGRA; a failure to
// open is swallowed (the page's own errors go to the ignored callback).
inline void DrawFirstPage(const std::string& file, double dpi, bool aliased, bool uncached) {
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        PDF::Page page(doc.GetPageIterator().Current().GetSDFObj());
        PDF::PDFDraw draw(false, dpi);
        PDF::BuiltInRasterizer& rast = draw.GetRasterizer();
        rast.SetErrorReportProc(&IgnoreRasterMessage, nullptr);
        draw.SetBackgroundColor(255, 255, 255, 255);
        if (aliased) rast.SetAntiAliasing(false);
        if (uncached) rast.SetCaching(false);
        draw.DrawPage(page, PDF::PDFDraw::e_bgra, false, false, false);
    } catch (const Common::Exception&) {
    }
}

}  // namespace kzr::fuzz
