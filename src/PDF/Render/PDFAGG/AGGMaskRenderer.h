#pragma once
// The image-slice renderer of image masks under any matrix: each slice's
// device quadrilateral is rasterised by the coverage state (seams between
// slices painted once, only the image's outline anti-aliased), and its
// pixels are sampled from the slice's gray bytes under the inverse of the
// plane's matrix, nearest, bilinear (blending two mip levels when the slice
// carries both and is drawn smaller than its first plane) or filtered, and
// blended into the one-byte mask target with the coverage.
//
// One worker owns a renderer at a time; the target is shared by the workers,
// whose slices' edge kinds keep them apart. Nothing is reported: a slice
// without cells, or without a usable 8-bit first plane, paints nothing.

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/AggRenderState.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/MaskImageSpans.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

namespace kzr::PDF::ImageSliceRenderers {

class AGGMaskRenderer final : public ImageSliceRenderer
{
public:
    // Sampling flags: nearest pixel; anti-aliased outline (always set);
    // filtered resampling. Neither 1 nor 4 samples bilinearly.
    static constexpr UInt32 kSampleNearest = 0x1;
    static constexpr UInt32 kAntiAliased = 0x2;
    static constexpr UInt32 kSampleFiltered = 0x4;

    AGGMaskRenderer();
    // A copy gets its own coverage state, scanline and pair buffer, set up
    // again from the copied flags, target and image outline.
    AGGMaskRenderer(const AGGMaskRenderer& other);
    AGGMaskRenderer& operator=(const AGGMaskRenderer& other);
    ~AGGMaskRenderer() override = default;

    // The sampling flags, the mask buffer and the image outline: the unit
    // square's corners (0,1), (1,1), (1,0), (0,0) in device space. The
    // coverage state is limited to the buffer. A target that is not one
    // 8-bit channel is painted nothing.
    void Setup(UInt32 sampling_flags, const ImageRenderState::MaskTarget& target, const double corners[8]);

    UInt32 SamplingFlags() const { return m_flags; }

    // Paints the slice within its quadrilateral (x0, y0 .. x3, y3) with its
    // edge kinds. Always 1.
    Int32 RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edge_kinds[4]) override;

private:
    void SetupCoverage();

    UInt32 m_flags = kAntiAliased;
    AggRenderState m_state;
    MaskSpanBuffer m_pairs;
    AggScanlineP8 m_sl;
    ImageRenderState::MaskTarget m_target;
    double m_corners[8] = {};
    RenderingBuffer m_gray;  // the target's bytes
    // The renderer base takes its box from a pixel format; this one only
    // carries the target's size and is never written through.
    RenderingBuffer m_box_rbuf;
    PixFmt m_box_pixf;
    RendererBase m_ren;
};

}  // namespace kzr::PDF::ImageSliceRenderers
