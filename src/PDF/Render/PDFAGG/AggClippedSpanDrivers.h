#pragma once
// Gouraud-shaded triangles and one-colour areas of shadings painted under a
// clip path: the clip's stored coverage (first source, the one the
// intersection seeks) and the rasteriser's (second) combined row by row by
// AggCombineShapes (AggCombineShapes.h), every result row painted through an
// AggScanlineRenderer functor (AggSpanSources.h).
//
// The eight functors below are the kinds of this set: Gouraud or solid,
// anti-aliased (the combined covers) or aliased (every pixel of the
// combined spans at full cover), through a list of boxes or one box. Their
// drivers are compiled once, here. A Gouraud functor prepares its triangle
// once per run, where the driver prepares its target; a run that ends
// before that (an empty source, disjoint extents in the intersection)
// leaves the triangle unprepared and paints nothing. The shading code
// passes BoolAnd; an operation code above 6 does nothing. The cancel flag
// (or null) is read between rows; the rows painted before it was set stay.

#include <cstdint>

#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/AggSpanSources.h"

namespace kzr { namespace PDF {

using AggGouraudMClipAA = AggScanlineRenderer<RendererMClip, AggSpanGouraud, true>;
using AggGouraudMClipBin = AggScanlineRenderer<RendererMClip, AggSpanGouraud, false>;
using AggGouraudBoxAA = AggScanlineRenderer<RendererBase, AggSpanGouraud, true>;
using AggGouraudBoxBin = AggScanlineRenderer<RendererBase, AggSpanGouraud, false>;
using AggSolidSpanMClipAA = AggScanlineRenderer<RendererMClip, AggSpanSolid, true>;
using AggSolidSpanMClipBin = AggScanlineRenderer<RendererMClip, AggSpanSolid, false>;
using AggSolidSpanBoxAA = AggScanlineRenderer<RendererBase, AggSpanSolid, true>;
using AggSolidSpanBoxBin = AggScanlineRenderer<RendererBase, AggSpanSolid, false>;

// The driver of one functor kind, declared here and compiled in the source.
#define KZR_AGG_CLIPPED_SPAN_DRIVER(Functor)                                                                      \
    template void AggCombineShapes<AggScanlineStorage, AggRasterizer, Functor>(                                 \
        int, AggScanlineStorage&, AggRasterizer&, AggScanlineP8&, AggScanlineP8&, AggScanlineP8&, Functor&,     \
        const uint8_t*);
#define KZR_AGG_CLIPPED_SPAN_KINDS(X)                                                                             \
    X(AggGouraudMClipAA)                                                                                          \
    X(AggGouraudMClipBin)                                                                                         \
    X(AggGouraudBoxAA)                                                                                            \
    X(AggGouraudBoxBin)                                                                                           \
    X(AggSolidSpanMClipAA)                                                                                        \
    X(AggSolidSpanMClipBin)                                                                                       \
    X(AggSolidSpanBoxAA)                                                                                          \
    X(AggSolidSpanBoxBin)
#define KZR_AGG_CLIPPED_SPAN_EXTERN(Functor) extern KZR_AGG_CLIPPED_SPAN_DRIVER(Functor)
KZR_AGG_CLIPPED_SPAN_KINDS(KZR_AGG_CLIPPED_SPAN_EXTERN)
#undef KZR_AGG_CLIPPED_SPAN_EXTERN

}}  // namespace kzr::PDF
