/*
 * Keeps a bi-level shape as rows of spans in one pool, and combines two shapes, or a rasteriser's
 * cells and a shape, row by row. The inputs are wrapped as sources with the same rewind, extent
 * and sweep calls, and CoverageCombine picks the walk for the operation number. A walk pairs rows
 * of equal y, merges their spans into the result scanline, finalizes it and appends it to the
 * output, so it relies on both sources giving rows in increasing y. The scanlines passed in carry
 * the widening and, for stored shapes, the read cursor, so each input needs its own.
 */
#include "Layout/Stream/BinaryShapeStorage.h"

#include <algorithm>
#include <utility>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace kzr::Layout {

namespace {
// GetSpan returns a reference, so the empty span it gives for an index past the pool must outlive
// the call.
const CoverageSpan kCoverageDefaultSpan{};
}

BinaryShapeStorage::BinaryShapeStorage()
    : m_min_x(kEmptyMin), m_min_y(kEmptyMin), m_max_x(kEmptyMax), m_max_y(kEmptyMax) {}

// The extents have to be reset along with the rows, because AddRow only ever widens them.
void BinaryShapeStorage::RemoveAll() noexcept {
    m_spans.clear();
    m_rows.clear();
    m_min_x = m_min_y = kEmptyMin;
    m_max_x = m_max_y = kEmptyMax;
}

const CoverageSpan& BinaryShapeStorage::GetSpan(UInt64 i) const noexcept {
    return i < m_spans.size() ? m_spans[i] : kCoverageDefaultSpan;
}

// Loads the row at the scanline's own cursor and moves that cursor on, so the shape stays const
// and several scanlines can read it independently. At the end it returns false and leaves the
// scanline's last row in place.
bool BinaryShapeStorage::SweepRow(BinaryScanline& sl) const {
    const UInt32 cursor = sl.ReadCursor();
    if (cursor >= m_rows.size()) return false;
    const Row& row = m_rows[cursor];
    sl.ResetSpans();
    for (UInt64 i = 0; i < row.span_count; ++i) {
        const CoverageSpan& s = GetSpan(UInt64{row.first_span} + i);
        sl.AddRun(s.x, static_cast<UInt32>(s.Count()));
    }
    sl.Finalize(row.y);
    sl.SetReadCursor(cursor + 1);
    return true;
}

// A negative index, or one past the rows, appends; any other replaces that row. The spans of a
// replaced row stay in the pool and the extents still include it, so they are outer bounds. A
// scanline without spans stores nothing.
void BinaryShapeStorage::AddRow(const BinaryScanline& sl, Int64 index) {
    const UInt32 n = sl.NumSpans();
    if (n == 0) return;
    const bool append = index < 0 || static_cast<UInt64>(index) >= m_rows.size();
    if (append && m_rows.size() >= Limits::kMaxCoverageShapeRows)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(rows < max_rows)", "AddRow"),
                                                     "required buffer exceeds maximum size", 0);
    const CoverageSpan* s = sl.begin();
    const CoverageSpan first{s->x, static_cast<Int32>(s->Count())};
    // When the pool already ends with this row's first span, the row begins on that entry. If {4,
    // 3} is the last entry, at index 9, a row {4, 3}, {10, 2} gets first_span 9 and adds just {10,
    // 2}. Two rows may therefore share a span. The length was made positive above because the
    // comparison includes its sign.
    const bool share = !m_spans.empty() && m_spans.back() == first;
    const UInt64 added = UInt64{n} - (share ? 1 : 0);
    // Like the row limit, this is tested before the pool, the rows or the extents change.
    if (m_spans.size() + added > Limits::kMaxCoverageShapeSpans)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(spans <= max_spans)", "AddRow"),
                                                     "required buffer exceeds maximum size", 0);
    Row row;
    row.y = sl.GetY();
    row.span_count = n;
    row.first_span = static_cast<UInt32>(share ? m_spans.size() - 1 : m_spans.size());
    for (UInt32 i = 0; i < n; ++i) {
        const CoverageSpan span{s[i].x, static_cast<Int32>(s[i].Count())};
        if (i > 0 || !share) m_spans.push_back(span);
        m_min_x = std::min(m_min_x, span.x);
        m_max_x = std::max(m_max_x, static_cast<Int32>(span.Last()));
    }
    m_min_y = std::min(m_min_y, row.y);
    m_max_y = std::max(m_max_y, row.y);
    if (append)
        m_rows.push_back(row);
    else
        m_rows[static_cast<size_t>(index)] = row;
}

namespace {

// Sweep of the rasteriser's cells: a cell or a run between cells belongs to
// the shape when its coverage, through the gamma table, is not zero.
struct CoverageBinSink {
    BinaryScanline& sl;
    void Cell(Int32 x, unsigned alpha) {
        if (alpha) sl.AddCell(x);
    }
    void Span(Int32 x, unsigned len, unsigned alpha) {
        if (alpha) sl.AddRun(x, len);
    }
};

// Gathers no spans: a whole-row sweep needs to know just whether the row has a covered cell.
struct CoverageHitSink {
    bool hit = false;
    void Cell(Int32, unsigned alpha) { hit = hit || alpha != 0; }
    void Span(Int32, unsigned len, unsigned alpha) { hit = hit || (alpha != 0 && len != 0); }
};

// Without sorted cells, or with an empty y range, the sweeps below report the end at once.
bool CoverageSwept(const PDF::AggRasterizer& ras) { return ras.Cells().Sorted() && ras.MinY() <= ras.MaxY(); }

}  // namespace

// Gives the next row with coverage and passes over blank ones. The position is kept in the
// rasteriser, so repeated calls continue from there.
bool SweepRasterRow(PDF::AggRasterizer& ras, BinaryScanline& sl) {
    if (!CoverageSwept(ras)) return false;
    for (;;) {
        const Int32 y = ras.ScanRow();
        if (y > ras.MaxY()) return false;
        sl.ResetSpans();
        CoverageBinSink sink{sl};
        ras.SweepRow(y, sink);
        // Moved on before the return, or the next call would deliver the same row again.
        ras.SetScanRow(y + 1);
        if (sl.NumSpans()) {
            sl.Finalize(y);
            return true;
        }
    }
}

bool SweepRasterRow(PDF::AggRasterizer& ras, RowScanline& sl) {
    if (!CoverageSwept(ras)) return false;
    for (;;) {
        const Int32 y = ras.ScanRow();
        if (y > ras.MaxY()) return false;
        CoverageHitSink sink;
        ras.SweepRow(y, sink);
        ras.SetScanRow(y + 1);
        if (sink.hit) {
            // SetRow also sets the row number, so no Finalize is needed here.
            sl.SetRow(y);
            return true;
        }
    }
}

void RasterAddVertex(PDF::AggRasterizer& ras, UInt32 command, double x, double y) { ras.AddVertex(command, x, y); }

namespace {

// The row sources of a combination: rewound once, then swept row by row
// into their scanline, with the extents of all their rows.
// The x extents take in the widening that the scanline applies to every
// row, so that no test of the extents drops rows the widening makes meet.
struct CoverageRasterSource {
    PDF::AggRasterizer& ras;
    // Has to be the scanline that Sweep is given later, since its widening is what the extents
    // add.
    const BinaryScanline& sl;
    bool Rewind() { return ras.RewindScanlines(); }
    Int64 MinX() const { return Int64{ras.MinX()} - sl.LeftWidening(); }
    Int64 MinY() const { return ras.MinY(); }
    // Cells ending at x = 10 with a right widening of 2 reach 12, and so still meet a shape that
    // starts at 12.
    Int64 MaxX() const { return Int64{ras.MaxX()} + sl.RightWidening(); }
    Int64 MaxY() const { return ras.MaxY(); }
    bool Sweep(BinaryScanline& sl) { return SweepRasterRow(ras, sl); }
};

struct CoverageRowSource {
    PDF::AggRasterizer& ras;
    Int32 width;
    bool Rewind() { return ras.RewindScanlines(); }
    Int64 MinX() const { return 0; }
    Int64 MinY() const { return ras.MinY(); }
    // A width of 100 gives 0 to 99; a width of 0 gives -1, below MinX, which makes the range
    // empty.
    Int64 MaxX() const { return Int64{width} - 1; }
    Int64 MaxY() const { return ras.MaxY(); }
    bool Sweep(RowScanline& sl) { return SweepRasterRow(ras, sl); }
};

struct CoverageStoredSource {
    const BinaryShapeStorage& shape;
    BinaryScanline& sl;
    bool Rewind() {
        // Resets the cursor of the bound scanline, while Sweep advances that of its argument, so
        // both must be the same object.
        sl.SetReadCursor(0);
        return !shape.Empty();
    }
    Int64 MinX() const { return Int64{shape.MinX()} - sl.LeftWidening(); }
    Int64 MinY() const { return shape.MinY(); }
    Int64 MaxX() const { return Int64{shape.MaxX()} + sl.RightWidening(); }
    Int64 MaxY() const { return shape.MaxY(); }
    bool Sweep(BinaryScanline& row) { return shape.SweepRow(row); }
};

// The result side: emptied once before its first row.
struct CoverageTarget {
    BinaryShapeStorage& out;
    void Prepare() { out.RemoveAll(); }
    void Render(const BinaryScanline& sl) { out.AddRow(sl, -1); }
};

// A null pointer means the operation cannot be stopped. The relaxed load is enough for a flag that
// guards no other data. After a stop the output holds the rows finished so far.
bool CoverageAborted(const UInt8* abort) { return abort && __atomic_load_n(abort, __ATOMIC_RELAXED) != 0; }

void CoverageAdd(BinaryScanline& sl, Int64 x, Int64 len) {
    if (len > 0) sl.AddRun(static_cast<Int32>(x), static_cast<UInt32>(len));
}

template <class S>
void CoverageCopyRow(const S& row, BinaryScanline& sl) {
    // sl is emptied first, so it must not be the row itself. Finalize then adds the widening of sl
    // to any that the source row already had.
    sl.ResetSpans();
    for (const CoverageSpan& s : row) CoverageAdd(sl, s.x, s.Count());
    sl.Finalize(row.GetY());
}

// Which parts of a row pair reach the result.
struct CoverageRowRule {
    bool first_only;   // pixels of the first row alone
    bool second_only;  // pixels of the second row alone
    bool both;         // pixels of both
};

// The union walk of two rows (also exclusive or and difference, by the rule).
template <class S1, class S2>
void CoverageUniteRows(const S1& r1, const S2& r2, BinaryScanline& sl, CoverageRowRule rule) {
    sl.ResetSpans();
    // A used-up run has its begin above its end. 2^40 lies beyond every int32 coordinate, so a
    // finished row loses each comparison of starts and the other row is drained.
    constexpr Int64 kInvalidB = Int64{1} << 40;
    constexpr Int64 kInvalidE = kInvalidB - 1;
    const CoverageSpan* s1 = r1.begin();
    const CoverageSpan* s2 = r2.begin();
    UInt64 n1 = r1.NumSpans(), n2 = r2.NumSpans();
    Int64 xb1 = kInvalidB, xe1 = kInvalidE, xb2 = kInvalidB, xe2 = kInvalidE;
    if (n1) {
        xb1 = s1->x;
        xe1 = s1->Last();
        --n1;
    }
    if (n2) {
        xb2 = s2->x;
        xe2 = s2->Last();
        --n2;
    }
    for (;;) {
        // n1 and n2 count the spans not yet loaded, which keeps the pointers from stepping past
        // the last one.
        if (n1 && xb1 > xe1) {
            --n1;
            ++s1;
            xb1 = s1->x;
            xe1 = s1->Last();
        }
        if (n2 && xb2 > xe2) {
            --n2;
            ++s2;
            xb2 = s2->x;
            xe2 = s2->Last();
        }
        if (xb1 > xe1 && xb2 > xe2) break;
        // For [0, 5] and [3, 8] the overlap is [3, 5]: [0, 2] falls under first_only, [3, 5] under
        // both, and the second run is cut to [6, 8] for the next turn. Union sends all three
        // pieces, which AddRun joins to [0, 8]; exclusive or keeps [0, 2] and [6, 8], difference
        // [0, 2].
        const Int64 xb = std::max(xb1, xb2);
        const Int64 xe = std::min(xe1, xe2);
        const Int64 len = xe - xb + 1;
        if (len > 0) {
            // Once the part before the overlap is dealt with, both runs start at the same cell, so
            // adding len below lands just after the overlap.
            if (xb1 < xb2) {
                if (rule.first_only) CoverageAdd(sl, xb1, xb2 - xb1);
                xb1 = xb2;
            } else if (xb2 < xb1) {
                if (rule.second_only) CoverageAdd(sl, xb2, xb1 - xb2);
                xb2 = xb1;
            }
            if (rule.both) CoverageAdd(sl, xb, len);
            if (xe1 < xe2) {
                xb1 = kInvalidB;
                xe1 = kInvalidE;
                xb2 += len;
            } else if (xe2 < xe1) {
                xb2 = kInvalidB;
                xe2 = kInvalidE;
                xb1 += len;
            } else {
                xb1 = xb2 = kInvalidB;
                xe1 = xe2 = kInvalidE;
            }
        } else if (xb1 < xb2) {
            // Without an overlap, the run that starts first can meet nothing later in the other
            // row and is settled whole.
            if (xb1 <= xe1 && rule.first_only) CoverageAdd(sl, xb1, xe1 - xb1 + 1);
            xb1 = kInvalidB;
            xe1 = kInvalidE;
        } else {
            if (xb2 <= xe2 && rule.second_only) CoverageAdd(sl, xb2, xe2 - xb2 + 1);
            xb2 = kInvalidB;
            xe2 = kInvalidE;
        }
    }
}

template <class S1, class S2>
void CoverageIntersectRows(const S1& r1, const S2& r2, BinaryScanline& sl) {
    sl.ResetSpans();
    const CoverageSpan* s1 = r1.begin();
    const CoverageSpan* const e1 = r1.end();
    const CoverageSpan* s2 = r2.begin();
    const CoverageSpan* const e2 = r2.end();
    while (s1 != e1 && s2 != e2) {
        const Int64 xe1 = s1->Last(), xe2 = s2->Last();
        const Int64 xb = std::max<Int64>(s1->x, s2->x);
        const Int64 xe = std::min(xe1, xe2);
        if (xb <= xe) CoverageAdd(sl, xb, xe - xb + 1);
        // The run that ends first is done; the other is kept, as it may meet the next run too.
        if (xe1 == xe2) {
            ++s1;
            ++s2;
        } else if (xe1 < xe2) {
            ++s1;
        } else {
            ++s2;
        }
    }
}

template <class G1, class G2, class S1, class S2>
void CoverageUniteShapes(G1& g1, G2& g2, S1& sl1, S2& sl2, BinaryScanline& sl, CoverageTarget& target,
                         const UInt8* abort, CoverageRowRule rule) {
    // Both are rewound unconditionally, as an empty first input must not leave the second one
    // unwound.
    bool f1 = g1.Rewind();
    bool f2 = g2.Rewind();
    // This return and the one on the extents come before Prepare, so the output keeps the rows it
    // had.
    if (!f1 && !f2) return;
    Int64 x1, y1, x2, y2;
    if (f1 && f2) {
        x1 = std::min(g1.MinX(), g2.MinX());
        y1 = std::min(g1.MinY(), g2.MinY());
        x2 = std::max(g1.MaxX(), g2.MaxX());
        y2 = std::max(g1.MaxY(), g2.MaxY());
    } else if (f1) {
        x1 = g1.MinX(), y1 = g1.MinY(), x2 = g1.MaxX(), y2 = g1.MaxY();
    } else {
        x1 = g2.MinX(), y1 = g2.MinY(), x2 = g2.MaxX(), y2 = g2.MaxY();
    }
    if (x1 > x2 || y1 > y2) return;
    target.Prepare();
    // From here on f1 and f2 tell whether sl1 and sl2 hold a row still to be used; once a flag is
    // false, its scanline holds an old row and must not be read.
    if (f1) f1 = g1.Sweep(sl1);
    if (f2) f2 = g2.Sweep(sl2);
    while (f1 || f2) {
        if (f1 && f2 && sl1.GetY() == sl2.GetY()) {
            CoverageUniteRows(sl1, sl2, sl, rule);
            // Exclusive or of two equal rows leaves no spans, and then no row is stored.
            if (sl.NumSpans()) {
                sl.Finalize(sl1.GetY());
                target.Render(sl);
            }
            f1 = g1.Sweep(sl1);
            f2 = g2.Sweep(sl2);
        } else if (f1 && (!f2 || sl1.GetY() < sl2.GetY())) {
            // A row present in one shape alone is copied without asking the rule. That fits the
            // rules passed in, which both keep first_only and second_only set; a rule without one
            // of them would need a test here.
            CoverageCopyRow(sl1, sl);
            target.Render(sl);
            f1 = g1.Sweep(sl1);
        } else {
            CoverageCopyRow(sl2, sl);
            target.Render(sl);
            f2 = g2.Sweep(sl2);
        }
        if (CoverageAborted(abort)) return;
    }
}

template <class G1, class G2, class S1, class S2>
void CoverageIntersectShapes(G1& g1, G2& g2, S1& sl1, S2& sl2, BinaryScanline& sl, CoverageTarget& target,
                             const UInt8* abort) {
    if (!g1.Rewind() || !g2.Rewind()) return;
    const Int64 x1 = std::max(g1.MinX(), g2.MinX()), x2 = std::min(g1.MaxX(), g2.MaxX());
    const Int64 y1 = std::max(g1.MinY(), g2.MinY()), y2 = std::min(g1.MaxY(), g2.MaxY());
    if (x1 > x2 || y1 > y2) return;
    // Without a first row on both sides there is nothing to intersect, and the output is not
    // emptied.
    if (!g1.Sweep(sl1) || !g2.Sweep(sl2)) return;
    target.Prepare();
    for (;;) {
        // The side with the smaller y catches up. For rows at 3, 7 and at 5, 7 the first moves to
        // 7, then the second does. When either side runs out, no common row can follow.
        while (sl1.GetY() < sl2.GetY())
            if (!g1.Sweep(sl1)) return;
        while (sl2.GetY() < sl1.GetY())
            if (!g2.Sweep(sl2)) return;
        // The second loop may have gone past sl1, say to 9 against 7; the outer loop then lets sl1
        // catch up.
        if (sl1.GetY() == sl2.GetY()) {
            CoverageIntersectRows(sl1, sl2, sl);
            if (sl.NumSpans()) {
                sl.Finalize(sl1.GetY());
                target.Render(sl);
            }
            if (!g1.Sweep(sl1) || !g2.Sweep(sl2)) return;
        }
        if (CoverageAborted(abort)) return;
    }
}

// g1 minus g2: rows of g2 alone are dropped.
template <class G1, class G2, class S1, class S2>
void CoverageSubtractShapes(G1& g1, G2& g2, S1& sl1, S2& sl2, BinaryScanline& sl, CoverageTarget& target,
                            const UInt8* abort) {
    if (!g1.Rewind()) return;
    // An empty g2 is no reason to stop: f2 stays false and the rows of g1 are copied.
    bool f2 = g2.Rewind();
    if (!g1.Sweep(sl1)) return;
    if (f2) f2 = g2.Sweep(sl2);
    target.Prepare();
    const CoverageRowRule rule{true, false, false};
    do {
        while (f2 && sl2.GetY() < sl1.GetY()) f2 = g2.Sweep(sl2);
        // A row of g2 with a larger y stays in sl2 until g1 reaches it.
        if (f2 && sl2.GetY() == sl1.GetY()) {
            CoverageUniteRows(sl1, sl2, sl, rule);
            if (sl.NumSpans()) {
                sl.Finalize(sl1.GetY());
                target.Render(sl);
            }
        } else {
            CoverageCopyRow(sl1, sl);
            target.Render(sl);
        }
        if (CoverageAborted(abort)) return;
    } while (g1.Sweep(sl1));
}

template <class G1, class G2, class S1, class S2>
void CoverageCombine(Int32 op, G1& g1, G2& g2, S1& sl1, S2& sl2, BinaryScanline& sl, BinaryShapeStorage& out,
                     const UInt8* abort) {
    CoverageTarget target{out};
    // Numbers 2, 3 and 4 share the exclusive-or rule. An unknown number leaves the output
    // untouched.
    switch (op) {
    case 0:
        CoverageUniteShapes(g1, g2, sl1, sl2, sl, target, abort, CoverageRowRule{true, true, true});
        break;
    case 1:
        CoverageIntersectShapes(g1, g2, sl1, sl2, sl, target, abort);
        break;
    case 2:
    case 3:
    case 4:
        CoverageUniteShapes(g1, g2, sl1, sl2, sl, target, abort, CoverageRowRule{true, true, false});
        break;
    case 5:
        CoverageSubtractShapes(g1, g2, sl1, sl2, sl, target, abort);
        break;
    case 6:
        // The scanlines change places with their sources, since cursor, widening and row type
        // belong to each pair.
        CoverageSubtractShapes(g2, g1, sl2, sl1, sl, target, abort);
        break;
    default:
        break;
    }
}

// A result that is also an input would be emptied before it is read: the
// input is then read from a copy (the result keeps its rows until the
// operation starts writing).
struct CoverageInput {
    CoverageInput(const BinaryShapeStorage& shape, const BinaryShapeStorage& out) : m_shape(&shape) {
        // Compares addresses, so the copy is made just when the input and the result are one
        // object.
        if (&shape == &out) {
            m_copy = shape;
            m_shape = &m_copy;
        }
    }
    const BinaryShapeStorage& operator*() const { return *m_shape; }

    // May point to this object's own m_copy, so a CoverageInput must stay where it was built and
    // not be copied or moved.
    const BinaryShapeStorage* m_shape;
    BinaryShapeStorage m_copy;
};

}  // namespace

namespace {

// Runs one row combiner with inputs that stay intact when the result is one of them.
template <class Run>
void CoverageRowPair(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& result, Run run) {
    // The combiners empty the result before they read, which would wipe an input that is the same
    // object.
    if (&result != &a && &result != &b) {
        run(a, b);
        return;
    }
    const BinaryScanline ca = a, cb = b;
    run(ca, cb);
}

}  // namespace

// This and the three functions below fill the spans of result but leave its row number and apply
// no widening; both need a Finalize by the caller.
void UniteRows(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& result) {
    CoverageRowPair(a, b, result, [&result](const BinaryScanline& x, const BinaryScanline& y) {
        CoverageUniteRows(x, y, result, CoverageRowRule{true, true, true});
    });
}

void IntersectRows(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& result) {
    CoverageRowPair(a, b, result, [&result](const BinaryScanline& x, const BinaryScanline& y) {
        CoverageIntersectRows(x, y, result);
    });
}

void XorRows(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& result) {
    CoverageRowPair(a, b, result, [&result](const BinaryScanline& x, const BinaryScanline& y) {
        CoverageUniteRows(x, y, result, CoverageRowRule{true, true, false});
    });
}

void SubtractRows(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& result) {
    CoverageRowPair(a, b, result, [&result](const BinaryScanline& x, const BinaryScanline& y) {
        CoverageUniteRows(x, y, result, CoverageRowRule{true, false, false});
    });
}

// The widening of sl1 and sl2 must be set before the call, as it enters both the extents and the
// swept rows. The widening of result is applied on top to the rows stored.
void CombineShapes(Int32 op, PDF::AggRasterizer& ras, const BinaryShapeStorage& b, BinaryScanline& sl1,
                   BinaryScanline& sl2, BinaryScanline& result, BinaryShapeStorage& out, const UInt8* abort) {
    // Must outlive g2, which keeps a reference to the shape inside it.
    const CoverageInput input(b, out);
    CoverageRasterSource g1{ras, sl1};
    CoverageStoredSource g2{*input, sl2};
    CoverageCombine(op, g1, g2, sl1, sl2, result, out, abort);
}

// The row width of sl1 has to be set first. With a width of 100, operation 6 removes cells 0 to 99
// of b in each row where the rasteriser has coverage.
void CombineShapesByRow(Int32 op, PDF::AggRasterizer& ras, const BinaryShapeStorage& b, RowScanline& sl1,
                        BinaryScanline& sl2, BinaryScanline& result, BinaryShapeStorage& out,
                        const UInt8* abort) {
    const CoverageInput input(b, out);
    CoverageRowSource g1{ras, sl1.RowWidth()};
    CoverageStoredSource g2{*input, sl2};
    CoverageCombine(op, g1, g2, sl1, sl2, result, out, abort);
}

void CombineStoredShapes(Int32 op, const BinaryShapeStorage& a, const BinaryShapeStorage& b, BinaryScanline& sl1,
                         BinaryScanline& sl2, BinaryScanline& result, BinaryShapeStorage& out,
                         const UInt8* abort) {
    // Each input is checked against out separately, so out may be a, b or both. a and b may also
    // be one shape, since their cursors live in sl1 and sl2.
    const CoverageInput input_a(a, out);
    const CoverageInput input_b(b, out);
    CoverageStoredSource g1{*input_a, sl1};
    CoverageStoredSource g2{*input_b, sl2};
    CoverageCombine(op, g1, g2, sl1, sl2, result, out, abort);
}

}  // namespace kzr::Layout
