// Fuzz target for the line records a line builder keeps from untrusted
// document values: decoration runs and their strokes, free ranges with
// indents and alignment, justification amounts, line-number formats,
// potential paragraph breaks, grid snapping, the extents a line takes from
// its line-height settings and the decimal-tab scan of a run's text.
// Contract: returns; no sanitizer report; time and memory linear in the
// input. Spread amounts sum to the amount, ranges never get a negative
// length from the indent, strokes come only from runs; anything else traps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/LineDecorations.h"
#include "Layout/Paginate/LinePlacement.h"
#include "Layout/Paginate/LineRanges.h"
#include "Layout/Paginate/LineSignals.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

// Turns the fuzz input into typed values for the functions below. All reads share one cursor, so
// the order of calls decides which bytes feed which field. Running out of input is not an error: a
// round that starts on the last byte still completes, with zeros for the rest.
class LineRecordsReader {
public:
    LineRecordsReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    // Past the end this returns 0 and leaves the cursor alone, so m_pos never exceeds m_size. Int
    // and Real inherit this because they read only through here.
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Most significant byte first: 00 00 01 00 gives 256, FF FF FF FE gives -2.
    Int32 Int() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return static_cast<Int32>(v);
    }
    // The eight bytes become the bit pattern of the double, so NaN, infinities and denormals all
    // reach the code under test.
    double Real() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::string_view Text(std::size_t max) {
        // Braced initializers are evaluated left to right, so the length byte is consumed before
        // the remaining size is computed. With max 64, a length byte of 200 and 10 bytes left, n
        // is 10. The view returned points into the input and copies nothing.
        const std::size_t n = std::min<std::size_t>({Byte(), max, m_size - std::min(m_pos, m_size)});
        std::string_view t(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return t;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

void FuzzDecorations(LineRecordsReader& in) {
    // At least one style, since the runs pick theirs modulo styles.size(). The vector must not
    // grow afterwards because the runs hold pointers into it.
    std::vector<DecorationStyle> styles(1 + in.Byte() % 4);
    for (DecorationStyle& s : styles) {
        s.m_size = in.Byte() & 1 ? in.Real() : in.Byte() / 4.0;
        const std::uint8_t u = in.Byte();
        // 0 sets no bit, 1 to 19 set a single one (5 gives 1 << 4, or 16), and larger values take
        // an arbitrary 32-bit mask. The low two bits of the same byte also drive the strike flags.
        s.m_underline = u < 20 ? (u == 0 ? 0u : 1u << (u - 1)) : static_cast<UInt32>(in.Int());
        s.m_strike = u & 1;
        s.m_double_strike = u & 2;
        s.m_rise = in.Byte() & 1 ? in.Real() : 0.0;
        s.m_border_width = in.Int();
        s.m_underline_colour = in.Byte();
    }
    std::vector<DecorationRun> runs(in.Byte() % 16);
    for (DecorationRun& r : runs) {
        r.m_start = in.Int();
        r.m_width = in.Int();
        r.m_style = &styles[in.Byte() % styles.size()];
    }
    const std::vector<DecorationStroke> strokes = PlanLineDecorations(runs);
    // At most two strokes per run, which also means none when there are no runs.
    if (strokes.size() > 2 * runs.size()) __builtin_trap();
}

void FuzzRanges(LineRecordsReader& in) {
    LineRangeFrame frame;
    frame.m_line_start = in.Int();
    frame.m_line_width = in.Int();
    frame.m_left_indent = in.Int();
    frame.m_right_indent = in.Int();
    // Bits 0 to 3 shape the frame; bits 4 to 6 are used further down for the alignment input.
    const std::uint8_t flags = in.Byte();
    frame.m_rtl = flags & 1;
    frame.m_mirror_suppressed = flags & 2;
    frame.m_indent_at_end = flags & 4;
    frame.m_snap_scale = flags & 8 ? in.Real() : 0.0;
    std::vector<LineRange> runs(in.Byte() % 12);
    for (LineRange& r : runs) {
        r.m_start = in.Int();
        r.m_length = in.Int();
    }
    std::vector<LineRange> ranges = SelectLineRanges(runs, frame.m_rtl);
    const Int32 indent = in.Int();
    MirrorRanges(frame, ranges);
    ClipRangesStart(frame, indent, ranges);
    ClipRangesEnd(frame, indent, ranges);
    // Lengths are taken after clipping, so a range that is already negative is not blamed on the
    // indent. The comparison goes by index, so DropEmptyRanges has to wait until after the loop.
    std::vector<Int32> before;
    for (const LineRange& r : ranges) before.push_back(r.m_length);
    ApplyFirstLineIndent(frame, indent, ranges);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (before[i] >= 0 && ranges[i].m_length < 0) __builtin_trap();
    }
    DropEmptyRanges(ranges);

    LineAlignInput align;
    align.m_code = in.Byte() % 6;
    align.m_rtl = flags & 16;
    align.m_layout_mode = in.Byte() % 4;
    align.m_free_space = in.Int();
    align.m_justified = flags & 32;
    align.m_last_line = flags & 64;
    align.m_direction = in.Byte();
    align.m_items_placed = in.Byte();
    // The result is dropped; the call is made only for what the sanitizers may report.
    ComputeLineAlignment(align);

    const Int32 amount = in.Int();
    const UInt32 count = in.Byte() * 4u;
    std::vector<Int32> spread;
    DistributeEvenly(amount, count, spread);
    // Summed in 64 bits so that the check itself cannot overflow. A count of 0 leaves nothing to
    // spread over and is exempt.
    Int64 sum = 0;
    for (const Int32 v : spread) sum += v;
    if (count != 0 && sum != amount) __builtin_trap();
}

void FuzzLineValues(LineRecordsReader& in) {
    const std::string_view format = in.Text(64);
    const std::string_view number = in.Text(16);
    const std::string text = LineNumberText(format, number);
    if (text.size() > format.size() + number.size()) __builtin_trap();
    Int64 shown = 0;
    // Widening one factor keeps the product in range: even the two smallest Int32 values give
    // 2^62.
    LineNumberDue(in.Int() * Int64{in.Int()}, in.Int(), in.Int(), &shown);

    ParaBreakRules rules;
    const std::uint8_t flags = in.Byte();
    rules.m_keep_with_next = flags & 1;
    rules.m_keep_lines_together = flags & 2;
    rules.m_orphan_lines = static_cast<UInt32>(in.Int());
    rules.m_widow_lines = static_cast<UInt32>(in.Int());
    const UInt32 lines = static_cast<UInt32>(in.Int());
    const ParaBreakSignals s = PlanPotentialParaBreak(rules, lines, flags & 4);
    if (s.m_pops > lines) __builtin_trap();

    ConditionalSignalState st;
    st.m_range_count = in.Byte();
    st.m_range_index = in.Byte();
    st.m_rtl = flags & 8;
    st.m_float_at_start = flags & 16;
    st.m_float_at_end = flags & 32;
    st.m_boxes_placed = in.Byte();
    ResolveConditionalSignal(in.Byte() % 24, st);

    const LineGridGrowth g = SnapLineToGrid(in.Int(), in.Real(), in.Real());
    if (g.m_upper < 0 || g.m_lower < 0) __builtin_trap();
    LineOverflowsForHashSigns(in.Int(), in.Int());
    MergeSpaceBefore(in.Int(), in.Int(), in.Byte() % 4);
}

void FuzzLineHeights(LineRecordsReader& in) {
    const Int32 ascent = in.Int();
    const Int32 descent = in.Int();
    const std::uint8_t flags = in.Byte();
    // Mode and the flag in bit 3 share a byte yet still combine freely: 2 gives mode 2 with the
    // flag clear, 8 gives mode 2 with it set.
    const Int32 mode = flags % 6;
    const LineStyleExtents e = LineExtentsFor(ascent, descent, flags & 8, in.Real(), in.Real(), mode, in.Real(),
                                              in.Byte() % 4);
    // Exact and at-least heights never go below the baseline's either side.
    if ((mode == LineHeightExact || mode == LineHeightAtLeast) && (e.m_upper < 0 || e.m_lower < 0)) __builtin_trap();
    Int32 extent = in.Int(), extra = in.Int();
    ExtendAxisExtent(extent, extra, e.m_upper, e.m_upper_extra);

    const std::string_view text = in.Text(64);
    const DecimalTabScan scan = ScanDecimalTab(in.Byte() % 5, text);
    // The state passed in is 0 to 4 as well, so a returned state is always one the scan can be
    // started with.
    if (scan.m_number_bytes > text.size() || scan.m_state < 0 || scan.m_state > 4) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineRecordsReader in(data, size);
    // A bounded number of rounds keeps the time linear in the input.
    for (int round = 0; round < 64 && !in.Empty(); ++round) {
        // This byte guarantees that each round consumes input. Whatever remains after the last
        // round is ignored.
        switch (in.Byte() % 4) {
        case 0: FuzzDecorations(in); break;
        case 1: FuzzRanges(in); break;
        case 2: FuzzLineHeights(in); break;
        default: FuzzLineValues(in); break;
        }
    }
    return 0;
}
