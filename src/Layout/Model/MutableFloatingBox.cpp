#include "Layout/Model/MutableFloatingBox.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "Common/Exception.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ContentDispatch.h"

namespace kzr::Layout {

Int32 FloatAlignmentOffset(UInt8 alignment, Int32 reference, Int32 start, Int32 size, bool odd_page,
                           bool allow_negative) {
    const Int64 to_end = Int64(reference) - size - start;
    Int64 offset = 0;
    switch (alignment) {
        case eContentAlignmentBegin: offset = -Int64(start); break;
        case eContentAlignmentMiddle: offset = (Int64(reference) - size) / 2 - start; break;
        case eContentAlignmentEnd: offset = to_end; break;
        case eContentAlignmentInside: offset = odd_page ? 0 : std::max<Int64>(0, to_end); break;
        case eContentAlignmentOutside: offset = odd_page ? std::max<Int64>(0, to_end) : 0; break;
        default: offset = 0; break;
    }
    if (offset < 0 && !allow_negative) offset = 0;
    return SaturateToInt32(offset);
}

SimplePolygon FloatRectangleOutline(Int32 x, Int32 y, Int32 width, Int32 height) {
    const Int32 right = SaturateToInt32(Int64(x) + width);
    const Int32 bottom = SaturateToInt32(Int64(y) + height);
    const PolygonPoint points[4] = {{x, y}, {right, y},
                                    {right, bottom}, {x, bottom}};
    SimplePolygon outline;
    outline.SetVertices(PolygonPointView{points, 4});
    return outline;
}

MutableFloatingBox::~MutableFloatingBox() = default;

MutableFloatingBox* MutableFloatingBox::Make(PaginationContext& context, iMutableElement* prev,
                                             SimpleFloatingBox& node) {
    iMutableElement* content = nullptr;
    if (iConstElement* first = node.FirstChild()) content = first->AsMutable(nullptr, context);
    const UInt32 mode = context.Core().m_document ? context.Core().m_document->LayoutMode() : 0;
    return MakeWorkingElement<MutableFloatingBox>(context, prev, node.iContentElement::Next(),
                                                  [&](MutableFloatingBox& made) {
                                                      made.TakeSettingsFrom(node, content, mode,
                                                                            {context.m_flags[0], context.m_flags[1]});
                                                  });
}

iMutableElement* MutableFloatingBox::Clone(PaginationContext& context, iMutableElement* prev) {
    iMutableElement* content = m_content ? CloneMutablePart(m_content, context) : nullptr;
    iConstElement* anchor = CloneList(m_anchor, context);
    return MakeWorkingElement<MutableFloatingBox>(context, prev, nullptr, [&](MutableFloatingBox& made) {
        made.TakeSettingsFrom(*this);
        made.m_content = content;
        made.m_anchor = anchor;
    });
}

void MutableFloatingBox::KeepChildrenAlive() {
    if (m_content) MarkChainAlive(m_content);
    if (m_anchor && m_anchor->TryMutable()) MarkChainAlive(m_anchor);
}

namespace {

constexpr UInt32 kFloatNoId = 0xFFFFFFFFu;
// Axis word bits read here.
constexpr UInt32 kFloatCtxStacked = 0x4;        // placement is trial or pushed; keep what is placed
constexpr UInt32 kFloatCtxPositionLater = 0x10;
constexpr UInt32 kFloatCtxSuppressed = 0x20;
constexpr UInt32 kFloatCtxKeepHeader = 0x40;
constexpr UInt32 kFloatCtxNoFloatContent = 0x1000;
constexpr UInt32 kFloatCtxForced = 0x201;

// The page and its content area from the page size and the section's
// margins, for a page whose placement reported no reference positions.
LayoutRect FloatDerivedArea(const PaginationContextCore& core, UInt32 kind) {
    const Int64 w = core.m_page_width;
    const Int64 h = core.m_page_height;
    if (kind == 2 || kind == 16) return LayoutRect{0, 0, core.m_page_width, core.m_page_height};
    if (kind != 3 && kind != 4 && kind != 5) return LayoutRect{};
    const SimpleSectionDescription& d = core.CurrentSectionDescription();
    const Int64 l = RoundHalfEvenSaturated(d.GetLeftMargin() * 40.0);
    const Int64 t = RoundHalfEvenSaturated(d.GetTopMargin() * 40.0);
    const Int64 r = RoundHalfEvenSaturated(d.GetRightMargin() * 40.0);
    const Int64 b = RoundHalfEvenSaturated(d.GetBottomMargin() * 40.0);
    return LayoutRect{SaturateToInt32(l), SaturateToInt32(t), SaturateToInt32(std::max<Int64>(0, w - l - r)),
                      SaturateToInt32(std::max<Int64>(0, h - t - b))};
}

// The areas the page reported to the float manager; else the core's
// reference positions; else what the page size and margins give. An area
// reported with a place but no size yet (a paragraph whose first line holds
// only the float) keeps its place.
LayoutRect FloatReferenceArea(const FloatManager& floats, Int32 horizontal, Int32 vertical) {
    LayoutRect r = floats.PageAreaRect(horizontal, vertical);
    const PaginationContextCore& core = floats.Core();
    const UInt32 h = ReferenceIndexOfHorizontalRange(horizontal);
    const UInt32 v = ReferenceIndexOfVerticalRange(vertical);
    if (r.width == 0 && h > 0 && h < 19) {
        const LayoutRect& known = core.m_ref_positions[h];
        const LayoutRect derived = known.width != 0 ? known : FloatDerivedArea(core, h);
        if (r.x == 0) r.x = derived.x;
        r.width = derived.width;
    }
    if (r.height == 0 && v > 0 && v < 19) {
        const LayoutRect& known = core.m_ref_positions[v];
        const LayoutRect derived = known.height != 0 ? known : FloatDerivedArea(core, v);
        if (r.y == 0) r.y = derived.y;
        r.height = derived.height;
    }
    return r;
}

// The start that keeps [start, start + size) on the page's span: the page's
// start for a float before it or larger than it, back by the excess for one
// past its end (in 64 bits: extreme positions must not wrap).
Int32 FloatKeptOnPage(Int32 start, Int32 size, Int32 page_start, Int32 page_size) {
    const Int64 end = Int64(start) + size;
    if (start < page_start || size > page_size) return page_start;
    if (end > Int64(page_start) + page_size) return SaturateToInt32(Int64(page_start) + page_size - size);
    return start;
}

bool FloatLineEndingKind(Int32 kind) {
    switch (kind) {
        case 3: case 4: case 5: case 11: case 12: case 13: case 14: case 15: case 19: return true;
        default: return false;
    }
}

bool FloatLineBreakText(std::string_view text) {
    return !text.empty() && text.find_first_not_of("\f\r\n") == std::string_view::npos;
}

// A line-ending signal, or text made only of form feeds, carriage returns
// and line feeds, working copy or node.
bool FloatEndsTheLine(const iConstElement& element) {
    const ElementTypeId type = element.GetTypeId();
    if (IsKindOf(type, MutableSignal::kTypeId)) return FloatLineEndingKind(static_cast<const MutableSignal&>(element).GetKind());
    if (type == SimpleSignal::kTypeId) return FloatLineEndingKind(static_cast<const SimpleSignal&>(element).GetKind());
    if (type == SimpleTextRun::kTypeId) {
        const StringRef text = static_cast<const SimpleTextRun&>(element).GetText();
        return FloatLineBreakText(std::string_view(text.data(), text.size()));
    }
    if (type == MutableTextRun::kTypeId) return FloatLineBreakText(static_cast<const MutableTextRun&>(element).Text());
    return false;
}

std::string FloatTagText(const char* kind, UInt32 id) { return std::string("<<") + kind + "Float::" + std::to_string(id) + ">>"; }

}  // namespace

iMutableElement* SimpleFloatingBox::AsMutable(iMutableElement* previous, PaginationContext& context) {
    // A hidden float takes its anchored content with it.
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    // The groups of this layout mark their children's contexts as positioned
    // later (0x10) on the axes they align afterwards; a float is positioned
    // by its insertion whatever its group does, so that mark neither
    // suppresses it nor keeps its content from being placed.
    MutableFloatingBox* made = MutableFloatingBox::Make(context, nullptr, *this);
    if (!made) return nullptr;
    // A float the page's last attempt could not place is announced to the
    // line builder by a signal before it, so that the line ends there.
    const FloatManager* floats = context.Core().m_float_manager.get();
    if (floats && GetFloatId() != kFloatNoId && floats->IsRetryFloat(GetFloatId()))
        if (PooledSignal* signal = PooledSignal::Make(context, previous, made, nullptr, SignalBadFloat)) return signal;
    if (previous) previous->SetSibling(made);
    return made;
}

void MutableFloatingBox::Defer(ResultBox& result) {
    result.m_overstack = this;
    KeepSingleAlive(this);
    result.m_flags |= ResultBox::OverStack;
}

ResultBox& MutableFloatingBox::PlaceContent(PaginationContext& context, ResultBox& result) {
    PaginationContextCore& core = context.Core();
    FloatManager* floats = core.m_float_manager.get();
    const UInt32 either = context.m_flags[0] | context.m_flags[1];
    // The float that went on from the last page takes its next piece now:
    // it is no longer waiting (another one may wait after this page).
    if (m_continues && floats && floats->FirstContinuingFloat() == this) floats->TakeFirstContinuingFloat();
    if (result.m_content.IsValid()) result.Block().SetHeaderInt(1);
    if (floats && m_float_id != kFloatNoId && floats->IsPlacedOnPage(m_float_id) && (either & kFloatCtxStacked) == 0 &&
        !m_page_spanning) {
        // Already on this page (a repeated attempt met it again).
        if (m_content) DestroyChain(m_content);
        m_content = nullptr;
        if (m_anchor && m_anchor->TryMutable()) DestroyChain(m_anchor);
        m_anchor = nullptr;
    }
    result.m_placed = this;
    result.m_next = NextElement();
    if (floats && m_float_id != kFloatNoId) {
        const PlacedFloatRecord* stored = floats->FindStoredFloat(m_float_id);
        if (stored && (stored->m_flags & PlacedFloatRecord::eDeferred) != 0) {
            Defer(result);
            return result;
        }
    }
    if (m_anchor) {
        if (iMutableElement* anchor = m_anchor->AsMutable(nullptr, context)) {
            m_anchor = anchor;
            PlaceOrSkip(*anchor, context, result);
            if (result.m_overstack) {
                m_anchor = result.m_overstack;
                result.m_overstack = nullptr;
                Defer(result);
                return result;
            }
        }
    }
    if ((context.m_flags[1] & kFloatCtxNoFloatContent) == 0 && floats && core.m_document &&
        core.m_document->LayoutMode() == 1 && !floats->IsTracking()) {
        // The first float met on a page of layout mode 1: the page's floats are
        // tracked from now on and the page is laid out again with them.
        floats->SetTracking(true);
    }
    if ((context.m_flags[1] & kFloatCtxNoFloatContent) == 0) {
        PlaceFloatContent(context, result);
        if (result.m_overstack == this) return result;
    }
    result.m_placed = this;
    result.m_next = NextElement();
    if ((either & kFloatCtxKeepHeader) == 0 && result.m_content.IsValid()) result.Block().SetHeaderInt(7);
    if (!m_anchor) result.m_flags |= ResultBox::ZeroSizeContent;
    if (m_leftover) {
        // The rest goes on with the float on the next page: the float keeps
        // it as its content and waits there as the page's continuing float.
        // The float itself stays the overstack, so that the rest is placed
        // even where the next page does not take the continuing float first.
        m_content = m_leftover;
        m_continues = true;
        m_leftover = nullptr;
        if (floats) floats->SetFirstContinuingFloat(this);
        Defer(result);
        // Nothing after it goes on this page: in a line, the text after the
        // float follows its last piece (the float's own link leads on to it).
        result.m_next = nullptr;
    }
    return result;
}

void MutableFloatingBox::PlaceFloatContent(PaginationContext& context, ResultBox& result) {
    m_recorded.clear();
    m_next_part = 0;
    m_leftover = nullptr;
    m_continues = false;
    PaginationContextCore& core = context.Core();
    FloatManager* floats = core.m_float_manager.get();
    const UInt32 either = context.m_flags[0] | context.m_flags[1];
    const LayoutRect area =
        floats ? FloatReferenceArea(*floats, m_areas.m_horizontal_size_limit, m_areas.m_vertical_size_limit)
               : LayoutRect{0, 0, core.m_page_width, core.m_page_height};
    // The room below the cursor: the available box reaches up to the cursor
    // (its upper extent is negative once content stands above it).
    Int64 room = Int64(context.m_available.m_extent[eDownDir]) + context.m_available.m_extent[eUpDir];
    // A float an earlier attempt at this page placed above the cursor keeps
    // that place (its line may have moved below it since): its room is
    // measured from there.
    bool kept_place = false;
    if (floats && m_float_id != kFloatNoId) {
        const PlacedFloatRecord* stored = floats->FindStoredFloat(m_float_id);
        constexpr UInt32 kKept = PlacedFloatRecord::eActive | PlacedFloatRecord::eSelected;
        if (stored && (stored->m_flags & kKept) == kKept && stored->m_y < context.m_y) {
            room += Int64(context.m_y) - stored->m_y;
            kept_place = true;
        }
    }
    // Bounded by the chain's length; every step moves on or stops.
    for (iMutableElement* element = m_content; element != nullptr;) {
        PaginationContext child_context = context;
        child_context.m_depth = context.m_depth + 1;
        for (UInt32& word : child_context.m_flags) word = (word & ~kFloatCtxPositionLater) | 0x1 | 0x20;
        if ((either & kFloatCtxSuppressed) != 0)
            for (UInt32& word : child_context.m_flags) word |= 0x100;
        child_context.m_available = BoxExtent{};
        child_context.m_available.m_extent[eRightDir] = std::max(0, area.width);
        child_context.m_available.m_extent[eDownDir] = std::max(0, area.height);
        if (m_areas.m_vertical_range == ePageAreaParagraph) {
            const Int64 below = kept_place ? room : room - m_position.vertical;
            if (below < 1) {
                Defer(result);
                return;
            }
            child_context.m_available.m_extent[eDownDir] = SaturateToInt32(below);
        }
        if (m_page_spanning && floats && m_float_id != kFloatNoId) {
            // Laid out again on its page, a float that goes on over pages
            // keeps the size an earlier attempt registered.
            if (const PageSpanningEntry* entry = floats->FindPageSpanningFloat(m_float_id)) {
                const bool anchored =
                    m_areas.m_vertical_range == ePageAreaLine || m_areas.m_vertical_range == ePageAreaParagraph;
                if (entry->active && entry->size.y > 0 && (core.m_layout_version >= 15.0 || anchored)) {
                    // Content that reports no width (text) keeps its area's.
                    if (entry->size.x > 0) child_context.m_available.m_extent[eRightDir] = entry->size.x;
                    child_context.m_available.m_extent[eDownDir] = entry->size.y;
                    for (UInt32& word : child_context.m_flags) word |= 0x800000u;
                }
                if (entry->active && entry->y > context.m_y) {
                    const Int64 rest = Int64(context.m_y) + context.m_available.m_extent[eDownDir] - entry->y;
                    child_context.m_available.m_extent[eDownDir] = SaturateToInt32(std::max<Int64>(0, rest));
                }
            }
        }
        // A wrap-through box that starts on the page but reaches past its
        // bottom hangs below the flow by the excess.
        if (m_space_filling_mode == 5 && (either & 0x80000000u) != 0 && floats &&
            IsKindOf(element->GetTypeId(), MutableBox::kTypeId)) {
            const PaddingX4& size = static_cast<MutableBox*>(element)->CurrentSize();
            const Int64 height = std::abs(Int64(size.m_up) + size.m_down);
            const LayoutRect page = floats->PageRect();
            const Int64 limit = Int64(page.y) + page.height;
            const Int64 excess = Int64(m_position.vertical) + height - limit;
            if (Int64(m_position.vertical) - context.m_y < limit && excess > 0)
                result.m_aux[eDownDir] = std::max(result.m_aux[eDownDir], SaturateToInt32(excess + 250));
        }
        child_context.m_x = 0;
        child_context.m_y = 0;

        // Laid out on its own: a root box of the same stream whose content
        // is kept here, never in the flow.
        ContentBufferSink recorded;
        ResultBox child;
        child.InitRoot(*result.m_stream, &recorded);
        const std::string inner_tag = FloatTagText("*", m_float_id);
        child.Block().BeginTag(StringRef(inner_tag));
        PlaceOrSkip(*element, child_context, child);
        if (child.m_content.IsValid()) child.Block().EndTag(StringRef(inner_tag));
        if (child.m_flags & ResultBox::PaginationError) {
            result.m_flags |= ResultBox::PaginationError;
            return;
        }
        child.SetPreMove();
        const BoxExtent placed = child.BlockExtent();
        m_placed_size = IntVec2{std::max(0, placed.Width()), std::max(0, placed.Height())};
        // Text reports no width of its own: its lines take the area's. (A
        // box of no width keeps it.)
        if (m_placed_size.x == 0 && m_placed_size.y > 0 && !IsKindOf(element->GetTypeId(), MutableBox::kTypeId))
            m_placed_size.x = std::max(0, child_context.m_available.m_extent[eRightDir]);
        if (m_space_filling_mode != 1) core.m_widest_float = std::max(core.m_widest_float, m_placed_size.x);

        // Waiting helps only when a later page can give the float more room
        // than this one: a float taller than its whole area, or one met at
        // the top of a page already, is placed now (and overhangs) rather
        // than waiting for ever.
        const bool fresh_page = room >= area.height;
        bool would_fit_later = !fresh_page && (child.Has(ResultBox::NoContent) || m_placed_size.y <= area.height);
        const bool too_tall = room < m_placed_size.y || child.Has(ResultBox::NoContent);
        bool forced = (context.m_flags[1] & kFloatCtxForced) != 0 || (either & kFloatCtxStacked) != 0;
        if (floats && floats->IsCellContext()) {
            // The cell is this float's page, so its rest always looks like
            // a whole page; the cell says how tall its next area can be.
            // Inside a table 0x4 marks the row's cells, not a trial.
            const Int32 later = floats->CellLaterHeight();
            would_fit_later = room < later && (child.Has(ResultBox::NoContent) || m_placed_size.y <= later);
            forced = (context.m_flags[1] & kFloatCtxForced) != 0;
        }
        if (m_space_filling_mode != 1 && too_tall && would_fit_later && !forced) {
            result.SetBlockExtent(child.BlockExtent());
            child.DiscardContentBlock();
            Defer(result);
            return;
        }

        if (child.m_content.IsValid()) child.FinalizeContent(false);
        // The content's corner goes to the float's origin.
        ContentBufferSink shifted;
        {
            const UInt32 n = recorded.GetElementCount();
            const ElementSpan drawn{n ? recorded.RecordAt(0) : nullptr, n};
            BBoxFindingStream corner;
            if (n) ReplayElements(corner, drawn);
            const LayoutRect ink = corner.Started() ? corner.BoundingBox() : LayoutRect{};
            shifted.MoveTo(SaturateToInt32(-Int64(ink.x)), SaturateToInt32(-Int64(ink.y)));
            if (n) shifted.AddElements(drawn);
            shifted.MoveTo(ink.x, ink.y);
        }
        const std::string outer_tag = FloatTagText("&", m_float_id);
        ContentBlock& block = result.Block();
        block.BeginTag(StringRef(outer_tag));
        const UInt32 count = shifted.GetElementCount();
        block.AddAttachedElements(this, ElementSpan{count ? shifted.RecordAt(0) : nullptr, count});
        m_recorded.emplace_back(count ? shifted.RecordAt(0) : nullptr, count ? shifted.RecordAt(0) + count : nullptr);
        block.EndTag(StringRef(outer_tag));
        if (core.m_document && core.m_document->LayoutMode() == 2) core.m_floating_boxes.push_back(this);
        m_placement_mark = core.m_element_counter;
        // An outline built from the size follows every placement (a
        // page-spanning float's pieces differ in height).
        if (m_outline_from_size && (m_owns_outline || m_polygon.GetVertices().count < 3)) {
            m_polygon = FloatRectangleOutline(0, 0, m_placed_size.x, m_placed_size.y);
            m_owns_outline = true;
        }
        // What did not fit of a page-spanning float goes on on the next
        // page; other floats are cut where their area ends.
        if (m_page_spanning && child.m_overstack && (context.m_flags[1] & 0x100u) == 0) {
            m_leftover = child.m_overstack;
            child.m_overstack = nullptr;
            if (child.Has(ResultBox::PlacedLine)) result.m_flags |= ResultBox::PlacedLine;
            return;
        }
        element = element->MutableNext(context);
    }
}

void MutableFloatingBox::InsertFloat(FloatManager& floats, ContentBlock& recorded) {
    // The block's own content, flattened as the page's stream would carry it.
    CollectedRecords records;
    if (recorded.IsInUse()) recorded.CollectContent(records);
    if (records.size() == 0 && !m_recorded.empty()) {
        // Each element of the content was recorded apart and is inserted in turn.
        const std::vector<uStreamContent>& part = m_recorded[m_next_part++ % m_recorded.size()];
        InsertFloatElements(floats, recorded, ElementSpan{part.data(), UInt32(part.size())});
        return;
    }
    InsertFloatElements(floats, recorded, ElementSpan{records.data(), UInt32(records.size())});
}

void MutableFloatingBox::InsertFloatElements(FloatManager& floats, ContentBlock&, ElementSpan elements) {
    PaginationContextCore& core = floats.Core();
    // 1. The content's box; the placed size when nothing was recorded.
    BBoxFindingStream measure;
    if (elements.m_data && elements.m_count) ReplayElements(measure, elements);
    LayoutRect content = measure.Started() ? measure.BoundingBox() : LayoutRect{0, 0, m_placed_size.x, m_placed_size.y};
    const Int64 pen_x = measure.CurrentX();
    const Int64 pen_y = measure.CurrentY();
    // Glyph origins give text no width: the placed width stands for it.
    if (content.width == 0) content.width = m_placed_size.x;
    if (m_outline_from_size && m_polygon.GetVertices().count >= 3) {
        const PolygonBounds b = m_polygon.GetBounds();
        content = LayoutRect{b.x, b.y, b.width, b.height};
    }

    // 2. The reference areas. Inside a float that positions its floats
    // locally, positions are taken from that float's corner.
    const IntVec2 origin = floats.PositionOrigin();
    const auto local = [&origin](LayoutRect r) {
        r.x = SaturateToInt32(Int64(r.x) - origin.x);
        r.y = SaturateToInt32(Int64(r.y) - origin.y);
        return r;
    };
    LayoutRect reference = local(FloatReferenceArea(floats, m_areas.m_horizontal_range, m_areas.m_vertical_range));
    if (m_areas.m_horizontal_range == ePageAreaParagraph)
        reference.width = FloatReferenceArea(floats, ePageAreaColumn, ePageAreaColumn).width;
    if (m_areas.m_vertical_range == ePageAreaTrailingMargin) floats.SetFlags(FloatManager::eBottomMarginRef);
    if (m_areas.m_vertical_range == ePageAreaContent) floats.SetFlags(FloatManager::eContentRef);

    // 3, 4. Alignment and position.
    const bool odd = (core.m_display_page_number & 1) != 0;
    const Int32 ox = FloatAlignmentOffset(m_areas.m_horizontal_alignment, reference.width, content.x, content.width,
                                          odd, m_allows_negative.x);
    const Int32 oy = FloatAlignmentOffset(m_areas.m_vertical_alignment, reference.height, content.y, content.height,
                                          odd, m_allows_negative.y);
    Int32 x = SaturateToInt32(Int64(m_position.horizontal) + ox + reference.x +
                              RoundHalfEvenSaturated(double(reference.width) * m_relative_offset.horizontal));
    Int32 y = SaturateToInt32(Int64(oy) + reference.y +
                              RoundHalfEvenSaturated(double(reference.height) * m_relative_offset.vertical) +
                              m_position.vertical);

    // 5-7. Kept on the page (unless pushed below its paragraph), then
    // registered as an obstruction; a float that pushes no text is kept
    // as a rectangle only.
    const LayoutRect page = local(floats.PageRect());
    const bool pushed = m_space_filling_mode != 1 && PushDown(floats, content.height, y);
    if (m_constrain_to_page.y && !pushed) y = FloatKeptOnPage(y, content.height, page.y, page.height);
    bool registered = false;
    if (m_space_filling_mode != 1) {
        if (m_constrain_to_page.x) x = FloatKeptOnPage(x, content.width, page.x, page.width);
        const LayoutRect text = local(FloatReferenceArea(floats, ePageAreaContent, ePageAreaContent));
        const bool known = m_float_id != kFloatNoId && floats.FindStoredFloat(m_float_id) != nullptr;
        const Int64 right = Int64(x) + content.width;
        const bool beside_text = Int64(x) > Int64(text.x) + text.width + 320 || right < Int64(text.x) - 320;
        const bool covers_text = m_space_filling_mode == 4 && content.width > text.width &&
                                 content.height > text.height && x <= text.x && y <= text.y;
        if (known || !(beside_text || covers_text)) {
            registered = true;
            FloatRegistration reg;
            reg.id = m_float_id;
            const PolygonPointView points = m_polygon.GetVertices();
            if (points.points && points.count >= 3) {
                reg.outline.reserve(points.count);
                for (UInt32 i = 0; i < points.count; ++i)
                    reg.outline.push_back(IntVec2{points.points[i].x, points.points[i].y});
            }
            reg.position = IntVec2{x, y};
            reg.margins = FloatMargins{m_padding.m_left, m_padding.m_up, m_padding.m_right, m_padding.m_down};
            const Int32 h = m_areas.m_horizontal_range, v = m_areas.m_vertical_range;
            reg.follow_horizontal = h == ePageAreaColumn || h == ePageAreaLine || h == ePageAreaParagraph;
            reg.follow_vertical = v == ePageAreaLine || v == ePageAreaParagraph;
            UInt32 flags = 0;
            if (m_position.vertical < 0) flags |= 0x4;
            if (m_obstruction_a) flags |= 0x20;
            if (m_page_spanning) flags |= 0x80;
            if (m_space_filling_mode == 5) flags |= 0x100;
            if (m_space_filling_mode == 5 && (m_context_flags & 0x4) == 0) flags |= 0x1000;
            if (m_space_filling_mode == 6) flags |= 0x2000;
            reg.flags = flags;
            reg.placed_size = IntVec2{content.width, content.height};
            reg.placement_key = UInt64(m_placement_mark) << 32;
            const IntVec2 kept = floats.RegisterFloat(reg);
            x = kept.x;
            y = kept.y;
            // Its last piece placed, a page-spanning float's entry ends.
            if (m_page_spanning && !m_continues && m_float_id != kFloatNoId) floats.EndPageSpanningFloat(m_float_id);
        }
    }
    const Int32 page_x = SaturateToInt32(Int64(x) + origin.x);
    const Int32 page_y = SaturateToInt32(Int64(y) + origin.y);
    if (!registered)
        floats.AddNonObstructingRect(m_float_id, LayoutRect{page_x, page_y, m_placed_size.x, m_placed_size.y});
    m_inserted_at = IntVec2{page_x, page_y};

    // 8. Floats inside this one take their positions from its corner.
    struct TrackingGuard {
        FloatManager& floats;
        bool active;
        FloatPositionTracking saved;
        ~TrackingGuard() {
            if (active) floats.RestorePositionTracking(saved);
        }
    } tracking{floats, m_nested_floats_locally, {}};
    if (tracking.active) {
        tracking.saved = floats.SavePositionTracking();
        floats.ResetPositionTracking(IntVec2{page_x, page_y});
    }

    // 9. The content in its own layer at the position; a cell's floats are
    // clipped to the cell in layout mode 1.
    FloatFilteringBuffer& out = floats.CreateFilterBuffer();
    const double depth = double(m_z_height) - (m_behind_text ? 4294967295.0 : 0.0);
    out.PushOffset(false, depth);
    const bool clipped = floats.IsCellContext() && IsObstruction() && core.m_document &&
                         core.m_document->LayoutMode() == 1;
    static constexpr char kCellClip[] = "cell_float_clipping";
    if (clipped) {
        LayoutRect cell = floats.PageRect();
        if (!(core.m_layout_version >= 15.0)) {
            cell.y = SaturateToInt32(Int64(page_y) - 1440);
            cell.height = SaturateToInt32(Int64(content.height) + 2 * 1440);
        }
        ContentBufferSink path;
        path.Rect(SaturateToInt32(Int64(cell.x) - out.CurrentX()), SaturateToInt32(Int64(cell.y) - out.CurrentY()),
                  std::max(0, cell.width), std::max(0, cell.height));
        out.PushClip(StringRef(kCellClip), std::as_const(path).SavedStream(false));
    }
    // The buffer's pen is wherever the page's content left it.
    const Int64 dx = Int64(page_x) - out.CurrentX();
    const Int64 dy = Int64(page_y) - out.CurrentY();
    out.MoveTo(SaturateToInt32(dx), SaturateToInt32(dy));
    if (elements.m_data && elements.m_count) out.AddElements(elements);
    out.MoveTo(SaturateToInt32(-(dx + pen_x)), SaturateToInt32(-(dy + pen_y)));
    if (clipped) out.PopClip(StringRef(kCellClip));
    out.PopOffset(false, depth);
}

bool MutableFloatingBox::PushDown(const FloatManager& floats, Int32 height, Int32& y) const {
    if ((floats.Flags() & FloatManager::eRasterStale) != 0) return false;
    const bool wraps = m_space_filling_mode == 2 || m_space_filling_mode == 4 || m_space_filling_mode == 5 ||
                       m_space_filling_mode == 6;
    const double version = floats.Core().m_layout_version;
    if (!m_push_down || !wraps || m_areas.m_vertical_range != ePageAreaParagraph || m_page_spanning ||
        !(version >= 15.0) || (m_context_flags & kFloatCtxStacked) != 0)
        return false;
    const LayoutRect area = FloatReferenceArea(floats, ePageAreaContent, ePageAreaContent);
    const Int64 top = Int64(area.y) - floats.PositionOrigin().y;
    const Int64 room = std::max<Int64>(0, area.height);
    const Int64 bottom = top + room;
    const Int64 start = y;
    const Int64 end = start + height;
    // A float that covers the whole area stays where it is.
    if (start < top && end > bottom) return false;
    Int64 correction = 0;
    if (height < room && start >= top) correction = std::min<Int64>(0, bottom - end);
    else correction = top - start;
    y = SaturateToInt32(start + correction);
    return true;
}

bool MutableFloatingBox::NextContentFits(PaginationContext& context, ResultBox& result) {
    // Bounded by the chain; a trial copy is placed for the first sibling
    // that takes room.
    for (const iConstElement* next = NextElement(); next != nullptr; next = next->Next()) {
        if (next->IsMarker()) continue;
        const ElementTypeId type = next->GetTypeId();
        if (type == kTypeId || type == SimpleFloatingBox::kTypeId) continue;
        if (FloatEndsTheLine(*next)) return true;
        iConstElement* element = const_cast<iConstElement*>(next);
        iMutableElement* copy = element->IsMutable() ? element->TryMutable()->Clone(context, nullptr)
                                                     : element->AsMutable(nullptr, context);
        if (!copy) return true;
        PaginationContext trial = context;
        trial.m_depth = context.m_depth + 1;
        const PaginationState saved = context.Core().m_pagination_state;
        const Int32 saved_widest = context.Core().m_widest_float;
        bool fits = false;
        {
            ResultBox scratch(result);
            PlaceOrSkip(*copy, trial, scratch);
            fits = !scratch.Has(ResultBox::CouldNotPlace) && scratch.m_overstack == nullptr;
            scratch.DiscardContentBlock();
        }
        context.Core().m_pagination_state = saved;
        context.Core().m_widest_float = saved_widest;
        copy->BreakBonds();
        copy->DestroySelf();
        return fits;
    }
    return true;
}

void MutableFloatingBox::TakeSettingsFrom(const SimpleFloatingBox& source, iMutableElement* content,
                                          UInt32 layout_mode, AxisPair<UInt32> context_flags) {
    m_source = &source;
    m_content = content;
    m_areas = FloatPlacementAreas::Of(source);
    m_page_spanning = source.GetIsPageSpanning();
    m_nested_floats_locally = source.GetPositionNestedFloatsLocally();
    m_behind_text = source.GetIsBehindText();
    m_layer = m_behind_text ? 1 : 2;
    m_obstruction_a = source.GetSecondExtraFlag();
    m_outline_from_size = source.GetFirstExtraFlag();
    m_push_down = source.GetLastExtraFlag();
    m_space_filling_mode = source.GetSpaceFillingMode();
    m_position = {source.GetXPosition(), source.GetYPosition()};
    m_relative_offset = {source.GetXRelativeOffset(), source.GetYRelativeOffset()};
    for (UInt8 d = 0; d < 4; ++d) m_padding[d] = source.GetExtraOuterPadding(d);
    m_polygon.CopyFrom(source.GetBoundingPolygon());
    m_owns_outline = false;
    m_node_value = source.GetExtraSetting();
    m_z_height = source.GetZHeight();
    m_context_flags = context_flags.horizontal | context_flags.vertical;
    m_constrain_to_page = source.GetShouldConstrainToPage();
    if (layout_mode == 3 && m_space_filling_mode == 1) m_constrain_to_page.y = false;
    m_allows_negative = source.GetAllowsNegativeMovement();
    m_float_id = source.GetFloatId();
}

void MutableFloatingBox::TakeSettingsFrom(const MutableFloatingBox& other) {
    if (&other == this) return;
    m_source = other.m_source;
    m_context_flags = other.m_context_flags;
    m_content = other.m_content;
    m_anchor = other.m_anchor;
    m_areas = other.m_areas;
    m_page_spanning = other.m_page_spanning;
    m_nested_floats_locally = other.m_nested_floats_locally;
    m_behind_text = other.m_behind_text;
    m_obstruction_a = other.m_obstruction_a;
    m_outline_from_size = other.m_outline_from_size;
    m_push_down = other.m_push_down;
    m_space_filling_mode = other.m_space_filling_mode;
    m_position = other.m_position;
    m_relative_offset = other.m_relative_offset;
    m_padding = other.m_padding;
    m_polygon.CopyFrom(other.m_polygon);
    m_owns_outline = other.m_owns_outline;
    m_node_value = other.m_node_value;
    m_z_height = other.m_z_height;
    m_layer = other.m_layer;
    m_float_id = other.m_float_id;
    m_placement_mark = other.m_placement_mark;
    m_constrain_to_page = other.m_constrain_to_page;
    m_allows_negative = other.m_allows_negative;
    m_placed_size = other.m_placed_size;
    m_continues = other.m_continues;
    m_recorded = other.m_recorded;
    m_next_part = other.m_next_part;
}

}  // namespace kzr::Layout
