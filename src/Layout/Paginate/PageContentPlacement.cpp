#include "Layout/Paginate/PageContentPlacement.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/FloatPlacementFrame.h"
#include "Layout/Paginate/FootnoteArea.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/PageDecoration.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

namespace {

Int32 PageUnits(double points) noexcept { return RoundHalfEvenSaturated(points * kLengthUnitsPerPoint); }

MutableSection* PageSectionOf(iMutableElement* element) {
    return element && element->IsKind(TypeId::kMutableSection) ? static_cast<MutableSection*>(element) : nullptr;
}

void PageWarn(PaginationContextCore& core, const std::string& text) {
    if (core.m_message_sink) core.m_message_sink->AddMessage(text, 3, __LINE__, __FILE__);
}

Int32 PageBoxHeight(const ResultBox& box) {
    if (!box.m_content.IsValid()) return 0;
    const BoxExtent e = box.BlockExtent();
    return SaturateToInt32(Int64{e.m_extent[eUpDir]} + e.m_extent[eDownDir]);
}

// A header or footer is complete: its layers go to the page's record (the
// body's attempts start the buffers again) and its float shapes are kept
// for the body's float area.
void PageFrameDone(FloatManager& floats, iContentHandler& layers, FloatShapeRecord& area) {
    floats.WriteLayers(layers);
    floats.CollectFloatShapes(area);
    floats.RestartPage();
}

PaginationContext PageChildContext(const PaginationContext& context, UInt32 flags) {
    PaginationContext child = context;
    child.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    child.m_flags[0] |= flags;
    child.m_flags[1] |= flags;
    return child;
}

}  // namespace

UInt32 RunCappedAttempts(UInt32 cap, const std::function<void()>& attempt, const std::function<bool()>& needs_retry,
                         const std::function<void()>& prepare_retry, bool& capped) {
    capped = false;
    if (cap == 0) cap = 1;
    for (UInt32 made = 1;; ++made) {
        attempt();
        if (!needs_retry()) return made;
        if (made >= cap) {
            capped = true;
            return made;
        }
        prepare_retry();
    }
}

// ---- the page ---------------------------------------------------------------------------------

void PageContentPlacement::PlacePageContent(SimplePagination& pagination, const iSectionDescription& section) {
    PaginationContextCore& core = pagination.Core();
    const IntVec2 size{PageUnits(section.GetPageWidth()), PageUnits(section.GetPageHeight())};
    core.m_page_width = size.x;
    core.m_page_height = size.y;
    PaginationContext context = PageChildContext(pagination.GetPaginationContext(), 0);
    iMutableElement*& body = pagination.Body();
    if (!body) return;
    if (MutableSection* s = PageSectionOf(body)) {
        core.m_doc_root = body;
        core.m_display_page_number = s->DisplayedPageNum();
        core.m_section_page_index = s->PagesPlaced();
        if (core.m_document && core.m_document->LayoutMode() == 2) {
            core.CurrentSectionDescription().CopyFrom(section);
            s->Description().CopyFrom(section);
        }
    }
    FloatManager& floats = core.Floats();
    floats.StartPage(&size);
    floats.SetPageClip(std::nullopt);
    floats.SetPageTransform(std::nullopt);
    floats.SetVerticalAlignment(1);
    // Header and footer layers, written before the body's: the body's
    // attempts start the float manager's buffers again.
    ContentBufferSink frame_layers;
    const Int32 index = core.m_pagination_state.m_section_index;
    if (index >= 0 && size_t(index) < core.SectionPageCount())
        core.m_section_page_count = static_cast<Int32>(core.SectionPage(UInt32(index)));
    if (MutableSection* s = PageSectionOf(body); s && Int64{core.m_page_counter} == s->ActualPageNum())
        PlaceHeaderAndFooter(pagination, *s, context, frame_layers);

    PromiseStream* promise = core.Promise();
    if (!promise) return;
    // The body's placement with the page's floats, attempt after attempt.
    FloatPlacementFrame frame(floats, section.GetSecondaryBox(), 0, std::string());
    // Floats of the header and footer stay in the float area of the body.
    floats.CarryOverPlacedFloats();
    frame.PageStart().Capture(context);
    // The section may clip the page's content to a box inside the page,
    // transform it and justify it vertically in the body area.
    const PaddingX4& inset = section.GetSecondaryBox();
    std::optional<LayoutRect> clip;
    if (!inset.IsZero())
        clip = LayoutRect{SaturateToInt32(-Int64{inset.m_left}), SaturateToInt32(-Int64{inset.m_up}),
                          SaturateToInt32(Int64{size.x} - inset.m_right + inset.m_left),
                          SaturateToInt32(Int64{size.y} - inset.m_down + inset.m_up)};
    std::optional<Common::Matrix2D> transform;
    if (!section.GetTransform().IsIdentity()) transform = section.GetTransform();
    UInt8 justification = 1;
    if (const MutableSection* s = PageSectionOf(body)) {
        justification = s->GetSource().GetVerticalJustification();
        const PaddingX4& m = s->Description().GetMargins();
        floats.SetContentAreaSize(
            SaturateToInt32(Int64{size.x} - m.m_left - m.m_right),
            SaturateToInt32(std::max<Int64>(0, Int64{size.y} - m.m_up - m.m_down - s->m_top_inset - s->m_bottom_inset)));
    }
    frame.AttemptStart().Capture(context);
    // Only older documents of layout mode 1 leave their footnotes to the sections' columns.
    const bool footnote_path =
        !core.m_document || core.m_document->LayoutMode() != 1 || core.m_layout_version >= 15.0;
    iMutableElement* body_clone = nullptr;
    iMutableElement* notes_clone = nullptr;
    auto page = std::make_unique<ResultBox>();
    const auto attempt = [&] {
        // Asked before the body's pages move on: the rule counts pages.
        MutableSection* const bordered = PageSectionOf(body);
        const bool border = bordered && bordered->PageBorderApplies();
        body_clone = body ? CloneMutablePart(body, context) : nullptr;
        iMutableElement* notes = pagination.FootnoteContinuation();
        notes_clone = notes ? CloneMutablePart(notes, context) : nullptr;
        page->InitRoot(*promise, &floats.CreateFilterBuffer());
        page->SetPreMove();
        context.m_flags[0] |= PaginationContext::eForceFirst;
        context.m_flags[1] |= PaginationContext::eForceFirst;
        if (footnote_path)
            PlaceBodyContentWithFootnotes(pagination, context, *page);
        else
            PlaceBodyContent(pagination, context, *page);
        // The border goes around the frame the section's columns published.
        if (border) bordered->DrawPageBorder(floats);
    };
    const auto prepare_retry = [&] {
        if (body) DestroyChain(body);
        if (!body_clone) KZR_LAYOUT_ASSERT_FAIL("body_clone != 0");
        body = body_clone;
        pagination.FootnoteContinuation() = notes_clone;
        page->DiscardContentBlock();
        page = std::make_unique<ResultBox>();
        frame.AttemptStart().Restore(context);
        floats.RetryPage(size);
        floats.DropPendingFloat();
        frame.CountRetry();
    };
    m_last_attempts = RunCappedAttempts(
        kMaxPageAttempts, attempt, [&] { return floats.NeedsPageRetry(); }, prepare_retry, m_last_capped);
    if (m_last_capped)
        PageWarn(core, "page " + std::to_string(core.m_page_counter) + ": floats did not settle after " +
                           std::to_string(frame.RetryCount() + 1) + " attempts; the last one is kept");

    if (page->m_content.IsValid()) {
        FinalizePageBox(frame.Tag().c_str(), &floats.CreateFilterBuffer(), *page);
        page->ReleaseContent();
    }
    if (core.m_replace_request) {
        // The driver places the page again from its start, with the floats
        // this attempt placed.
        frame.PageStart().Restore(context);
        floats.RestartPageKeepingFloats(floats.PlacedFloatIds());
        if (body_clone) body = body_clone;
        pagination.FootnoteContinuation() = notes_clone;
        return;
    }
    // The body was dropped for content that cannot be paginated: the driver
    // must stop with an error, not as if the document had ended.
    if (page->Has(ResultBox::PaginationError)) core.m_placement_error = true;
    floats.CloseFilterLevel();
    const ElementSpan recorded = static_cast<const ContentBufferSink&>(frame_layers).SavedStream(false);
    if (!recorded.empty()) promise->AddElements(recorded);
    floats.SetPageClip(clip);
    floats.SetPageTransform(transform);
    floats.SetVerticalAlignment(justification);
    floats.WriteLayers(*promise);
    floats.SetPageClip(std::nullopt);
    floats.SetPageTransform(std::nullopt);
    floats.SetVerticalAlignment(1);
    floats.CommitPage();
    core.m_heading_field_mark = false;
    for (auto& entry : core.m_snapshot_texts) entry.second.clear();
    for (auto& entry : core.m_heading_texts) entry.second.clear();
}

// ---- headers and footers ---------------------------------------------------------------------

MutableSection* PageContentPlacement::MakeHeaderFooter(PaginationContext& context, DocumentSection& section) {
    iPageContentPlacement& maker = m_maker ? *m_maker : *this;
    return PageSectionOf(maker.MakeBodySection(context, section));
}

void PageContentPlacement::PlaceHeaderAndFooter(SimplePagination& pagination, MutableSection& body,
                                                PaginationContext& context, iContentHandler& layers) {
    PaginationContextCore& core = pagination.Core();
    const SimpleSectionDescription& own = body.Description();
    body.m_top_inset = 0;
    body.m_float_inset = 0;
    body.m_bottom_inset = 0;
    body.m_computed_top = own.GetMargins().m_up;
    body.m_computed_bottom = own.GetMargins().m_down;
    core.m_recorded_footer_extent = 0;
    core.m_recorded_header_extent = 0;
    core.m_working_footer_y = 0;
    const UInt32 mode = core.m_document ? core.m_document->LayoutMode() : 0;
    const Int32 page_index = body.PagesPlaced() - (body.m_page_count_adjust ? 1 : 0);
    DocumentSection* header = body.GetSource().HeaderFor(mode, body.DisplayedPageNum(), page_index);
    DocumentSection* footer = body.GetSource().FooterFor(mode, body.DisplayedPageNum(), page_index);
    const auto shown = [&](DocumentSection* s) { return s && s->FirstChild() && !s->IsSkipped(&context); };
    const double body_height_pt = own.GetPageHeight() - own.GetTopMargin() - own.GetBottomMargin();

    FloatManager& floats = core.Floats();
    FloatShapeRecord header_area, footer_area;
    bool header_placed = false, footer_placed = false;
    Int32 header_extent = 0;
    if (shown(header) && (mode == 2 || own.GetHeaderMargin() < body_height_pt)) {
        body.m_computed_top = PageUnits(own.GetHeaderMargin());
        PaginationContext header_context = PageChildContext(context, 0x8400);
        if (MutableSection* e = MakeHeaderFooter(header_context, *header)) {
            const Int32 inset = SaturateToInt32(Int64{own.GetMargins().m_up} - e->Description().GetMargins().m_up);
            e->m_header_inset = inset;
            core.m_header_offset = std::max(0, inset);
            const Int32 height = PlaceHeaderFooterContent(pagination, body, *e, header_context);
            PageFrameDone(floats, layers, header_area);
            header_placed = true;
            // What reaches below the top margin pushes the body down.
            const Int64 reach = Int64{e->Description().GetMargins().m_up} + height - own.GetMargins().m_up;
            header_extent = e->Description().GetSecondaryFlag() ? 0 : SaturateToInt32(std::max<Int64>(0, reach));
            body.m_top_inset = header_extent;
        }
    }
    if (shown(footer)) {
        PaginationContext footer_context = PageChildContext(context, 0x400);
        if (MutableSection* e = MakeHeaderFooter(footer_context, *footer)) {
            body.m_computed_bottom = PageUnits(own.GetFooterMargin());
            e->m_float_inset = header_extent;
            const Int32 height = PlaceHeaderFooterContent(pagination, body, *e, footer_context);
            PageFrameDone(floats, layers, footer_area);
            footer_placed = true;
            const Int64 reach = Int64{e->Description().GetMargins().m_down} + height - own.GetMargins().m_down;
            body.m_bottom_inset = e->Description().GetSecondaryFlag() ? 0 : SaturateToInt32(std::max<Int64>(0, reach));
        }
    }
    // Floats of the header and footer keep the body's text away.
    if (floats.AddHeaderFooterAreas(header_placed ? &header_area : nullptr, footer_placed ? &footer_area : nullptr))
        floats.RebuildStoredShapes();
    if (core.m_pagination_state.m_directions.size() > 3) core.m_pagination_state.m_directions[3].m_count = 0;
}

Int32 PageContentPlacement::PlaceHeaderFooterContent(SimplePagination& pagination, MutableSection& body,
                                                     MutableSection& element, PaginationContext& context) {
    PaginationContextCore& core = pagination.Core();
    PromiseStream* promise = core.Promise();
    if (!promise) return 0;
    const bool footer = ((context.m_flags[0] | context.m_flags[1]) & 0x8000) == 0;
    const std::string tag = PageBandTag(body.ActualPageNum(), footer);
    FloatManager& floats = core.Floats();
    bool& replace = footer ? core.m_footer_replace : core.m_header_replace;
    // The floats placed so far stay where they are for this element.
    floats.CarryOverPlacedFloats();
    floats.ClearFlags(footer ? FloatManager::eBottomMarginRef : FloatManager::eContentRef);

    // A footer sits on the bottom margin: it is measured first and then
    // placed that far down.
    Int32 height = 0;
    if (footer) {
        // Measured into a sink of its own: nothing of it reaches the page.
        NullContentStream discard;
        ResultBox measure;
        measure.InitRoot(*promise, &discard);
        measure.SetPreMove();
        iMutableElement* trial = CloneMutablePart(&element, context);
        if (trial) PlaceOrSkip(*trial, context, measure);
        height = PageBoxHeight(measure);
        if (measure.m_content.IsValid()) {
            measure.FinalizeContent();
            measure.ReleaseContent();
        }
        const SimpleSectionDescription& d = element.Description();
        const Int64 room = Int64{PageUnits(d.GetPageHeight())} - d.GetMargins().m_down - d.GetMargins().m_up;
        element.m_top_inset = SaturateToInt32(std::max<Int64>(0, room - height));
    }

    // The footer's extent is published once it is placed: a footer section's
    // column moves down by the recorded extent, and the measure above already
    // put the footer on the bottom margin (an attempt placed again would sink
    // by its own height).
    Int32 footer_extent = 0;
    iMutableElement* current = &element;
    ResultBox box;
    // Each attempt opens the element's tag on the page's buffer.
    FloatPlacementFrame frame(floats, PaddingX4(), 0, tag);
    const auto attempt = [&] {
        replace = false;
        box.InitRoot(*promise, &floats.CreateFilterBuffer());
        box.SetPreMove();
        frame.BeginFrameTag();
        PlaceOrSkip(*current, context, box);
        const Int32 placed = PageBoxHeight(box);
        Int32& recorded = footer ? footer_extent : core.m_recorded_header_extent;
        if (recorded == 0 || placed > recorded) {
            // Floats that moved because of this one ask for another go.
            const UInt32 asks = footer ? 0x800 : 0x1000;
            if (recorded != 0 && (floats.Flags() & asks) != 0) replace = true;
            recorded = placed;
        }
        height = std::max(height, placed);
    };
    iMutableElement* clone = CloneMutablePart(current, context);
    const auto prepare_retry = [&] {
        if (!clone) KZR_LAYOUT_ASSERT_FAIL("clone != 0");
        box.DiscardContentBlock();
        floats.RetryPage(IntVec2{core.m_page_width, core.m_page_height});
        floats.DropPendingFloat();
        current = clone;
        clone = CloneMutablePart(current, context);
        frame.CountRetry();
    };
    bool capped = false;
    // Floats the element placed after content they move ask for another
    // attempt, as the body's do.
    RunCappedAttempts(
        kMaxHeaderFooterAttempts, attempt, [&] { return replace || floats.NeedsRetry(); }, prepare_retry, capped);
    if (footer) core.m_recorded_footer_extent = footer_extent;
    if (capped) {
        replace = false;
        PageWarn(core, std::string(footer ? "footer" : "header") + " of page " + std::to_string(body.ActualPageNum()) +
                           " placed again " + std::to_string(frame.RetryCount() + 1) + " times; the last one is kept");
    }
    // Closes the element's tag that each attempt opened.
    if (box.m_content.IsValid()) {
        FinalizePageBox(frame.Tag().c_str(), &floats.CreateFilterBuffer(), box);
        box.ReleaseContent();
    }
    return height;
}

// ---- the body ---------------------------------------------------------------------------------

void PageContentPlacement::PlaceBodyContent(SimplePagination& pagination, PaginationContext& context,
                                            ResultBox& page) {
    PaginationContextCore& core = pagination.Core();
    iMutableElement*& body = pagination.Body();
    for (UInt32 sections = 0; body && sections < Limits::kMaxElements; ++sections) {
        MutableSection* section = PageSectionOf(body);
        if (!section) {
            body = nullptr;
            KZR_LAYOUT_ASSERT_FAIL("m_body");
        }
        if (Int64{core.m_page_counter} != section->ActualPageNum()) break;
        core.m_doc_root = body;
        core.m_display_page_number = section->DisplayedPageNum();
        core.m_section_page_index = section->PagesPlaced();
        // This page's index in its section: the section counts the page as
        // placed once it goes on past it.
        const Int32 page_index = core.m_section_page_index;

        auto placed = std::make_unique<ResultBox>(page);
        section->PlaceContent(context, *placed);
        context.m_flags[0] &= ~PaginationContext::eForceFirst;
        context.m_flags[1] &= ~PaginationContext::eForceFirst;
        if (placed->Has(ResultBox::PaginationError)) {
            page.m_flags |= ResultBox::PaginationError;
            placed->DiscardContentBlock();
            body = nullptr;
            return;
        }
        if (placed->m_content.IsValid() && page.m_content.IsValid()) {
            // Sections that share the page stack downward.
            const BoxExtent r = placed->BlockExtent();
            BoxExtent b = page.BlockExtent();
            b.m_extent[eLeftDir] = std::max(b.m_extent[eLeftDir], r.m_extent[eLeftDir]);
            b.m_extent[eRightDir] = std::max(b.m_extent[eRightDir], r.m_extent[eRightDir]);
            b.m_extent[eDownDir] = SaturateToInt32(Int64{b.m_extent[eDownDir]} +
                                                   std::max(r.m_margin[eUpDir], b.m_margin[eDownDir]) +
                                                   r.m_extent[eUpDir] + r.m_extent[eDownDir]);
            b.m_margin[eDownDir] = r.m_margin[eDownDir];
            page.SetBlockExtent(b);
            placed->SetPreMove();
            page.AcceptChild(*placed);
        }
        iConstElement* next = placed->m_next;
        if (next == section) {
            // More pages of this section.
        } else if (next) {
            iMutableElement* made = next->IsMutable() ? const_cast<iConstElement*>(next)->TryMutable() : nullptr;
            MutableSection* following = PageSectionOf(made);
            if (!following) {
                body = nullptr;
                KZR_LAYOUT_ASSERT_FAIL("m_body");
            }
            // The section that ends here leaves its page count for
            // section-pages fields: beginning the next one, on its first
            // page, records it.
            core.m_pagination_state.m_section_page_value = static_cast<UInt32>(std::max(0, page_index + 1));
            core.m_section_page_index = 0;
            core.BeginSection(following);
            body = following;
        } else {
            core.m_pagination_state.m_section_page_value = static_cast<UInt32>(std::max(0, page_index + 1));
            const Int32 index = core.m_pagination_state.m_section_index;
            if (index >= 0) core.RecordSectionPage(UInt32(index));
            body = nullptr;
        }
        core.m_pagination_state.m_section_page_value = static_cast<UInt32>(std::max(0, page_index + 1));
    }
}

void PageContentPlacement::PlaceBodyContentWithFootnotes(SimplePagination& pagination, PaginationContext& context,
                                                         ResultBox& page) {
    PaginationContextCore& core = pagination.Core();
    MutableSection* section = PageSectionOf(pagination.Body());
    if (section) {
        if (!core.m_first_footnote_section) core.m_first_footnote_section = &section->GetSource();
        const SimpleSectionDescription& d = section->Description();
        const PaddingX4& m = d.GetMargins();
        BoxExtent available;
        const UInt8 cross = context.m_cross_side & 3;
        const UInt8 flow = context.m_flow_side & 3;
        available.m_extent[cross] = SaturateToInt32(Int64{PageUnits(d.GetPageWidth())} - m.m_left - m.m_right);
        available.m_extent[flow] = SaturateToInt32(Int64{PageUnits(d.GetPageHeight())} - m.m_up - m.m_down -
                                                   section->m_top_inset - section->m_bottom_inset);
        context.m_available = available;
        context.m_y = SaturateToInt32(Int64{section->m_top_inset} + m.m_up);
        const bool mirrored = section->m_settings.m_mirror_margins && core.m_page_counter % 2 == 0;
        context.m_x = mirrored ? m.m_right : m.m_left;
    }
    // Footnotes carried from the previous page come first at its bottom; the
    // body gets what they leave.
    Int32 carried_height = 0;
    iMutableElement* carried = pagination.FootnoteContinuation();
    if (carried) {
        pagination.FootnoteContinuation() = nullptr;
        const UInt8 flow = context.m_flow_side & 3;
        const UInt8 cross = context.m_cross_side & 3;
        IntVec2 size;
        size[AxisOf(flow)] = context.m_available.m_extent[flow];
        size[AxisOf(cross)] = context.m_available.m_extent[cross];
        iMutableElement* rest = nullptr;
        carried_height = PlaceCarriedFootnotes(carried, page, context, IntVec2{context.m_x, context.m_y}, size, rest);
        pagination.FootnoteContinuation() = rest;
        if (!carried && section) {
            // The carried footnotes fill the page alone: the body waits.
            section->SkipPage();
            return;
        }
        core.m_footnote_reserved = carried_height;
    }
    NegotiateFootnotes(pagination, context, page, carried_height, carried);
    if (pagination.FootnoteContinuation() && !pagination.Body()) {
        // The body ended with footnotes left: a page of their own follows,
        // under the section the first footnote page was placed for.
        if (!core.m_first_footnote_section) KZR_LAYOUT_ASSERT_FAIL("m_context_core.m_first_footnote_section");
        MutableSection* notes_page = MutableSection::Make(context, nullptr, *core.m_first_footnote_section);
        if (notes_page) {
            notes_page->CreateBodyGroup(context, nullptr);
            // Its own break may already start the next page.
            if (Int64{notes_page->ActualPageNum()} <= Int64{core.m_page_counter}) notes_page->SkipPage();
            pagination.Body() = notes_page;
        }
    }
    core.m_footnote_reserved = 0;
    core.m_footnote_limit = -1;
    core.m_footnote_limit_in_force = false;
}

void PageContentPlacement::NegotiateFootnotes(SimplePagination& pagination, PaginationContext& context,
                                              ResultBox& page, Int32 carried_height, iMutableElement* carried) {
    PaginationContextCore& core = pagination.Core();
    iMutableElement*& body = pagination.Body();
    // Every attempt starts from the body as the page found it.
    iMutableElement* const start = body ? CloneMutablePart(body, context) : nullptr;
    const PaginationState state_at_start = core.m_pagination_state;
    FootnoteNegotiation n;
    n.m_context = &context;
    n.m_parent = &page;
    n.m_x = context.m_x;
    // The carried footnotes are placed with the page's own: they share its
    // room, and what is reserved for all of them includes theirs.
    n.m_room = context.m_available.m_extent[context.m_flow_side & 3];
    n.m_bottom = Int64{context.m_y} + n.m_room;
    n.m_carried_height = carried_height;
    n.m_carried = carried;
    n.m_place_body = [&](ResultBox& box, const FootnoteArea& area) {
        core.m_footnote_reserved = std::max(carried_height, area.ReservedHeight());
        core.m_footnote_limit = area.Limit();
        core.m_footnote_limit_in_force = area.LimitInForce();
        PaginationContext attempt = PageChildContext(context, 0);
        PlaceBodyContent(pagination, attempt, box);
        return body != nullptr;
    };
    n.m_restore = [&] {
        body = start ? CloneMutablePart(start, context) : nullptr;
        // Begun again, a section records the page count of the one before
        // it from the page's start, not from what the discarded attempt left.
        core.m_pagination_state = state_at_start;
        if (MutableSection* section = PageSectionOf(body)) core.m_section_page_index = section->PagesPlaced();
        if (body) core.BeginSection(body);
        core.m_pagination_state = state_at_start;
    };
    n.m_continuation = &pagination.FootnoteContinuation();
    n.m_version_15 = core.m_layout_version >= 15.0;
    if (DocumentSection* current = core.m_current_section) {
        UInt32 columns = 0;
        current->GetColumns(columns);
        if (columns > 1) n.m_columns_section = current;
    }
    FootnoteArea area;
    std::unique_ptr<ResultBox> placed = Layout::NegotiateFootnotes(n, area);
    if (area.Capped())
        PageWarn(core, "footnotes of page " + std::to_string(core.m_page_counter) + " did not settle after " +
                           std::to_string(area.Attempts()) + " attempts; the last one is kept");
    if (!placed) return;
    page.m_flags |= placed->m_flags;
    placed->SetPreMove();
    page.AcceptChild(*placed);
}

}  // namespace kzr::Layout
