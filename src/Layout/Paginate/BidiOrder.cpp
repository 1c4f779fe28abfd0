/*
 * Flattens the bidi wrapper's runs for a text into a list of logical positions, keeps a per-line
 * record of reordering, and maps UTF-16 units to UTF-8 byte offsets. The record lends its wrapper
 * to the line's collector, which does the reordering, and then copies the outcome into its own
 * fields. Once a line has been reordered, further calls return null until Reset clears the record.
 */
#include "Layout/Paginate/BidiOrder.h"

namespace kzr::Layout {

std::vector<Int32> VisualOrder(BidiWrap& bidi, const UString& text, UBiDiLevel level) {
    std::vector<Int32> order;
    const Int32 length = text.GetLength();
    if (length <= 0) return order;
    FlexVector<BidiSegment, 8> segments;
    segments.PushBack(BidiSegment{level, 0});
    bidi.ComputeVisualRuns(text, segments, false);
    order.reserve(size_t(length));
    for (UInt32 r = 0; r < bidi.GetRunCount(); ++r) {
        // The bound below subtracts from length instead of adding to run.start, because that sum
        // could overflow Int32.
        const VisualRun run = bidi.GetRun(r);
        // The wrapper's runs lie in the text; anything else is dropped, not read.
        if (run.start < 0 || run.length <= 0 || run.start > length - run.length) continue;
        // Start 2 and length 3 yield 4, 3, 2 when right to left, and 2, 3, 4 otherwise.
        if (run.isRTL) {
            for (Int32 i = run.start + run.length - 1; i >= run.start; --i) order.push_back(i);
        } else {
            for (Int32 i = run.start; i < run.start + run.length; ++i) order.push_back(i);
        }
    }
    return order;
}

bool NeedsReordering(const std::vector<Int32>& order) {
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] != Int32(i)) return true;
    }
    return false;
}

}  // namespace kzr::Layout

// ---- the line's bidirectional record --------------------------------------------------------------------

#include "Layout/Model/BidiLineCollector.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

LineBidiRecord::LineBidiRecord() : m_bidi(std::make_unique<BidiWrap>()) {}

LineBidiRecord::~LineBidiRecord() = default;

void LineBidiRecord::Reset() {
    m_rtl_runs.clear();
    m_done = false;
    m_skip_until_target = false;
    m_skip_position = 0;
    m_skip_target = 0;
}

iMutableElement* LineBidiRecord::ReorderLine(PaginationContext& context, UInt8 paragraph_level,
                                             BidiLineCollector& line) {
    if (m_done) return nullptr;
    iMutableElement* head = line.ReorderLine(context, *m_bidi, paragraph_level != 0);
    // A null head leaves the record open, so a later call asks the collector again.
    m_done = head != nullptr;
    m_rtl_runs.clear();
    if (!m_done) return nullptr;
    for (const BidiRangeOrder& order : line.RangeOrders()) {
        bool rtl = false;
        for (const BidiVisualRun& run : order.m_runs) rtl = rtl || run.m_direction != 0;
        m_rtl_runs.push_back(rtl ? 1 : 0);
    }
    // Read after the collector has run on the same context, so any change it made to the skip
    // state is included.
    const PaginationState& state = context.Core().m_pagination_state;
    m_skip_until_target = state.m_skip_until_target != 0;
    m_skip_position = state.m_skip_target_position;
    m_skip_target = state.m_skip_target;
    return head;
}

std::vector<UInt32> Utf16UnitEnds(std::string_view utf8) {
    // One byte, a two-byte sequence and a four-byte one give 0, 1, 3, 7, 7; empty input gives just
    // the 0.
    std::vector<UInt32> ends{0};
    ends.reserve(utf8.size() + 1);
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        size_t length = 1;
        if (b >= 0xC2 && b <= 0xDF) length = 2;
        else if (b >= 0xE0 && b <= 0xEF) length = 3;
        else if (b >= 0xF0 && b <= 0xF4) length = 4;
        bool well_formed = length > 1 && i + length <= utf8.size();
        for (size_t k = 1; well_formed && k < length; ++k)
            well_formed = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        // A truncated or broken sequence advances by its first byte only, and the bytes after it
        // are examined afresh.
        if (!well_formed) length = 1;
        i += length;
        ends.push_back(UInt32(i));
        // Beyond the basic plane a code point takes two units; both end after it.
        if (length == 4) ends.push_back(UInt32(i));
    }
    return ends;
}

}  // namespace kzr::Layout
