#pragma once
// The render-one-scanline steps of span sources and their builds on the
// image span generators.
//
// AggRenderScanlineAA blends each span of a packed row with the row's covers
// (a solid span with its one cover), AggRenderScanlineBin at full cover
// whatever the covers. The source makes the colours of every span, also of a
// row outside the renderer's box, which then paints nothing. The
// image-slice renderers paint through the six anti-aliased builds on
// RendererBase declared below, compiled once with their generators.

#include <cstdint>

#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/ImageSpanGenerators.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RendererBase.h"

namespace kzr { namespace PDF {

// The colours of one span: grows to a multiple of 256 records when a span
// is longer than any before, never shrinks, keeps nothing across growth.
using AggSpanAllocator = SpanBuffer<NColor>;

template <class Source>
void AggRenderScanlineBin(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc, Source& source)
{
    AggRenderScanlineAliased(sl, ren, alloc, source);
}

// The image builds.
void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tGrayLookupNearestSpan& source);
void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tNColorNearestSpan& source);
void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tGrayLookupResampleSpan& source);
void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tNColorResampleSpan& source);
void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tGrayLookupBilinearSpan& source);
void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tNColorBilinearSpan& source);

}}  // namespace kzr::PDF
