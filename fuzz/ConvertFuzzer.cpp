// Fuzz target for the converter: the input is a PDF file; its first pages
// are converted into a package in memory, which is then finished.
// Contract: opening throws kzr::Common::Exception or gives a document;
// BeginPackage, ConvertPage and Finish return or throw
// kzr::Common::Exception (caught here; the converter absorbs what a page
// throws); no sanitizer report; time and memory in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "FuzzFonts.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "Tesselink/TesselinkImpl.h"

namespace {

void IgnoreError(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size > 128 * 1024) return 0;
    fuzz::StartFontSupport();
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(data), size);
        doc.InitSecurityHandler(nullptr);
        tesselink::TesselinkImpl converter;
        converter.SetErrorCallback(&IgnoreError, nullptr);
        converter.BeginPackage(*doc.GetSDFDoc(), std::make_unique<Filters::MemoryFilter>(16000, false), nullptr);
        int pages = 0;
        for (PDF::PageIterator it = doc.GetPageIterator(); it != doc.GetPageEnd() && pages < 3; it.Next(), ++pages)
            converter.ConvertPage(it.Current());
        converter.Finish();
    } catch (const Common::Exception&) {
    }
    return 0;
}
