// Fuzz target for the rasterizer's page entry: the input is a whole file,
// opened through the buffer entry point; its first pages are drawn through
// a built-in rasterizer with a small output, once whole and once with a
// region, in both overprint modes that read the document. This reaches the
// request checks, the optional-content set-up from the catalog, the
// document identity, page boxes and clip, the document information's PDF/X
// entries, the blending space of the page group, the reader's begin and
// end, the walk of the page's resources for blend modes with its object
// bound, and the annotation pass (the second drawing in print mode with
// field highlighting: flags, states, placeholders, link borders, field
// highlights, the placement of appearance forms).
// Contract: opening returns a document or throws kzr::Common::Exception
// (caught here); RasterizePage returns (every kzr::Common::Exception of a
// page goes to the message callback); nothing else escapes, no sanitizer
// report, time and memory in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/BuiltInRasterizer.h"

namespace {

using namespace kzr;

constexpr int kMaxPages = 4;

void Ignore(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        PDF::PDFDoc doc(data, size);
        PDF::BuiltInRasterizer rast;
        rast.SetErrorReportProc(&Ignore, nullptr);
        PDF::ElementReader reader;
        // Room for the five components of the CMYK drawing.
        std::vector<UInt8> buffer(8 * 8 * 5);
        const PDF::Rect region(10, 10, 200, 200);
        int pages = 0;
        const PDF::PageIterator end = doc.GetPageEnd();
        for (PDF::PageIterator it = doc.GetPageIterator(); it != end && pages < kMaxPages; it.Next(), ++pages) {
            PDF::Page page = it.Current();
            for (Int32 mode : {2, 1}) {
                rast.SetOverprintMode(mode);
                rast.SetAnnotationPrintMode(mode == 1);
                rast.SetHighlightFields(mode == 1);
                rast.RasterizePage(reader, page, nullptr, -1, buffer.data(), 8, 8, 0, mode == 1 ? 5 : 4, false,
                                   Common::Matrix2D(), mode == 1 ? &region : nullptr, nullptr, nullptr, nullptr,
                                   false);
            }
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
