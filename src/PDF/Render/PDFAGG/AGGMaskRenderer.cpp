#include "PDF/Render/PDFAGG/AGGMaskRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/ImageSpanGenerators.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/SpanImageResample.h"

namespace kzr::PDF::ImageSliceRenderers {

namespace {

Int32 HeldToInt32(UInt64 v)
{
    constexpr Int32 kMax = std::numeric_limits<Int32>::max();
    return v > UInt64(kMax) ? kMax : Int32(v);
}

// One plane as the generators read it: one byte a pixel. False when it has
// nothing to sample.
bool MaskPlaneImage(const SourceBitmap& plane, MaskSourceImage& image)
{
    if (plane.IsEmpty() || !plane.IsUsable() || plane.NormalisedBits() != 8 || plane.m_rows == 0 ||
        plane.m_width == 0 || plane.m_stride > UInt64(std::numeric_limits<Int64>::max()))
        return false;
    image.data = plane.mp_rows;
    image.rows = HeldToInt32(plane.m_rows);
    image.columns = HeldToInt32(plane.m_width);
    image.stride = Int64(plane.m_stride);
    return true;
}

// The inverse of the plane's matrix and the interpolator's steps per device
// pixel in 1/256 pixel, measured over the plane's span count (1/256 pixel
// when the count is 0).
struct PlaneMapping
{
    AggTransAffine inverse;
    double dx = 1.0, dy = 1.0;

    explicit PlaneMapping(const SourceBitmap& plane)
        : inverse(plane.m_matrix[0], plane.m_matrix[1], plane.m_matrix[2], plane.m_matrix[3], plane.m_matrix[4],
                  plane.m_matrix[5])
    {
        inverse.Invert();
        const double n = double(plane.m_image_width);
        if (n != 0) {
            const AggTransAffine& m = inverse;
            dx = ((m.sx * n + m.shx * 0 + m.tx) * 256.0 - (m.sx * 0 + m.shx * 0 + m.tx) * 256.0) / n;
            dy = ((m.shy * n + m.sy * 0 + m.ty) * 256.0 - (m.shy * 0 + m.sy * 0 + m.ty) * 256.0) / n;
        }
    }
};

// A bilinear generator over one plane with its reader and interpolator.
struct MaskBilinearPlane
{
    PlaneMapping mapping;
    tGrayAccessor accessor;
    tLinearInterpolator interpolator;
    tGrayMaskBilinearSpan span;

    MaskBilinearPlane(const SourceBitmap& plane, const MaskSourceImage& image) : mapping(plane)
    {
        accessor.Attach(image.data, image.columns, image.rows, 1, image.stride);
        interpolator.matrix = &mapping.inverse;
        interpolator.dx = mapping.dx;
        interpolator.dy = mapping.dy;
        span.accessor = &accessor;
        span.interpolator = &interpolator;
    }
    MaskBilinearPlane(const MaskBilinearPlane&) = delete;
    MaskBilinearPlane& operator=(const MaskBilinearPlane&) = delete;
};

// Two planes blended byte by byte: B + (A - B) x w / 255 in the rounding of
// the mask renderer, w = 0 giving the second plane.
struct MaskMipSource
{
    MaskBilinearPlane* first;
    MaskBilinearPlane* second;
    Int32 weight;
    std::vector<MaskGrayPair> first_pairs, second_pairs;

    void Generate(MaskGrayPair* out, Int32 x, Int32 y, UInt32 len)
    {
        first_pairs.resize(len);
        second_pairs.resize(len);
        first->span.Generate(first_pairs.data(), x, y, len);
        second->span.Generate(second_pairs.data(), x, y, len);
        // The pairs are blended as one byte run: address the arrays' bytes,
        // not the first pair's member, which is one byte long.
        const UInt8* a = reinterpret_cast<const UInt8*>(first_pairs.data());
        const UInt8* b = reinterpret_cast<const UInt8*>(second_pairs.data());
        UInt8* o = reinterpret_cast<UInt8*>(out);
        for (UInt32 i = 0; i < 2 * len; ++i) {
            const Int32 d = (Int32(a[i]) - Int32(b[i])) * weight;
            o[i] = UInt8(Int32(b[i]) + ((d + (d >> 8)) >> 8));
        }
    }
};

struct MaskBilinearSource
{
    MaskBilinearPlane* plane;
    void Generate(MaskGrayPair* out, Int32 x, Int32 y, UInt32 len) { plane->span.Generate(out, x, y, len); }
};

// The blend weight as 0 .. 255 (255.5 x weight, truncated); weights outside
// [0, 1] are held to it, and one that is not a number takes the first plane.
Int32 MipWeight(float blend)
{
    double b = blend;
    if (b != b) b = 1;
    b = b < 0 ? 0 : (b > 1 ? 1 : b);
    return Int32(b * 255.5);
}

// The bilinear and two-level rows: each span's pairs blended with the
// span's covers (its one cover for a solid span); rows outside the box
// are not sampled.
template <class Source>
void MaskRenderScanlineAA(const AggScanlineP8& sl, const RendererBase& ren, const RenderingBuffer& gray,
                          MaskSpanBuffer& buf, Source& source)
{
    const Int32 y = sl.y();
    if (!ren.GetClipBox().HasRow(y)) return;
    unsigned n = sl.num_spans();
    for (auto span = sl.begin(); n; --n, ++span) {
        const UInt32 len = span->len < 0 ? UInt32(-Int64(span->len)) : UInt32(span->len);
        MaskGrayPair* pairs = buf.Allocate(len);
        source.Generate(pairs, span->x, y, len);
        ren.BlendColorHSpanGray(gray, span->x, y, Int32(len), reinterpret_cast<const UInt8*>(pairs),
                                span->len > 0 ? span->covers : nullptr, *span->covers);
    }
}

// The linear filter of radius 1 (weight 1 - t at distance t), its centre
// weight copied to entry 0, normalised.
void FillLinearFilter(AggImageFilterLut& lut)
{
    lut.ReallocLut(1.0);
    Int16* w = lut.Weights();
    for (Int32 i = 0; i < 256; ++i)
        w[256 - i] = w[256 + i] = Int16(Rast::IRound((1.0 - i / 256.0) * 16384.0));
    w[0] = w[511];
    lut.Normalize();
}

}  // namespace

AGGMaskRenderer::AGGMaskRenderer() { SetupCoverage(); }

AGGMaskRenderer::AGGMaskRenderer(const AGGMaskRenderer& other) : ImageSliceRenderer(other)
{
    *this = other;
}

AGGMaskRenderer& AGGMaskRenderer::operator=(const AGGMaskRenderer& other)
{
    if (this != &other) Setup(other.m_flags, other.m_target, other.m_corners);
    return *this;
}

void AGGMaskRenderer::Setup(UInt32 sampling_flags, const ImageRenderState::MaskTarget& target,
                            const double corners[8])
{
    m_flags = sampling_flags;
    m_target = target;
    std::memcpy(m_corners, corners, sizeof m_corners);
    SetupCoverage();
}

void AGGMaskRenderer::SetupCoverage()
{
    const bool usable = m_target.mp_data && m_target.m_channels == 1 && m_target.m_bits == 8 &&
                        m_target.m_stride >= m_target.m_width &&
                        m_target.m_stride <= UInt64(std::numeric_limits<Int64>::max());
    const Int32 w = usable ? HeldToInt32(m_target.m_width) : 0;
    const Int32 h = usable ? HeldToInt32(m_target.m_height) : 0;
    m_gray.Attach(m_target.mp_data, w, h, usable ? Int64(m_target.m_stride) : 0);
    m_box_rbuf.Attach(nullptr, w, h, std::max<Int64>(Int64(w) * m_box_pixf.m_pix_width, 1));
    m_box_pixf.Attach(&m_box_rbuf);
    m_ren.Attach(m_box_pixf);

    m_state.SetClipBox(0, 0, double(m_target.m_width), double(m_target.m_height));
    AggRenderState::Quad q;
    for (int i = 0; i < 4; ++i) {
        q.x[i] = m_corners[2 * i];
        q.y[i] = m_corners[2 * i + 1];
    }
    m_state.SetClipQuad(q);
}

Int32 AGGMaskRenderer::RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edge_kinds[4])
{
    AggRenderState::Quad q;
    for (int i = 0; i < 4; ++i) {
        q.x[i] = quad[2 * i];
        q.y[i] = quad[2 * i + 1];
    }
    m_state.SetSliceQuad(q, edge_kinds);

    MaskSourceImage image;
    if (!MaskPlaneImage(slice.m_plane0, image) || m_gray.width <= 0 || m_gray.height <= 0) return 1;
    if (!m_state.RewindAll()) return 1;
    m_sl.Reset(m_state.Slice().MinX(), m_state.Slice().MaxX());

    if (m_flags & kSampleNearest) {
        const PlaneMapping mapping(slice.m_plane0);
        MaskNearestSpanGen gen;
        gen.image = image;
        gen.inverse = mapping.inverse;
        gen.column_step = mapping.dx;
        gen.row_step = mapping.dy;
        while (m_state.SweepSlice(m_sl)) RenderMaskScanlineNearest(m_sl, m_ren, m_gray, m_pairs, gen);
    } else if (m_flags & kSampleFiltered) {
        const PlaneMapping mapping(slice.m_plane0);
        SpanImageResample resample(mapping.inverse);
        resample.SetMaskDefaults();
        FillLinearFilter(resample.Filter());
        resample.Prepare();
        const MaskResampledSpanGen gen{image, &resample};
        while (m_state.SweepSlice(m_sl)) RenderMaskScanlineResampled(m_sl, m_ren, m_gray, m_pairs, gen);
    } else {
        MaskBilinearPlane first(slice.m_plane0, image);
        MaskSourceImage image1;
        // Two levels only while the slice is drawn smaller than its first
        // plane is wide.
        if (slice.HasSecondPlane() && double(slice.m_plane0.m_width) > std::fabs(quad[2] - quad[0]) &&
            MaskPlaneImage(slice.m_plane1, image1)) {
            MaskBilinearPlane second(slice.m_plane1, image1);
            MaskMipSource source{&first, &second, MipWeight(slice.m_blend_weight), {}, {}};
            while (m_state.SweepSlice(m_sl)) MaskRenderScanlineAA(m_sl, m_ren, m_gray, m_pairs, source);
        } else {
            MaskBilinearSource source{&first};
            while (m_state.SweepSlice(m_sl)) MaskRenderScanlineAA(m_sl, m_ren, m_gray, m_pairs, source);
        }
    }
    return 1;
}

}  // namespace kzr::PDF::ImageSliceRenderers
