// Fuzz target for recognised zones: the input is the recogniser's JSON text
// for a page (rotated a quarter turn, its crop box inside its media box)
// whose content shows a grid of words in a Type 3 font. The zones are read
// (SetRecognizedZonesText), the page is read with them, so that the glyphs
// of recognised table cells go to the cells (FindZone), and the zone
// records are merged, assigned their runs and fitted to the text.
// Seeds: fuzz/corpus/RecognizedZonesFuzzer/ (zone documents written by hand).
// Contract: returns, or throws kzr::Common::Exception (caught here); no
// sanitizer report; time and memory in proportion to the input (capped at
// 256 KiB) within the step budgets of PDF/Text/TextLimits.h.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Text/LayoutStats.h"
#include "PDF/Text/RecognizedZones.h"
#include "PDF/Text/TextExtractorImpl.h"

namespace {

using namespace kzr;

constexpr std::size_t kMaxInput = 256 * 1024;

std::string GridContent() {
    std::string content = "BT /F 10 Tf 20 380 Td ";
    for (int row = 0; row < 30; ++row) content += "(AB CD EF GH IJ) Tj 0 -12 Td ";
    return content + "ET";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    static const std::string file = fuzz::Type3LettersFile(GridContent());
    const std::string json(reinterpret_cast<const char*>(data), size);
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        const PDF::Page page(doc.GetPageIterator().Current().GetSDFObj());
        PDF::TextExtractorImpl extractor;
        if (!extractor.PreparePage(page, nullptr, 0xFFFFFFFF)) return 0;
        extractor.SetRecognizedZonesText(page, json);
        extractor.m_reader = std::make_unique<PDF::ElementReader>();
        extractor.m_reader->Begin(page);
        std::set<SDF::Obj*> visited;
        extractor.ProcessElements(visited, nullptr);
        extractor.m_reader->End();
        extractor.FlushBuilder();
        PDF::MergeAdjacentZones(extractor.m_zones_in);
        PDF::MergeOverlappingZones(extractor.m_zones_in);
        PDF::ZoneAssignment maps;
        extractor.m_builder.AssignRunsToZones(extractor.m_zones_in, maps);
        PDF::FitZonesToText(extractor.m_builder, extractor.m_zones_in, maps);
    } catch (const Common::Exception&) {
    }
    return 0;
}
