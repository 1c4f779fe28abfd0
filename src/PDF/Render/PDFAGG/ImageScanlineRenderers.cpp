/*
 * Each overload forwards its row, renderer and span allocator unchanged to the shared scanline
 * template, instantiated for one span source type. Callers pick the build by the static type of
 * the source they pass, so the generator's calls are bound at compile time.
 */
#include "PDF/Render/PDFAGG/ImageScanlineRenderers.h"

namespace kzr { namespace PDF {

// Each build instantiates the one step with its generator, so the
// generator's per-pixel work is compiled here once.

void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tGrayLookupNearestSpan& source)
{
    // The explicit template argument is needed: without it, overload resolution prefers the
    // non-template function on an equal match, and this overload would call itself without end.
    // The same holds for the five below.
    AggRenderScanlineAA<tGrayLookupNearestSpan>(sl, ren, alloc, source);
}

void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tNColorNearestSpan& source)
{
    AggRenderScanlineAA<tNColorNearestSpan>(sl, ren, alloc, source);
}

void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tGrayLookupResampleSpan& source)
{
    AggRenderScanlineAA<tGrayLookupResampleSpan>(sl, ren, alloc, source);
}

void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tNColorResampleSpan& source)
{
    AggRenderScanlineAA<tNColorResampleSpan>(sl, ren, alloc, source);
}

void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tGrayLookupBilinearSpan& source)
{
    AggRenderScanlineAA<tGrayLookupBilinearSpan>(sl, ren, alloc, source);
}

void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, AggSpanAllocator& alloc,
                         tNColorBilinearSpan& source)
{
    AggRenderScanlineAA<tNColorBilinearSpan>(sl, ren, alloc, source);
}

}}  // namespace kzr::PDF
