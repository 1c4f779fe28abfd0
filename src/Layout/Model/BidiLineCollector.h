#pragma once
// The text of one line gathered for bidirectional reordering: per paragraph
// entry the UTF-16 text with the UTF-8 byte offset after each code unit,
// copies of the line's elements in logical order, the direction marks and
// the run records; and, once the line is analysed, the new chain of working
// elements in display order (text runs cut at run boundaries, runs of
// right-to-left text reversed, the line-ending signal last).
//
// Indexes taken from records are checked against the arrays they index: a
// record that points past the text or the element copies is passed over, so
// a late run never repeats text of an earlier one.
#include <vector>

#include "Common/Types.h"

namespace kzr {
class BidiWrap;
}

namespace kzr::Layout {

class iConstElement;
class iMutableElement;
class MutableTextRun;
class PaginationContext;

// One run of the analysed line in display order.
struct BidiVisualRun {
    UInt8 m_direction = 0;  // 0 left to right, else right to left
    UInt32 m_start = 0;     // logical UTF-16 start
    UInt32 m_length = 0;    // UTF-16 code units
};

struct BidiDirectionMark {
    UInt8 m_direction = 0;  // 0 left to right, 1 right to left
    UInt32 m_position = 0;  // UTF-16
};

struct BidiRunRecord {
    UInt32 m_start = 0;         // UTF-16
    UInt32 m_length = 0;        // UTF-16
    UInt32 m_element_index = 0;  // into the entry's element copies
    UInt32 m_byte_offset = 0;   // of the first span in that element's text
    UInt8 m_right_to_left = 0;
};

struct BidiParagraphEntry {
    std::vector<iMutableElement*> m_elements;
    std::vector<UInt16> m_text;
    // Byte offset in the UTF-8 source after each code unit; one more entry
    // than the text (offset 0 first).
    std::vector<UInt32> m_bytes{0};
    std::vector<BidiDirectionMark> m_marks;
    std::vector<BidiRunRecord> m_runs;
    // The line range the entry's text was laid in, by the order ranges were opened.
    UInt32 m_range = 0;
};

// What the reordering of one range gave: its visual runs, and the element its
// display order starts with (none when nothing of it was emitted).
struct BidiRangeOrder {
    UInt32 m_range = 0;
    std::vector<BidiVisualRun> m_runs;
    const iConstElement* m_first = nullptr;
};

class BidiLineCollector {
public:
    BidiLineCollector();
    ~BidiLineCollector();
    BidiLineCollector(const BidiLineCollector&) = delete;
    BidiLineCollector& operator=(const BidiLineCollector&) = delete;

    bool IsDisabled() const { return m_disabled; }
    void SetDisabled(bool disabled) { m_disabled = disabled; }

    // Registers an element of the line before it is placed: a copy is kept
    // (text runs included), and the element after it becomes the pending
    // run. A tab adds a segment break. Once the entry holds elements, only
    // the pending run is registered (the next element, or a run placed
    // again for what is left of it).
    void AddElement(PaginationContext& context, iMutableElement& element);
    // The spans of `run` from `first_span` up to its cursor: a run record
    // and their text, against the run's registered copy (the last element
    // copy). The run becomes the pending run when it goes on after them.
    // `force_right_to_left` is the forced direction of the line.
    void AddRunText(PaginationContext& context, MutableTextRun& run, UInt32 first_span, bool force_right_to_left);
    // A tab: one U+0009 with its own left-to-right record.
    void AddSegmentBreak();
    // A line range is opened: its text goes into an entry of its own, so that
    // each range is reordered by itself.
    void StartRangeRecord(UInt32 range);

    // The current (last) entry; one is made when there is none.
    BidiParagraphEntry& CurrentEntry();
    std::vector<BidiParagraphEntry>& Entries() { return m_entries; }
    iMutableElement* PendingRun() const { return m_pending_run; }
    void SetPendingRun(iMutableElement* run) { m_pending_run = run; }
    const std::vector<iMutableElement*>& HandedOut() const { return m_handed_out; }

    // Appends the entry's elements in logical order (text runs cut at the
    // trailing-space end and to their records).
    void EmitLogicalOrder(PaginationContext& context, BidiParagraphEntry& entry, iMutableElement*& head,
                          iMutableElement*& tail);
    // Appends the entry's elements in the order of `runs` (the visual runs of
    // its text); a line-ending signal is held for the end of the line.
    void EmitVisualOrder(PaginationContext& context, BidiParagraphEntry& entry, const std::vector<BidiVisualRun>& runs,
                         iMutableElement*& head, iMutableElement*& tail, iMutableElement*& held_line_end, bool force);
    // Closes the chain: the held line-ending signal, then the pending run
    // (detached from the run before it), or nothing after the tail.
    void FinishLineChain(iMutableElement*& head, iMutableElement*& tail, iMutableElement* held_line_end);
    // Drops the entries; the element copies too unless `keep`.
    void ReleaseEntries(bool keep);

    // The line in display order: each entry with run records is analysed
    // (its direction marks start the segments) and emitted in visual order
    // when it has more than one run or a right-to-left one, else in logical
    // order; with `force` (a right-to-left paragraph) the entries of its
    // ranges come from the last to the first. Null when the line keeps its
    // logical order (nothing forced, nothing reordered); the copies are then
    // destroyed.
    iMutableElement* ReorderLine(PaginationContext& context, BidiWrap& bidi, bool force);

    // Per entry of the last reordering, in the order they were emitted.
    const std::vector<BidiRangeOrder>& RangeOrders() const { return m_range_orders; }
    // True when `element` starts the display order of a range after the first.
    bool StartsLaterRange(const iConstElement* element) const;
    // The visual runs of a range of the last reordering; null when it had none.
    const std::vector<BidiVisualRun>* RunsOfRange(UInt32 range) const;
    void ClearRangeOrders() { m_range_orders.clear(); }

private:
    std::vector<BidiRangeOrder> m_range_orders;
    std::vector<BidiParagraphEntry> m_entries;
    iMutableElement* m_pending_run = nullptr;
    std::vector<iMutableElement*> m_handed_out;
    bool m_disabled = false;
};

// Element kinds the collector registers without a copy.
constexpr UInt64 kBidiUncopiedTypeBit = 0x100000000000ull;

// The UTF-16 position just after the last code unit that is not U+0020.
UInt32 TrailingSpaceCut(const std::vector<UInt16>& text);

// What the emitters need to know of an element copy.
enum class BidiElementKind : UInt8 { eText, eTab, eLineEnd, eOther };
// By class mask and signal kind (IsTabLikeSignal, IsLineEndingSignal).
BidiElementKind BidiKindOf(const iConstElement* element) noexcept;

struct BidiElementInfo {
    BidiElementKind m_kind = BidiElementKind::eOther;
    UInt32 m_text_bytes = 0;  // byte length of a text run's text
};

// One element of the display-order chain: an element copy as it is, or a
// piece of a text run (bytes from the offset, reversed for right to left).
struct BidiEmitStep {
    UInt32 m_element = 0;
    bool m_piece = false;
    UInt32 m_byte_offset = 0;
    UInt32 m_byte_count = 0;
    bool m_reversed = false;
};

struct BidiEmitPlan {
    std::vector<BidiEmitStep> m_steps;
    // The element handed out to the line builder, and the line-ending
    // signal held for the end of the line; -1 for none.
    Int64 m_handed_out = -1;
    Int64 m_held_line_end = -1;
};

// The chain of an entry in logical order. A text run whose record starts
// in the trailing spaces, or a record that does not fit the text, gives no
// piece: a run past the cut would otherwise repeat text to its end.
BidiEmitPlan PlanLogicalOrder(const BidiParagraphEntry& entry, const std::vector<BidiElementInfo>& elements);
// The chain of an entry in the order of `runs`; `force` reverses a lone tab
// run.
BidiEmitPlan PlanVisualOrder(const BidiParagraphEntry& entry, const std::vector<BidiElementInfo>& elements,
                             const std::vector<BidiVisualRun>& runs, bool force);

}  // namespace kzr::Layout
