/*
 * Turns the current ImageRenderState into renderers. Device bounds come from the clip box, axis
 * scales from the image matrix and sampling flags from the factory; together they make one
 * prototype, from which FillRendererPool fills a pool and the factory's renderer list. The scaled
 * creators at the end run that whole path, while the general, mask and accumulation helpers stop
 * at the prototype. The state has to be complete, overprint settings included, before a prototype
 * is made from it.
 */
#include "PDF/Render/PDFAGG/ImageSliceRendererPools.h"

#include <cmath>

#include "PDF/Content/GState.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Render/PDFAGG/AGGBitmapAccessor.h"
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "SDF/Rect.h"

namespace kzr::PDF {

namespace {

UInt32 PoolSourceWidth(const ImageRenderState& state)
{
    return state.mp_image ? static_cast<UInt32>(state.mp_image->m_width) : 0;
}

UInt32 PoolSourceHeight(const ImageRenderState& state)
{
    return state.mp_image ? static_cast<UInt32>(state.mp_image->m_height) : 0;
}

// The mask target as the scaled renderers write it, its depth read through
// the valid-bits table.
MaskBitmapAccessor PoolMaskAccessor(const ImageRenderState::MaskTarget& t)
{
    // A SourceBitmap is borrowed just for its depth check: 8 stays 8, while 3 becomes kBadBits,
    // -16.
    SourceBitmap depth;
    depth.m_bits = t.m_bits;
    return MaskBitmapAccessor(t.m_height, t.m_width, t.m_channels, depth.NormalisedBits(), t.m_stride, t.mp_data);
}

template <class tRenderer, class tTarget>
tRenderer MakeScaledPrototype(const ImageSliceRendererFactory& factory, const ImageRenderState& state,
                              bool within_bitmap, const tTarget& target)
{
    // Bounds come first because the axes take their sample ranges from them.
    Int32 bounds[4];
    ScaledRendererBounds(state, within_bitmap, bounds);
    SampleAxis x, y;
    ScaledRendererAxes(state, bounds, x, y);
    // The anti-alias bit is the base here, unlike the 0 used when choosing the kind. The four
    // sampling flags end at 0x8, so the narrowing to a byte below loses none of them.
    const UInt32 flags = factory.GetSamplingFlags(ImageSliceRendererFactory::kSampleAntiAlias).flags;
    return tRenderer(static_cast<UInt8>(flags), bounds, target, x, y, PoolSourceWidth(state),
                     PoolSourceHeight(state));
}

}  // namespace

// Gives the whole-pixel device box a scaled renderer may write. With within_bitmap the clip box is
// first cut to the page bitmap, and a missing rendering buffer counts as a 0 by 0 bitmap.
void ScaledRendererBounds(const ImageRenderState& state, bool within_bitmap, Int32 bounds[4])
{
    const double* c = state.m_clip_box;
    SDF::Rect box(c[0], c[1], c[2], c[3]);
    if (within_bitmap) {
        const RenderingBuffer* rbuf = state.m_pixf.m_rbuf;
        const SDF::Rect bitmap(0, 0, rbuf ? double(rbuf->width) : 0.0, rbuf ? double(rbuf->height) : 0.0);
        SDF::Rect::IntersectRect(box, box, bitmap);
    }
    // Rounding outward keeps partly covered pixels: 10.2 to 19.5 becomes 10 to 20.
    bounds[0] = static_cast<Int32>(std::floor(box.x1));
    bounds[1] = static_cast<Int32>(std::floor(box.y1));
    bounds[2] = static_cast<Int32>(std::ceil(box.x2));
    bounds[3] = static_cast<Int32>(std::ceil(box.y2));
}

namespace {

// Scale and offset of both axes: source samples across to the right, and
// down from the device y of the image's first row edge.
template <class tAxis>
void PlacePoolAxes(const ImageRenderState& state, tAxis& x, tAxis& y)
{
    // The shear terms m[1] and m[2] are not read, so the result holds only for upright images,
    // which is what GetRenderType demands for kinds 0, 1, 2 and 6.
    const double* m = state.m_image_matrix;
    x.scale = m[0] / double(PoolSourceWidth(state));
    x.offset = m[4];
    // Image rows run from unit-square y = 1 down to 0, hence the minus sign. With m[3] = 200, m[5]
    // = 50 and 100 rows, scale is -2 and offset 250, so row 100 ends at 250 - 200 = 50, which is
    // m[5].
    y.scale = -m[3] / double(PoolSourceHeight(state));
    y.offset = m[5] + m[3];
}

}  // namespace

void ScaledRendererAxes(const ImageRenderState& state, const Int32 bounds[4], SampleAxis& x, SampleAxis& y)
{
    PlacePoolAxes(state, x, y);
    // A negative bound would wrap to a huge unsigned value; the bitmap rectangle and the box of
    // image masks both start at 0.
    x.first = static_cast<UInt32>(bounds[0]);
    x.end = static_cast<UInt32>(bounds[2]);
    y.first = static_cast<UInt32>(bounds[1]);
    y.end = static_cast<UInt32>(bounds[3]);
}

// Uses the same scale and offset as the scaled renderers, but takes the range straight from the
// clip box, with no cut to the bitmap.
void AccumulationAxes(const ImageRenderState& state, ResampleAxis& x, ResampleAxis& y)
{
    const double* c = state.m_clip_box;
    PlacePoolAxes(state, x, y);
    // Moving by half a pixel before rounding widens the range: 10.2 gives 9.7 and then 10, 19.4
    // gives 19.9 and then 20. A whole number lands on a tie that IRound decides, so results there
    // need not equal those of floor and ceil.
    x.first = Rast::IRound(c[0] - 0.5);
    x.end = Rast::IRound(c[2] + 0.5);
    y.first = Rast::IRound(c[1] - 0.5);
    y.end = Rast::IRound(c[3] + 0.5);
}

// Edits the state's own pixel format in place, so it must run before MakeGenericAGGPrototype
// passes that format on.
void PrepareImageOverprint(ImageRenderState& state)
{
    PixFmt& pixf = state.m_pixf;
    const GState* gs = state.mp_gstate;
    if (pixf.m_overprint_enabled && !pixf.m_overprint_suppressed && !pixf.m_knockout && !state.m_cs.IsEmpty()) {
        // Without a graphics state both settings are off.
        pixf.m_overprint = gs && gs->GetFillOverprint();
        pixf.m_separate_alpha = gs && gs->GetOverprintMode() == 1;
        const Int32 spots = pixf.SpotColorantCount(state.m_cs);
        // Spot colorants get their mapping and paint mode even when fill overprint is off. With
        // neither spots nor overprint, the paint mode stays as it was.
        if (spots > 0) {
            pixf.SetupColorantMapping(state.m_cs);
            pixf.m_paint_mode = PixFmt::e_paint_spot;
            pixf.m_spot_count = spots;
        } else if (pixf.m_overprint) {
            pixf.m_paint_mode = pixf.SelectOverprintMode(state.m_cs, 0);
        }
        return;
    }
    // Just the overprint switch is cleared; paint mode, spot count and separate alpha keep their
    // values.
    pixf.m_overprint = false;
}

ImageSliceRenderers::GenericAGGRenderer MakeGenericAGGPrototype(const ImageSliceRendererFactory& factory,
                                                                const ImageRenderState& state)
{
    ImageSliceRenderers::GenericAGGRenderer proto;
    const UInt32 flags = factory.GetSamplingFlags(ImageSliceRendererFactory::kSampleAntiAlias).flags;
    // An empty colour space is passed as null, and so are the clip scanlines unless the state says
    // the clip is stored that way.
    proto.SetImage(flags, state.m_cs.IsEmpty() ? nullptr : &state.m_cs, state.m_pixf, state.m_clip_box,
                   state.m_corners, state.m_has_clip ? state.mp_clip_scanlines : nullptr);
    return proto;
}

ImageSliceRenderers::AGGMaskRenderer MakeAGGMaskPrototype(const ImageSliceRendererFactory& factory,
                                                          const ImageRenderState& state)
{
    ImageSliceRenderers::AGGMaskRenderer proto;
    const UInt32 flags = factory.GetSamplingFlags(ImageSliceRendererFactory::kSampleAntiAlias).flags;
    // Takes no colour space and no clip: the target is the coverage buffer, not the page.
    proto.Setup(flags, state.m_mask_target, state.m_corners);
    return proto;
}

// Needs no factory, as no sampling flags go into this kind; placement and one target are all it is
// given.
ImageSliceRenderers::AccumulationRenderer MakeAccumulationPrototype(const ImageRenderState& state)
{
    ImageSliceRenderers::AccumulationRenderer proto;
    ResampleAxis x, y;
    AccumulationAxes(state, x, y);
    proto.SetPlacement(x, y, PoolSourceWidth(state), PoolSourceHeight(state));
    if (state.m_is_mask)
        proto.SetMaskTarget(state.m_mask_target);
    else
        proto.SetPixFmtTarget(state.m_pixf);
    return proto;
}

// --- The factory's creators ---------------------------------------------------

namespace {

// Kinds 0 and 1: the copies carry the fast row mode of the state's pixel
// format.
template <class tRenderer>
void FillScaledPixFmtPool(ImageSliceRendererFactory& factory, FixedCapacityVector<tRenderer>& pool, UInt32 count)
{
    // The list may still point at an earlier image's renderers. Clearing it makes CreateRenderers
    // return 0 and NextRenderer return null.
    if (!factory.mp_state) {
        factory.m_renderers.clear();
        return;
    }
    ImageRenderState& state = *factory.mp_state;
    // Has to precede the prototype, which is built from m_pixf.
    state.m_pixf.UpdateFastRowMode(true);
    const auto proto = MakeScaledPrototype<tRenderer>(factory, state, true, state.m_pixf);
    FillRendererPool(pool, proto, count, factory.m_renderers);
}

}  // namespace

void ImageSliceRendererFactory::CreateSimpleScaledRenderers4(UInt32 count)
{
    FillScaledPixFmtPool(*this, m_scaled4_pool, count);
}

void ImageSliceRendererFactory::CreateSimpleScaledRenderers5(UInt32 count)
{
    FillScaledPixFmtPool(*this, m_scaled5_pool, count);
}

void ImageSliceRendererFactory::CreateSimpleScaledRenderers1(UInt32 count)
{
    if (!mp_state) {
        m_renderers.clear();
        return;
    }
    const ImageRenderState& state = *mp_state;
    // The clip box of an image mask is already the mask's size, so it is not cut to the page
    // bitmap, whose dimensions have no bearing on this target.
    const auto proto = MakeScaledPrototype<ImageSliceRenderers::SimpleScaledRenderer1>(
        *this, state, false, PoolMaskAccessor(state.m_mask_target));
    FillRendererPool(m_scaled1_pool, proto, count, m_renderers);
}

}  // namespace kzr::PDF
