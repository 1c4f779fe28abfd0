// The end of a page until flow building exists.
#include <set>

#include "Common/Exception.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Page.h"
#include "PDF/Text/TextExtractorImpl.h"

namespace kzr::PDF {

std::unique_ptr<TextFlow> GetFlows(TextExtractorImpl& extractor, const Page& page, const Rect* clip, UInt32 flags,
                                   OCGContext* ocg, const UInt8* cancel) {
    if (!extractor.PreparePage(page, clip, flags)) return nullptr;
    extractor.m_reader = std::make_unique<ElementReader>();
    extractor.m_char_offset = 0;
    try {
        extractor.m_reader->Begin(page, ocg);
        std::set<SDF::Obj*> visited_forms;
        extractor.ProcessElements(visited_forms, cancel);
        extractor.m_reader->End();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, __FILE__, "GetFlows"}, "%s", e.GetMessage());
    } catch (const std::exception&) {
        // Not a report of ours; the page keeps what was read.
    }
    extractor.m_codes_seen.clear();
    extractor.FlushBuilder();
    return extractor.TakeLayoutFlows(cancel);
}

}  // namespace kzr::PDF
