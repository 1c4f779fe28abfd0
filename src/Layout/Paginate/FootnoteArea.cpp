#include "Layout/Paginate/FootnoteArea.h"

#include <algorithm>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Model/iFloatingContentInserter.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Paginate/FootnoteStartCallback.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"

namespace kzr::Layout {

UInt32 FootnoteReferenceCollector::Dispatch(const uStreamContent* element, UInt64 available) {
    const UInt32 num_els = ElementSize(*element);
    KZR_LAYOUT_ASSERT(num_els > 0);
    KZR_LAYOUT_ASSERT(num_els <= available);
    const UInt32 op = element->m_op_and_int.m_element_type;
    KZR_LAYOUT_ASSERT(op < eNumElementTypes && op != eInvalidElement);
    switch (op) {
    case eReference: m_references.push_back({static_cast<iContentNode*>(const_cast<void*>(element[1].m_pointer)),
                                             element->m_op_and_int.m_int});
        break;
    case eAttachedElements: {
        // The elements attached to a float are the page's content too.
        CollectAt(ElementSpan{element + 2, num_els - 2}, nullptr, 1);
        // Text flowing around such a float may reflow once the notes take
        // their room, so its body cannot be judged by its height alone.
        const auto* owner = static_cast<const iFloatingContentInserter*>(element[1].m_pointer);
        if (owner && owner->IsObstruction()) m_flags |= 1u;
        break;
    }
    case eNestedBuffer: KZR_LAYOUT_ASSERT_FAIL("Nested buffers should never reach this place!");
    default: break;
    }
    return num_els;
}

UInt32 FootnoteReferenceCollector::Collect(ElementSpan stream, const StreamResolver& resolve) {
    return CollectAt(stream, &resolve, 0);
}

UInt32 FootnoteReferenceCollector::CollectAt(ElementSpan stream, const StreamResolver* resolve, UInt32 depth) {
    // Streams that name each other would be walked for ever.
    if (depth > Limits::kMaxNesting || !stream.m_data) return 0;
    UInt32 elements = 0;
    for (UInt32 at = 0; at < stream.m_count; ++elements) {
        const uStreamContent* element = stream.m_data + at;
        const UInt64 left = stream.m_count - at;
        if (element->m_op_and_int.m_element_type == eNestedBuffer) {
            const UInt32 size = ElementSize(*element);
            KZR_LAYOUT_ASSERT(size > 0 && size <= left);
            const UInt32 index = static_cast<UInt32>(element->m_op_and_int.m_int);
            if (index != 0xFFFFFFFFu && resolve) CollectAt((*resolve)(index), resolve, depth + 1);
            at += size;
            continue;
        }
        at += Dispatch(element, left);
    }
    return elements;
}

FootnoteArea::Outcome FootnoteArea::Accept() {
    m_done = true;
    return eAccepted;
}

FootnoteArea::Outcome FootnoteArea::Retry(State next) {
    if (m_attempts >= kMaxAttempts) {
        // One last attempt with nothing reserved and no limit, accepted as
        // it comes out.
        m_capped = true;
        m_final = true;
        next = eFirstAttempt;
        m_reserved = 0;
        m_limit = -1;
        m_limit_in_force = false;
    }
    m_state = next;
    ++m_attempts;
    return eRetry;
}

FootnoteArea::Outcome FootnoteArea::Step(const FootnoteStepInput& input, const PlaceFootnotes& place) {
    const UInt32 n = input.m_collected;
    if (Int64{m_first_reference} != Int64{input.m_reference_count} - n) {
        // The counts do not add up: keep the body without footnotes here.
        m_done = true;
        m_continuation = nullptr;
        return eNoFootnotes;
    }
    const Int32 limit_after_u = SaturateToInt32(Int64{m_reference_count} + m_first_reference - 1);
    switch (m_state) {
    case eFirstAttempt: {
        m_reference_count = n;
        if (n == 0 && input.m_carried_height == 0) {
            m_done = true;
            m_continuation = nullptr;
            return eNoFootnotes;
        }
        const FootnotePlacement placed = place(0);
        if (m_final) return Accept();
        // The limit is compared unsigned: -1 never limits.
        if (static_cast<UInt32>(m_limit) < m_reference_count) return Accept();
        if (!input.m_reference_continuation && (input.m_version_15 || !input.m_body_continues) &&
            Int64{input.m_body_height} + placed.m_height <= input.m_available)
            return Accept();
        m_reserved = placed.m_height;
        return Retry(eReserved);
    }
    case eReserved:
        if (n < m_reference_count) {
            // Reserving pushed references to the next page: allow only the
            // footnotes of the first attempt.
            m_reserved = 0;
            m_limit = limit_after_u;
            m_limit_in_force = true;
            return Retry(eLimited);
        }
        place(0);
        return Accept();
    case eLimited: {
        const FootnotePlacement placed = place(input.m_body_height);
        if (placed.m_first_reference_after == input.m_reference_count) {
            m_limit = -1;
            m_reserved = placed.m_height;
            return Retry(eConfirm);
        }
        m_reserved = 0;
        m_limit_in_force = false;
        return Retry(eFirstAttempt);
    }
    case eConfirm:
        if (n < m_reference_count) {
            m_reserved = 0;
            m_limit_in_force = false;
            m_limit = limit_after_u;
            return Retry(eFirstAttempt);
        }
        m_reference_count = n;
        place(input.m_body_height);
        return Accept();
    }
    return Accept();
}

namespace {

// The margins above and below a box's content, as they count in its height
// (a negative margin does not make the box shorter).
Int64 FootnoteBoxMargin(const BoxExtent& e, UInt8 d) { return std::max<Int64>(0, e.m_margin[d]); }

// Extents and margins: the room the box takes in the column.
Int32 FootnoteBoxHeight(const ResultBox& box) {
    if (!box.m_content.IsValid()) return 0;
    const BoxExtent e = box.BlockExtent();
    return SaturateToInt32(Int64{e.m_extent[eUpDir]} + e.m_extent[eDownDir] + FootnoteBoxMargin(e, eUpDir) +
                           FootnoteBoxMargin(e, eDownDir));
}

// Places the box at `at` and moves back after it: what follows the
// footnotes in their parent is placed from where it would have been.
void FootnoteBoxAt(ResultBox& box, IntVec2 at) {
    box.SetPreMove(at);
    box.SetPostMove(eRightDir, SaturateToInt32(-Int64{at.x}));
    box.SetPostMove(eDownDir, SaturateToInt32(-Int64{at.y}));
}

// Where the notes box goes so that its content starts at `x` and, with its
// bottom margin under it, ends at `bottom`: content that reaches left of or
// above the box's origin (its horizontal offset and vertical adjustment)
// moves the origin with it.
IntVec2 FootnoteBoxOrigin(const ResultBox& box, Int32 x, Int64 bottom) {
    if (!box.m_content.IsValid()) return IntVec2{x, SaturateToInt32(bottom)};
    const BoxExtent e = box.BlockExtent();
    return IntVec2{SaturateToInt32(Int64{x} + e.m_extent[eLeftDir]),
                   SaturateToInt32(bottom - e.m_extent[eDownDir] - FootnoteBoxMargin(e, eDownDir))};
}

// The group a chain of footnote content is placed in, and what of it is
// left after the placement into `box`.
iMutableElement* FootnotePlaceInGroup(iMutableElement* head, PaginationContext& context, ResultBox& box) {
    MutableElementGroup* group = MakeWorkingElement<MutableElementGroup>(
        context, nullptr, nullptr, [](MutableElementGroup&) {}, head, Int32{eSeriesPlacementStart},
        Int32{eSeriesPlacementNextTo});
    if (!group) return nullptr;
    PlaceOrSkip(*group, context, box);
    iMutableElement* rest = nullptr;
    if (box.m_overstack == group) {
        group->FlushPage();
        iConstElement* left = group->Children();
        rest = left ? const_cast<iConstElement*>(left)->TryMutable() : nullptr;
    } else {
        rest = box.m_overstack;
    }
    box.m_overstack = nullptr;
    box.m_flags &= ~UInt32{ResultBox::OverStack};
    return rest;
}

// The document's footnote separator: the content of its first special
// footnote content, when it has any.
SimpleGroup* FootnoteSeparatorNode(PaginationContext& context) {
    auto* document = dynamic_cast<SimpleFlowDocument*>(context.Core().m_document);
    const SimpleReference* special = document ? document->GetSpecialFootnoteContent(0) : nullptr;
    SimpleGroup* node = special ? special->GetTargetGroup() : nullptr;
    return node && node->FirstChild() ? node : nullptr;
}

// Working copies of the separator's content, then a null element linked to
// `notes`; none when the document has no separator.
iMutableElement* FootnoteSeparatorCopy(PaginationContext& context, iMutableElement* notes) {
    SimpleGroup* node = FootnoteSeparatorNode(context);
    iMutableElement* first = node ? node->GetMutableFirstChild(context) : nullptr;
    if (!first) return nullptr;
    const iConstElement* end = WalkToChainEnd(first, &context);
    iMutableElement* last = end ? const_cast<iConstElement*>(end)->TryMutable() : first;
    if (!last) return nullptr;
    NullElement* close = NullElement::Make(context, last, notes);
    if (!close) return nullptr;
    last->SetSibling(close);
    close->SetSibling(notes);
    return first;
}

// Links `head` and what follows it after `last`.
void AppendFootnoteChain(PaginationContext& context, iMutableElement* head, iMutableElement*& first,
                         iMutableElement*& last) {
    if (!head) return;
    if (last) last->SetSibling(head);
    if (!first) first = head;
    const iConstElement* end = WalkToChainEnd(head, &context);
    last = end ? const_cast<iConstElement*>(end)->TryMutable() : head;
    if (!last) last = head;
}

// The working copies of one note's content, its first paragraph announced
// by `number`; a note without a paragraph is not announced.
iMutableElement* FootnoteCopy(PaginationContext& context, iContentNode& note, Int32 number) {
    iMutableElement* head = note.GetMutableFirstChild(context);
    iMutableElement* prev = nullptr;
    UInt64 steps = 0;
    for (iMutableElement* e = head; e && steps < Limits::kMaxElements; ++steps) {
        if (e->IsKind(TypeId::kMutableParagraph)) {
            MutableCallbackElement* announce = MakeWorkingElement<MutableCallbackElement>(
                context, nullptr, nullptr, [&](MutableCallbackElement& made) {
                    made.SetCallback(std::make_shared<FootnoteStartCallback>(number));
                });
            if (!announce) break;
            if (prev) prev->SetSibling(announce);
            announce->SetSibling(e);
            return prev ? head : announce;
        }
        iConstElement* next = e->NextElement();
        if (!next) break;
        iMutableElement* made = next->TryMutable();
        if (!made) made = next->AsMutable(e, context);
        prev = e;
        e = made;
    }
    return head;
}

}  // namespace

void BuildFootnoteContent(PaginationContext& context, iMutableElement* carried,
                          const std::vector<FootnoteEntry>& entries, iMutableElement*& first,
                          iMutableElement*& last) {
    AppendFootnoteChain(context, carried, first, last);
    for (const FootnoteEntry& entry : entries) {
        if (!entry.m_note) continue;
        AppendFootnoteChain(context, FootnoteCopy(context, *entry.m_note, entry.m_number), first, last);
    }
}

Int32 PlaceCarriedFootnotes(iMutableElement*& carried, ResultBox& parent, const PaginationContext& context,
                            IntVec2 origin, IntVec2 size, iMutableElement*& rest) {
    rest = nullptr;
    if (!carried) return 0;
    ResultBox notes(parent);
    const UInt8 flow = context.m_flow_side & 3;
    const UInt8 cross = context.m_cross_side & 3;
    PaginationContext notes_context = context;
    notes_context.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    notes_context.m_flags[0] |= 0x1000;
    notes_context.m_flags[1] |= 0x1000;
    notes_context.m_flags[AxisOf(flow)] |= PaginationContext::eForceFirst;
    notes_context.m_available = BoxExtent{};
    notes_context.m_available.m_extent[flow] = size[AxisOf(flow)];
    notes_context.m_available.m_extent[cross] = size[AxisOf(cross)];
    // The notes announce their own numbers; the body's count goes on from
    // where it was.
    Int32& counter = notes_context.Core().m_pagination_state.m_footnote_counter;
    const Int32 counter_before = counter;
    // When they fit, the page's footnotes take a copy of the chain as it
    // came.
    iMutableElement* unplaced = CloneMutablePart(carried, notes_context);
    rest = FootnotePlaceInGroup(carried, notes_context, notes);
    counter = counter_before;
    const Int32 height = FootnoteBoxHeight(notes);
    if (!rest) {
        notes.DiscardContentBlock();
        carried = unplaced;
        return height;
    }
    if (rest) {
        DetachFromPrev(rest);
        MarkChainAlive(rest);
    }
    carried = nullptr;
    const Int64 bottom = Int64{origin.y} + size.y;
    // Taller than the area, they start at its top.
    IntVec2 at = FootnoteBoxOrigin(notes, origin.x, bottom);
    if (bottom - height < origin.y) at.y = SaturateToInt32(Int64{at.y} + (origin.y - (bottom - height)));
    FootnoteBoxAt(notes, at);
    parent.AcceptChild(notes);
    return height;
}

// The references are read from the body box's own records: the body is
// placed into a child that `m_place_body` has accepted into the box.
std::unique_ptr<ResultBox> NegotiateFootnotes(FootnoteNegotiation& n, FootnoteArea& area) {
    PaginationContext& context = *n.m_context;
    const UInt8 flow = context.m_flow_side & 3;
    const UInt8 cross = context.m_cross_side & 3;
    // The one placement after the negotiation that reserves the room of all
    // the footnotes it accepted (see below).
    bool reserved_after_all = false;
    for (;;) {
        auto placed = std::make_unique<ResultBox>(*n.m_parent);
        // The line builder counts the body's references against the limit.
        PaginationContextCore& core = context.Core();
        core.m_pagination_state.m_footnote_references = 0;
        core.m_footnote_limit_reached = false;
        const bool body_continues = n.m_place_body(*placed, area);
        if (placed->Has(ResultBox::PaginationError)) {
            core.m_pagination_state.m_footnote_references = 0;
            return placed;
        }
        FootnoteReferenceCollector references;
        if (placed->m_content.IsValid()) {
            CollectedRecords records;
            placed->Block().CollectContent(records);
            references.Collect(ElementSpan{records.data(), records.size()}, [](UInt32) { return ElementSpan{}; });
        }
        const UInt32 found = static_cast<UInt32>(std::min<size_t>(references.m_references.size(), INT32_MAX));
        // The notes of this body are numbered on from the count so far.
        Int32& counter = context.Core().m_pagination_state.m_footnote_counter;
        const Int32 numbered_from = counter;
        FootnoteStepInput input;
        input.m_collected = found;
        input.m_reference_count = static_cast<Int32>(found);
        input.m_carried_height = n.m_carried_height;
        input.m_body_height = FootnoteBoxHeight(*placed);
        input.m_available = SaturateToInt32(n.m_room);
        input.m_body_continues = body_continues;
        input.m_reference_continuation = references.m_flags != 0;
        input.m_version_15 = n.m_version_15;

        std::unique_ptr<ResultBox> notes;
        iMutableElement* notes_rest = nullptr;
        const auto place = [&](Int32 lower_by) {
            // The limit is the body's: references in the notes' own text do
            // not end them.
            struct LimitPaused {
                PaginationContextCore& core;
                const bool in_force = core.m_footnote_limit_in_force;
                ~LimitPaused() { core.m_footnote_limit_in_force = in_force; }
            } paused{core};
            core.m_footnote_limit_in_force = false;
            if (notes) notes->DiscardContentBlock();
            // The footnotes belong to the body's box.
            notes = std::make_unique<ResultBox>(*placed);
            notes_rest = nullptr;
            // The notes referred to, in order; under a limit only those up
            // to it are placed here, the others wait for the next page.
            size_t count = references.m_references.size();
            if (area.LimitInForce() && area.Limit() >= 0) count = std::min<size_t>(count, size_t(area.Limit()) + 1);
            std::vector<FootnoteEntry> entries, waiting;
            for (size_t i = 0; i < references.m_references.size(); ++i) {
                const FootnoteEntry entry{references.m_references[i].m_note,
                                          SaturateToInt32(Int64{numbered_from} + Int64(i) + 1)};
                (i < count ? entries : waiting).push_back(entry);
            }
            const auto hand_on_waiting = [&] {
                if (waiting.empty()) return;
                iMutableElement* first = nullptr;
                iMutableElement* last = nullptr;
                BuildFootnoteContent(context, notes_rest, waiting, first, last);
                notes_rest = first;
            };
            iMutableElement* head = nullptr;
            iMutableElement* tail = nullptr;
            BuildFootnoteContent(context, n.m_carried ? CloneMutablePart(n.m_carried, context) : nullptr, entries,
                                 head, tail);
            const Int32 total = static_cast<Int32>(count);
            if (!head) {
                hand_on_waiting();
                return FootnotePlacement{0, total};
            }
            PaginationContext notes_context = context;
            notes_context.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
            notes_context.m_flags[0] |= 0x1020;
            notes_context.m_flags[1] |= 0x1020;
            notes_context.m_available = BoxExtent{};
            notes_context.m_available.m_extent[flow] = SaturateToInt32(std::max<Int64>(0, n.m_room - lower_by));
            notes_context.m_available.m_extent[cross] = context.m_available.m_extent[cross];
            // Under a body a footnote that does not fit waits for the next
            // page; only on a page without body is the first one forced.
            if (input.m_body_height > 0) notes_context.m_flags[AxisOf(flow)] &= ~PaginationContext::eForceFirst;
            if (n.m_columns_section) {
                // A footnote-area section over the notes, in the section's
                // columns.
                MutableSection* columns = MutableSection::Make(notes_context, nullptr, *n.m_columns_section);
                if (columns) {
                    columns->SetSibling(static_cast<iConstElement*>(nullptr));
                    columns->SetFootnoteArea(true);
                    columns->CreateBodyGroup(notes_context, head);
                    // The separator goes above all columns, with the
                    // section in one group.
                    MutableElementGroup* group = nullptr;
                    if (SimpleGroup* node = FootnoteSeparatorNode(context)) {
                        if (iMutableElement* separator = node->AsMutable(nullptr, notes_context)) {
                            separator->SetSibling(columns);
                            group = MakeWorkingElement<MutableElementGroup>(
                                notes_context, nullptr, nullptr, [](MutableElementGroup&) {}, separator,
                                Int32{eSeriesPlacementStart}, Int32{eSeriesPlacementNextTo});
                        }
                    }
                    if (group)
                        PlaceOrSkip(*group, notes_context, *notes);
                    else
                        PlaceOrSkip(*columns, notes_context, *notes);
                    if (notes->m_overstack && (notes->m_overstack == columns || notes->m_overstack == group) &&
                        columns->Body()) {
                        columns->Body()->FlushPage();
                        iConstElement* left = columns->Body()->Children();
                        notes_rest = left ? const_cast<iConstElement*>(left)->TryMutable() : nullptr;
                    }
                    notes->m_overstack = nullptr;
                    notes->m_next = nullptr;
                    notes->m_flags &= ~UInt32{ResultBox::OverStack};
                    const FootnotePlacement result{FootnoteBoxHeight(*notes), notes_rest ? total - 1 : total};
                    hand_on_waiting();
                    return result;
                }
            }
            // The document's separator goes above the notes.
            if (iMutableElement* separator = FootnoteSeparatorCopy(context, head)) head = separator;
            notes_rest = FootnotePlaceInGroup(head, notes_context, *notes);
            const FootnotePlacement result{FootnoteBoxHeight(*notes), notes_rest ? total - 1 : total};
            hand_on_waiting();
            return result;
        };
        FootnoteArea::Outcome outcome = FootnoteArea::eNoFootnotes;
        if (!reserved_after_all) {
            outcome = area.Step(input, place);
        } else if (found > 0 || n.m_carried) {
            place(0);
            outcome = FootnoteArea::eAccepted;
        }
        // The notes' callbacks made each number current in turn; the count
        // goes on after this body's references.
        counter = SaturateToInt32(Int64{numbered_from} + found);
        if (outcome == FootnoteArea::eRetry) {
            if (notes) notes->DiscardContentBlock();
            placed->DiscardContentBlock();
            n.m_restore();
            continue;
        }
        if (outcome == FootnoteArea::eAccepted && notes && notes->m_content.IsValid() &&
            Int64{input.m_body_height} + FootnoteBoxHeight(*notes) > n.m_room) {
            const Int32 needed = FootnoteBoxHeight(*notes);
            if (!reserved_after_all && needed > 0 && needed < n.m_room) {
                // The body keeps less, so that the footnotes of what it keeps
                // stand under it on this page instead of all going on to the
                // next one.
                notes->DiscardContentBlock();
                placed->DiscardContentBlock();
                n.m_restore();
                area.ReserveAfterAll(needed);
                reserved_after_all = true;
                continue;
            }
            // A body that was placed anyway (it alone fills the area) leaves
            // its footnotes only the rest: what does not fit there goes on
            // to the next page instead of running past the area's bottom.
            place(input.m_body_height);
        }
        if (outcome == FootnoteArea::eAccepted && notes) {
            if (notes->m_content.IsValid()) {
                FootnoteBoxAt(*notes, FootnoteBoxOrigin(*notes, n.m_x, n.m_bottom));
                placed->AcceptChild(*notes);
            }
            if (notes_rest && n.m_continuation) {
                // What did not fit opens the next page.
                DetachFromPrev(notes_rest);
                MarkChainAlive(notes_rest);
                iMutableElement*& carried = *n.m_continuation;
                if (!carried) {
                    carried = notes_rest;
                } else {
                    const iConstElement* end = WalkToChainEnd(carried, &context);
                    if (iMutableElement* last = end ? const_cast<iConstElement*>(end)->TryMutable() : nullptr)
                        last->SetSibling(notes_rest);
                }
            }
        } else if (notes) {
            notes->DiscardContentBlock();
        }
        core.m_pagination_state.m_footnote_references = 0;
        return placed;
    }
}

}  // namespace kzr::Layout
