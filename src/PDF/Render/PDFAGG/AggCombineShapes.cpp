#include "PDF/Render/PDFAGG/AggCombineShapes.h"

#include <agg_scanline_boolean_algebra.h>

namespace kzr { namespace PDF {

namespace {

using RowP8 = AggScanlineP8;
using RowSpanIt = RowP8::const_iterator;

// The per-overlap cover formulas are AGG's span functors: they are the
// table's formulas, full-cover shortcuts and solid-run rules exactly.
using SpanAdd = agg::sbool_add_span_aa<RowP8, RowP8>;
using SpanAddNothing = agg::sbool_add_span_empty<RowP8, RowP8>;
using SpanUnite = agg::sbool_unite_spans_aa<RowP8, RowP8, RowP8>;
using SpanIntersect = agg::sbool_intersect_spans_aa<RowP8, RowP8, RowP8>;
using SpanSubtract = agg::sbool_subtract_spans_aa<RowP8, RowP8, RowP8>;
using SpanXor = agg::sbool_xor_spans_aa<RowP8, RowP8, RowP8, agg::sbool_xor_formula_linear<>>;
using SpanXorSaddle = agg::sbool_xor_spans_aa<RowP8, RowP8, RowP8, agg::sbool_xor_formula_saddle<>>;
using SpanXorAbsDiff = agg::sbool_xor_spans_aa<RowP8, RowP8, RowP8, agg::sbool_xor_formula_abs_diff>;

// Copies the covers of the second row's span over the overlap.
struct SpanMask
{
    void operator()(const RowSpanIt&, const RowSpanIt& span2, int x, unsigned len, RowP8& sl) const
    {
        SpanAdd()(span2, x, len, sl);
    }
};

// The current interval [xb, xe] of one row in the union walk. An invalid
// interval has xb > xe; invalidating takes the pair 0x0FFFFFFF, 0x0FFFFFFE.
struct UniteSide
{
    explicit UniteSide(const RowP8& sl) : span(sl.begin()), left(sl.num_spans())
    {
        if (left) {
            Load();
            --left;
        } else {
            Invalidate();
        }
    }
    void Load()
    {
        xb = span->x;
        xe = xb + (span->len < 0 ? -int64_t(span->len) : int64_t(span->len)) - 1;
    }
    void Next()
    {
        ++span;
        --left;
        Load();
    }
    bool Valid() const { return xb <= xe; }
    void Invalidate()
    {
        xb = 0x0FFFFFFF;
        xe = 0x0FFFFFFE;
    }

    RowSpanIt span;
    uint32_t left;
    int64_t xb = 0;
    int64_t xe = -1;
};

// The union walk over two rows: parts covered by one row only are added by
// add_a and add_b, overlaps by combine.
//
// Unlike AGG's walk, the side to add when the intervals do not overlap is
// chosen by validity, not by comparing the invalid marker with the other
// begin: a span starting at or beyond 0x0FFFFFFF would otherwise never be
// added and the walk would not end. Below that the choice is the same.
template <class Combine, class AddB>
void UniteWalk(const RowP8& a, const RowP8& b, RowP8& result, const Combine& combine, const AddB& add_b)
{
    const SpanAdd add_a;
    result.reset_spans();
    UniteSide sa(a), sb(b);
    for (;;) {
        if (sa.left && !sa.Valid()) sa.Next();
        if (sb.left && !sb.Valid()) sb.Next();
        const bool va = sa.Valid(), vb = sb.Valid();
        if (!va && !vb) break;
        if (va && vb) {
            const int64_t xb = sa.xb > sb.xb ? sa.xb : sb.xb;
            const int64_t xe = sa.xe < sb.xe ? sa.xe : sb.xe;
            const int64_t n = xe - xb + 1;
            if (n > 0) {
                if (sa.xb < sb.xb) {
                    add_a(sa.span, int(sa.xb), unsigned(sb.xb - sa.xb), result);
                    sa.xb = sb.xb;
                } else if (sb.xb < sa.xb) {
                    add_b(sb.span, int(sb.xb), unsigned(sa.xb - sb.xb), result);
                    sb.xb = sa.xb;
                }
                combine(sa.span, sb.span, int(xb), unsigned(n), result);
                if (sa.xe < sb.xe) {
                    sa.Invalidate();
                    sb.xb += n;
                } else if (sb.xe < sa.xe) {
                    sb.Invalidate();
                    sa.xb += n;
                } else {
                    sa.Invalidate();
                    sb.Invalidate();
                }
                continue;
            }
        }
        if (va && (!vb || sa.xb < sb.xb)) {
            add_a(sa.span, int(sa.xb), unsigned(sa.xe - sa.xb + 1), result);
            sa.Invalidate();
        } else {
            add_b(sb.span, int(sb.xb), unsigned(sb.xe - sb.xb + 1), result);
            sb.Invalidate();
        }
    }
}

}  // namespace

void AggAddSpanAA(const AggScanlineP8::span& span, int32_t x, uint32_t n, AggScanlineP8& result)
{
    const RowSpanIt it = &span;
    SpanAdd()(it, x, n, result);
}

void AggCopyScanline(const AggScanlineP8& row, AggScanlineP8& result)
{
    // (AGG's copy reads a first span even of an empty row.)
    result.reset_spans();
    RowSpanIt s = row.begin();
    for (uint32_t i = row.num_spans(); i > 0; --i, ++s) {
        if (s->len < 0) result.add_span(s->x, static_cast<unsigned>(-int64_t(s->len)), *s->covers);
        else if (s->len > 0) result.add_cells(s->x, static_cast<unsigned>(s->len), s->covers);
    }
    result.finalize(row.y());
}

void AggUniteScanlines(const AggScanlineP8& a, const AggScanlineP8& b, AggScanlineP8& result,
                       AggUniteCombiner combiner)
{
    switch (combiner) {
    case AggUniteCombiner::Unite:
        UniteWalk(a, b, result, SpanUnite(), SpanAdd());
        break;
    case AggUniteCombiner::Xor:
        UniteWalk(a, b, result, SpanXor(), SpanAdd());
        break;
    case AggUniteCombiner::XorSaddle:
        UniteWalk(a, b, result, SpanXorSaddle(), SpanAdd());
        break;
    case AggUniteCombiner::XorAbsDiff:
        UniteWalk(a, b, result, SpanXorAbsDiff(), SpanAdd());
        break;
    }
}

void AggIntersectScanlines(const AggScanlineP8& a, const AggScanlineP8& b, AggScanlineP8& result)
{
    // AGG's intersection walk is the one specified; it resets result first.
    agg::sbool_intersect_scanlines(a, b, result, SpanIntersect());
}

void AggSubtractScanlines(const AggScanlineP8& a, const AggScanlineP8& b, AggScanlineP8& result)
{
    UniteWalk(a, b, result, SpanSubtract(), SpanAddNothing());
}

void AggSubtractRows(const AggScanlineP8& first, const AggScanlineP8& second, AggScanlineP8& result)
{
    AggSubtractScanlines(first, second, result);
}

void AggMaskRow(const AggScanlineP8& first, const AggScanlineP8& second, AggScanlineP8& result)
{
    agg::sbool_intersect_scanlines(first, second, result, SpanMask());
}

}}  // namespace kzr::PDF
