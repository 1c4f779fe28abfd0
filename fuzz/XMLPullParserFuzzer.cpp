// Fuzz target for the XML pull parser. The first byte chooses whether text
// is reported and seeds the walk: at each element the walker descends or
// not by the next bit of a generator, and now and then hands the rest to
// ReadToEnd; the rest of the input is the document. The walk checks the
// parser's level bookkeeping as it goes (the target aborts when it breaks).
// Contract: returns for every input, or the parser throws
// kzr::Common::Exception (caught here); no sanitizer report. Inputs are capped
// at 1 MiB; the parser's depth limit bounds the walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "XMLParserGen/XMLParser.h"

namespace {

constexpr std::size_t kInputCap = 1u << 20;

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > kInputCap) return 0;
    const bool report_text = data[0] & 1;
    std::uint32_t state = data[0] * 2654435761u + 1;
    auto bit = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 28) & 1;
    };
    kzr::Filters::ExtBufInputFilter filter(data + 1, size - 1);
    kzr::Filters::FilterReader reader(&filter);
    using kzr::XML::XMLParser;
    try {
        XMLParser parser(&reader, report_text);
        for (;;) {
            if (parser.Advance()) {
                Check(parser.GetDepth() >= 0 && parser.GetDepth() <= kzr::XML::kMaxXmlDepth);
                if (parser.GetEvent() == XMLParser::Event::e_text) {
                    Check(report_text && parser.GetDepth() == parser.GetLevel());
                    continue;
                }
                Check(parser.GetEvent() == XMLParser::Event::e_start && !parser.GetName().empty());
                Check(parser.GetElementDepth() == parser.GetLevel());
                for (const char* const* a = parser.GetAttributes(); *a; a += 2) Check(a[1] != nullptr);
                if (parser.IsElementOpen() && bit()) parser.SetLevel(parser.GetLevel() + 1);
                if ((state & 0xFF) == 0x5A) {
                    Check(parser.ReadToEnd() == 0 && parser.GetLevel() == -1);
                    break;
                }
                continue;
            }
            Check(parser.GetDepth() < parser.GetLevel() || parser.GetEvent() == XMLParser::Event::e_document_end);
            parser.SetLevel(parser.GetLevel() - 1);
            if (parser.GetLevel() < 0) break;
        }
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
