/*
 * Builds rows of fully covered pixel runs and forms the difference and the union of two such rows.
 * AddRun appends the spans: it cuts a run to the coordinate range and joins it to the span it
 * follows, so runs have to arrive in increasing x. A row is emptied with ResetSpans, filled by
 * AddRun and then closed by Finalize, which sets the row number and applies the widening.
 * SubtractSpans and UniteSpans walk two sorted lists in step and send their cells through AddRun,
 * so touching pieces become one span again.
 */
#include "Layout/Stream/BinaryScanline.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Stream/BinaryShapeStorage.h"

namespace kzr::Layout {

namespace {

// Pixels outside this range are dropped, so every span length and every
// widened end fits int32 with room to spare.
constexpr Int64 kCoverageMaxCoord = 0x3FFFFFFF;

}  // namespace

BinaryScanline::BinaryScanline()
    : m_last_x(kNoLastX), m_y(0), m_read_cursor(0), m_count(0), m_left_widening(0), m_right_widening(0) {
    // Slot 0 has to exist from the start: ResetSpans writes it and begin() points one past it.
    m_spans.resize(1);
}

void BinaryScanline::ResetSpans() noexcept {
    m_last_x = kNoLastX;
    m_count = 0;
    m_spans[0] = CoverageSpan{};
}

void BinaryScanline::Reset() noexcept {
    ResetSpans();
    m_y = 0;
}

void BinaryScanline::AddRun(Int32 x, UInt32 n) {
    Int64 first = x;
    Int64 last = first + Int64{n} - 1;
    if (first < -kCoverageMaxCoord) first = -kCoverageMaxCoord;
    if (last > kCoverageMaxCoord) last = kCoverageMaxCoord;
    // A run of 0 pixels, or one wholly outside the range, ends up with last before first and
    // leaves the row as it was.
    if (last < first) return;
    CoverageSpan& cur = m_spans[m_count];
    // After AddRun(5, 3) the span is {5, -3} and the last pixel 7; AddRun(8, 2) then grows it to
    // {5, -5}, while AddRun(9, 2) would open a new span.
    if (first == Int64{m_last_x} + 1 && cur.len != 0) {
        cur.len = static_cast<Int32>(Int64{cur.len} - (last - first + 1));
    } else {
        if (m_count >= Limits::kMaxCoverageRowSpans)
            Common::ReportText<StorageCapacityException>(KZR_SITE("(count < max_count)", "AddRun"),
                                                         "required buffer exceeds maximum size", 0);
        // The resize may move the array and leave cur dangling, so from here on the new span is
        // reached by index.
        if (m_count + 1 >= m_spans.size()) m_spans.resize(std::max<size_t>(m_spans.size() * 2, 16));
        m_spans[++m_count] = CoverageSpan{static_cast<Int32>(first), static_cast<Int32>(-(last - first + 1))};
    }
    m_last_x = static_cast<Int32>(last);
}

void BinaryScanline::SetWidening(Int32 left, Int32 right) noexcept {
    m_left_widening = std::clamp(left, 0, Limits::kMaxCoverageWidening);
    m_right_widening = std::clamp(right, 0, Limits::kMaxCoverageWidening);
}

// Widens the spans in place, so a second call on the same row would widen them again. With margins
// 1 and 2, [2, 3] and [6, 7] become [1, 5] and [6, 9]: the second would start at 5 but is moved
// past the first.
void BinaryScanline::Finalize(Int32 y) {
    m_y = y;
    if (m_left_widening == 0 && m_right_widening == 0) return;
    // Spans are sorted and disjoint; starting each one after the widened end
    // before it keeps them so without merging any.
    UInt32 kept = 0;
    Int64 prev_end = 0;
    for (UInt32 i = 1; i <= m_count; ++i) {
        const CoverageSpan s = m_spans[i];
        Int64 start = Int64{s.x} - m_left_widening;
        const Int64 end = std::min(s.Last() + m_right_widening, kCoverageMaxCoord);
        if (kept > 0 && start <= prev_end) start = prev_end + 1;
        if (start < -kCoverageMaxCoord) start = -kCoverageMaxCoord;
        if (start > end) continue;  // only at the edge of the coordinate range
        // kept never runs ahead of i, so no span is overwritten before it is read.
        m_spans[++kept] = CoverageSpan{static_cast<Int32>(start), static_cast<Int32>(-(end - start + 1))};
        prev_end = end;
    }
    m_count = kept;
    if (kept > 0) m_last_x = static_cast<Int32>(prev_end);
}

void RowScanline::SetRow(Int32 y) noexcept {
    m_y = y;
    m_span = CoverageSpan{0, m_width};
    // Stays set over later rows until ClearHit, so after a sweep it tells whether any row was hit.
    m_hit = true;
}

namespace {

// Cells x .. y by the appending rule: a run that follows the last one joins it.
void CoverageEmit(BinaryScanline& out, Int64 x, Int64 y) {
    if (y < x) return;
    out.AddRun(static_cast<Int32>(x), static_cast<UInt32>(y - x + 1));
}

}  // namespace

// For a = [0, 9] and b = [3, 4] the overlap emits [0, 2] and sets e to 4; b runs out, and the tail
// after the loop emits [5, 9]. The row number of out is left at 0, as Finalize is not called here.
void SubtractSpans(const BinaryScanline& a_in, const BinaryScanline& b_in, BinaryScanline& out) {
    BinaryScanline copy;
    const BinaryScanline* a = &a_in;
    const BinaryScanline* b = &b_in;
    if (&out == a || &out == b) {
        for (const CoverageSpan& s : out) copy.AddRun(s.x, static_cast<UInt32>(s.Count()));
        if (&out == a) a = &copy;
        if (&out == b) b = &copy;
    }
    out.Reset();
    const CoverageSpan* ia = a->begin();
    const CoverageSpan* const ea = a->end();
    const CoverageSpan* ib = b->begin();
    const CoverageSpan* const eb = b->end();
    if (ia == ea) return;
    // e: the last cell emitted or passed over. It starts before the first
    // span, wherever that lies (rows may reach left of 0 after widening).
    Int64 e = Int64{ia->x} - 1;
    if (ib != eb) {
        for (;;) {
            const Int64 a0 = ia->x, a1 = ia->Last();
            const Int64 b0 = ib->x, b1 = ib->Last();
            e = std::max(e, a0 - 1);
            if (std::min(a1, b1) >= std::max(a0, b0)) {
                if (a0 < b0 && e < b0 - 1) CoverageEmit(out, e + 1, b0 - 1);
                e = std::max(e, std::min(a1, b1));
            } else if (b0 > a1) {
                if (e < a1) CoverageEmit(out, e + 1, a1);
                e = std::max(e, a1);
            }
            // The span that ends first is finished; the other stays, as it may also meet the next
            // span.
            if (a1 == b1) {
                ++ia;
                ++ib;
                if (ia == ea || ib == eb) break;
            } else if (a1 < b1) {
                if (++ia == ea) break;
            } else if (++ib == eb) {
                break;
            }
        }
    }
    if (ia == ea) return;
    // This span of a may be partly settled, so it resumes after e; the spans behind it go out
    // whole.
    CoverageEmit(out, std::max(e + 1, Int64{ia->x}), ia->Last());
    for (++ia; ia != ea; ++ia) CoverageEmit(out, ia->x, ia->Last());
}

namespace {

// A span list read one span at a time, spans of no cells passed over.
template <class Get>
struct CoverageSpanCursor {
    Get get;
    UInt64 next;
    UInt64 count;
    Int64 s = 0, e = -1;
    bool has = false;

    void Advance() {
        has = false;
        while (next < count) {
            const CoverageSpan sp = get(next++);
            if (sp.Count() == 0) continue;
            s = sp.x;
            e = sp.Last();
            has = true;
            return;
        }
    }
};

template <class Get>
CoverageSpanCursor<Get> MakeCoverageCursor(Get get, UInt64 count) {
    CoverageSpanCursor<Get> c{get, 0, count};
    c.Advance();
    return c;
}

}  // namespace

void UniteSpans(const BinaryShapeStorage& a, UInt32 row, const BinaryScanline& b_in, BinaryScanline& out) {
    BinaryScanline copy;
    const BinaryScanline* b = &b_in;
    if (&out == b) {
        for (const CoverageSpan& s : out) copy.AddRun(s.x, static_cast<UInt32>(s.Count()));
        b = &copy;
    }
    out.Reset();
    UInt64 first = 0, count = 0;
    if (row < a.NumRows()) {
        first = a.GetRow(row).first_span;
        count = a.GetRow(row).span_count;
    }
    auto ca = MakeCoverageCursor([&a, first](UInt64 i) { return a.GetSpan(first + i); }, count);
    const CoverageSpan* bs = b->begin();
    auto cb = MakeCoverageCursor([bs](UInt64 i) { return bs[i]; }, b->NumSpans());
    for (;;) {
        if (!ca.has && !cb.has) break;
        if (ca.has && cb.has && std::min(ca.e, cb.e) >= std::max(ca.s, cb.s)) {
            // For [0, 5] and [3, 8] this emits [0, 5] and trims the second to [6, 8], which goes
            // out on the next turn and is joined to give [0, 8].
            const Int64 m = std::min(ca.e, cb.e);
            CoverageEmit(out, std::min(ca.s, cb.s), m);
            if (ca.e == m) ca.Advance(); else ca.s = m + 1;
            if (cb.e == m) cb.Advance(); else cb.s = m + 1;
        } else if (ca.has && (!cb.has || ca.s < cb.s)) {
            CoverageEmit(out, ca.s, ca.e);
            ca.Advance();
        } else {
            CoverageEmit(out, cb.s, cb.e);
            cb.Advance();
        }
    }
}

}  // namespace kzr::Layout
