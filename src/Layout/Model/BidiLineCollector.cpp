/*
 * Records the elements and text of a line while it is filled, then rebuilds the line in visual
 * order for bidirectional text. AddElement stores a copy of each accepted element in the current
 * entry, and AddRunText adds the placed text as UTF-16 with matching byte offsets; it must follow
 * the AddElement of its run, since text is tied to the last copy. ReorderLine analyses each entry,
 * has a planner choose the order by element index, and links copies and new sub-runs into a chain.
 * The pending run, kept up to date while recording, is what follows that chain.
 */
#include "Layout/Model/BidiLineCollector.h"

#include <algorithm>

#include "Common/UString.h"
#include "Common/icu/BIDIwrap.h"

#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

// Position just after the last character that is not a space: "ab" and two spaces give 2, spaces
// alone give 0. Only 0x20 counts, so a tab at the end stops the cut.
UInt32 TrailingSpaceCut(const std::vector<UInt16>& text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == 0x20) --end;
    return static_cast<UInt32>(end);
}

// All bits of the text run type must be set, not just some of them: callers cast to MutableTextRun
// on the strength of eText.
BidiElementKind BidiKindOf(const iConstElement* element) noexcept {
    if (!element) return BidiElementKind::eOther;
    if ((element->GetTypeId() & TypeId::kMutableTextRun) == TypeId::kMutableTextRun) return BidiElementKind::eText;
    if (IsTabLikeSignal(element)) return BidiElementKind::eTab;
    if (IsLineEndingSignal(element)) return BidiElementKind::eLineEnd;
    return BidiElementKind::eOther;
}

namespace {

// A record's start and end lie within the text, with a byte offset per
// position recorded for both.
bool BidiRecordFits(const BidiParagraphEntry& entry, const BidiRunRecord& record) {
    // Added in 64 bits so that a large start and length cannot wrap round to a small end.
    const UInt64 end = UInt64(record.m_start) + record.m_length;
    return end <= entry.m_text.size() && end < entry.m_bytes.size();
}

// Turns a range of UTF-16 positions into a count of UTF-8 bytes. For "a" followed by U+00E9 the
// offsets are 0, 1, 3, so positions 1 to 2 give 2 bytes. An empty, reversed or outlying range
// gives 0.
UInt32 BidiBytesBetween(const BidiParagraphEntry& entry, UInt64 from, UInt64 to) {
    if (to <= from || to >= entry.m_bytes.size()) return 0;
    const UInt32 a = entry.m_bytes[from], b = entry.m_bytes[to];
    return b > a ? b - a : 0;
}

}  // namespace

// Keeps the elements in their recorded order and decides for each text copy whether it goes in
// whole, as a piece, or not at all. Elements other than text go in as they are.
BidiEmitPlan PlanLogicalOrder(const BidiParagraphEntry& entry, const std::vector<BidiElementInfo>& elements) {
    BidiEmitPlan plan;
    if (!elements.empty()) plan.m_handed_out = 0;
    const UInt32 cut = TrailingSpaceCut(entry.m_text);
    const std::vector<BidiRunRecord>& runs = entry.m_runs;
    for (UInt32 i = 0; i < elements.size(); ++i) {
        if (elements[i].m_kind != BidiElementKind::eText) {
            plan.m_steps.push_back({i});
            continue;
        }
        // The binary search needs the records sorted by element index. They are, because each
        // record is added with the index of the last copy at that time.
        const auto found = std::lower_bound(runs.begin(), runs.end(), i, [](const BidiRunRecord& r, UInt32 index) {
            return r.m_element_index < index;
        });
        // A text copy without a usable record has no text on this line and is left out.
        if (found == runs.end() || found->m_element_index != i || !BidiRecordFits(entry, *found)) continue;
        const UInt64 s = found->m_start, e = s + found->m_length;
        if (s >= cut) continue;
        const UInt32 bytes = BidiBytesBetween(entry, s, e);
        // The copy is used unchanged only if the line took all of its text. The comparison is made
        // before the trailing spaces are cut.
        if (found->m_byte_offset == 0 && bytes == elements[i].m_text_bytes) {
            plan.m_steps.push_back({i});
            continue;
        }
        // With a copy of "one two" of which the line took "one ", the record covers 4 bytes and
        // the cut is 3, so the piece starts at byte 0 and has 3 bytes.
        plan.m_steps.push_back({i, true, found->m_byte_offset, BidiBytesBetween(entry, s, std::min<UInt64>(e, cut))});
    }
    return plan;
}

// Walks the visual runs from left to right, collects the elements under each in logical order, and
// reverses that list for a right-to-left run. Text is emitted as pieces here, even when a whole
// copy is covered, since one element may be shared by several runs.
BidiEmitPlan PlanVisualOrder(const BidiParagraphEntry& entry, const std::vector<BidiElementInfo>& elements,
                             const std::vector<BidiVisualRun>& runs, bool force) {
    BidiEmitPlan plan;
    const UInt32 cut = TrailingSpaceCut(entry.m_text);
    const std::vector<BidiRunRecord>& records = entry.m_runs;
    const size_t count = elements.size();
    std::vector<BidiEmitStep> list;
    for (const BidiVisualRun& run : runs) {
        list.clear();
        const UInt64 S = run.m_start, L = run.m_length;
        if (S + L > entry.m_text.size()) continue;  // not this entry's text
        // The last record starting at or before S.
        auto after = std::upper_bound(records.begin(), records.end(), S,
                                      [](UInt64 start, const BidiRunRecord& r) { return start < r.m_start; });
        // The value records.size() stands for "no record" and is tested before each use of r.
        size_t r = after == records.begin() ? records.size() : size_t(after - records.begin()) - 1;
        UInt64 i = 0;
        // How far the run starts inside its first record, in UTF-16 units (d) and in bytes (db).
        // Both apply to that record alone and are reset after it.
        UInt64 d = 0, db = 0;
        if (r < records.size()) {
            // A run at position 0 walks from the first element, so that elements without text
            // ahead of the first record are not lost. For later runs such elements were already
            // taken by the run that logically precedes them.
            if (S != 0) i = records[r].m_element_index;
            d = S - records[r].m_start;
            db = BidiBytesBetween(entry, records[r].m_start, S);
        }
        bool open_piece = false;
        if (L != 0) {
            UInt64 c = 0;
            for (; c < L && i < count; ++i) {
                const BidiElementInfo& element = elements[i];
                if (element.m_kind == BidiElementKind::eText) {
                    if (r >= records.size() || records[r].m_element_index != i || !BidiRecordFits(entry, records[r]))
                        continue;
                    // For a record at 4 with length 6 and a run at 7 with length 2, d is 3, 3
                    // units remain and 2 are taken. One unit is left, so the piece is open and the
                    // walk stops at this element.
                    const UInt64 remaining = records[r].m_length > d ? records[r].m_length - d : 0;
                    const UInt64 take = std::min(remaining, L - c);
                    const UInt64 p = S + c;
                    if (p < cut) {
                        const UInt64 offset = UInt64(records[r].m_byte_offset) + db;
                        list.push_back({UInt32(i), true, UInt32(std::min<UInt64>(offset, 0xFFFFFFFFu)),
                                        BidiBytesBetween(entry, p, std::min<UInt64>(p + take, cut)), run.m_direction != 0});
                    }
                    // Counted even when the piece was dropped as trailing space, so that the walk
                    // stays in step with the run's length.
                    c += take;
                    open_piece = take < remaining;
                    ++r;
                    d = db = 0;
                    if (open_piece) break;
                } else if (element.m_kind == BidiElementKind::eTab) {
                    // A tab fills one position, the 0x09 that AddSegmentBreak wrote, and has a
                    // record of its own, so both counters move on.
                    c += 1;
                    ++r;
                    list.push_back({UInt32(i)});
                } else if (element.m_kind == BidiElementKind::eLineEnd) {
                    // Kept out of the steps, because reversing the list could move it into the
                    // middle of the line. FinishLineChain puts it last.
                    plan.m_held_line_end = Int64(i);
                } else {
                    list.push_back({UInt32(i)});
                }
            }
        }
        // Elements without text that follow the run's last element go with this run, up to the
        // next text or tab. After an open piece they belong behind the rest of that text and are
        // left to the run that holds it.
        if (!open_piece) {
            for (; i < count; ++i) {
                const BidiElementKind kind = elements[i].m_kind;
                if (kind == BidiElementKind::eText || kind == BidiElementKind::eTab) break;
                if (kind == BidiElementKind::eLineEnd)
                    plan.m_held_line_end = Int64(i);
                else
                    list.push_back({UInt32(i)});
            }
        }
        // A tab alone in its run is treated as right-to-left in a forced paragraph, whatever its
        // direction, so the elements collected behind it end up on its left.
        const bool lone_tab = L == 1 && entry.m_text[S] == 0x09 && force;
        if (run.m_direction != 0 || lone_tab) std::reverse(list.begin(), list.end());
        if (plan.m_handed_out < 0 && !list.empty()) plan.m_handed_out = list.front().m_element;
        plan.m_steps.insert(plan.m_steps.end(), list.begin(), list.end());
    }
    return plan;
}

namespace {

// One info per element, null ones included, because the steps of a plan index both lists with the
// same number.
std::vector<BidiElementInfo> BidiInfosOf(const BidiParagraphEntry& entry) {
    std::vector<BidiElementInfo> infos;
    infos.reserve(entry.m_elements.size());
    for (const iMutableElement* element : entry.m_elements) {
        BidiElementInfo info{BidiKindOf(element), 0};
        if (info.m_kind == BidiElementKind::eText)
            info.m_text_bytes = static_cast<UInt32>(static_cast<const MutableTextRun*>(element)->Text().size());
        infos.push_back(info);
    }
    return infos;
}

// Sets the link to the new element but not the one leaving it. The chain is therefore not closed
// until FinishLineChain has run.
void BidiAppend(iMutableElement* element, iMutableElement*& head, iMutableElement*& tail) {
    if (!element) return;
    if (!head)
        head = element;
    else
        tail->SetSibling(element);
    tail = element;
}

// Applies a plan: copies go in as they are (each at most once, so that a
// stray record can never link a chain into a loop), pieces are new runs.
// Returns the first element appended.
iMutableElement* BidiApplyPlan(PaginationContext& context, BidiParagraphEntry& entry, const BidiEmitPlan& plan,
                               iMutableElement*& head, iMutableElement*& tail) {
    iMutableElement* first = nullptr;
    auto append = [&](iMutableElement* element) {
        if (!element) return;
        if (!first) first = element;
        BidiAppend(element, head, tail);
    };
    std::vector<bool> used(entry.m_elements.size(), false);
    for (const BidiEmitStep& step : plan.m_steps) {
        if (step.m_element >= entry.m_elements.size()) continue;
        iMutableElement* element = entry.m_elements[step.m_element];
        if (!element) continue;
        // Pieces are not limited to one per element: a text split over several visual runs yields
        // a new run for each part.
        if (step.m_piece) {
            if (BidiKindOf(element) != BidiElementKind::eText) continue;
            append(static_cast<MutableTextRun*>(element)->MakeSubRun(context, nullptr, step.m_byte_offset,
                                                                     step.m_byte_count, step.m_reversed));
            continue;
        }
        if (used[step.m_element]) continue;
        used[step.m_element] = true;
        append(element);
    }
    return first;
}

iMutableElement* BidiElementAt(const BidiParagraphEntry& entry, Int64 index) {
    return index >= 0 && UInt64(index) < entry.m_elements.size() ? entry.m_elements[size_t(index)] : nullptr;
}

}  // namespace

// Relies on ReorderLine having just added this entry's range order, which is the last one and
// receives the first element linked. It stays null if nothing was linked.
void BidiLineCollector::EmitLogicalOrder(PaginationContext& context, BidiParagraphEntry& entry,
                                         iMutableElement*& head, iMutableElement*& tail) {
    const BidiEmitPlan plan = PlanLogicalOrder(entry, BidiInfosOf(entry));
    if (!entry.m_elements.empty()) m_handed_out.push_back(entry.m_elements.front());
    const iConstElement* first = BidiApplyPlan(context, entry, plan, head, tail);
    if (!m_range_orders.empty()) m_range_orders.back().m_first = first;
}

void BidiLineCollector::EmitVisualOrder(PaginationContext& context, BidiParagraphEntry& entry,
                                        const std::vector<BidiVisualRun>& runs, iMutableElement*& head,
                                        iMutableElement*& tail, iMutableElement*& held_line_end, bool force) {
    const BidiEmitPlan plan = PlanVisualOrder(entry, BidiInfosOf(entry), runs, force);
    // Replaced only when this entry has a line end of its own, so one found in an earlier entry
    // survives entries without any.
    if (iMutableElement* held = BidiElementAt(entry, plan.m_held_line_end)) held_line_end = held;
    // The first element emitted for the entry (a piece, not its copy), or
    // none: the line builder reads one entry per emitted entry.
    iMutableElement* first = BidiApplyPlan(context, entry, plan, head, tail);
    m_handed_out.push_back(first);
    if (!m_range_orders.empty()) m_range_orders.back().m_first = first;
}

// Puts the held line end last, then links the content that continues after the line, or closes the
// chain if there is none. With an empty chain there is nothing to close.
void BidiLineCollector::FinishLineChain(iMutableElement*& head, iMutableElement*& tail,
                                        iMutableElement* held_line_end) {
    if (held_line_end && held_line_end != tail) {
        DetachFromPrev(held_line_end);
        BidiAppend(held_line_end, head, tail);
    }
    if (!tail) return;
    // A pending run that is already the tail must not be linked to itself, which would make the
    // chain a loop.
    if (!m_pending_run || m_pending_run == tail) {
        tail->SetSibling(static_cast<iConstElement*>(nullptr));
        return;
    }
    m_handed_out.push_back(m_pending_run);
    // Detached first, so that the element does not stay linked from its former predecessor as
    // well.
    DetachFromPrev(m_pending_run);
    tail->SetSibling(m_pending_run);
    tail = m_pending_run;
}

namespace {

// The visual runs of an entry's text, those outside the text dropped.
std::vector<BidiVisualRun> BidiAnalyse(BidiWrap& bidi, const BidiParagraphEntry& entry, bool force) {
    // An empty result sends the entry to logical order. That covers empty text and text too long
    // for the int length used below.
    std::vector<BidiVisualRun> runs;
    const size_t length = entry.m_text.size();
    if (length == 0 || length > size_t(INT32_MAX)) return runs;
    FlexVector<BidiSegment, 8> segments;
    // The text before the first mark runs in the forced direction.
    segments.PushBack(BidiSegment{UBiDiLevel(force ? 1 : 0), 0});
    for (const BidiDirectionMark& mark : entry.m_marks) {
        // A mark at the very end of the text has nothing to govern and is dropped.
        if (mark.m_position >= length) continue;
        const UBiDiLevel level = mark.m_direction ? 1 : 0;
        // Starts only increase; of marks at one position the last holds.
        if (segments.back().start == Int32(mark.m_position))
            segments[segments.size() - 1].level = level;
        else if (segments.back().start < Int32(mark.m_position))
            segments.PushBack(BidiSegment{level, Int32(mark.m_position)});
    }
    const UString text(reinterpret_cast<const Unicode*>(entry.m_text.data()), int(length));
    bidi.ComputeVisualRuns(text, segments, false);
    for (UInt32 r = 0; r < bidi.GetRunCount(); ++r) {
        const VisualRun run = bidi.GetRun(r);
        if (run.start < 0 || run.length < 0 || size_t(run.start) + size_t(run.length) > length) continue;
        runs.push_back({UInt8(run.isRTL ? 1 : 0), UInt32(run.start), UInt32(run.length)});
    }
    return runs;
}

}  // namespace

// Returns the head of the new chain, or null if the line can stay as it was laid. In both cases
// the entries are used up, so the next line starts recording afresh.
iMutableElement* BidiLineCollector::ReorderLine(PaginationContext& context, BidiWrap& bidi, bool force) {
    iMutableElement* head = nullptr;
    iMutableElement* tail = nullptr;
    iMutableElement* held = nullptr;
    bool visual = false;
    m_range_orders.clear();
    // The line is laid again from its left end: a right-to-left paragraph filled its ranges from the
    // right, so its last range comes first.
    std::vector<BidiParagraphEntry*> order;
    for (BidiParagraphEntry& entry : m_entries) order.push_back(&entry);
    if (force) std::reverse(order.begin(), order.end());
    for (BidiParagraphEntry* each : order) {
        BidiParagraphEntry& entry = *each;
        std::vector<BidiVisualRun> runs;
        if (!entry.m_runs.empty()) runs = BidiAnalyse(bidi, entry, force);
        m_range_orders.push_back({entry.m_range, runs, nullptr});
        // A single left-to-right run already reads in logical order, so only several runs or a
        // right-to-left one need the visual plan.
        if (runs.size() > 1 || (runs.size() == 1 && runs[0].m_direction != 0)) {
            visual = true;
            EmitVisualOrder(context, entry, runs, head, tail, held, force);
        } else {
            EmitLogicalOrder(context, entry, head, tail);
        }
    }
    // A forced line is kept even if no entry needed visual order, because its ranges were put in
    // reverse.
    const bool keep = head && (force || visual);
    ReleaseEntries(keep);
    if (!keep) {
        // The copies have just been destroyed, so the first elements noted here would point at
        // nothing valid.
        m_range_orders.clear();
        return nullptr;
    }
    FinishLineChain(head, tail, held);
    return head;
}

BidiLineCollector::BidiLineCollector() = default;
// The copies belong to their pools, which may be torn down before the line
// builder that holds this collector: they are left to the pools' sweep.
BidiLineCollector::~BidiLineCollector() = default;

BidiParagraphEntry& BidiLineCollector::CurrentEntry() {
    if (m_entries.empty()) m_entries.emplace_back();
    return m_entries.back();
}

// An entry that is still empty is reused under the new range number, so ranges without content do
// not pile up entries.
void BidiLineCollector::StartRangeRecord(UInt32 range) {
    if (m_disabled) return;
    if (m_entries.empty() || !m_entries.back().m_elements.empty() || !m_entries.back().m_text.empty())
        m_entries.emplace_back();
    m_entries.back().m_range = range;
}

// Tells whether the element is the first one of a range other than the leading one. Elements are
// compared by address, so only those linked by the last ReorderLine can match.
bool BidiLineCollector::StartsLaterRange(const iConstElement* element) const {
    if (!element) return false;
    // Ranges left empty are passed over when the line is laid again: the first one with content
    // is where the line starts.
    bool first = true;
    for (const BidiRangeOrder& order : m_range_orders) {
        if (!order.m_first) continue;
        if (order.m_first == element) return !first;
        first = false;
    }
    return false;
}

// Null stands both for an unknown range and for one without runs. The pointer goes into
// m_range_orders, which the next ReorderLine clears, so it must not be held beyond that.
const std::vector<BidiVisualRun>* BidiLineCollector::RunsOfRange(UInt32 range) const {
    for (const BidiRangeOrder& order : m_range_orders)
        if (order.m_range == range) return order.m_runs.empty() ? nullptr : &order.m_runs;
    return nullptr;
}

// Stands for a tab in the text as one 0x09 with a record and a left-to-right mark of its own. The
// next run's text then begins a new mark, because AddRunText checks for this character.
void BidiLineCollector::AddSegmentBreak() {
    BidiParagraphEntry& entry = CurrentEntry();
    const UInt32 at = static_cast<UInt32>(entry.m_text.size());
    const UInt32 element = entry.m_elements.empty() ? 0 : static_cast<UInt32>(entry.m_elements.size() - 1);
    entry.m_runs.push_back({at, 1, element, 0, 0});
    entry.m_marks.push_back({0, at});
    entry.m_text.push_back(0x09);
    // The tab is a signal: it adds no bytes of any run's text.
    entry.m_bytes.push_back(entry.m_bytes.back());
}

void BidiLineCollector::AddElement(PaginationContext& context, iMutableElement& element) {
    if (m_disabled) return;
    BidiParagraphEntry& entry = CurrentEntry();
    // Past the line's first element, only the element the line goes on with is taken: the one after the
    // last registered, or a run placed again for its rest.
    if (!entry.m_elements.empty() && &element != m_pending_run) return;
    // Set before the checks below, so that an element which is skipped or not copied still lets
    // the one after it be accepted.
    m_pending_run = element.MutableNext(context);
    if (CanSkipInContext(element, context)) return;
    if ((element.GetTypeId() & kBidiUncopiedTypeBit) == 0) {
        iMutableElement* copy = element.Clone(context, nullptr);
        if (!copy) return;
        entry.m_elements.push_back(copy);
    }
    if (IsTabLikeSignal(&element)) AddSegmentBreak();
}

namespace {

// One code point from UTF-8 at `at` (at < size); a byte that does not start
// a well-formed sequence is U+FFFD on its own, so the walk always advances.
UInt32 BidiDecode(std::string_view text, size_t at, UInt32& length) {
    // For E2 82 AC the lead gives 2, the next byte makes it 0x82 and the last 0x20AC, with a
    // length of 3.
    const UInt8 lead = UInt8(text[at]);
    length = 1;
    if (lead < 0x80) return lead;
    UInt32 need = 0, cp = 0, min = 0;
    if ((lead & 0xE0) == 0xC0) need = 1, cp = lead & 0x1F, min = 0x80;
    else if ((lead & 0xF0) == 0xE0) need = 2, cp = lead & 0x0F, min = 0x800;
    else if ((lead & 0xF8) == 0xF0) need = 3, cp = lead & 0x07, min = 0x10000;
    else return 0xFFFD;
    // A sequence cut off by the end of the text counts as malformed, and nothing is read past that
    // end.
    if (at + need >= text.size()) return 0xFFFD;
    for (UInt32 k = 1; k <= need; ++k) {
        const UInt8 b = UInt8(text[at + k]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses values written with more bytes than they need, such as C0 80 for zero, as well as
    // surrogates and values above the Unicode range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    length = need + 1;
    return cp;
}

}  // namespace

// Appends the text of the spans from first_span up to the run's cursor and records them as one
// stretch belonging to the last copy. Without newly placed spans or without a copy nothing is
// recorded.
void BidiLineCollector::AddRunText(PaginationContext&, MutableTextRun& run, UInt32 first_span,
                                   bool force_right_to_left) {
    if (m_disabled) return;
    RunPlacementState& state = run.State();
    const UInt32 end = std::min(state.Cursor(), state.SpanCount());
    if (first_span >= end) return;
    BidiParagraphEntry& entry = CurrentEntry();
    if (entry.m_elements.empty()) return;
    const UInt32 reference = static_cast<UInt32>(entry.m_elements.size() - 1);
    const iMutableElement* copy = entry.m_elements.back();
    const std::string_view text = run.Text();
    // Spans count from the start of the run, but the copy may hold only its tail. With 12 bytes in
    // the run and 8 in the copy the shift is 4, so a span at byte 4 starts at byte 0 of the copy.
    UInt32 shift = 0;
    if (!run.Reversed() && BidiKindOf(copy) == BidiElementKind::eText) {
        const size_t copy_bytes = static_cast<const MutableTextRun*>(copy)->Text().size();
        shift = text.size() > copy_bytes ? UInt32(text.size() - copy_bytes) : 0;
    }
    const iTextStyle* style = run.GetTextStyle();
    const UInt8 rtl = (force_right_to_left || (style && style->GetRightToLeft())) ? 1 : 0;
    const UInt32 at = static_cast<UInt32>(entry.m_text.size());
    // A new mark is needed only where the direction changes, at the start of an entry, or after a
    // tab, whose own mark would otherwise govern this text too.
    if (entry.m_marks.empty() || entry.m_runs.empty() || entry.m_runs.back().m_right_to_left != rtl ||
        (!entry.m_text.empty() && entry.m_text.back() == 0x09))
        entry.m_marks.push_back({rtl, at});
    const TextSpan first = state.Span(first_span);
    const UInt32 first_offset = first.start > shift ? first.start - shift : 0;
    bool reaches_end = false;
    for (UInt32 k = first_span; k < end; ++k) {
        const TextSpan span = state.Span(k);
        if (span.start >= text.size()) continue;
        const size_t stop = std::min<size_t>(text.size(), size_t(span.start) + span.length);
        if (stop == text.size()) reaches_end = true;
        for (size_t i = span.start; i < stop;) {
            UInt32 length = 1;
            // The view ends at the span's end, so a character cannot draw bytes from beyond what
            // was placed.
            UInt32 cp = BidiDecode(text.substr(0, stop), i, length);
            i += length;
            const UInt32 after = entry.m_bytes.back() + length;
            if (cp < 0x10000) {
                entry.m_text.push_back(UInt16(cp));
                entry.m_bytes.push_back(after);
            } else {
                cp -= 0x10000;
                // U+1F600 leaves 0xF600 and becomes D83D DE00. Both halves get the offset after
                // the character, so its 4 bytes count with the first half and none with the
                // second.
                entry.m_text.push_back(UInt16(0xD800 + (cp >> 10)));
                entry.m_bytes.push_back(after);
                entry.m_text.push_back(UInt16(0xDC00 + (cp & 0x3FF)));
                entry.m_bytes.push_back(after);
            }
        }
    }
    const UInt32 length = static_cast<UInt32>(entry.m_text.size()) - at;
    entry.m_runs.push_back({at, length, reference, first_offset, rtl});
    // The run still has text to place, so it replaces the next element as pending: AddElement will
    // take it again, and FinishLineChain links it behind this line.
    if (!reaches_end) m_pending_run = &run;
}

// With keep set the copies are part of the new chain, so they are only forgotten here. Otherwise
// nothing else uses them and they are destroyed.
void BidiLineCollector::ReleaseEntries(bool keep) {
    if (!keep) {
        for (BidiParagraphEntry& entry : m_entries) {
            for (iMutableElement*& element : entry.m_elements) {
                if (element && element->IsValid()) element->DestroySelf();
                element = nullptr;
            }
        }
    }
    m_entries.clear();
}

}  // namespace kzr::Layout
