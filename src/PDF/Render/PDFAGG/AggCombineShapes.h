#pragma once
// The boolean algebra of coverage shapes: two sources combined row by row
// into a target, by union, intersection, three kinds of exclusive or or
// either difference (AggBoolOp).
//
// A source offers
//     bool RewindScanlines();                  // true when it has rows
//     int32_t MinX() const, MinY(), MaxX(), MaxY();  // extents of its rows
//     bool SweepScanline(AggScanlineP8& sl);   // next row with spans, or false
// and may offer void SeekScanline(int32_t y) (forward-only, as
// AggScanlineStorage does); the intersection then seeks it instead of
// sweeping the rows it would discard. AggRasterizer and AggScanlineStorage
// are sources.
//
// A target offers void Prepare() (once, before its first row) and
// void Render(const AggScanlineP8& row); AggScanlineStorage is one, span
// renderers are others.
//
// The sources are consumed (scan row and read cursor end wherever the run
// stopped); the three scanlines belong to the caller and are reset here for
// the sources' x ranges. Empty or disjoint sources end a run before the
// target is prepared, so it keeps its rows; otherwise it is prepared first.
// The cancel flag, a byte or null, is read once per row step; when set the
// run stops, and the target keeps the rows rendered so far. Nothing is
// reported beyond the scanlines' own width limit.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "PDF/Render/PDFAGG/AggScanlineP8.h"

namespace kzr { namespace PDF {

enum AggBoolOp : int
{
    BoolOr = 0,          // union
    BoolAnd = 1,         // intersection
    BoolXor = 2,         // linear exclusive or
    BoolXorSaddle = 3,   // 1 - (1 - a + ab)(1 - b + ab), in 8-bit steps
    BoolXorAbsDiff = 4,  // |a - b|
    BoolAMinusB = 5,     // first source minus second
    BoolBMinusA = 6,     // second source minus first
};

// The span combiners of the union walk.
enum class AggUniteCombiner
{
    Unite,
    Xor,
    XorSaddle,
    XorAbsDiff,
};

// Row level. Each helper starts with a span reset of the result; rows hold
// spans in ascending x. The result must have room for the union of the rows'
// pixels (a scanline reset for a range holding both rows).

// n pixels of span from x on: a solid span as one solid run, a span of covers
// from offset x - span.x; a span of length 0 adds nothing.
void AggAddSpanAA(const AggScanlineP8::span& span, int32_t x, uint32_t n, AggScanlineP8& result);
// Span reset of result, then a copy of every span of row (length 0 skipped),
// y copied.
void AggCopyScanline(const AggScanlineP8& row, AggScanlineP8& result);
void AggUniteScanlines(const AggScanlineP8& a, const AggScanlineP8& b, AggScanlineP8& result,
                       AggUniteCombiner combiner);
// Overlaps only: a * b >> 8, 255 for two full covers. A solid span of 255
// passes the other row's covers unchanged (200 stays 200), two solid spans
// give one solid run of the product (200 and 255 give 199). Every
// intersection with the clip, stored or painted, shading fills included,
// takes its covers from here.
void AggIntersectScanlines(const AggScanlineP8& a, const AggScanlineP8& b, AggScanlineP8& result);
// a minus b: parts of a outside b copied, overlaps a * (255 - b).
void AggSubtractScanlines(const AggScanlineP8& a, const AggScanlineP8& b, AggScanlineP8& result);
// The footprint row minus the band row (AggSubtractScanlines).
void AggSubtractRows(const AggScanlineP8& first, const AggScanlineP8& second, AggScanlineP8& result);
// second's covers over every overlap of a span of first with a span of
// second; first's covers are not used.
void AggMaskRow(const AggScanlineP8& first, const AggScanlineP8& second, AggScanlineP8& result);

// A copy of row into result (AggCopyScanline), rendered by the target.
template <class Target>
void AggAddSpansAndRender(const AggScanlineP8& row, AggScanlineP8& result, Target& target)
{
    AggCopyScanline(row, result);
    target.Render(result);
}

namespace AggCombine {

template <class S, class = void>
struct CanSeek : std::false_type
{
};
template <class S>
struct CanSeek<S, decltype(std::declval<S&>().SeekScanline(int32_t(0)), void())> : std::true_type
{
};

template <class S>
void SeekIfAble(S& source, int32_t y)
{
    if constexpr (CanSeek<S>::value) source.SeekScanline(y);
}

inline bool Cancelled(const uint8_t* cancel)
{
    // Another thread may set it while a run goes on.
    return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0;
}

// The intersection walk: only rows of equal y are combined.
template <class SourceA, class SourceB, class Target>
void IntersectShapes(SourceA& a, SourceB& b, AggScanlineP8& sla, AggScanlineP8& slb, AggScanlineP8& sl,
                     Target& target, const uint8_t* cancel)
{
    const bool fa = a.RewindScanlines();
    const bool fb = b.RewindScanlines();
    if (!fa || !fb) return;
    const int32_t x1 = a.MinX() > b.MinX() ? a.MinX() : b.MinX();
    const int32_t x2 = a.MaxX() < b.MaxX() ? a.MaxX() : b.MaxX();
    const int32_t y1 = a.MinY() > b.MinY() ? a.MinY() : b.MinY();
    const int32_t y2 = a.MaxY() < b.MaxY() ? a.MaxY() : b.MaxY();
    if (x1 > x2 || y1 > y2) return;
    sl.reset(x1, x2);
    sla.reset(a.MinX(), a.MaxX());
    slb.reset(b.MinX(), b.MaxX());
    if (!a.SweepScanline(sla) || !b.SweepScanline(slb)) return;
    target.Prepare();
    for (;;) {
        if (sla.y() >= slb.y()) {
            while (slb.y() < sla.y()) {
                SeekIfAble(b, sla.y());
                if (!b.SweepScanline(slb)) return;
            }
            if (sla.y() == slb.y()) {
                AggIntersectScanlines(sla, slb, sl);
                if (sl.num_spans()) {
                    sl.finalize(sla.y());
                    target.Render(sl);
                }
                if (!a.SweepScanline(sla) || !b.SweepScanline(slb)) return;
            }
            if (Cancelled(cancel)) return;
        } else {
            SeekIfAble(a, slb.y());
            if (!a.SweepScanline(sla)) return;
        }
    }
}

}  // namespace AggCombine

// Union and the exclusive ors: rows present in one source only are copied.
template <class SourceA, class SourceB, class Target>
void AggUniteShapes(SourceA& a, SourceB& b, AggScanlineP8& sla, AggScanlineP8& slb, AggScanlineP8& sl,
                    Target& target, const uint8_t* cancel, AggUniteCombiner combiner)
{
    bool fa = a.RewindScanlines();
    bool fb = b.RewindScanlines();
    if (!fa && !fb) return;
    int32_t x1, y1, x2, y2;
    if (fa && fb) {
        x1 = a.MinX() < b.MinX() ? a.MinX() : b.MinX();
        y1 = a.MinY() < b.MinY() ? a.MinY() : b.MinY();
        x2 = a.MaxX() > b.MaxX() ? a.MaxX() : b.MaxX();
        y2 = a.MaxY() > b.MaxY() ? a.MaxY() : b.MaxY();
    } else if (fa) {
        x1 = a.MinX(), y1 = a.MinY(), x2 = a.MaxX(), y2 = a.MaxY();
    } else {
        x1 = b.MinX(), y1 = b.MinY(), x2 = b.MaxX(), y2 = b.MaxY();
    }
    if (x1 > x2 || y1 > y2) return;
    target.Prepare();
    sl.reset(x1, x2);
    if (fa) {
        sla.reset(a.MinX(), a.MaxX());
        fa = a.SweepScanline(sla);
    }
    if (fb) {
        slb.reset(b.MinX(), b.MaxX());
        fb = b.SweepScanline(slb);
    }
    while (fa || fb) {
        if (fa && fb && sla.y() == slb.y()) {
            AggUniteScanlines(sla, slb, sl, combiner);
            if (sl.num_spans()) {
                sl.finalize(sla.y());
                target.Render(sl);
            }
            fa = a.SweepScanline(sla);
            fb = b.SweepScanline(slb);
        } else if (fa && (!fb || sla.y() < slb.y())) {
            AggAddSpansAndRender(sla, sl, target);
            fa = a.SweepScanline(sla);
        } else {
            AggAddSpansAndRender(slb, sl, target);
            fb = b.SweepScanline(slb);
        }
        if (AggCombine::Cancelled(cancel)) return;
    }
}

// a minus b, a the master: rows of b without a row of a are dropped.
template <class SourceA, class SourceB, class Target>
void AggSubtractShapes(SourceA& a, SourceB& b, AggScanlineP8& sla, AggScanlineP8& slb, AggScanlineP8& sl,
                       Target& target, const uint8_t* cancel)
{
    if (!a.RewindScanlines()) return;
    bool fb = b.RewindScanlines();
    sl.reset(a.MinX(), a.MaxX());
    sla.reset(a.MinX(), a.MaxX());
    // An empty b has no x range to size its scanline by.
    if (fb) slb.reset(b.MinX(), b.MaxX());
    if (!a.SweepScanline(sla)) return;
    if (fb) fb = b.SweepScanline(slb);
    target.Prepare();
    for (;;) {
        while (fb && slb.y() < sla.y()) {
            if (AggCombine::Cancelled(cancel)) return;
            fb = b.SweepScanline(slb);
        }
        if (fb && slb.y() == sla.y()) {
            AggSubtractScanlines(sla, slb, sl);
            if (sl.num_spans()) {
                sl.finalize(sla.y());
                target.Render(sl);
            }
        } else {
            AggAddSpansAndRender(sla, sl, target);
        }
        if (AggCombine::Cancelled(cancel)) return;
        if (!a.SweepScanline(sla)) return;
    }
}

// The driver: op is an AggBoolOp; any other code does nothing. BoolBMinusA
// subtracts with the sources and their scanlines swapped.
template <class SourceA, class SourceB, class Target>
void AggCombineShapes(int op, SourceA& a, SourceB& b, AggScanlineP8& sla, AggScanlineP8& slb,
                      AggScanlineP8& sl, Target& target, const uint8_t* cancel)
{
    switch (op) {
    case BoolOr:
        AggUniteShapes(a, b, sla, slb, sl, target, cancel, AggUniteCombiner::Unite);
        break;
    case BoolAnd:
        AggCombine::IntersectShapes(a, b, sla, slb, sl, target, cancel);
        break;
    case BoolXor:
        AggUniteShapes(a, b, sla, slb, sl, target, cancel, AggUniteCombiner::Xor);
        break;
    case BoolXorSaddle:
        AggUniteShapes(a, b, sla, slb, sl, target, cancel, AggUniteCombiner::XorSaddle);
        break;
    case BoolXorAbsDiff:
        AggUniteShapes(a, b, sla, slb, sl, target, cancel, AggUniteCombiner::XorAbsDiff);
        break;
    case BoolAMinusB:
        AggSubtractShapes(a, b, sla, slb, sl, target, cancel);
        break;
    case BoolBMinusA:
        AggSubtractShapes(b, a, slb, sla, sl, target, cancel);
        break;
    default:
        break;
    }
}

}}  // namespace kzr::PDF
