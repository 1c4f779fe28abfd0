// Fuzz target for element streams written as JSON (the form flow-render
// --elements reads): the text is read by the JSON reader into the recorder,
// as flow-render does (pages required), and the recording is replayed into the page-mode PDF
// output on a new document, which is then saved to memory. No file may be
// read: the resource policy allows none, so font faces named by the text
// are refused.
// Contract: every call returns or throws kzr::Common::Exception (caught
// here); a refused text leaves the recorder empty; no sanitizer report;
// time and memory in proportion to the input (capped at 256 KiB).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/StringRef.h"
#include "FuzzFonts.h"
#include "Layout/ResourcePolicy.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ElementStreamJson.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size > 256 * 1024) return 0;
    fuzz::StartFuzzFonts();
    const Layout::ResourcePolicy policy;
    Layout::ElementStreamJsonReader reader(&policy);
    // As flow-render reads it: content only on pages.
    reader.RequirePages(true);
    Layout::ContentBufferSink recorder;
    try {
        reader.Replay(StringRef(reinterpret_cast<const char*>(data), static_cast<UInt32>(size)), recorder);
    } catch (const Common::Exception&) {
        // Refused before any element reached the recorder.
        if (static_cast<const Layout::ContentBufferSink&>(recorder).SavedStream(false).m_count != 0) std::abort();
        return 0;
    }
    try {
        auto sdf = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
        PDF::PDFDoc doc(sdf.Get());
        {
            PDF::ElementWriter writer;
            PDF::FlowToPDFStream stream(doc, writer);
            stream.SetPageMode(true);
            stream.AddElements(static_cast<const Layout::ContentBufferSink&>(recorder).SavedStream(false));
            if (stream.IsPageOpen()) stream.EndPage();
        }
        const UInt8* bytes = nullptr;
        UInt64 length = 0;
        sdf->Save(bytes, length, 0, nullptr, "%PDF-1.7");
    } catch (const Common::Exception&) {
    }
    return 0;
}
