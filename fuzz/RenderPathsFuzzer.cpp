// Fuzz target for path rendering through the drawing object: the input is
// the body of a page's content stream (paths, clips, dashes, strokes, the
// graphics state and device colours). It is put into a one-page file built
// in memory, with a fixed 64 x 64 point media box and one ExtGState in the
// page's resources, opened with the reader and drawn by PDFDraw at 54 dpi
// into a 48 x 48 BGRA buffer: with the rasterizer's defaults when the input
// has an even length, aliased with thin-line and stroke adjustment on when
// it is odd. One drawing a run, since a dashed stroke alone may cost up to
// a million dash pieces. The page is fixed, so the output size never comes
// from the input; only the content does. The operators are in
// fuzz/RenderPathsFuzzer.dict (libFuzzer's -dict=).
// Contract: opening returns or throws kzr::Common::Exception (caught here);
// DrawPage returns (a page's errors go to the message callback); nothing
// else escapes, no sanitizer report, time and memory bounded by the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"

namespace {

using namespace kzr;

// Longer content reaches nothing new, only slows each run.
constexpr std::size_t kMaxContent = 64 * 1024;

void IgnoreRasterMessage(const char*, void*) {}

// The page's file: catalog, page tree, page, ExtGState, content stream,
// with a correct cross-reference table.
std::string RenderPathsFile(const uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 64] /Resources << /ExtGState << /GS0 4 0 R >> >>"
        " /Contents 5 0 R >>",
        "<< /Type /ExtGState /LW 3 /LC 1 /LJ 2 /ML 2 /D [[4 2 1] 1] /CA 0.5 /ca 0.75 /SA true >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    return fuzz::FileOfObjects(objects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxContent) return 0;
    const std::string file = RenderPathsFile(data, size);
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        PDF::Page page(doc.GetPageIterator().Current().GetSDFObj());
        PDF::PDFDraw draw(false, 54);
        draw.GetRasterizer().SetErrorReportProc(&IgnoreRasterMessage, nullptr);
        draw.SetBackgroundColor(255, 255, 255, 255);
        if (size % 2) {
            draw.GetRasterizer().SetAntiAliasing(false);
            draw.GetRasterizer().SetThinLineAdjustment(true, true);
        }
        draw.DrawPage(page, PDF::PDFDraw::e_bgra, false, false, false);
    } catch (const Common::Exception&) {
    }
    return 0;
}
