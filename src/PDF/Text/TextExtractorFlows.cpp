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

std::unique_ptr<TextFlow> TextExtractorImpl::TakeLayoutFlows(const UInt8* cancel) {
    // Each layout regrouped (repeats removed) and turned into its flows, the
    // chains joined in the order the layouts were made.
    std::unique_ptr<TextFlow> first;
    TextFlow* last = nullptr;
    for (const std::shared_ptr<TextLayout>& layout : m_builder.m_layouts) {
        if (cancel && *cancel) break;
        layout->Regroup(cancel);
        if (cancel && *cancel) break;
        std::unique_ptr<TextFlow> chain = TextLayout::ToFlows(*layout);
        if (!chain) continue;
        TextFlow* tail = chain.get();
        while (tail->m_next) tail = tail->m_next;
        if (last) {
            last->m_next = chain.release();
        } else {
            first = std::move(chain);
        }
        last = tail;
    }
    return first;
}

}  // namespace kzr::PDF
