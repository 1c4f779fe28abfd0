#pragma once
// The image-slice renderer for images under any affine matrix (render kinds
// 4 and 5). A slice's device quadrilateral becomes coverage rows inside the
// image outline (AggRenderState), a span source samples the slice's rows
// through the inverse of its plane matrix, and each row, cut by the clip's
// stored scanlines when there are any, is blended into the page through the
// renderer's own pixel-format copy.
//
// One renderer per pipeline worker: everything a slice writes (coverage
// state, scanlines, span buffer, pixel format, clip-mask copy) belongs to
// the renderer; workers share only the page rows and the image's colour
// space. Seams between slices are painted by exactly one slice (the edge
// kinds). Nothing is reported; a degenerate slice, one outside the outline,
// an empty clip mask or one beside the slice paint nothing. Allocation
// failures while growing a buffer propagate.

#include <cstdint>
#include <memory>

#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggImageFilterLut.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"
#include "PDF/Render/PDFAGG/AggRenderState.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/SpanImageResample.h"

namespace kzr { namespace PDF {

namespace ImageSliceRenderers {

class GenericAGGRenderer : public ImageSliceRenderer
{
public:
    // The renderer's sampling flags (the factory's sampling word).
    static constexpr UInt32 kNearest = 0x1;
    static constexpr UInt32 kAntiAliased = 0x2;
    static constexpr UInt32 kAreaResample = 0x4;
    static constexpr UInt32 kOwnerMap = 0x8;

    // How a slice is sampled, chosen per slice from the flags and planes.
    enum class SamplingKind
    {
        e_nearest,
        e_area_resample,
        e_mip_pair,
        e_bilinear,
    };

    // Scale limit and blur of the area-resampling source.
    static constexpr double kResampleScaleLimit = 200.0;
    static constexpr double kResampleBlur = 1.0;

    GenericAGGRenderer();
    // A fresh coverage state, scanline and span buffer; the pixel format
    // copied (the renderer base on the copy), the clip mask deep-copied, and
    // the coverage set up again from the copied clip box and corners.
    GenericAGGRenderer(const GenericAGGRenderer& other);
    // The same onto an existing renderer, which keeps its grown buffers;
    // without a clip mask in other the own copy is dropped.
    GenericAGGRenderer& operator=(const GenericAGGRenderer& other);
    ~GenericAGGRenderer() override;

    // Sets the renderer up for one image: sampling flags, colour space
    // (borrowed, may be null), a copy of the page's pixel format, the
    // device clip box (x1, y1, x2, y2), the image outline's corners (start
    // and end of the first row, end and start of the last) and a copy of
    // the clip's stored scanlines (null: no clip path), then the coverage
    // state (SetUpCoverage).
    void SetImage(UInt32 sampling_flags, const ColorSpace* cs, const PixFmt& pixf, const double clip_box[4],
                  const double corners[8], const AggScanlineStorage* clip_mask);
    // The coverage state's integer box from the clip box (x1, y1 truncated
    // toward zero, x2, y2 moved away from zero) and the image outline from
    // the corners.
    void SetUpCoverage();

    void ReleaseImage() override;
    // Always 1.
    Int32 RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edge_kinds[4]) override;

    // Renders the coverage the render state holds now (rewound here) with
    // the source, through the clip mask when there is one. A preparer (the
    // resampling sources' SpanImageResample) is prepared once, when the
    // first rows of both sides were obtained; a call that ends before that
    // leaves it unprepared.
    template <class Source, class Preparer = SpanImageResample>
    void RenderSpans(Source& source, Preparer* preparer = nullptr);

    // Slice-independent pieces of the set-up.
    static SamplingKind ChooseSamplingKind(UInt32 sampling_flags, const ImageSlice& slice);
    // Plane 0 has one channel: gray levels or indices through a lookup.
    static bool IsOneChannel(const ImageSlice& slice) { return slice.m_plane0.m_channels == 1; }
    // The device-to-plane mapping: the inverse of the plane's slice matrix.
    static AggTransAffine InverseMatrix(const SourceBitmap& plane);
    // The per-pixel steps of the linear interpolators in 1/256 pixel over
    // the image width n (both 1 when n is 0).
    static void InterpolatorSteps(const AggTransAffine& inverse, Int32 image_width, double& dx, double& dy);
    // Plane 0's weight against plane 1: 0 .. 255.
    static Int32 MipWeight(float blend_weight);
    // The bytes of a record the mip blend mixes.
    static UInt32 MipByteCount(const PixFmt& pixf);
    // The bilinear filter of radius 1 at 1/256-pixel steps, normalised.
    static void FillBilinearFilter(AggImageFilterLut& lut);

    UInt32 SamplingFlags() const { return m_sampling_flags; }
    const ColorSpace* GetColorSpace() const { return mp_cs; }
    AggRenderState& RenderState() { return m_state; }
    PixFmt& GetPixFmt() { return m_pixf; }
    RendererBase& Renderer() { return m_ren; }
    SpanColorAllocator& SpanColours() { return m_alloc; }
    const AggScanlineStorage* ClipMask() const { return mp_clip_mask.get(); }
    const double* ClipBox() const { return m_clip_box; }
    const double* Corners() const { return m_corners; }

private:
    // The slice's coverage as a source of the combine-shapes driver.
    struct SliceCoverage
    {
        AggRenderState& state;
        bool RewindScanlines() { return state.RewindAll(); }
        int32_t MinX() const { return state.Slice().MinX(); }
        int32_t MinY() const { return state.Slice().MinY(); }
        int32_t MaxX() const { return state.Slice().MaxX(); }
        int32_t MaxY() const { return state.Slice().MaxY(); }
        bool SweepScanline(AggScanlineP8& sl) { return state.SweepSlice(sl); }
    };
    // Rows of the driver painted with the anti-aliased step.
    template <class Source, class Preparer>
    struct SpanTarget
    {
        RendererBase& ren;
        SpanColorAllocator& alloc;
        Source& source;
        Preparer* preparer;
        void Prepare()
        {
            if (preparer) preparer->Prepare();
        }
        void Render(const AggScanlineP8& sl) { AggRenderScanlineAA(sl, ren, alloc, source); }
    };

    void AttachRenderer();

    UInt32 m_sampling_flags = kAntiAliased;
    const ColorSpace* mp_cs = nullptr;
    AggRenderState m_state;
    AggScanlineP8 m_sl;
    SpanColorAllocator m_alloc;
    PixFmt m_pixf;
    RendererBase m_ren;
    double m_clip_box[4] = {0, 0, 0, 0};
    double m_corners[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::unique_ptr<AggScanlineStorage> mp_clip_mask;
};

template <class Source, class Preparer>
void GenericAGGRenderer::RenderSpans(Source& source, Preparer* preparer)
{
    SpanTarget<Source, Preparer> target{m_ren, m_alloc, source, preparer};
    if (mp_clip_mask) {
        // The clip storage seeks to the slice rows; working rows of the call.
        SliceCoverage slice{m_state};
        AggScanlineP8 result;
        AggScanlineP8 clip_row;
        AggCombineShapes(BoolAnd, *mp_clip_mask, slice, clip_row, m_sl, result, target, nullptr);
        return;
    }
    if (!m_state.RewindAll()) return;
    m_sl.reset(m_state.Slice().MinX(), m_state.Slice().MaxX());
    target.Prepare();
    while (m_state.SweepSlice(m_sl)) target.Render(m_sl);
}

}  // namespace ImageSliceRenderers
}}  // namespace kzr::PDF
