// Fuzz target for the page analysis with recognised zones: the input's first
// byte picks the zone options and the reading order, the rest is the
// recogniser's JSON text for a page (rotated a quarter turn, its crop box
// inside its media box) that shows a grid of words in a Type 3 font, a
// column of turned words and two images. The page goes through the facade
// (TextExtractor::Begin): tables are filled, trimmed and turned into their
// direction's layout, zones and image regions become zoned blocks, the
// layouts become flows and the flows the page text.
// Option byte: bit 0 image zones, 1 skip page-sized images, 2 skip images
// with text, 3 the loose test, 4 remove the text under images, 5 keep the
// text of header and footer zones, 6 content order.
// Seeds: fuzz/corpus/FlowBuildingFuzzer/ (zone documents written by hand).
// Contract: returns, or throws kzr::Common::Exception (caught here); no
// sanitizer report; time and memory in proportion to the input (capped at
// 256 KiB) within the step budgets of PDF/Text/TextLimits.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/TextExtractor.h"

namespace {

using namespace kzr;

constexpr std::size_t kMaxInput = 256 * 1024;

std::string FlowFuzzContent() {
    std::string content = "BT /F 10 Tf 20 380 Td ";
    for (int row = 0; row < 30; ++row) content += "(AB CD EF GH IJ) Tj 0 -12 Td ";
    content += "ET BT /F 8 Tf 0 1 -1 0 260 40 Tm ";
    for (int row = 0; row < 6; ++row) content += "(KL MN OP) Tj 0 -10 Td ";
    content += "ET q 60 0 0 40 180 300 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q";
    content += " q 270 0 0 370 15 15 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x40 EI Q";
    return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    static const std::string file = fuzz::Type3LettersFile(FlowFuzzContent());
    const uint8_t options = data[0];
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        const PDF::Page page(doc.GetPageIterator().Current().GetSDFObj());
        PDF::TextExtractor extractor;
        // The facade's six zone options: discard zone text, image zones,
        // skip page-sized, skip with text, loose test, remove text.
        extractor.m_zone_options[0] = (options & 0x20) ? 0 : 1;
        extractor.m_zone_options[1] = (options & 0x01) ? 1 : 0;
        extractor.m_zone_options[2] = (options & 0x02) ? 1 : 0;
        extractor.m_zone_options[3] = (options & 0x04) ? 1 : 0;
        extractor.m_zone_options[4] = (options & 0x08) ? 1 : 0;
        extractor.m_zone_options[5] = (options & 0x10) ? 1 : 0;
        extractor.m_zones_json.assign(reinterpret_cast<const char*>(data + 1), size - 1);
        extractor.Begin(page, nullptr, (options & 0x40) ? 0x100 : 0, nullptr);
        const PDF::ExtractedText& text = extractor.GetText();
        volatile std::size_t sink = text.m_text.size() + text.m_tables.size() + text.m_zones.size();
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
