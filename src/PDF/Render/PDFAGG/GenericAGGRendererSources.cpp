// The slice walk of the transformed-image renderer: the slice's coverage is
// loaded, one of four samplings is chosen from the flags and planes, and
// its span source is built on the stack over the slice's rows and rendered
// through RenderSpans.
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"

#include "PDF/Color/ColorLookupTable.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/ImageScanlineRenderers.h"
#include "PDF/Render/PDFAGG/ImageSpanGenerators.h"
#include "PDF/Render/PDFAGG/NColorMipSpan.h"

namespace kzr { namespace PDF { namespace ImageSliceRenderers {

namespace {

// The rows the conversion stage hands over hold one byte per sample.
void AttachPlane(tNColorAccessor& accessor, const SourceBitmap& p)
{
    accessor.Attach(p.mp_rows, int32_t(p.m_width), int32_t(p.m_rows), int32_t(p.m_channels), int64_t(p.m_stride));
}

// One plane sampled along runs by the linear interpolator: its reader, its
// device-to-plane mapping and the interpolator stepping over it. The
// interpolator points into the view, so the view stays where it is built.
struct LinearPlane
{
    AggTransAffine inverse;
    tNColorAccessor accessor;
    tLinearInterpolator interpolator;

    explicit LinearPlane(const SourceBitmap& p) : inverse(GenericAGGRenderer::InverseMatrix(p))
    {
        AttachPlane(accessor, p);
        interpolator.matrix = &inverse;
        GenericAGGRenderer::InterpolatorSteps(inverse, p.m_image_width, interpolator.dx, interpolator.dy);
    }
    LinearPlane(const LinearPlane&) = delete;
    LinearPlane& operator=(const LinearPlane&) = delete;

    template <class Span>
    void Bind(Span& span)
    {
        span.accessor = &accessor;
        span.interpolator = &interpolator;
    }
};

// One plane sampled through the filter footprint: reader, mapping and the
// resampler (interpolator, bilinear filter of radius 1, scale limit, blur).
struct ResamplePlane
{
    AggTransAffine inverse;
    tNColorAccessor accessor;
    SpanImageResample resample;

    explicit ResamplePlane(const SourceBitmap& p) : inverse(GenericAGGRenderer::InverseMatrix(p)), resample(inverse)
    {
        AttachPlane(accessor, p);
        GenericAGGRenderer::FillBilinearFilter(resample.Filter());
        resample.SetScaleLimit(GenericAGGRenderer::kResampleScaleLimit);
        resample.SetBlur(GenericAGGRenderer::kResampleBlur, GenericAGGRenderer::kResampleBlur);
        resample.SetFilterOffset(0.5, 0.5);
    }
    ResamplePlane(const ResamplePlane&) = delete;
    ResamplePlane& operator=(const ResamplePlane&) = delete;

    template <class Span>
    void Bind(Span& span)
    {
        span.accessor = &accessor;
        span.resample = &resample;
    }
};

// Slices already in the destination's layout: its colour channels, its
// separate colorants (none when negative) and the plane's alpha byte.
template <class Span>
void SetLayout(Span& span, const PixFmt& pf, const SourceBitmap& p)
{
    span.has_alpha = (p.m_format & SourceBitmap::kFormatHasAlpha) != 0;
    span.n = int32_t(pf.m_num_channels);
    span.N = pf.m_spot_count < 0 ? 0 : pf.m_spot_count;
}

// The lookup of one-channel slices: an entry per byte value in the
// destination's channels, filled when first sampled; with separate
// colorants the samples are tints and no entry is made.
struct Lookup
{
    Color::ColorLookupTable table;

    Lookup(const ColorSpace& cs, const PixFmt& pf) : table(&cs, int(pf.m_num_channels))
    {
        table.SetNColorMode(pf.m_spot_count > 0);
    }
};

void RenderNearest(GenericAGGRenderer& r, const ImageSlice& slice, const ColorSpace& cs)
{
    LinearPlane plane(slice.m_plane0);
    if (GenericAGGRenderer::IsOneChannel(slice)) {
        Lookup lookup(cs, r.GetPixFmt());
        tGrayLookupNearestSpan span;
        plane.Bind(span);
        span.table = &lookup.table;
        r.RenderSpans(span);
    } else {
        tNColorNearestSpan span;
        plane.Bind(span);
        SetLayout(span, r.GetPixFmt(), slice.m_plane0);
        r.RenderSpans(span);
    }
}

void RenderResampled(GenericAGGRenderer& r, const ImageSlice& slice, const ColorSpace& cs)
{
    ResamplePlane plane(slice.m_plane0);
    if (GenericAGGRenderer::IsOneChannel(slice)) {
        Lookup lookup(cs, r.GetPixFmt());
        tGrayLookupResampleSpan span;
        plane.Bind(span);
        span.table = &lookup.table;
        r.RenderSpans(span, &plane.resample);
    } else {
        tNColorResampleSpan span;
        plane.Bind(span);
        SetLayout(span, r.GetPixFmt(), slice.m_plane0);
        r.RenderSpans(span, &plane.resample);
    }
}

void RenderBilinear(GenericAGGRenderer& r, const ImageSlice& slice, const ColorSpace& cs)
{
    LinearPlane plane(slice.m_plane0);
    if (GenericAGGRenderer::IsOneChannel(slice)) {
        Lookup lookup(cs, r.GetPixFmt());
        tGrayLookupBilinearSpan span;
        plane.Bind(span);
        span.table = &lookup.table;
        r.RenderSpans(span);
    } else {
        tNColorBilinearSpan span;
        plane.Bind(span);
        SetLayout(span, r.GetPixFmt(), slice.m_plane0);
        span.direct = false;
        r.RenderSpans(span);
    }
}

void RenderMipPair(GenericAGGRenderer& r, const ImageSlice& slice, const ColorSpace& cs)
{
    LinearPlane fine(slice.m_plane0);
    LinearPlane coarse(slice.m_plane1);
    const PixFmt& pf = r.GetPixFmt();
    const UInt32 bytes = GenericAGGRenderer::MipByteCount(pf);
    const int32_t weight = GenericAGGRenderer::MipWeight(slice.m_blend_weight);
    if (GenericAGGRenderer::IsOneChannel(slice)) {
        // Each level has its own lookup, filled as its indices appear.
        Lookup lookup_a(cs, pf), lookup_b(cs, pf);
        tGrayLookupBilinearSpan a, b;
        fine.Bind(a);
        coarse.Bind(b);
        a.table = &lookup_a.table;
        b.table = &lookup_b.table;
        tNColorMipSpan<tGrayLookupBilinearSpan> mip(a, b, bytes, weight);
        r.RenderSpans(mip);
    } else {
        tNColorBilinearSpan a, b;
        fine.Bind(a);
        coarse.Bind(b);
        SetLayout(a, pf, slice.m_plane0);
        SetLayout(b, pf, slice.m_plane1);
        a.direct = b.direct = false;
        tNColorMipSpan<tNColorBilinearSpan> mip(a, b, bytes, weight);
        r.RenderSpans(mip);
    }
}

}  // namespace

Int32 GenericAGGRenderer::RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edge_kinds[4])
{
    AggRenderState::Quad q;
    for (int i = 0; i < 4; ++i) {
        q.x[i] = quad[2 * i];
        q.y[i] = quad[2 * i + 1];
    }
    m_state.SetSliceQuad(q, edge_kinds);
    m_pixf.UpdateFastRowMode(true);
    const ColorSpace no_space;
    const ColorSpace& cs = mp_cs ? *mp_cs : no_space;
    switch (ChooseSamplingKind(m_sampling_flags, slice)) {
    case SamplingKind::e_nearest:
        RenderNearest(*this, slice, cs);
        break;
    case SamplingKind::e_area_resample:
        RenderResampled(*this, slice, cs);
        break;
    case SamplingKind::e_mip_pair:
        RenderMipPair(*this, slice, cs);
        break;
    case SamplingKind::e_bilinear:
        RenderBilinear(*this, slice, cs);
        break;
    }
    return 1;
}

}}}  // namespace kzr::PDF::ImageSliceRenderers
