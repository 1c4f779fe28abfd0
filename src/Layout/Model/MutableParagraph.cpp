/*
 * Places a paragraph's lines into the content block of the result and keeps what must last from
 * one placement to the next. Make gives a working copy either a new line builder from its source
 * or a clone of another copy's builder, and that builder remembers where the text stands.
 * PlaceContent opens the structure tags, sets directions, slant, tab spaces and heading slot, runs
 * the builder line by line, then moves the pen back, chooses the continuation and closes the tags.
 * Heading texts, labels and pages go into the context's core, where fields can find them. The free
 * functions at the end do the arithmetic of slanted lines and paragraph directions and scan
 * element chains.
 */
#include "Layout/Model/MutableParagraph.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/LineTextServices.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/NumberToWords.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/ParagraphBlock.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/LineSignals.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationFields.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyleInheritance.h"

namespace kzr::Layout {

namespace {

// Returns a copy, and an empty list for a null node or one without properties, so that callers can
// compare lists without a null test.
std::vector<ElementStructureProps> StructurePropsOf(const iContentNodeBase* node) {
    const std::vector<ElementStructureProps>* props = node ? node->GetStructureProps() : nullptr;
    return props ? *props : std::vector<ElementStructureProps>();
}

// Order counts: the same properties in a different order compare as different.
bool SameProps(const std::vector<ElementStructureProps>& a, const std::vector<ElementStructureProps>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].m_id != b[i].m_id || a[i].m_alias != b[i].m_alias) return false;
    return true;
}

}  // namespace

MutableParagraph::MutableParagraph(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                                   SimpleParagraph* source)
    : COWElement<SimpleParagraph>(pool, context, prev, source), m_struct_props(StructurePropsOf(source)) {
    TakePreceding(prev);
    // Without a source or borders the drawn box keeps its default.
    if (const iBoxBorder* borders = source ? source->GetBorders() : nullptr) m_drawn_box.CopyFrom(*borders);
}

MutableParagraph::MutableParagraph(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                                   const MutableParagraph& other)
    : COWElement<SimpleParagraph>(pool, context, prev, other.m_source), m_struct_props(other.m_struct_props) {
    // What precedes the paragraph is taken from the copied one, not read from prev, so a copy made
    // in another place keeps its first neighbour's style and offset.
    CopyPlacementState(other);
    CopyLineBuilder(other, context);
}

void MutableParagraph::CopyLineBuilder(const MutableParagraph& other, PaginationContext& context) {
    // m_line_builder and m_builder name one object, first as a generic part and then by its own
    // type; both must change together.
    if (other.m_line_builder) m_line_builder = CloneMutablePart(other.m_line_builder, context);
    if (!m_line_builder) KZR_LAYOUT_ASSERT_FAIL("m_line_builder");
    // The clone of a line builder is a line builder; it builds this copy's lines.
    m_builder = other.m_builder ? static_cast<LineBuilder*>(m_line_builder) : nullptr;
    // The clone still names the copied paragraph. Without this its lines would be built for the
    // other copy; a builder attached elsewhere is left as it is.
    if (m_builder && m_builder->Paragraph() == &other) m_builder->AttachParagraph(this);
}

void MutableParagraph::AdoptLineBuilder(LineBuilder* builder) {
    m_builder = builder;
    m_line_builder = builder;
    // Decided once, before a line is made: it tells a paragraph with no content from one whose
    // content has been used up. PrepareLines gives the former a mark run.
    m_empty = builder && !builder->HasContentLeft();
}

// The structure properties and the line builder are not copied here; both callers take them over
// themselves. A new field that must survive cloning belongs in this list.
void MutableParagraph::CopyPlacementState(const MutableParagraph& other) {
    m_added_context_flags = other.m_added_context_flags;
    m_preceding_style = other.m_preceding_style;
    m_preceding_offset = other.m_preceding_offset;
    m_preceding_props = other.m_preceding_props;
    m_preceding_state3 = other.m_preceding_state3;
    m_values = other.m_values;
    m_slant = other.m_slant;
    m_drawn_box = other.m_drawn_box;
    m_line_height = other.m_line_height;
    m_empty = other.m_empty;
    m_continued = other.m_continued;
    m_third_flag = other.m_third_flag;
}

void MutableParagraph::TakePreceding(const iConstElement* prev) {
    // Source nodes and other kinds of element leave the preceding fields untouched, since just a
    // working paragraph has a drawn box and a builder to read.
    if (!prev || !prev->IsKind(TypeId::kMutableParagraph)) return;
    const auto& before = *static_cast<const MutableParagraph*>(prev);
    m_preceding_style = before.Style();
    // A pointer into the previous source's own list, not a copy as m_struct_props is.
    m_preceding_props = before.m_source ? before.m_source->GetStructureProps() : nullptr;
    m_preceding_state3 = before.m_builder && before.m_builder->EndReason() == LineEndReason::ColumnBreak;
    const SimpleDrawnBox& box = before.m_drawn_box;
    // The side offset plus half the border's width: an offset of 100 with a border 40 wide gives
    // 120. The sum is made in 64 bits and then held to the 32-bit range.
    m_preceding_offset =
        SaturateToInt32(Int64(box.GetSideOffset(eDownDir)) + BorderDrawnWidth(box.GetSide(eDownDir)) / 2);
}

const iParagraphStyle* MutableParagraph::Style() const {
    return m_source ? m_source->GetStyleHandle().ParagraphStyle() : nullptr;
}

Int32 PlacementLayoutMode(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    // No document counts as mode 0, so the tests for mode 1 fail without one.
    return document ? Int32(document->LayoutMode()) : 0;
}

// The document's layout version, as the core took it.
Int32 PlacementModeLevel(const PaginationContext& context) { return LayoutModeLevel(context.Core().m_layout_version); }

MutableParagraph* MutableParagraph::Make(PaginationContext& context, iMutableElement* prev, SimpleParagraph* source,
                                         const MutableParagraph* original) {
    // A copy continues where the copied chain does (its caller links it); a
    // new working copy shares what follows its source.
    iConstElement* next = (!original && source) ? source->iContentElement::Next() : nullptr;
    return MakeWorkingElement<MutableParagraph>(
        context, prev, next,
        [&](MutableParagraph& made) {
            // The pool constructs unlinked: the predecessor is read here.
            if (!original) {
                made.TakePreceding(prev);
                // The builder is made after the paragraph because it takes its address. Without a
                // source there is no builder, and PlaceContent then returns the result unchanged.
                if (source) made.AdoptLineBuilder(LineBuilder::Make(context, &made, source->CreateFirstMutable(context)));
                return;
            }
            // The constructor took these values from the source; the state of the copied paragraph
            // replaces them, the builder last.
            made.m_struct_props = original->m_struct_props;
            made.CopyPlacementState(*original);
            made.CopyLineBuilder(*original, context);
        },
        source);
}

MutableParagraph::~MutableParagraph() = default;

// Marking m_line_builder is enough, as m_builder points to the same object.
void MutableParagraph::KeepChildrenAlive() { MarkChainAlive(m_line_builder); }

void MutableParagraph::WriteProperties(iTreeSerializer& serializer, UInt32) const {
    if (m_source) m_source->WritePropertiesById(serializer, 0);
}

iMutableElement* MutableParagraph::Clone(PaginationContext& context, iMutableElement* prev) {
    return Make(context, prev, m_source, this);
}

namespace {

// The structure tags a placement opens around the paragraph's lines, closed
// in the reverse order.
struct ParagraphTags {
    std::string m_props;
    // Empty without a source or when the source gives no text; then neither the begin nor the end
    // tag is written.
    std::string m_own;
};

// Where the paragraph goes on: itself (its builder has content left), the
// next element, or, at the end of its parent, nowhere.
void PrepareParagraphContinuation(MutableParagraph& paragraph, PaginationContext& context, ResultBox& result) {
    // With this bit on either axis the paragraph is reported as placed and last, even if its
    // builder has content left, and OverStack is not set.
    if ((context.m_flags[0] | context.m_flags[1]) & 0x100u) {
        result.m_placed = &paragraph;
        result.m_next = nullptr;
        return;
    }
    const LineBuilder* builder = paragraph.Builder();
    if (builder && builder->HasContentLeft()) {
        // The same object is handed on, not a clone: its builder already stands at the first
        // element not yet placed.
        result.m_overstack = &paragraph;
    } else if (paragraph.NextElement()) {
        result.m_overstack = paragraph.MutableNext(context);
    } else {
        result.m_placed = &paragraph;
        result.m_next = nullptr;
    }
    // The continuation is used by a later placement, so it must be marked to outlive the present
    // one.
    if (result.m_overstack) MarkChainAlive(result.m_overstack);
    // Set in the last case too, where this function names no element to go on with: the caller
    // still learns that the placement stopped here.
    result.m_flags |= ResultBox::OverStack;
}

bool ParagraphDirectionValid(UInt8 d) { return d <= 3; }

// A heading's text kept for the fields that show it.
constexpr size_t kParagraphHeadingSlotLimit = 4096;

// The name of the style, or of the first named style it inherits from: its
// parents in list order first (a base given by name is listed, not made
// the based-on parent), then up the based-on chain.
StringRef ParagraphStyleName(const iParagraphStyle& style) {
    if (!style.GetName().empty()) return style.GetName();
    // The cast is there because AsInheritable is not const; the style is just read.
    const iInheritableStyle* at = const_cast<iParagraphStyle&>(style).AsInheritable();
    // The bound ends the walk even if styles are based on each other in a circle.
    for (UInt32 depth = 0; at && depth < Limits::kMaxNesting; ++depth) {
        const iTextStyle* text = at->AsTextStyle();
        if (text && !text->GetName().empty()) return text->GetName();
        const StringRef listed = at->GetParentName();
        if (!listed.empty()) return listed;
        at = at->GetParent(0);
    }
    return StringRef();
}

}  // namespace

ResultBox& MutableParagraph::PlaceContent(PaginationContext& context, ResultBox& result) {
    LineBuilder* builder = m_builder;
    if (!m_line_builder || !builder) return result;
    const iParagraphStyle* style = Style();

    // A page break before the paragraph on a page that has content already.
    const UInt32 line_word = context.m_flags[AxisOf(context.m_cross_side)];
    // The test for content ends the repetition: once the paragraph is placed again at the start of
    // a page, nothing precedes it and the break is not asked for a second time.
    if (style && style->GetPageBreakBefore() && !context.NothingPlacedYet() && !(line_word & 0x24u)) {
        result.m_flags |= ResultBox::HasWrappedText | ResultBox::HasTrailingPageBreak | ResultBox::OverStack;
        result.m_overstack = this;
        MarkChainAlive(this);
        // After the break the former neighbour is on another page, so its style and offset must
        // not affect this paragraph.
        ClearPreceding();
        return result;
    }

    // These count for one placement, whereas m_page_counter adds up placements on the same page: 3
    // lines and then 2 more give 5, and a new page starts from 0.
    m_values.m_block_shift = 0;
    m_values.m_second_value = 0;
    m_values.m_lines_placed = 0;
    m_continued = false;
    const Int32 page = SaturateToInt32(Int64(context.Core().m_page_counter));
    if (page != m_values.m_last_page) {
        m_values.m_last_page = page;
        m_values.m_page_counter = 0;
    }

    ContentBlock& block = result.Block();
    // Read before the loop, because the builder moves past a leading break as it makes lines.
    const bool starts_with_break = ChainStartsWithBreak(builder->CurrentElement());
    ParagraphTags tags;
    if (!m_struct_props.empty()) {
        const ElementStructureProps& last = m_struct_props.back();
        tags.m_props = NonStructTagText(last.m_id, last.m_alias);
        block.BeginTag(tags.m_props);
    }
    // An m_first_line_page of -1 means no line has been recorded yet, so a heading continued on a
    // later page does not get the "#" again.
    const bool heading = style && style->GetOutlineLevel() != -1 && m_values.m_first_line_page == -1 && !starts_with_break;
    if (m_source) {
        tags.m_own = m_source->StructureIdText(heading ? "#" : "");
        if (!tags.m_own.empty()) block.BeginTag(tags.m_own);
    }
    // A tag left open by the lines of an earlier placement goes on here.
    const std::string carried_tag = builder->OpenTag();
    // Opened last and so innermost; at the end the builder's open tag is closed first, then the
    // paragraph's own, then that of the properties.
    if (!carried_tag.empty()) block.BeginTag(carried_tag);

    // The lines are placed in a context of the paragraph's own directions.
    PaginationContext child = context;
    // child is a copy, so these flags, the depth and the room changed by the slant do not leak
    // into the parent's context or the next paragraph.
    child.m_flags[0] |= m_added_context_flags;
    child.m_flags[1] |= m_added_context_flags;
    child.m_depth = context.m_depth + 1;
    block.SetHeaderInt(7);
    result.m_flags |= ResultBox::AllowFloatOverlap;
    // Both directions must be in range and on different axes; otherwise lines would stack along
    // their own direction, and the parent's pair is kept instead.
    if (style && ParagraphDirectionValid(style->GetFlowDirection()) &&
        ParagraphDirectionValid(style->GetStackingDirection()) &&
        AxisOf(style->GetFlowDirection()) != AxisOf(style->GetStackingDirection())) {
        // The names cross over: the direction of the text becomes m_cross_side, and the direction
        // in which lines stack becomes m_flow_side.
        child.m_cross_side = style->GetFlowDirection();
        child.m_flow_side = style->GetStackingDirection();
    }
    // Must follow the choice of directions, since the slant changes the room on m_cross_side, and
    // precede the first line, since an empty paragraph gets its mark run here.
    PrepareLines(child, result);
    PrepareTabSpaces(child);
    RegisterHeading(context);

    // Assumes that the paragraph gets finished; PrepareParagraphContinuation changes the result if
    // it does not.
    result.m_placed = this;
    result.m_next = NextElement();
    // child lives just for this call, so the builder's pointers are set anew for each placement.
    builder->SetParentContext(&child, &result);
    builder->AcceptedLineAdvance() = 0;

    // Lines that leave the builder where it was are the end of what this
    // placement can do (a re-laid line repeats once); and however the lines
    // go, their number is bounded.
    const iConstElement* last_current = nullptr;
    Int32 last_count = -1;
    int stalls = 0;
    UInt64 rounds = 0;
    while (builder->MakeNextLine()) {
        if (!builder->ParentContext(child, result)) break;
        if (++rounds > Limits::kMaxElements) break;
        // The first round sets the values to compare with; two repeats are let through and the
        // third ends the loop, so a stuck builder gets four rounds in all.
        if (builder->CurrentElement() == last_current && builder->LineCount() == last_count) {
            if (++stalls > 2) break;
        } else {
            stalls = 0;
        }
        last_current = builder->CurrentElement();
        last_count = builder->LineCount();
        const LineEndReason reason = builder->EndReason();
        // Set as soon as an ordinary line leaves content behind, so a paragraph of two lines
        // carries the flag even when both fit.
        if (builder->HasContentLeft() && reason == LineEndReason::Ordinary) result.m_flags |= ResultBox::HasWrappedText;
        // A negative limit means none. With a limit of 3 the loop ends once three lines are
        // placed, unless bit 0x2 is set on the stacking axis. The limit holds for one placement
        // and is reset to -1 below.
        if (m_values.m_line_limit >= 0 && m_values.m_lines_placed >= m_values.m_line_limit &&
            !(child.m_flags[AxisOf(child.m_flow_side)] & 0x2u))
            break;
        if (builder->HasOverstack()) break;
        if (reason == LineEndReason::PageBreak || reason == LineEndReason::ColumnBreak) break;
    }

    // Each line moved the pen past itself; the paragraph's parent places the
    // paragraph from its origin and expects the pen back there.
    const Int64 advance = builder->AcceptedLineAdvance();
    builder->AcceptedLineAdvance() = 0;
    // Three lines stacked downwards at 240 each give an advance of 720 and a move of -720.
    if (advance != 0 && result.IsValid()) {
        const Int32 back = SaturateToInt32(-advance);
        if (AxisOf(child.m_flow_side) == 0)
            result.Block().MoveTo(back, 0);
        else
            result.Block().MoveTo(0, back);
    }

    m_values.m_line_limit = -1;
    // A height of 480 gives 12.0. Without a positive height the value of the earlier placement
    // stays.
    if (builder->DefaultExtents().Height() > 0) m_line_height = builder->DefaultExtents().Height() / 40.0;
    const LineEndReason reason = builder->EndReason();
    const bool broke = reason == LineEndReason::PageBreak || reason == LineEndReason::ColumnBreak;
    if (builder->HasContentLeft() || broke || reason == LineEndReason::StopHere) {
        // Text left over after a page or column break starts afresh and does not count as a
        // continued paragraph.
        m_continued = !broke;
        PrepareParagraphContinuation(*this, child, result);
    }
    m_values.m_page_counter = SaturateToInt32(Int64(m_values.m_page_counter) + m_values.m_lines_placed);
    const bool finished = !(builder->HasContentLeft() || broke || reason == LineEndReason::StopHere);
    // Counted when the last part is placed, so a paragraph split over pages counts once. The
    // page's total is tested, so lines from an earlier placement on this page are enough.
    if (finished && m_values.m_page_counter != 0 && !((context.m_flags[0] | context.m_flags[1]) & 0x44u))
        context.Core().CountParagraph();

    FinishParagraphBlock(*this, child, result);
    // A column break continues the paragraph as well but does not report a page break.
    if (reason == LineEndReason::PageBreak) result.m_flags |= ResultBox::HasTrailingPageBreak;
    if (PlacementLayoutMode(context) == 1 && result.IsValid()) result.Block().SetHeaderPair(0, m_values.m_second_value);

    if (result.IsValid()) {
        ContentBlock& closing = result.Block();
        // Whatever tag the lines leave open is closed with the block (and
        // opened again by the next placement).
        if (!builder->OpenTag().empty()) closing.EndTag(builder->OpenTag());
        if (!tags.m_own.empty()) closing.EndTag(tags.m_own);
        // A tag could stay open for a next paragraph with the same properties only if that paragraph left its
        // own unopened; the page state merges no repeated properties, so every paragraph closes what it opened.
        if (!tags.m_props.empty()) closing.EndTag(tags.m_props);
    }

    FillHeadingSlot(context);
    RequestHeadingReplacement(context, style);
    // A paragraph that starts with a break is not recorded yet: m_first_line_page stays -1, and a
    // later placement records the page where its text begins.
    if (m_values.m_first_line_page == -1 && m_values.m_lines_placed > 0 && !starts_with_break) {
        m_values.m_first_line_page = page;
        if (heading) RegisterHeadingPage(context, page);
    }
    return result;
}

void MutableParagraph::RegisterHeading(PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    // Cleared before the tests, so that after an early return FillHeadingSlot finds no slot and
    // cannot write into that of the previous heading.
    core.m_current_heading_slot = nullptr;
    const iParagraphStyle* style = Style();
    if (core.m_suppress_heading_registration || !style || !m_source) return;
    const Int32 level = style->GetOutlineLevel();
    if (level < 0 || level > 9 || ((context.m_flags[0] | context.m_flags[1]) & 0x400u)) return;
    const StringRef name = ParagraphStyleName(*style);
    std::string& slot = core.m_heading_slots[std::string(name.data(), name.size())];
    // Headings with the same style name share a slot, and the newest replaces the one before.
    slot.clear();
    core.m_current_heading_slot = &slot;
    if (const SimpleListItemInfo* info = m_source->FindListItemInfo()) {
        // Levels count from 0 in the list item and from 1 as keys here: level 0 is stored under 1.
        const Int64 list_level = Int64(info->GetLevel()) + 1;
        core.m_heading_level_slots[SaturateToInt32(list_level)] =
            std::string(ListLabelText(const_cast<SimpleListItemInfo&>(*info)));
    }
    if (core.m_wants_heading_seen) core.m_heading_seen = true;
}

void MutableParagraph::FillHeadingSlot(PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    std::string* slot = core.m_current_heading_slot;
    if (!slot) return;
    // The heading's text is known once its lines are placed; a heading
    // continued on the next page keeps what the first page showed.
    core.m_current_heading_slot = nullptr;
    // Without a placed line the heading is not on this page yet, so its slot stays empty.
    if (!slot->empty() || m_values.m_lines_placed <= 0 || !m_source) return;
    std::string text;
    m_source->AppendPlainText(text);
    if (text.size() > kParagraphHeadingSlotLimit) text.resize(kParagraphHeadingSlotLimit);
    *slot = std::move(text);
}

void MutableParagraph::RegisterHeadingPage(PaginationContext& context, Int32 page) {
    PaginationContextCore& core = context.Core();
    if (!m_source) return;
    const iFlowDocument* document = core.m_document;
    const std::string language = document ? document->DefaultLanguage() : std::string();
    // Keyed by paragraph id. The label is formatted now, while the section that holds the heading
    // is the current one.
    PaginationContextCore::PageLabelRecord& record = core.m_heading_pages[m_source->GetParagraphId()];
    record.m_page = page;
    record.m_label = NumberToWords(page, core.CurrentSectionDescription().GetPageNumberFormat(), language);
}

// The result is a view of the label's text and owns nothing; RegisterHeading copies it into a
// string at once.
std::string_view MutableParagraph::ListLabelText(SimpleListItemInfo& info) {
    const StringRef label = info.GetLabel();
    std::string_view text(label.data(), label.size());
    const iListStyle::iLevel* level = info.GetLevelDefinition();
    UInt32 count = 0;
    const ListFormatPart* parts = level ? level->GetFormatParts(count) : nullptr;
    if (!parts || count == 0) return text;
    // Literal text after the last number and before the first one; a label
    // shorter than its literals keeps nothing rather than reading past it.
    text.remove_suffix(std::min(text.size(), parts[count - 1].m_text.size()));
    // For the parts "(", number and ")" the label "(3)" has become "(3" above and becomes "3"
    // here. A single part is cut at the end alone.
    if (count >= 2 && parts[0].m_level_reference == -1) text.remove_prefix(std::min(text.size(), parts[0].m_text.size()));
    return text;
}

// Gives an empty paragraph something to build a line from. The run carries the mark flag just for
// the last paragraph of its parent; others get the run without it, and null means no run at all.
MutableTextRun* MutableParagraph::MakeParagraphMarkRun(PaginationContext& context) {
    if (!m_source) return nullptr;
    bool marked = false;
    if (!m_source->iContentElement::Next()) {
        const bool plain = m_source->IsMarkedParagraph() || context.Core().m_suppress_marks ||
                           ((context.m_flags[0] | context.m_flags[1]) & 0x424u);
        if (!plain) {
            // The last paragraph of a box after something else than a
            // paragraph takes no mark in the older documents.
            const iMutableElement* before = ConstPrev();
            if (PlacementLayoutMode(context) == 1 && PlacementModeLevel(context) <= 14 && before &&
                !before->IsKind(TypeId::kMutableParagraph))
                return nullptr;
            marked = true;
        }
    }
    const iParagraphStyle* style = Style();
    RunTextBufferRef buffer = RunTextBuffer::Make("\xEF\xBB\xBF");
    // The view points into the buffer, so the buffer is handed to the run along with it.
    const std::string_view text = buffer->Text();
    MutableTextRun* run = MutableTextRun::MakeForText(context, nullptr, nullptr, style, style, buffer, text);
    if (run && marked) run->AddFlags(kParagraphMarkRunFlag);
    return run;
}

void ApplyLineSlant(PaginationContext& context, const LineSlant& slant, Int32 line_extent, LineSlantRecord& record) {
    record = LineSlantRecord{};
    if (slant.m_phi == 0.0) return;
    const UInt8 l = context.m_cross_side & 3;
    const UInt8 o = Opposite(l);
    const Int64 h = slant.m_lengthening, s1 = slant.m_first_shift, s2 = slant.m_second_shift;
    BoxExtent& room = context.m_available;
    const bool upward = slant.m_phi > 0;
    // With a lengthening of 414 and shifts of 200 and 50, an upward slant adds 364 on the line's
    // side and takes 200 from the opposite one; a downward slant adds 214 and takes 50.
    const Int64 grow = upward ? h - s2 : h - s1;
    const Int64 shrink = upward ? s1 : s2;
    room.m_extent[l] = SaturateToInt32(room.m_extent[l] + grow);
    room.m_extent[o] = SaturateToInt32(room.m_extent[o] - shrink);
    // The margin shrinks by the size of the shift whatever its sign, and stops at 0.
    room.m_margin[o] = SaturateToInt32(std::max<Int64>(0, room.m_margin[o] - std::llabs(shrink)));
    record.m_value[2] = slant.m_first_shift;
    record.m_value[3] = slant.m_second_shift;
    if (upward) {
        // The room is read again after the changes above, while line_extent is the value from
        // before them; the record keeps the new extent and the difference.
        const Int64 extent = Int64(AvailableLineExtent(context)) + s1 + s2;
        record.m_value[0] = SaturateToInt32(extent);
        record.m_value[1] = SaturateToInt32(extent - line_extent);
    }
}

double MutableParagraph::PrepareLines(PaginationContext& context, ResultBox&) {
    if (m_empty && m_builder) {
        if (MutableTextRun* mark = MakeParagraphMarkRun(context)) {
            if (iConstElement* first = m_builder->CurrentElement()) {
                // The first element must be released from its old place before it can follow the
                // mark run in the chain.
                DetachFromPrev(first);
                mark->SetSibling(first);
            }
            m_builder->SetCurrentElement(mark);
        }
    }
    const iParagraphStyle* style = Style();
    const Int32 angle = style ? style->GetLineAngle() : 0;
    const Int32 g = AvailableLineExtent(context);
    // The extents above and below the baseline of a line in the context's face.
    const LineMetrics metrics = angle != 0 ? GetLineMetrics(context) : LineMetrics{};
    // For an angle of 0 the metrics are not fetched and the slant is empty; the call below then
    // leaves the room alone and just resets m_slant.
    const LineSlant slant = ComputeLineSlant(angle, g, metrics.above, metrics.below);
    ApplyLineSlant(context, slant, g, m_slant);
    return m_slant.m_value[3];
}

void MutableParagraph::PrepareTabSpaces(PaginationContext& context) {
    const iParagraphStyle* style = Style();
    if (!style || style->GetSpacesPerTab() == 0) return;
    // The count comes from the document: held to a sane length.
    const std::string spaces(std::min<UInt32>(style->GetSpacesPerTab(), Limits::kMaxSpacesPerTab), ' ');
    // The shaped spaces stay in the context's shaping output for the tabs.
    ShapeText(context, spaces, nullptr, *style, style->GetDisplayRtl());
}

void MutableParagraph::EmitEndMark(ContentBlock& block, bool) const { block.Signal(kParagraphMarkText); }

bool MutableParagraph::SameStructureProps(const iConstElement* next) const {
    // No next element, or one without a node, has no properties.
    if (!next) return m_struct_props.empty();
    if (next->IsKind(TypeId::kMutableParagraph))
        return SameProps(m_struct_props, static_cast<const MutableParagraph*>(next)->m_struct_props);
    if (next->IsKind(TypeId::kParagraph)) return SameProps(m_struct_props, StructurePropsOf(next->AsContentNode()));
    // Other kinds of element count as having no properties, so they match a paragraph that has
    // none itself.
    return m_struct_props.empty();
}

namespace {

// The shift that moves the near side to 0: -near going forward, the span
// minus near going back.
Int64 EdgeShift(bool forward, Int64 near_side, Int64 far_side) {
    // With sides of 20 and 300, going forward gives -20 and going back gives 320 - 20 = 300. The
    // caller adds this to the near side and takes it from the far one: 0 and 320, or 320 and 0.
    return forward ? -near_side : std::llabs(near_side + far_side) - near_side;
}

}  // namespace

void ApplyParagraphDirections(PaddingX4& sides, Int32 (&totals)[2], UInt8 first_direction, UInt8 second_direction) {
    UInt8 horizontal = 2, vertical = 3;
    // The first direction comes last in the loop and so wins when both lie on one axis: 0 and 2
    // leave horizontal at 0. An axis that neither names keeps its default, and values above 3 are
    // ignored.
    for (UInt8 d : {second_direction, first_direction}) {
        if (d == 0 || d == 2) horizontal = d;
        if (d == 1 || d == 3) vertical = d;
    }
    const Int64 dx = EdgeShift(horizontal == 2, sides.m_left, sides.m_right);
    const Int64 dy = EdgeShift(vertical == 3, sides.m_up, sides.m_down);
    sides.m_left = SaturateToInt32(sides.m_left + dx);
    sides.m_right = SaturateToInt32(sides.m_right - dx);
    totals[0] = SaturateToInt32(totals[0] + dx);
    sides.m_up = SaturateToInt32(sides.m_up + dy);
    sides.m_down = SaturateToInt32(sides.m_down - dy);
    totals[1] = SaturateToInt32(totals[1] + dy);
}

// True for an empty chain as well.
bool AllElementsAreMarkers(const iConstElement* chain) {
    for (const iConstElement* e = chain; e; e = e->Next())
        if (!e->IsMarker()) return false;
    return true;
}

bool ChainStartsWithBreak(const iConstElement* chain) {
    for (const iConstElement* e = chain; e; e = e->Next()) {
        if (e->IsPageBreak() || e->IsCarriageReturn()) return true;
        // Markers are skipped, so a break behind them still counts as the start; any other element
        // ends the search.
        if (!e->IsMarker()) return false;
    }
    return false;
}

LineSlant ComputeLineSlant(Int32 angle_degrees, Int32 line_extent, Int32 extent_above, Int32 extent_below) {
    LineSlant slant;
    if (angle_degrees == 0) return slant;
    constexpr double kPi = 3.14159265358979323846;
    // Brings the angle into the range from -180 up to but not including 180 degrees: 270 gives
    // 1.25, fraction 0.25, less 0.5 is -0.25 turns, or -90 degrees. A full 360 comes out as 0 and
    // slants nothing.
    const double turns = angle_degrees / 360.0 + 0.5;
    slant.m_phi = 2.0 * kPi * ((turns - std::floor(turns)) - 0.5);
    const double phi = slant.m_phi;
    const double cosine = std::cos(phi);
    // An extent of INT32_MAX stands for an unbounded line, which is not lengthened. At 60 degrees
    // a line of 1000 needs 2000, so the lengthening is 1000.
    if (line_extent != INT32_MAX)
        slant.m_lengthening = RoundHalfEvenSaturated(cosine == 0.0 ? (line_extent >= 0 ? HUGE_VAL : -HUGE_VAL)
                                                       : line_extent / cosine - line_extent);
    // Dividing by this tangent equals multiplying by the tangent of the angle without its sign: at
    // 45 or -45 degrees an extent of 200 gives a shift of 200.
    const double t = phi < 0 ? std::tan(phi + kPi / 2) : std::tan(kPi / 2 - phi);
    auto over_tangent = [t](Int32 value) {
        // Tested before the tangent, so that an extent of 0 gives no shift even where t is 0 and
        // other values go to the limits.
        if (value == 0) return 0;
        if (t == 0.0) return value > 0 ? INT32_MAX : INT32_MIN;
        return RoundHalfEvenSaturated(value / t);
    };
    slant.m_first_shift = over_tangent(extent_above);
    slant.m_second_shift = over_tangent(extent_below);
    return slant;
}

}  // namespace kzr::Layout
