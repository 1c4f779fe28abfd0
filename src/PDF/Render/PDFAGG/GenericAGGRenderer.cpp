// The renderer's set-up, copies and the slice-independent helpers; the
// span sources of each sampling kind are built in
// GenericAGGRendererSources.cpp.
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"

#include <cmath>

#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF { namespace ImageSliceRenderers {

namespace {

// x1, y1 toward zero, x2, y2 away from it, as whole numbers.
double TowardZero(double v) { return std::trunc(v); }
// Mirrors the ceiling for negative values: 3.2 gives 4 and -3.2 gives -4, while whole numbers stay
// as they are.
double AwayFromZero(double v) { return v < 0 ? -std::ceil(-v) : std::ceil(v); }

}  // namespace

GenericAGGRenderer::GenericAGGRenderer() { AttachRenderer(); }

// Coverage state, scanline, span buffer and renderer base start out default-constructed instead of
// copied. The body then ties the base to this object's own pixel format and rebuilds the coverage,
// so nothing here paints through other's m_pixf.
GenericAGGRenderer::GenericAGGRenderer(const GenericAGGRenderer& other)
    : ImageSliceRenderer(other),
      m_sampling_flags(other.m_sampling_flags),
      mp_cs(other.mp_cs),
      m_pixf(other.m_pixf),
      mp_clip_mask(other.mp_clip_mask ? other.mp_clip_mask->Clone() : nullptr)
{
    for (int i = 0; i < 4; ++i) m_clip_box[i] = other.m_clip_box[i];
    for (int i = 0; i < 8; ++i) m_corners[i] = other.m_corners[i];
    AttachRenderer();
    SetUpCoverage();
}

GenericAGGRenderer& GenericAGGRenderer::operator=(const GenericAGGRenderer& other)
{
    if (this == &other) return *this;
    m_sampling_flags = other.m_sampling_flags;
    mp_cs = other.mp_cs;
    m_pixf = other.m_pixf;
    for (int i = 0; i < 4; ++i) m_clip_box[i] = other.m_clip_box[i];
    for (int i = 0; i < 8; ++i) m_corners[i] = other.m_corners[i];
    // Clone gives this renderer a mask of its own, and the assignment frees the one held before.
    mp_clip_mask = other.mp_clip_mask ? other.mp_clip_mask->Clone() : nullptr;
    AttachRenderer();
    SetUpCoverage();
    return *this;
}

GenericAGGRenderer::~GenericAGGRenderer() = default;

// Called once m_pixf has its value, since the base takes its pixel limits from that bitmap.
void GenericAGGRenderer::AttachRenderer()
{
    // Columns 0 .. width - 1, rows 0 .. height - 1 of the copy's bitmap.
    m_ren.Attach(m_pixf);
}

void GenericAGGRenderer::SetImage(UInt32 sampling_flags, const ColorSpace* cs, const PixFmt& pixf,
                                  const double clip_box[4], const double corners[8],
                                  const AggScanlineStorage* clip_mask)
{
    m_sampling_flags = sampling_flags;
    mp_cs = cs;
    m_pixf = pixf;
    for (int i = 0; i < 4; ++i) m_clip_box[i] = clip_box[i];
    for (int i = 0; i < 8; ++i) m_corners[i] = corners[i];
    if (clip_mask)
        mp_clip_mask = clip_mask->Clone();
    else
        mp_clip_mask.reset();
    // Both calls read fields set above: the first needs the new m_pixf, the second the new clip
    // box and corners.
    AttachRenderer();
    SetUpCoverage();
}

void GenericAGGRenderer::SetUpCoverage()
{
    // For positive coordinates this rounds outward and keeps partly covered border pixels: 10.7 to
    // 20.2 becomes 10 to 21.
    m_state.SetClipBox(TowardZero(m_clip_box[0]), TowardZero(m_clip_box[1]), AwayFromZero(m_clip_box[2]),
                       AwayFromZero(m_clip_box[3]));
    AggRenderState::Quad outline;
    for (int i = 0; i < 4; ++i) {
        // Coordinates are interleaved, so corner 2 comes from elements 4 and 5.
        outline.x[i] = m_corners[2 * i];
        outline.y[i] = m_corners[2 * i + 1];
    }
    m_state.SetClipQuad(outline);
}

void GenericAGGRenderer::ReleaseImage()
{
    // The colour space is borrowed, so only the pointer is dropped, whereas the cloned mask is
    // freed. RenderSlice would now run with a default ColorSpace and no clip mask until SetImage
    // is called again.
    mp_cs = nullptr;
    mp_clip_mask.reset();
}

GenericAGGRenderer::SamplingKind GenericAGGRenderer::ChooseSamplingKind(UInt32 sampling_flags,
                                                                        const ImageSlice& slice)
{
    // The order of the tests decides: with both bits set (0x5) nearest wins, and the planes count
    // only when neither is set.
    if (sampling_flags & kNearest) return SamplingKind::e_nearest;
    if (sampling_flags & kAreaResample) return SamplingKind::e_area_resample;
    const SourceBitmap& p0 = slice.m_plane0;
    const SourceBitmap& p1 = slice.m_plane1;
    const bool usable0 = !p0.IsEmpty() && p0.IsUsable();
    const bool usable1 = !p1.IsEmpty() && p1.IsUsable();
    return usable0 && usable1 ? SamplingKind::e_mip_pair : SamplingKind::e_bilinear;
}

AggTransAffine GenericAGGRenderer::InverseMatrix(const SourceBitmap& plane)
{
    const double* m = plane.m_matrix;
    AggTransAffine t(m[0], m[1], m[2], m[3], m[4], m[5]);
    t.Invert();
    return t;
}

void GenericAGGRenderer::InterpolatorSteps(const AggTransAffine& inv, Int32 image_width, double& dx, double& dy)
{
    // Avoids dividing by a zero width. Otherwise the steps come to about 256 times sx and shy: sx
    // 0.5, tx 0 and n 100 give dx = 12800 / 100 = 128, half a source pixel.
    if (image_width == 0) {
        dx = dy = 1.0;
        return;
    }
    const double n = image_width;
    // One image row's run mapped and divided back: the step of one device
    // pixel along x, as the interpolators accumulate it.
    dx = ((inv.sx * n + inv.tx) * 256.0 - inv.tx * 256.0) / n;
    dy = ((inv.shy * n + inv.ty) * 256.0 - inv.ty * 256.0) / n;
}

Int32 GenericAGGRenderer::MipWeight(float blend_weight)
{
    // The limits are tested before the integer conversion, which is undefined for values out of
    // range. 1.0 goes on to 255.5 and is cut to 255; 0.5 gives 127.75, hence 127.
    if (blend_weight > 1.0f) return 255;
    if (blend_weight < 0.0f) return 0;
    // NaN passes both tests: it counts as 0.
    const double w = double(blend_weight) * 255.5;
    return w >= 0 ? Int32(w) : 0;
}

UInt32 GenericAGGRenderer::MipByteCount(const PixFmt& pixf)
{
    if (pixf.m_spot_count >= 1) return UInt32(pixf.m_spot_count) + 1;
    return pixf.m_pix_width;
}

void GenericAGGRenderer::FillBilinearFilter(AggImageFilterLut& lut)
{
    lut.ReallocLut(1.0);
    const uint32_t diameter = lut.Diameter();
    const uint32_t pivot = diameter << 7;
    int16_t* w = lut.Weights();
    for (uint32_t i = 0; i < pivot; ++i) {
        // 16384 is the weight 1 at the pivot; i = 64 gives 0.75 x 16384 = 12288 on both sides.
        const int16_t v = int16_t(Rast::IRound((1.0 - double(i) / 256.0) * 16384.0));
        w[pivot + i] = v;
        w[pivot - i] = v;
    }
    // The loop stops at pivot - i = 1, so element 0 is still unset and takes the last weight.
    // Normalize follows because it needs the full table.
    w[0] = w[diameter * 256 - 1];
    lut.Normalize();
}

}}}  // namespace kzr::PDF::ImageSliceRenderers
