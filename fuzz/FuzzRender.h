#pragma once
// Shared helpers of the page-rendering fuzz targets: a stream object's text,
// and drawing page 1 of an in-memory file with the drawing object.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FuzzDocs.h"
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

inline void SetUpDrawing(PDF::PDFDraw& draw, bool aliased, bool uncached) {
    PDF::BuiltInRasterizer& rast = draw.GetRasterizer();
    rast.SetErrorReportProc(&IgnoreRasterMessage, nullptr);
    draw.SetBackgroundColor(255, 255, 255, 255);
    if (aliased) rast.SetAntiAliasing(false);
    if (uncached) rast.SetCaching(false);
}

// Page 1 of the file in RGB, drawn by the given object, from a document of
// its own; empty when the page is not drawn.
inline std::vector<UInt8> DrawnRGB(PDF::PDFDraw& draw, const std::string& file) {
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
    PDF::Page page(doc.GetPageIterator().Current().GetSDFObj());
    if (!draw.DrawPage(page, PDF::PDFDraw::e_rgb, false, false, false)) return {};
    const UInt8* p = draw.GetBuffer();
    const UInt64 bytes = draw.GetStride() * UInt64(draw.GetHeight());
    std::vector<UInt8> out(p, p + bytes);
    out.push_back(UInt8(draw.GetWidth()));
    return out;
}

// A page of ink all over, drawn first so that a later page must put back
// every chunk it does not draw itself.
inline std::string InkPageFile() {
    return FileOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>",
                          StreamObject("", "0.2 0.5 0.9 rg -10 -10 1000 1000 re f")});
}

// Page 1 of the file drawn by PDFDraw at dpi on white BGRA; a failure to
// open is swallowed (the page's own errors go to the ignored callback).
// Then the page in RGB by an object that drew a page of ink before it must
// equal the page drawn by a fresh object: the later page's pack reads only
// what the rasteriser recorded as written.
inline void DrawFirstPage(const std::string& file, double dpi, bool aliased, bool uncached) {
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        PDF::Page page(doc.GetPageIterator().Current().GetSDFObj());
        PDF::PDFDraw draw(false, dpi);
        SetUpDrawing(draw, aliased, uncached);
        draw.DrawPage(page, PDF::PDFDraw::e_bgra, false, false, false);
    } catch (const Common::Exception&) {
        return;
    }
    try {
        PDF::PDFDraw fresh(false, dpi);
        SetUpDrawing(fresh, aliased, uncached);
        const std::vector<UInt8> alone = DrawnRGB(fresh, file);
        if (alone.empty()) return;
        PDF::PDFDraw later(false, dpi);
        SetUpDrawing(later, aliased, uncached);
        if (DrawnRGB(later, InkPageFile()).empty()) return;
        const std::vector<UInt8> after = DrawnRGB(later, file);
        if (!after.empty() && after != alone) std::abort();
    } catch (const Common::Exception&) {
    }
}

}  // namespace kzr::fuzz
