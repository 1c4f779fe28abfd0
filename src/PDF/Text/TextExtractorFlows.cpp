// The page analysis: from a page to its chain of flows.
#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <set>
#include <utility>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Page.h"
#include "PDF/Text/FlowBuilding.h"
#include "PDF/Text/LayoutStats.h"
#include "PDF/Text/RecognizedZones.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "PDF/Text/TextLimits.h"
#include "PDF/Text/ZonedBlocks.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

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

// The recognised zones, merged and fitted to the text, become zoned blocks
// that take the text lying in them.
void PlaceRecognizedZones(TextExtractorImpl& extractor, int direction) {
    LayoutBuilder& builder = extractor.m_builder;
    std::list<std::shared_ptr<Figure>>& zones = extractor.m_zones_in;
    MergeAdjacentZones(zones);
    MergeOverlappingZones(zones);
    {
        ZoneAssignment maps;
        builder.AssignRunsToZones(zones, maps);
        FitZonesToText(builder, zones, maps);
    }
    std::list<BlockPtr> blocks;
    BuildZonedBlocks(builder, zones, blocks, extractor.m_zone_options[e_zone_discard_text] != 0);
    while (!blocks.empty()) {
        BlockPtr zone = std::move(blocks.front());
        blocks.pop_front();
        builder.PlaceZonedBlock(zone, direction);
    }
    zones.clear();
}

// The runs of the page layouts: what one text test of a zone may walk.
UInt64 PageRunCount(const LayoutBuilder& builder) noexcept {
    UInt64 count = 0;
    for (const std::shared_ptr<TextLayout>& layout : builder.m_layouts) {
        if (!layout) continue;
        for (const Block* block : layout->m_blocks) {
            if (const auto* para = dynamic_cast<const TPara*>(block)) {
                for (const TLine* line : para->m_lines) count += line ? line->m_runs.size() : 0;
            } else if (const auto* line = dynamic_cast<const TLine*>(block)) {
                count += line->m_runs.size();
            } else {
                ++count;
            }
        }
    }
    return count;
}

// Every line of the chain's flows records where its inline zones sit.
void RecordChainAnchors(TextFlow* chain, const UInt8* cancel) {
    for (TextFlow* flow = chain; flow; flow = flow->m_next) {
        for (Block* block : flow->m_blocks) {
            if (PageCancelled(cancel)) return;
            if (auto* para = dynamic_cast<TPara*>(block)) {
                for (TLine* line : para->m_lines) {
                    if (PageCancelled(cancel)) return;
                    if (line) RecordZoneAnchors(*line, cancel);
                }
            } else if (auto* line = dynamic_cast<TLine*>(block)) {
                RecordZoneAnchors(*line, cancel);
            }
        }
    }
}

}  // namespace

void PlaceImageZones(TextExtractorImpl& extractor, const Page& page, int direction, UInt64 max_steps) {
    LayoutBuilder& builder = extractor.m_builder;
    const UInt8* options = extractor.m_zone_options;
    FigureList& figures = extractor.m_glyph_context.m_figures;
    MergeAdjacentZones(figures);
    Rect crop = page.GetCropBox();
    crop.Normalize();
    const double w = crop.x2 - crop.x1;
    const double h = crop.y2 - crop.y1;
    const bool strict_test = options[e_zone_skip_images_with_text] != 0;
    const bool loose_test = !strict_test && options[e_zone_skip_images_with_text_loose] != 0;
    const UInt64 per_test = std::max<UInt64>(1, PageRunCount(builder));
    UInt64 steps_left = max_steps;
    std::list<std::shared_ptr<Figure>> kept;
    for (const std::shared_ptr<Figure>& figure : figures) {
        if (!figure || IsTinyZone(*figure)) continue;
        Rect r = figure->m_rect.m_rect;
        r.Normalize();
        if (options[e_zone_skip_page_sized_images] && r.x2 - r.x1 >= 0.9 * w && r.y2 - r.y1 >= 0.9 * h) continue;
        if (strict_test || loose_test) {
            if (steps_left < per_test) {
                KZR_WARN("steps <= kMaxImageZoneTextSteps",
                         "Image regions left out of the zones after %llu steps of text tests",
                         static_cast<unsigned long long>(max_steps));
                break;
            }
            steps_left -= per_test;
            if (builder.ZoneHasText(*figure, loose_test)) continue;
        }
        kept.push_back(figure);
    }
    MergeOverlappingZones(kept);
    if (options[e_zone_remove_text_under_images]) RemoveTextInZones(builder, kept);
    for (const std::shared_ptr<Figure>& figure : kept) {
        BlockPtr zone(new ZonedBlock(extractor.m_flags, figure->m_rect, figure->m_id, figure->m_kind, false,
                                     figure->m_confidence));
        builder.AddZonedBlock(zone, direction);
    }
}

namespace {

// Whether the page is the empty stand-in for a page the document cannot give.
bool IsStandIn(const Page& page) {
    SDF::Obj* obj = page.GetSDFObj();
    if (!obj) return false;
    const SDF::Obj* entry = obj->GetIndirect();
    return obj->IsDummyPage() || (entry && entry->IsDummyPage());
}

// Whether the page names content that cannot be had: a /Contents entry, or
// an entry of its array, that is no stream (a missing or damaged object).
bool ContentIsMissing(const Page& page) {
    SDF::Obj* dict = page.GetSDFObj();
    if (!dict || !dict->IsDict()) return false;
    // A reference to a missing object reads as absent: the stored entries tell.
    bool named = false;
    for (auto it = dict->DictBegin(); it != dict->DictEnd() && !named; ++it)
        named = std::strcmp(it->first->GetName(), "Contents") == 0;
    if (!named) return false;
    SDF::Obj* contents = dict->FindObj(SDF::Name("Contents"));
    if (!contents) return true;
    if (contents->IsStream()) return false;
    if (!contents->IsArray()) return true;
    for (UInt32 i = 0, n = contents->Size(); i < n; ++i) {
        SDF::Obj* part = contents->GetAt(i);
        if (!part || !part->IsStream()) return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<TextFlow> GetFlows(TextExtractorImpl& extractor, const Page& page, const Rect* clip, UInt32 flags,
                                   OCGContext* ocg, const JsonDom* zones_value, std::string_view zones_text,
                                   const UInt8* cancel) {
    if (!extractor.PreparePage(page, clip, flags)) return nullptr;

    // Errors of the zones reach the caller.
    if (zones_value) {
        extractor.SetRecognizedZones(page, *zones_value);
    } else if (!zones_text.empty()) {
        // Text past what a string reference spans is no zone list.
        KZR_VERIFY(zones_text.size() <= 0xFFFFFFFFu, "Expected JSON array");
        extractor.SetRecognizedZonesText(page, StringRef(zones_text.data(), static_cast<UInt32>(zones_text.size())));
    }

    extractor.m_reader = std::make_unique<ElementReader>();
    extractor.m_char_offset = 0;
    try {
        if (IsStandIn(page))
            extractor.NoteContentFailure("the page cannot be read; an empty page stands in for it", nullptr);
        else if (ContentIsMissing(page))
            extractor.NoteContentFailure("its content stream is missing or damaged", nullptr);
        extractor.m_reader->Begin(page, ocg);
        std::set<SDF::Obj*> visited_forms;
        extractor.ProcessElements(visited_forms, cancel);
        extractor.m_reader->End();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, __FILE__, "GetFlows"}, "%s", e.GetMessage());
        extractor.NoteContentFailure("its content stops", e.GetMessage());
    } catch (const std::exception& e) {
        // Not a report of ours; the page keeps what was read.
        extractor.NoteContentFailure("its content stops", e.what());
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
        if (extractor.m_zone_options[e_zone_has_recognized]) {
            // Given zones rule out image zones, even when none is left.
            if (!extractor.m_zones_in.empty()) PlaceRecognizedZones(extractor, direction);
        } else if (extractor.m_zone_options[e_zone_image_zones] && !extractor.m_glyph_context.m_figures.empty()) {
            PlaceImageZones(extractor, page, direction);
        }
    }

    std::unique_ptr<TextFlow> chain = builder.MakeFlowChain(cancel);
    if (!PageCancelled(cancel)) RecordChainAnchors(chain.get(), cancel);
    return chain;
}

}  // namespace kzr::PDF
