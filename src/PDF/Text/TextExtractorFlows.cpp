// The page analysis: from a page to its chain of flows.
#include <memory>
#include <set>
#include <utility>

#include "Common/Exception.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Page.h"
#include "PDF/Text/FlowBuilding.h"
#include "PDF/Text/TextExtractorImpl.h"

namespace kzr::PDF {

namespace {

bool PageCancelled(const UInt8* cancel) noexcept {
    return cancel && *static_cast<const volatile UInt8*>(cancel) != 0;
}

// Every table of the page, in order, finished into its layout; a cancel
// after a cell drops the rest.
void FinishTables(TextExtractorImpl& extractor, const UInt8* cancel) {
    for (auto& table : extractor.m_tables) {
        std::unique_ptr<Table, BlockDeleter> holder = std::move(table);
        if (!FinishTable(extractor.m_builder, holder, cancel)) break;
    }
    extractor.m_tables.clear();
}

}  // namespace

std::unique_ptr<TextFlow> GetFlows(TextExtractorImpl& extractor, const Page& page, const Rect* clip, UInt32 flags,
                                   OCGContext* ocg, const JsonDom* zones_value, std::string_view zones_text,
                                   const UInt8* cancel) {
    if (!extractor.PreparePage(page, clip, flags)) return nullptr;

    // Recognised zones are not read yet: the zones value and text are left
    // unused until the zone reader is wired in here.
    (void)zones_value;
    (void)zones_text;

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

    LayoutBuilder& builder = extractor.m_builder;
    builder.FlushOpenBlocks();
    builder.RepairOverlaps();
    builder.m_open_blocks.clear();
    builder.m_last_block = nullptr;
    builder.m_front_block = nullptr;

    // Taken before tables and zones add blocks of their own.
    const int direction = builder.DominantDirection();
    FinishTables(extractor, cancel);

    if (!PageCancelled(cancel)) {
        // Recognised zones and image regions become zoned blocks here once
        // the zone stages are wired in; until then the page has none.
        (void)direction;
    }

    return builder.MakeFlowChain(cancel);
}

}  // namespace kzr::PDF
