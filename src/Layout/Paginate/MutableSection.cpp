/*
 * Lays out a document section page by page. A working section wraps its source node, takes page
 * size and margins from a section description, and holds a body group that keeps what earlier
 * pages did not take. PlaceSectionPage fills the columns of one page through PlaceColumn, directly
 * or inside the footnote negotiation, and a ColumnBalancer can have the page redone from a
 * snapshot. On overflow the section names itself as next; when the body is complete, HandOver
 * prepares the following section. Page counters, floats and footnote limits are shared through the
 * context core.
 */
#include "Layout/Paginate/MutableSection.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/ColumnBalancer.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/FootnoteArea.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Stream/ParaBreakPositionsCollector.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace kzr::Layout {

namespace {

// The pagination state's third direction entry: progress counter and
// pending entries of the page placement.
constexpr size_t kSectionProgressEntry = 2;
// Rules between columns: half a point, opaque black.
constexpr Int32 kColumnRuleWidth = 20;
constexpr UInt32 kColumnRuleColour = 0xFF000000u;

Int32 SectionUnits(double points) noexcept { return RoundHalfEvenSaturated(points * kLengthUnitsPerPoint); }

// A state with fewer than three direction entries reads as 0, so comparing the value before and
// after placement then shows no progress. Index 2 is used for that comparison, index 3 for pending
// entries.
Int32 SectionProgressValue(const PaginationState& state, int index) {
    return state.m_directions.size() > kSectionProgressEntry ? state.m_directions[kSectionProgressEntry].m_values[index]
                                                             : 0;
}

// A sibling may still be a source node or already a working section. Both forms lead to the same
// DocumentSection, which lets the caller compare it with the trailing section by pointer.
const DocumentSection* SectionOfElement(const iConstElement* element) {
    if (!element) return nullptr;
    if (element->IsKind(TypeId::kMutableSection))
        return &static_cast<const MutableSection*>(element)->GetSource();
    return DocumentSection::FromNode(element->AsContentNode());
}

Int32 SectionBreakTypeOf(const iConstElement* element) {
    if (!element) return eSectionBreakNone;
    // A working section answers with its own current type, which HandOver may have changed to a
    // next-page break; the source node would still give the original type.
    if (element->IsKind(TypeId::kMutableSection))
        return static_cast<const MutableSection*>(element)->GetPageBreakType();
    const DocumentSection* node = DocumentSection::FromNode(element->AsContentNode());
    return node ? node->GetPageBreakType() : eSectionBreakNone;
}

// The first element from `element` on that is not left out of layout.
iConstElement* SectionFirstShown(const iConstElement* element, PaginationContext& context) {
    while (element && !element->IsMutable() && element->IsSkipped(&context)) element = element->Next();
    // Null when the whole chain is left out. A working element ends the search without being asked
    // whether it is skipped.
    return const_cast<iConstElement*>(element);
}

// The document's switches over `settings`. A document that never set its
// layout version (0) is laid out as a current one.
SectionLayoutSettings SectionSettingsOf(const PaginationContextCore& core, SectionLayoutSettings settings = {}) {
    // Without a document the settings come back as they were passed in, so the refresh at the
    // start of each page keeps the section's earlier values.
    if (iFlowDocument* document = core.m_document) {
        settings.m_layout_mode = document->LayoutMode();
        const float version = document->OptionFloat();
        // A negative, infinite or NaN version is ignored like 0, and the version already in the
        // settings stays.
        if (version > 0.0f && std::isfinite(version)) settings.m_layout_version = version;
        settings.m_keep_page_parity = document->PaginationOptions().GetKeepPageParity();
        // Layout flag 5 is the mirror option: margins swap on even pages.
        settings.m_mirror_margins = document->PaginationOptions().GetLayoutFlag5();
        settings.m_trailing_section = document->AuxiliarySectionIfAny();
    }
    return settings;
}

const iPaginationDescription* SectionPaginationOf(const PaginationContextCore& core, DocumentSection& source) {
    // A description set in the core wins over the one from the source's resource provider. The
    // result can be null, and then the callers keep the section description they have.
    if (core.m_description) return core.m_description;
    iResourceProvider* provider = source.GetResourceProvider();
    return provider ? &provider->PaginationDescription() : nullptr;
}

// A box that lost its block (its content was handed on) has no extent.
BoxExtent SectionExtentOf(const ResultBox& box) { return box.m_content.IsValid() ? box.BlockExtent() : BoxExtent{}; }

// Counterpart of SectionExtentOf: a box without a block is left alone.
void SectionSetExtent(ResultBox& box, const BoxExtent& extent) {
    if (box.m_content.IsValid()) box.SetBlockExtent(extent);
}

// The rules between the columns that ask for one (the column's separator:
// a rule between it and the next), in the middle of the gap, as high as
// the tallest column on the page. `placed` holds each column placed on the
// page, its used height as height.
void DrawColumnRules(ResultBox& box, const Column* columns, UInt32 count, const std::vector<LayoutRect>& placed) {
    if (!box.m_content.IsValid() || placed.size() < 2) return;
    Int32 height = 0;
    for (const LayoutRect& r : placed) height = std::max(height, r.height);
    if (height <= 0) return;
    ContentBlock& out = box.Block();
    bool styled = false;
    // Stops one short of the end, since the last column has no neighbour to be separated from.
    // Both bounds are needed because fewer columns may have been placed than the section has.
    for (size_t k = 0; k + 1 < placed.size() && k + 1 < count; ++k) {
        if (!columns[k].GetSeparator()) continue;
        // Left to right or right to left: the gap lies between the column on
        // the left's right edge and the other's left edge.
        const LayoutRect& a = placed[k].x <= placed[k + 1].x ? placed[k] : placed[k + 1];
        const LayoutRect& b = placed[k].x <= placed[k + 1].x ? placed[k + 1] : placed[k];
        // A left column at 1000 with width 4000 and a right one at 5600 leave a gap from 5000 to
        // 5600, and the rule goes to 5300.
        const Int32 x = SaturateToInt32((Int64{a.x} + a.width + b.x) / 2);
        const Int32 y = std::min(a.y, b.y);
        // The line style is written with the first rule, so a page whose columns ask for no
        // separator gets no style operators.
        if (!styled) {
            out.SetDash(nullptr, 0);
            out.SetFillColor(0);
            out.SetStrokeColor(kColumnRuleColour);
            out.SetLineWidth(kColumnRuleWidth);
            styled = true;
        }
        out.MoveTo(x, y);
        out.LineTo(0, height);
        // Moves are relative, so the pen must return to the origin or the next rule would be
        // shifted. After a rule at (5300, 1000) with height 8000 the way back is (-5300, -9000).
        out.MoveTo(SaturateToInt32(-Int64{x}), SaturateToInt32(-Int64{y} - height));
    }
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

MutableSection::MutableSection(MutableObjectPool* pool, PaginationContext& context, iMutableElement* prev,
                               DocumentSection& source)
    : iMutableElement(pool, context, prev), m_source(&source), m_core(&context.Core()) {
    // The constructor only reads values. Work that creates elements waits for Init, which Make
    // runs under a handler that can still destroy the object.
    m_settings = SectionSettingsOf(*m_core);
    m_page_break_type = source.GetPageBreakType();
    m_section_kind = source.GetSectionKind();
}

// The order matters: the columns need the page width and margins of the description, and the page
// numbers need its first page number. Without a pagination description m_description stays as
// constructed.
void MutableSection::Init(PaginationContext& context, iConstElement* first_body) {
    if (const iPaginationDescription* pagination = SectionPaginationOf(*m_core, *m_source))
        m_description = MakeSectionDescription(*pagination, m_core->CurrentSectionDescription(), m_source);
    if (first_body) CreateBodyGroup(context, first_body);
    BuildColumns();
    SetSibling(NextShownSibling(context));
    ComputePageNumbers(context);
}

// Copies plain values and the pointers to shared objects, while m_core comes from the given
// context. Columns, body and carried chains are owned by each section, so they are left to
// CopyOwned.
MutableSection::MutableSection(MutableObjectPool* pool, PaginationContext& context, iMutableElement* prev,
                               const MutableSection& other)
    : iMutableElement(pool, context, prev),
      m_header_inset(other.m_header_inset),
      m_top_inset(other.m_top_inset),
      m_bottom_inset(other.m_bottom_inset),
      m_float_inset(other.m_float_inset),
      m_computed_top(other.m_computed_top),
      m_computed_bottom(other.m_computed_bottom),
      m_page_count_adjust(other.m_page_count_adjust),
      m_spacing_total(other.m_spacing_total),
      m_current_column(other.m_current_column),
      m_start_offset(other.m_start_offset),
      m_used_height(other.m_used_height),
      m_top_override(other.m_top_override),
      m_bottom_override(other.m_bottom_override),
      m_settings(other.m_settings),
      m_source(other.m_source),
      m_description(other.m_description),
      m_core(&context.Core()),
      m_displayed_page(other.m_displayed_page),
      m_physical_page(other.m_physical_page),
      m_pages_placed(other.m_pages_placed),
      m_page_break_type(other.m_page_break_type),
      m_footnote_area(other.m_footnote_area),
      m_section_kind(other.m_section_kind) {}

void MutableSection::CopyOwned(const MutableSection& other, PaginationContext& context) {
    for (const Column& column : other.m_columns) m_columns.EmplaceBack().CopyFrom(column);
    if (other.m_body) {
        m_body = static_cast<MutableElementGroup*>(CloneMutablePart(other.m_body, context));
        // The body's decoration is the section that owns it, so the cloned body must be given the
        // copy and not the original section.
        if (m_body && m_source->GetBorders()) m_body->SetDecoration(this);
    }
    if (other.m_carried_float) m_carried_float = CloneMutablePart(other.m_carried_float, context);
    if (other.m_carried_footnotes) m_carried_footnotes = CloneMutablePart(other.m_carried_footnotes, context);
}

MutableSection::~MutableSection() = default;

MutableSection* MutableSection::Make(PaginationContext& context, iMutableElement* previous, DocumentSection& section) {
    DocumentSection* outer = &section;
    // Climbs to the outermost enclosing section, since the working section stands for that one.
    // The climb ends at the first parent that is not a section, and the depth limit bounds it.
    for (UInt32 depth = 0; depth < Limits::kMaxNesting; ++depth) {
        DocumentSection* parent = DocumentSection::FromNode(
            outer->GetParent() ? dynamic_cast<iContentNode*>(outer->GetParent()) : nullptr);
        if (!parent) break;
        outer = parent;
    }
    // A nested section supplies its own first child as the start of the body. If the section is
    // already the outermost, this is null and the body group is made when the first page is
    // placed.
    iConstElement* first_body = outer != &section ? section.GetMutableFirstChild(context) : nullptr;
    PoolManagerSet* pools = context.Core().m_pools;
    if (!pools) return nullptr;
    MutableObjectPool& pool = pools->FindFreePool<MutableSection>();
    // Linked only once complete: a section that fails to set up goes back
    // to its pool as a whole object.
    MutableSection* made = ::new (static_cast<void*>(pool.Allocate())) MutableSection(&pool, context, nullptr, *outer);
    try {
        made->Init(context, first_body);
    } catch (...) {
        made->DestroySelf();
        throw;
    }
    // Linking last means that a failed Init leaves the previous element's sibling untouched.
    if (previous) previous->SetSibling(made);
    return made;
}

ElementTypeId MutableSection::GetTypeId() const { return TypeId::kMutableSection; }

iConstElement* MutableSection::FirstChild() { return m_body; }

iMutableElement* MutableSection::Clone(PaginationContext& context, iMutableElement* prev) {
    PoolManagerSet* pools = context.Core().m_pools;
    if (!pools) return nullptr;
    MutableObjectPool& pool = pools->FindFreePool<MutableSection>();
    MutableSection* copy =
        ::new (static_cast<void*>(pool.Allocate())) MutableSection(&pool, context, nullptr, *this);
    try {
        copy->CopyOwned(*this, context);
    } catch (...) {
        copy->DestroySelf();
        throw;
    }
    // The following siblings are shared with the original and not cloned. As in Make, the copy is
    // linked only after CopyOwned has succeeded.
    if (NextElement()) copy->SetSibling(NextElement());
    if (prev) prev->SetSibling(copy);
    return copy;
}

// FirstChild leads to the body alone. Carried floats and footnotes hang on the section between two
// pages, so they have to be marked here to survive until they are placed.
void MutableSection::KeepChildrenAlive() {
    MarkChainAlive(m_body);
    MarkChainAlive(m_carried_float);
    MarkChainAlive(m_carried_footnotes);
    MarkChainAlive(m_footer_box);
}

// Null content is allowed and gives an empty group, which PlaceSectionPage uses when only carried
// floats or footnotes are left. If no group can be made, m_body keeps its old value.
void MutableSection::CreateBodyGroup(PaginationContext& context, iConstElement* content) {
    // Children start at the left and stack downward.
    MutableElementGroup* group = MakeWorkingElement<MutableElementGroup>(
        context, nullptr, nullptr, [](MutableElementGroup&) {}, content, Int32{eSeriesPlacementStart},
        Int32{eSeriesPlacementNextTo});
    if (!group) return;
    m_body = group;
    if (m_source->GetBorders()) m_body->SetDecoration(this);
}

// Starts from the source node's sibling and not from this element's own link, so it works before a
// sibling has been set.
iConstElement* MutableSection::NextShownSibling(PaginationContext& context) const {
    return SectionFirstShown(m_source->Next(), context);
}

// ---- numbers, headers, columns, border ------------------------------------------------------

Int32 MutableSection::GetNextPageNum(PaginationContext& context) const {
    SectionPageCounters counters;
    // The counter is unsigned and the page number signed, so larger values are held at INT32_MAX
    // instead of turning negative.
    counters.m_last_page = static_cast<Int32>(std::min<UInt32>(context.Core().m_page_counter, INT32_MAX));
    counters.m_parity_flag = context.Core().m_parity ? 1 : 0;
    const Int32 page = NextSectionPageNumber(m_page_break_type, m_description.GetFirstPageNumber(),
                                             m_settings.m_keep_page_parity, counters);
    // The parity flag goes in and comes out through the counters. Asking for the next page number
    // therefore changes the core's state although the method is const.
    context.Core().m_parity = counters.m_parity_flag != 0;
    return page;
}

// Runs at the end of Init and again from HandOver after the break type was changed, because both
// numbers depend on that type. It also writes the parity flag back to the core.
void MutableSection::ComputePageNumbers(PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    SectionPageCounters counters;
    counters.m_last_page = static_cast<Int32>(std::min<UInt32>(core.m_page_counter, INT32_MAX));
    counters.m_last_display_page = core.m_display_page_number;
    counters.m_page_has_content = core.m_section_page_index != 0;
    counters.m_parity_flag = core.m_parity ? 1 : 0;
    // Compares the section pointers of the odd and even variants, not their content: two separate
    // headers with equal text still count as different.
    const bool differ = GetHeader(eOddPages) != GetHeader(eEvenPages) || GetFooter(eOddPages) != GetFooter(eEvenPages);
    const SectionPageNumbers numbers = ComputeSectionPageNumbers(
        m_page_break_type, m_description.GetFirstPageNumber(), m_settings.m_keep_page_parity, differ, counters);
    core.m_parity = counters.m_parity_flag != 0;
    m_physical_page = numbers.m_physical;
    m_displayed_page = numbers.m_displayed;
}

DocumentSection* MutableSection::GetHeader(Int32 variant) const {
    return m_source->GetHeaderFooter(eHeaderSection, variant);
}

DocumentSection* MutableSection::GetFooter(Int32 variant) const {
    return m_source->GetHeaderFooter(eFooterSection, variant);
}

// A section without columns gives a count of 0 and a null pointer, so callers must check an index
// against the count before using the array.
const Column* MutableSection::GetColumns(UInt32& count) const {
    count = m_columns.size();
    return count ? m_columns.data() : nullptr;
}

void MutableSection::BuildColumns() {
    m_columns.Clear();
    UInt32 count = 0;
    const Column* columns = m_source->GetColumns(count);
    const PaddingX4& margins = m_description.GetMargins();
    // The text width is what the margins leave of the page: 23800 less 2000 on each side is 19800.
    // Margins wider than the page give a negative value, which is raised to 0 below.
    const Int64 allowed = Int64{SectionUnits(m_description.GetPageWidth())} - margins.m_left - margins.m_right;
    BuildSectionColumns(columns, count, SaturateToInt32(std::max<Int64>(0, allowed)), m_columns);
}

// Rule 1 draws on page 1, rule 2 on the other pages, rule 3 on each page, and other values draw
// nothing. A border with area 3 is skipped while m_state_flag is set, which DrawPageBorder does
// after drawing one.
bool MutableSection::PageBorderApplies() const {
    if (!m_source->GetBorders()) return false;
    if (m_source->GetBorderArea() == 3 && m_core->m_state_flag) return false;
    switch (m_source->GetBorderRule()) {
    case 1: return ActualPageNum() == 1;
    case 2: return ActualPageNum() != 1;
    case 3: return true;
    default: return false;
    }
}

// The return value tells whether a border applied to this page.
bool MutableSection::RegisterPageBorder(FloatManager& floats) {
    if (!PageBorderApplies()) return false;
    // Pages without floats draw the border at once.
    DrawPageBorder(floats);
    return true;
}

// Draws without asking PageBorderApplies again.
void MutableSection::InsertFloat(FloatManager& floats, ContentBlock&) { DrawPageBorder(floats); }

void MutableSection::DrawPageBorder(FloatManager& floats) {
    const iBoxBorder* border = m_source->GetBorders();
    if (!border) return;
    const Int32 area = m_source->GetBorderArea();
    // The page's frame as its columns published it; the float manager
    // learns the rectangles only as the page's content is written out.
    LayoutRect rect = floats.PageAreaRect(area, area);
    const UInt32 h = ReferenceIndexOfHorizontalRange(area);
    const UInt32 v = ReferenceIndexOfVerticalRange(area);
    // Horizontal and vertical references are checked separately, so one axis may come from the
    // published frame and the other from the float manager. Index 0, an index from 19 up, or an
    // empty range leaves the manager's value.
    if (h > 0 && h < 19 && m_core->m_ref_positions[h].width > 0) {
        rect.x = m_core->m_ref_positions[h].x;
        rect.width = m_core->m_ref_positions[h].width;
    }
    if (v > 0 && v < 19 && m_core->m_ref_positions[v].height > 0) {
        rect.y = m_core->m_ref_positions[v].y;
        rect.height = m_core->m_ref_positions[v].height;
    }
    // The border takes extents from the origin, so left and top are negated: a rectangle at (100,
    // 200) of 1000 by 500 becomes -100, -200, 1100, 700.
    const PaddingX4 box(SaturateToInt32(-Int64{rect.x}), SaturateToInt32(-Int64{rect.y}),
                        SaturateToInt32(Int64{rect.x} + rect.width), SaturateToInt32(Int64{rect.y} + rect.height));
    FloatFilteringBuffer& buffer = floats.CreateFilterBuffer();
    border->Draw(box, buffer, buffer);
    if (area == 3) m_core->m_state_flag = true;
}

void MutableSection::Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const {
    if (const iBoxBorder* border = m_source->GetBorders()) border->Draw(area, over, under);
}

// ---- placement --------------------------------------------------------------------------------

ResultBox& MutableSection::PlaceContent(PaginationContext& context, ResultBox& result) {
    return PlaceSectionPage(context, result);
}

// Returns the section to the top of a fresh page: first column, no offset below an earlier
// section, and the description's own margins in place of those HandOver lent for a shared page.
void MutableSection::ResetPageValues() {
    m_current_column = 0;
    m_start_offset = 0;
    m_used_height = 0;
    m_top_override = kNoMarginOverride;
    m_bottom_override = kNoMarginOverride;
}

// Gives a column's place on the page and the height left for it, or a place inside the footnote
// box for a footnote area. The margins must already hold this page's overrides, which
// PlaceSectionPage sets beforehand.
LayoutRect MutableSection::ColumnArea(UInt32 column, const PaginationContext& caller, UInt32 vertical_flags,
                                      bool mirrored) const {
    const PaddingX4& margins = m_description.GetMargins();
    const Int32 left_edge = mirrored ? margins.m_right : margins.m_left;
    const Int32 right_margin = mirrored ? margins.m_left : margins.m_right;
    const Int64 page_width = SectionUnits(m_description.GetPageWidth());
    const Int64 page_height = SectionUnits(m_description.GetPageHeight());
    UInt32 count = 0;
    const Column* columns = GetColumns(count);
    const bool header_flag = ((caller.m_flags[0] | caller.m_flags[1]) & 0x8000) != 0;
    const Int64 body_height = page_height - margins.m_up - margins.m_down;
    Int64 x = SectionColumnX(columns, count, column, left_edge, SaturateToInt32(page_width - right_margin),
                             m_source->GetDisplayRtl());
    // The start offset moves the top down and is taken off the height below, so the bottom edge
    // stays put. With a body of 12000 and an offset of 3000, the column starts 3000 lower and has
    // 9000 left, before insets and reserved footnotes.
    Int64 y = Int64{m_top_inset} + margins.m_up + m_start_offset;
    Int64 height = body_height + (header_flag ? margins.m_down : 0) - m_top_inset - m_bottom_inset - m_start_offset -
                   m_core->m_footnote_reserved;
    // Older documents give a header the upper half of the body, a footer
    // the lower half.
    if (m_settings.m_layout_version < 15.0 && (vertical_flags & PaginationContext::eHeaderFooter) != 0 &&
        !m_description.GetSecondaryFlag()) {
        // For a body of 12000 both halves are 6000 high; without bit 0x8000 the area also starts
        // 6000 lower.
        height = body_height / 2;
        if ((vertical_flags & 0x8000) == 0) y += body_height / 2;
    }
    if (m_footnote_area) {
        // Inside the footnotes' own box: the columns from its left edge,
        // as high as the box may be.
        const BoxExtent& a = caller.m_available;
        height = Int64{a.m_extent[eUpDir]} + a.m_extent[eDownDir] - a.m_margin[eUpDir] - a.m_margin[eDownDir];
        // SectionColumnX counted from the page edge, so the left margin comes off again to make x
        // relative to the footnote box.
        x -= left_edge;
        y = 0;
    }
    if (m_section_kind == eFooterSection) y += m_core->m_recorded_footer_extent;
    // A column index past the end gives width 0 instead of reading beyond the array.
    const Int32 width = column < count ? SectionUnits(columns[column].GetWidth()) : 0;
    return LayoutRect{SaturateToInt32(x), SaturateToInt32(y), width, SaturateToInt32(height)};
}

void MutableSection::EndPage(ResultBox& result, bool line_placed) {
    // A first page without a line does not count as the section's first
    // for headers and footers.
    if (m_pages_placed == 0) m_page_count_adjust = !line_placed;
    // Counted after the test above, which has to see 0 on the first page. The reset that follows
    // clears the current column, so the caller must be done with it.
    ++m_pages_placed;
    ResetPageValues();
    result.m_placed = this;
    // Naming itself as next makes the section continue on the following page with what is left of
    // its body.
    result.m_next = this;
}

void MutableSection::PublishColumnFrame(ResultBox& column_box, PaginationContext& child, IntVec2 position,
                                        IntVec2 size, const PaddingX4& page_padding) {
    // The column's content is drawn from its corner: the cursor starts
    // there, so that line bands and floats share page coordinates.
    child.m_x = position.x;
    child.m_y = position.y;
    const PaddingX4& margins = m_description.GetMargins();
    PaginationContext::PageFrame frame;
    frame.m_margins[0] = page_padding.m_left;
    frame.m_margins[1] = margins.m_up;
    frame.m_margins[2] = page_padding.m_right;
    // What the footer takes of the body counts as bottom margin.
    frame.m_margins[3] = SaturateToInt32(Int64{margins.m_down} + m_bottom_inset);
    frame.m_hf_margins[0] = page_padding.m_left;
    frame.m_hf_margins[1] = SectionUnits(m_description.GetHeaderMargin());
    frame.m_hf_margins[2] = page_padding.m_right;
    frame.m_hf_margins[3] = SectionUnits(m_description.GetFooterMargin());
    frame.m_offset = position;
    frame.m_size = size;
    frame.m_column = LayoutRect{position.x, position.y, size.x, size.y};
    frame.m_top_offset = SaturateToInt32(Int64{m_header_inset} + m_top_inset);
    child.SetPageReferencePositions(&column_box.Block(), frame, true);
    // Headers and footers publish their frame too, but they must not change the content area that
    // the float manager uses for the body.
    if (m_section_kind != eBodySection) return;
    if (FloatManager* floats = m_core->m_float_manager.get()) {
        // Margins larger than the page can leave a negative size, which is raised to 0 before it
        // reaches the float manager.
        const LayoutRect& content = m_core->RefPosition(static_cast<UInt8>(InternalRefPos::Content));
        floats->SetContentAreaSize(std::max(0, content.width), std::max(0, content.height));
    }
}

// Places a carried float first and then the body or footer into one column, and moves the column
// box to its position. The three references report whether a line was placed, whether a float
// still waits, and how much height was used. A waiting float counts as overflow for the caller.
void MutableSection::PlaceColumn(ResultBox& column_box, IntVec2 position, PaginationContext& context, IntVec2 size,
                                 const PaddingX4& page_padding, const LayoutRect&, bool& line_placed,
                                 bool& float_pending, Int32& used_height) {
    // The column works on its own copy of the context, so its cursor, room and flags do not reach
    // the next column.
    auto child = std::make_unique<PaginationContext>(context);
    // A footnote area's columns lie in the footnotes' own box, not on the page.
    if (!m_footnote_area) PublishColumnFrame(column_box, *child, position, size, page_padding);
    const UInt8 flow = context.m_flow_side & 3;
    const UInt8 cross = context.m_cross_side & 3;
    // Only the flow and cross directions receive room; the two opposite directions stay at 0. The
    // mask above keeps each side within the four extents.
    child->m_available = BoxExtent{};
    child->m_available.m_extent[flow] = size[AxisOf(flow)];
    child->m_available.m_extent[cross] = size[AxisOf(cross)];
    child->m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    if (m_section_kind == eBodySection && m_columns.size() > 1) {
        child->m_flags[0] |= 0x2000;
        child->m_flags[1] |= 0x2000;
    }
    line_placed = false;
    float_pending = false;
    used_height = 0;
    FloatManager* floats = m_core->m_float_manager.get();
    if (m_carried_float) {
        ResultBox float_box(column_box);
        iMutableElement* carried = m_carried_float;
        // Cleared before placing, because the float may come back as pending and is then stored
        // again at the end. Keeping the old pointer would place it twice.
        m_carried_float = nullptr;
        PlaceOrSkip(*carried, *child, float_box);
        float_box.SetPreMove(IntVec2{});
        if (!float_box.NothingPlaced() || float_box.m_drawable) {
            // With the float in place the column is no longer empty, so the body loses the right
            // to force its first content in.
            child->m_flags[0] &= ~PaginationContext::eForceFirst;
            child->m_flags[1] &= ~PaginationContext::eForceFirst;
            if (float_box.Has(ResultBox::PlacedLine)) line_placed = true;
            column_box.AcceptChild(float_box);
        } else {
            float_box.DiscardContentBlock();
        }
        // If a float is still waiting, the body is not placed in this column, which keeps text
        // from overtaking it.
        if (floats && floats->PendingFloat()) float_pending = true;
    }
    if (!float_pending) {
        if (m_section_kind == eFooterSection) {
            PlaceFooter(*child, column_box);
            // PlaceFooter has just stored the footer's height in m_start_offset.
            used_height = m_start_offset;
        } else if (m_body) {
            // The group is flushed before each placement, here as in PlaceFooter and after
            // overflow was appended.
            m_body->FlushPage();
            PlaceOrSkip(*m_body, *child, column_box);
            const BoxExtent placed = SectionExtentOf(column_box);
            used_height = SaturateToInt32(Int64{placed.m_extent[eUpDir]} + placed.m_extent[eDownDir]);
        }
    }
    if (column_box.Has(ResultBox::PlacedLine)) line_placed = true;
    column_box.SetPreMove(position);
    // The pen comes back: what follows on the page (the body after a
    // header, the next column) is placed from the same origin.
    column_box.SetPostMove(eRightDir, SaturateToInt32(-Int64{position.x}));
    column_box.SetPostMove(eDownDir, SaturateToInt32(-Int64{position.y}));
    if (floats && floats->PendingFloat()) {
        // Takes the float over from the manager: stored here and marked alive first, then dropped
        // there, so that it has a holder throughout. PlaceColumn places it at the start of the
        // next column or page.
        m_carried_float = floats->PendingFloat();
        KeepSingleAlive(m_carried_float);
        floats->DropPendingFloat();
        float_pending = true;
    }
}

// Wraps PlaceColumn in a negotiation between body and footnotes. The body is placed under a
// footnote limit, the result is checked, and both are restored and tried again until they agree or
// the attempts are capped. PlaceSectionPage uses it for body sections in layout mode 1 below
// version 15.
void MutableSection::PlaceColumnWithFootnotes(ResultBox& column_box, IntVec2 position, PaginationContext& context,
                                              IntVec2 size, const PaddingX4& page_padding,
                                              const LayoutRect& column_area, bool& line_placed, bool& float_pending,
                                              Int32& used_height) {
    // Carried footnotes take the bottom of the column first; what they
    // leave is the body's.
    Int32 reserved = 0;
    iMutableElement* carried = nullptr;
    if (m_carried_footnotes && m_body) {
        carried = m_carried_footnotes;
        // Cleared first, since the call below receives this member as a place to write to. The
        // local pointer tells afterwards whether notes are left to go with the column's own.
        m_carried_footnotes = nullptr;
        reserved = PlaceCarriedFootnotes(carried, column_box, context, position, size, m_carried_footnotes);
        if (!carried) {
            // The carried footnotes fill the column alone.
            column_box.SetPreMove();
            // Reporting a pending float makes the caller treat the column as overflowing and move
            // on. Without it the unplaced body would be taken as complete.
            float_pending = true;
            line_placed = false;
            used_height = size.y;
            return;
        }
    }

    // The column's body and its footnotes, placed until they agree; every
    // attempt starts from the body as the column found it.
    PaginationContextCore& core = *m_core;
    // These copies are never placed themselves. Each restore clones them again, so any number of
    // attempts can start from the same content.
    iMutableElement* const body_at_start = m_body ? CloneMutablePart(m_body, context) : nullptr;
    iMutableElement* const float_at_start = m_carried_float ? CloneMutablePart(m_carried_float, context) : nullptr;
    const PaginationState state_at_start = core.m_pagination_state;
    FootnoteNegotiation n;
    n.m_context = &context;
    n.m_parent = &column_box;
    n.m_x = position.x;
    // The carried footnotes are placed with the column's own, first.
    n.m_room = size.y;
    n.m_bottom = Int64{position.y} + n.m_room;
    n.m_carried_height = reserved;
    n.m_carried = carried;
    n.m_place_body = [&](ResultBox& box, const FootnoteArea& area) {
        // The limit goes into the core, where PlaceSectionPage also reads it. It is cleared after
        // the negotiation so that it does not affect later columns.
        core.m_footnote_limit = area.Limit();
        core.m_footnote_limit_in_force = area.LimitInForce();
        // Takes the larger of the two heights and not their sum, because the carried notes are
        // placed together with the column's own. A column of 10000 with 1500 carried and 2200
        // reserved leaves 7800 for the body.
        const IntVec2 body_size{size.x,
                                SaturateToInt32(Int64{size.y} - std::max(reserved, area.ReservedHeight()))};
        // Placed one level down and accepted, so that the box's records
        // hold the body's content when its references are read.
        ResultBox inner(box);
        PlaceColumn(inner, position, context, body_size, page_padding, column_area, line_placed, float_pending,
                    used_height);
        // What did not fit is moved to the outer box and cleared in the inner one before the box
        // is accepted, so that a single box answers for it.
        box.m_next = inner.m_next;
        box.m_overstack = inner.m_overstack;
        box.m_flags |= inner.m_flags;
        inner.m_next = nullptr;
        inner.m_overstack = nullptr;
        SectionSetExtent(box, SectionExtentOf(inner));
        box.AcceptChild(inner);
        // True when the body did not fit completely.
        return box.m_next != nullptr || box.m_overstack != nullptr;
    };
    n.m_restore = [&] {
        // Undoes one attempt: the partly used body is destroyed, then body, carried float and
        // pagination state return to what the column started with. The new body needs its
        // decoration set again.
        if (m_body) DestroyChain(m_body);
        m_body = body_at_start ? static_cast<MutableElementGroup*>(CloneMutablePart(body_at_start, context)) : nullptr;
        if (m_body && m_source->GetBorders()) m_body->SetDecoration(this);
        m_carried_float = float_at_start ? CloneMutablePart(float_at_start, context) : nullptr;
        core.m_pagination_state = state_at_start;
    };
    n.m_continuation = &m_carried_footnotes;
    n.m_version_15 = m_settings.m_layout_version >= 15.0;
    FootnoteArea area;
    std::unique_ptr<ResultBox> placed = NegotiateFootnotes(n, area);
    core.m_footnote_limit = -1;
    core.m_footnote_limit_in_force = false;
    if (area.Capped() && core.m_message_sink)
        core.m_message_sink->AddMessage("footnotes of a column on page " + std::to_string(core.m_page_counter) +
                                            " did not settle; the last attempt is kept",
                                        3, __LINE__, __FILE__);
    // Without a result the column box stays empty and reports neither a rest nor an extent.
    if (placed) {
        // The column box stands for the body box it takes.
        column_box.m_next = placed->m_next;
        column_box.m_overstack = placed->m_overstack;
        column_box.m_flags |= placed->m_flags;
        placed->m_next = nullptr;
        placed->m_overstack = nullptr;
        SectionSetExtent(column_box, SectionExtentOf(*placed));
        placed->SetPreMove();
        column_box.AcceptChild(*placed);
    }
    column_box.SetPreMove();
}

void MutableSection::PlaceFooter(PaginationContext& context, ResultBox& result) {
    if (!m_body) return;
    m_body->FlushPage();
    PlaceOrSkip(*m_body, context, result);
    const BoxExtent placed = SectionExtentOf(result);
    // The footer's measured height is kept as the start offset, which PlaceColumn returns as the
    // used height.
    m_start_offset = SaturateToInt32(Int64{placed.m_extent[eUpDir]} + placed.m_extent[eDownDir]);
    m_spacing_total = SaturateToInt32(Int64{placed.m_margin[eUpDir]} + placed.m_margin[eDownDir]);
    // A footer is placed whole on its page. The two assertions check that nothing is left over,
    // neither an unplaced rest nor an overstack.
    if (result.m_next == m_body) KZR_LAYOUT_ASSERT_FAIL("box.Next() != m_footer_box");
    if (result.HasOverstackNext()) KZR_LAYOUT_ASSERT_FAIL("!box.HasOverstackNext()");
}

// Fills one page, one column per round of the loop. Overflow moves to the next column, or ends the
// page after the last one. A complete body goes to the balancer, which either has the page placed
// again from the snapshot or lets HandOver pass the page to the next section.
ResultBox& MutableSection::PlaceSectionPage(PaginationContext& caller, ResultBox& result) {
    PaginationContextCore& core = caller.Core();
    auto context = std::make_unique<PaginationContext>(caller);
    context->m_depth = caller.m_depth < INT32_MAX ? caller.m_depth + 1 : INT32_MAX;
    // The present settings serve as the base, so they survive if the core has no document.
    m_settings = SectionSettingsOf(core, m_settings);
    const bool version_15 = m_settings.m_layout_version >= 15.0;

    // Reached on the first page of a section that Make built without a first child. In layout mode
    // 2 the description is taken anew as well, and the columns must follow it because their widths
    // depend on its margins.
    if (!m_body) {
        CreateBodyGroup(*context, m_source->GetMutableFirstChild(*context));
        if (m_settings.m_layout_mode == 2) {
            if (const iPaginationDescription* pagination = SectionPaginationOf(core, *m_source))
                m_description = MakeSectionDescription(*pagination, core.CurrentSectionDescription(), m_source);
            core.CurrentSectionDescription().CopyFrom(m_description);
            SetSibling(NextShownSibling(*context));
            BuildColumns();
        }
    }
    if (!m_footnote_area && !NextElement()) SetSibling(NextShownSibling(*context));

    // Margins for this page only; restored whatever happens.
    struct MarginGuard {
        // Refers to the margins inside m_description itself, so the destructor undoes the changes
        // on each way out, including the early return on a pagination error.
        PaddingX4& margins;
        Int32 top, bottom;
        ~MarginGuard() {
            margins.m_up = top;
            margins.m_down = bottom;
        }
    } guard{m_description.GetMargins(), m_description.GetMargins().m_up, m_description.GetMargins().m_down};
    PaddingX4& margins = m_description.GetMargins();
    // A negative override means none. HandOver sets these values so that a section continuing on a
    // page keeps the margins of the section that opened it.
    if (m_top_override >= 0) margins.m_up = SimpleSectionDescription::PageLength(m_top_override);
    if (m_bottom_override >= 0) margins.m_down = SimpleSectionDescription::PageLength(m_bottom_override);
    // With mirrored margins page 4 is swapped and page 5 is not.
    const bool mirrored = m_settings.m_mirror_margins && core.m_page_counter % 2 == 0;
    if (m_section_kind == eBodySection && !m_footnote_area) core.m_mirrored = mirrored;
    const Int32 left_edge = mirrored ? margins.m_right : margins.m_left;
    const Int32 right_margin = mirrored ? margins.m_left : margins.m_right;
    const Int32 page_width = SectionUnits(m_description.GetPageWidth());
    const Int32 page_height = SectionUnits(m_description.GetPageHeight());
    const PaddingX4 page_padding(left_edge, SaturateToInt32(Int64{m_header_inset} + margins.m_up + m_top_inset),
                                 right_margin, margins.m_down);
    core.m_page_width = page_width;
    core.m_page_height = page_height;

    const iConstElement* next = NextElement();
    const DocumentSection* next_section = SectionOfElement(next);
    // The document's trailing section counts as the end although it is a sibling, so no balancing
    // is done for its sake.
    const bool last = !next || (next_section && next_section == m_settings.m_trailing_section);
    const Int32 next_break = SectionBreakTypeOf(next);

    UInt32 column_count = m_columns.size();
    const Column* columns = GetColumns(column_count);
    ColumnBalancer::State initial = ColumnBalancer::eNone;
    if (m_section_kind == eBodySection && column_count >= 2) {
        // A continuous break puts the next section below these columns on the same page. Balancing
        // evens out their heights, so that less space is lost above it.
        const bool follows_continuous =
            !last && next_break == eSectionBreakContinuous &&
            (m_page_break_type != eSectionBreakNextColumn || m_current_column == 0);
        if (core.m_footnote_limit_in_force || m_footnote_area || follows_continuous) initial = ColumnBalancer::eBalance;
    }
    ColumnBalancer balancer(initial, column_count, WidestSectionColumn(columns, column_count),
                            TotalSectionColumnWidth(columns, column_count));

    std::unique_ptr<ResultBox> balancing_box;
    struct Snapshot {
        iMutableElement* body = nullptr;
        iMutableElement* carried_float = nullptr;
        iMutableElement* carried_footnotes = nullptr;
        PaginationState state;
    };
    std::unique_ptr<Snapshot> snapshot;
    Int32 progress_at_start = 0;
    bool forced_by_break = false;
    // The columns placed on this page, for the rules between them.
    std::vector<LayoutRect> placed_columns;
    const UInt8 flow_axis = AxisOf(caller.m_flow_side);

    for (;;) {
        // Bit 0x20000 asks the lines for their potential paragraph breaks. It is cleared each
        // round and set again below only while the balancer needs the answers.
        context->m_flags[1] &= ~UInt32{0x20000};
        // Bit 0x1000 is removed only if the caller did not set it in either word; otherwise it
        // belongs to the caller and must stay.
        if ((caller.m_flags[0] & 0x1000) == 0 && (caller.m_flags[1] & 0x1000) == 0) {
            context->m_flags[0] &= ~UInt32{0x1000};
            context->m_flags[1] &= ~UInt32{0x21000};
        }
        if (m_current_column == 0) {
            progress_at_start = SectionProgressValue(core.m_pagination_state, 2);
            // Made once per page, before anything is placed. The columns then go into a separate
            // box that can be thrown away, and the snapshot keeps body, float, footnotes and state
            // for each retry. A retry replaces the box itself, so this branch is not entered
            // again.
            if (balancer.GetState() != ColumnBalancer::eNone && !balancing_box) {
                balancing_box = std::make_unique<ResultBox>(result);
                snapshot = std::make_unique<Snapshot>();
                snapshot->body = m_body ? CloneMutablePart(m_body, *context) : nullptr;
                snapshot->carried_float = m_carried_float ? CloneMutablePart(m_carried_float, *context) : nullptr;
                snapshot->carried_footnotes =
                    m_carried_footnotes ? CloneMutablePart(m_carried_footnotes, *context) : nullptr;
                snapshot->state = core.m_pagination_state;
            }
            if (balancer.CollectsBreaks()) context->m_flags[1] |= 0x20000;
            if (balancer.IsTrial()) {
                context->m_flags[0] |= 0x1000;
                context->m_flags[1] |= 0x21000;
                // A trial need not begin at column 0, since the balancer names the column to start
                // with.
                m_current_column = balancer.FirstColumn();
            }
        }
        // Keeps the index inside the array; a section without columns uses 0 and gets width 0
        // below.
        const UInt32 column = std::min<UInt32>(m_current_column, column_count ? column_count - 1 : 0);

        const LayoutRect area = ColumnArea(column, caller, context->m_flags[1], mirrored);
        const Int32 x = area.x;
        const Int64 y = area.y;
        const Int64 height = area.height;
        if (m_section_kind == eFooterSection) core.m_working_footer_y = area.y;
        const Int32 width = column < column_count ? SectionUnits(columns[column].GetWidth()) : 0;
        const ColumnBalancer::ColumnLimit limit = balancer.LimitFor(column, SaturateToInt32(height));
        // Set for this column alone and removed again after it was placed. Leaving it on would let
        // the following columns force their content in too.
        if (limit.m_force_first) context->m_flags[flow_axis] |= PaginationContext::eForceFirst;
        core.m_column_shortening = limit.m_shortening;

        ResultBox& page_box = balancing_box ? *balancing_box : result;
        ResultBox column_box(page_box);
        bool line_placed = false;
        bool float_pending = false;
        Int32 used = 0;
        const IntVec2 position{x, SaturateToInt32(y)};
        // A balanced column that is not the last one ends at the balancing
        // limit, footnote areas and pages under a footnote limit too.
        const IntVec2 size{width, SaturateToInt32(Int64{limit.m_height} - limit.m_shortening)};
        if (m_settings.m_layout_mode == 1 && !version_15 && m_section_kind == eBodySection)
            PlaceColumnWithFootnotes(column_box, position, *context, size, page_padding, area, line_placed,
                                     float_pending, used);
        else
            PlaceColumn(column_box, position, *context, size, page_padding, area, line_placed, float_pending, used);
        if (limit.m_force_first) context->m_flags[flow_axis] &= ~PaginationContext::eForceFirst;
        if (column_box.Has(ResultBox::PaginationError)) {
            // An error replaces the other flags of the result, and the page is given up without a
            // hand-over.
            result.m_flags = ResultBox::PaginationError;
            return result;
        }

        const BoxExtent column_extent = SectionExtentOf(column_box);
        BoxExtent merged = SectionExtentOf(page_box);
        merged.MergeAxisExtent(caller.m_cross_side, column_extent);
        SectionSetExtent(page_box, merged);
        // The rest is taken out of the column box before that box is accepted, and the page box
        // holds it until the overflow step below passes it to the body.
        iConstElement* column_next = column_box.m_next;
        iMutableElement* column_overstack = column_box.m_overstack;
        const bool trailing_break = column_box.Has(ResultBox::HasTrailingPageBreak);
        page_box.m_next = column_next;
        if (column_overstack) {
            MarkChainAlive(column_overstack);
            page_box.m_overstack = column_overstack;
            page_box.m_flags |= ResultBox::OverStack;
        }
        // The overstack flag is left out here because it was set above together with its pointer
        // and must not appear without one.
        page_box.m_flags |= column_box.m_flags & ~UInt32{ResultBox::OverStack};
        column_box.m_next = nullptr;
        column_box.m_overstack = nullptr;
        page_box.AcceptChild(column_box);
        // The tallest column counts, since a following continuous section starts below it.
        m_used_height = std::max(m_used_height, used);
        forced_by_break = forced_by_break || trailing_break;
        // A trial may start past column 0; the skipped columns get empty rectangles so that
        // indexes still match the columns.
        if (placed_columns.size() <= column) placed_columns.resize(column + 1, LayoutRect{});
        placed_columns[column] = LayoutRect{x, SaturateToInt32(y), width, used};

        const bool overflow = page_box.m_overstack != nullptr || page_box.m_next != nullptr || float_pending;
        if (overflow) {
            // The body goes on with what did not fit.
            if (m_body && page_box.m_overstack && page_box.m_overstack != m_body) {
                // Partly placed elements go back in front of the body's remaining content, while a
                // plain unplaced rest becomes the body's children. Either way the next column
                // finds in m_body just what is still to be placed.
                m_body->AppendOverstack(page_box.m_overstack);
                m_body->FlushPage();
            } else if (m_body && page_box.m_next && page_box.m_next != m_body) {
                m_body->SetChildren(page_box.m_next);
            }
            page_box.m_overstack = nullptr;
            page_box.m_next = nullptr;
            page_box.m_flags &= ~UInt32{ResultBox::OverStack};
            // With two columns, overflow in column 0 gives 1 and the loop goes on; overflow in
            // column 1 gives 2, which ends the page. A trailing page break ends it in any column.
            ++m_current_column;
            // The body stopped at the page's footnote limit: later columns
            // would bring references whose notes have no room here.
            const bool limit_reached = core.m_footnote_limit_in_force && core.m_footnote_limit_reached;
            if (m_current_column >= column_count || trailing_break || limit_reached) {
                EndPage(result, line_placed);
                break;
            }
            continue;
        }
        if (m_carried_float || m_carried_footnotes) {
            // The body is done but a float or footnotes must still reach a page. An empty group
            // replaces it, because a null body would make the next page start again from the
            // section's first child.
            CreateBodyGroup(*context, nullptr);
            EndPage(result, line_placed);
            break;
        }

        // The body is complete in this column.
        ColumnBalancer::Completion done;
        done.m_content_height = SaturateToInt32(Int64{column_extent.m_extent[eUpDir]} + column_extent.m_extent[eDownDir]);
        done.m_column_height = SaturateToInt32(height);
        done.m_column_width = width;
        // Compared with the value read at column 0, so it covers the whole page.
        done.m_progress_changed = SectionProgressValue(core.m_pagination_state, 2) != progress_at_start;
        done.m_ended_in_first_column = column == 0;
        // The break positions the line builder signalled, relative to the
        // top of the first column.
        const auto collect = [&] {
            const LayoutRect origin = ColumnArea(0, caller, context->m_flags[1], mirrored);
            std::vector<Int32> found;
            ParaBreakPositionsCollector positions(&found, flow_axis);
            // Replaying the block with the pen moved back by the first column's corner makes the
            // found positions relative to that column's top. A box without a block gives an empty
            // list.
            positions.MoveTo(-origin.x, -origin.y);
            if (balancing_box && balancing_box->m_content.IsValid()) balancing_box->Block().ReplayBuffers(positions);
            return found;
        };
        const ColumnBalancer::Decision decision = balancer.OnBodyComplete(
            done, collect,
            [&] {
                return m_core->m_float_manager &&
                       m_core->m_float_manager->HasFloatRasterIntersection(LayoutRect{x, SaturateToInt32(y), width, used});
            });
        // Every value the pass changed has to be rewound together: used height, column,
        // rectangles, box, chains and pagination state. The snapshot is cloned and not handed out,
        // because a further retry may need it.
        if (decision == ColumnBalancer::eRetry && snapshot) {
            m_used_height = 0;
            m_current_column = 0;
            placed_columns.clear();
            balancing_box->DiscardContentBlock();
            balancing_box = std::make_unique<ResultBox>(result);
            if (m_body) DestroyChain(m_body);
            m_body = snapshot->body ? static_cast<MutableElementGroup*>(CloneMutablePart(snapshot->body, *context))
                                    : nullptr;
            if (m_body && m_source->GetBorders()) m_body->SetDecoration(this);
            m_carried_float = snapshot->carried_float ? CloneMutablePart(snapshot->carried_float, *context) : nullptr;
            m_carried_footnotes =
                snapshot->carried_footnotes ? CloneMutablePart(snapshot->carried_footnotes, *context) : nullptr;
            core.m_pagination_state = snapshot->state;
            continue;
        }
        const bool pending_entries = SectionProgressValue(core.m_pagination_state, 3) != 0;
        // Pending entries are reported only for layout mode 1 below version 15; in HandOver they
        // can turn a continuous break into a page break.
        HandOver(*context, result, forced_by_break, m_settings.m_layout_mode == 1 && !version_15 && pending_entries);
        break;
    }

    if (balancer.Capped() && core.m_message_sink)
        core.m_message_sink->AddMessage("columns of page " + std::to_string(core.m_page_counter) +
                                            " not balanced after " + std::to_string(balancer.Passes()) +
                                            " passes; the shortest page is kept",
                                        3, __LINE__, __FILE__);
    // Drawn while the balancing box is still open, so the rules share the origin of the columns.
    if (m_section_kind == eBodySection && !m_footnote_area)
        DrawColumnRules(balancing_box ? *balancing_box : result, columns, column_count, placed_columns);
    if (balancing_box) {
        // The columns were placed into the balancing box; the section's box
        // takes them, at no offset.
        SectionSetExtent(result, SectionExtentOf(*balancing_box));
        result.m_flags |= balancing_box->m_flags & ~UInt32{ResultBox::OverStack};
        balancing_box->SetPreMove();
        result.AcceptChild(*balancing_box);
    }
    if (snapshot) {
        // The snapshot's chains were never linked into the section, so they are destroyed here.
        for (iMutableElement* chain : {snapshot->body, snapshot->carried_float, snapshot->carried_footnotes})
            if (chain) DestroyChain(chain);
    }
    // A footnote area hands its rest over as overstack instead of as next, with the section itself
    // as the element to continue. It is marked alive because the box's pointer now refers to it.
    if (m_footnote_area && result.m_next) {
        result.m_placed = this;
        result.m_overstack = this;
        result.m_next = nullptr;
        KeepSingleAlive(this);
        result.m_flags |= ResultBox::OverStack;
    }
    return result;
}

// Called once the body is complete. It decides whether the next section shares this page, moves to
// the next column, or starts a new page, and writes the starting values into that section before
// naming it as next.
void MutableSection::HandOver(PaginationContext& context, ResultBox& result, bool forced_by_break,
                              bool pending_entries) {
    iConstElement* next_node = NextElement();
    MutableSection* next = nullptr;
    if (next_node) {
        // A sibling that is still a source node is turned into a working element here. If it does
        // not become a section, there is nothing to hand over to.
        iMutableElement* made = next_node->IsMutable() ? next_node->TryMutable()
                                                       : const_cast<iConstElement*>(next_node)->AsMutable(this, context);
        if (made && made->IsKind(TypeId::kMutableSection)) next = static_cast<MutableSection*>(made);
    }
    result.m_placed = this;
    if (!next) {
        m_start_offset = m_used_height;
        result.m_next = nullptr;
        return;
    }
    const bool version_15 = m_settings.m_layout_version >= 15.0;
    const Int32 n = next->GetPageBreakType();
    const bool trailing = &next->GetSource() == m_settings.m_trailing_section;
    // A page break met in the body forces a new page. Pending entries do so only for a continuous
    // break, and not before the trailing section.
    const bool forced = forced_by_break || (pending_entries && n == eSectionBreakContinuous && !trailing);
    if (n == eSectionBreakContinuous || (n == eSectionBreakNextColumn && version_15)) {
        if (!forced && n == eSectionBreakContinuous) {
            // A section that began at 1000 and used 4000 lets the next one start at 5000, with the
            // same insets and page margins, since both stand on one page.
            next->m_start_offset = SaturateToInt32(Int64{m_start_offset} + m_used_height);
            next->m_top_inset = m_top_inset;
            next->m_bottom_inset = m_bottom_inset;
            next->m_float_inset = m_float_inset;
            next->m_top_override = m_description.GetTopMargin();
            next->m_bottom_override = m_description.GetBottomMargin();
        } else {
            // The type must change before the numbers are computed, as they depend on it. A
            // next-column break also ends up here from version 15 on.
            next->m_page_break_type = eSectionBreakNextPage;
            next->ComputePageNumbers(context);
        }
    } else if (n == eSectionBreakNextColumn) {
        UInt32 own = 0, theirs = 0;
        GetColumns(own);
        next->GetColumns(theirs);
        // Below version 15 a column break carries on beside this section only when both have the
        // same number of columns. Otherwise nothing is passed on and the next section keeps its
        // own break type.
        if (own == theirs) {
            ++m_current_column;
            // With three columns, finishing in column 0 lets the next section begin in column 1.
            // Finishing in column 2 gives 3, so it starts a new page instead.
            if (m_current_column >= own || forced) {
                ResetPageValues();
                next->m_page_break_type = eSectionBreakNextPage;
                next->ComputePageNumbers(context);
            } else {
                next->m_start_offset = m_start_offset;
                next->m_used_height = m_used_height;
                next->m_top_inset = m_top_inset;
                next->m_bottom_inset = m_bottom_inset;
                next->m_float_inset = m_float_inset;
                next->m_top_override = m_description.GetTopMargin();
                next->m_bottom_override = m_description.GetBottomMargin();
            }
            // Copied after the branch: on a new page the reset has already set it to 0.
            next->m_current_column = m_current_column;
        }
    }
    result.m_next = next;
}

}  // namespace kzr::Layout
