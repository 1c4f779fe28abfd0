#pragma once
// Fills painted from a finished bitmap under a clip path: resampled
// tiling-pattern cells (PatternBilinearSpan), bitmaps copied at a
// whole-pixel offset (OffsetCopySpan) and the pass over the separation
// planes (SeparationPlanesSpan). The clip's stored coverage (first source,
// the one the intersection seeks) and the fill rasteriser's (second) are
// combined row by row by AggCombineShapes (AggCombineShapes.h), every
// result row painted through an AggScanlineRenderer functor
// (AggSpanSources.h).
//
// The twelve functors below are the kinds of this set: each source
// anti-aliased (the combined covers) or aliased (every pixel of the
// combined spans at full cover), through a list of boxes or one box. Their
// drivers are compiled once, here. None of these sources needs preparing.
// The fills pass BoolAnd; an operation code above 6 does nothing. The
// cancel flag (or null) is read between rows; the rows painted before it
// was set stay.

#include <cstdint>

#include "PDF/Render/PDFAGG/AggClippedSpanDrivers.h"
#include "PDF/Render/PDFAGG/PatternBilinearSpan.h"

namespace kzr { namespace PDF {

// The kinds: (functor, renderer, source, anti-aliased).
#define KZR_AGG_CLIPPED_COPY_KINDS(X)                                                                             \
    X(AggPatternMClipAA, RendererMClip, PatternBilinearSpan, true)                                                \
    X(AggPatternMClipBin, RendererMClip, PatternBilinearSpan, false)                                              \
    X(AggPatternBoxAA, RendererBase, PatternBilinearSpan, true)                                                   \
    X(AggPatternBoxBin, RendererBase, PatternBilinearSpan, false)                                                 \
    X(AggOffsetCopyMClipAA, RendererMClip, OffsetCopySpan, true)                                                  \
    X(AggOffsetCopyMClipBin, RendererMClip, OffsetCopySpan, false)                                                \
    X(AggOffsetCopyBoxAA, RendererBase, OffsetCopySpan, true)                                                     \
    X(AggOffsetCopyBoxBin, RendererBase, OffsetCopySpan, false)                                                   \
    X(AggSeparationMClipAA, RendererMClip, SeparationPlanesSpan, true)                                            \
    X(AggSeparationMClipBin, RendererMClip, SeparationPlanesSpan, false)                                          \
    X(AggSeparationBoxAA, RendererBase, SeparationPlanesSpan, true)                                               \
    X(AggSeparationBoxBin, RendererBase, SeparationPlanesSpan, false)
#define KZR_AGG_CLIPPED_COPY_ALIAS(Functor, Renderer, Source, kAA) \
    using Functor = AggScanlineRenderer<Renderer, Source, kAA>;
KZR_AGG_CLIPPED_COPY_KINDS(KZR_AGG_CLIPPED_COPY_ALIAS)
#undef KZR_AGG_CLIPPED_COPY_ALIAS
// The driver of one kind, declared here and compiled in the source.
#define KZR_AGG_CLIPPED_COPY_DRIVER(Functor, Renderer, Source, kAA) KZR_AGG_CLIPPED_SPAN_DRIVER(Functor)
#define KZR_AGG_CLIPPED_COPY_EXTERN(Functor, Renderer, Source, kAA) extern KZR_AGG_CLIPPED_SPAN_DRIVER(Functor)
KZR_AGG_CLIPPED_COPY_KINDS(KZR_AGG_CLIPPED_COPY_EXTERN)
#undef KZR_AGG_CLIPPED_COPY_EXTERN

}}  // namespace kzr::PDF
