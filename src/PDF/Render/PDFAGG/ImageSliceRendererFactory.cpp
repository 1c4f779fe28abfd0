/*
 * Chooses, for one image draw, how samples are read and which renderer kind draws it.
 * GetRenderType reads the corners, image flags, clip and pixel layout of the ImageRenderState it
 * is given and calls GetSamplingFlags for that same state, since area filtering rules out the
 * scaled kinds. The creators call the one-argument form, which works on the state the factory
 * owns, so SetRenderState has to come before them. Nothing here changes the factory or the state.
 */
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Quad.h"
#include "PDF/Render/PDFAGG/ImageSampleScale.h"

namespace kzr::PDF {

namespace {

// GetSampleScale carries a safety factor of 1.5 that the sampling choice
// does not want.
constexpr double kSampleScaleFactor = 1.5;

// c holds start and end of the first row, then end and start of the last. The four equalities rule
// out rotation and shear; the final test also rejects zero width, while a zero height passes.
bool IsUprightRect(const double* c)
{
    // Exact: a NaN corner fails. Rows may run up or down the page, not
    // right to left.
    return c[0] == c[6] && c[2] == c[4] && c[1] == c[3] && c[5] == c[7] && c[2] > c[0];
}

}  // namespace

ImageSliceRendererFactory::~ImageSliceRendererFactory() = default;

ImageSliceRendererFactory::Sampling ImageSliceRendererFactory::GetSamplingFlags(UInt32 base) const
{
    // Without a state the ratio stays 0, which is no measured scale.
    if (!mp_state) return {base, 0};
    return GetSamplingFlags(base, *mp_state);
}

ImageSliceRendererFactory::Sampling ImageSliceRendererFactory::GetSamplingFlags(UInt32 base,
                                                                                const ImageRenderState& state) const
{
    Sampling s{base, 0};
    if (state.m_pixf.m_owner) s.flags |= kSampleOwnerMap;

    const double* m = state.m_image_matrix;
    const Common::Matrix2D mtx(m[0], m[1], m[2], m[3], m[4], m[5]);
    double x00 = 0, y00 = 0, x10 = 1, y10 = 0, x11 = 1, y11 = 1, x01 = 0, y01 = 1;
    mtx.Mult(x00, y00);
    mtx.Mult(x10, y10);
    mtx.Mult(x11, y11);
    mtx.Mult(x01, y01);
    const CachedImage* image = state.mp_image;
    const UInt32 width = image && image->m_width > 0 ? static_cast<UInt32>(image->m_width) : 0;
    const UInt32 height = image && image->m_height > 0 ? static_cast<UInt32>(image->m_height) : 0;
    // With the factor divided out, a 100 by 100 image drawn 300 by 300 has ratio 3.
    s.ratio = GetSampleScale(Quad(x00, y00, x10, y10, x11, y11, x01, y01), width, height) / kSampleScaleFactor;
    const double ratio = s.ratio;

    const UInt32 image_flags = image ? image->m_flags : 0;
    // One-bit DeviceGray images count only above ratio 1; stencils and mask images never do.
    const bool gray_bilevel = !(image_flags & (CachedImage::e_stencil | CachedImage::e_mask_image)) &&
                              (image_flags & CachedImage::e_one_bit) && image && image->m_cs.GetImpl() &&
                              image->m_cs.GetType() == ColorSpace::e_device_gray && ratio > 1.0;
    const bool no_interpolate = !(image_flags & CachedImage::e_interpolate);

    // Above 2, kPreferArea has no say: the result is point sampling or the base flags.
    if (ratio > 2.0) {
        if (no_interpolate || (m_flags & kNearestMagnified)) s.flags |= kSampleNearest;
        return s;
    }
    // Not redundant after the return above: a NaN ratio fails this test and the last one too, and
    // so leaves without the nearest or area flag added.
    if (ratio <= 2.0) {
        if (no_interpolate && gray_bilevel && (m_flags & kNearestMagnified)) {
            s.flags |= kSampleNearest;
            return s;
        }
        if (!gray_bilevel && (m_flags & kPreferArea)) {
            s.flags = (s.flags & ~kSampleNearest) | kSampleArea;
            return s;
        }
    }
    // Minified past the last mip level: only a filter kernel sees every
    // sample.
    const UInt32 last_level = image ? static_cast<UInt32>(image->m_last_level) : 0;
    // With last level 3 this is 16, so ratios below 1/16 get the area filter. The mask keeps the
    // shift count within 64 bits.
    const UInt64 levels = UInt64(1) << ((last_level + 1) & 63);
    if (1.0 / double(levels) > ratio) s.flags = (s.flags & ~kSampleNearest) | kSampleArea;
    return s;
}

Int32 ImageSliceRendererFactory::GetRenderType(const ImageRenderState& state, bool accumulate) const
{
    const bool is_rect = IsUprightRect(state.m_corners);
    const UInt32 sampling = GetSamplingFlags(0, state).flags;
    const CachedImage* image = state.mp_image;
    const UInt32 image_flags = image ? image->m_flags : 0;
    const bool use_overprint = !state.m_is_mask && (image_flags & CachedImage::e_spot_mode);
    const bool fancy_gray_conversion = (image_flags & CachedImage::e_gray) && !state.m_cs.IsEmpty() &&
                                       state.m_cs.GetType() != ColorSpace::e_device_gray;

    // Kind 6 skips the clip and transfer tests below. If the report returns, the choice goes on as
    // for a normal draw.
    if (accumulate) {
        if (!use_overprint && !fancy_gray_conversion && is_rect) return 6;
        Common::ReportText({"!use_overprint && !fancy_gray_conversion && is_rect", 274,
                            "PDF/Render/PDFAGG/ImageSliceRendererFactory", "GetRenderType"},
                           "Accumulation rendering should only be enabled for grayscale imsges");
    }

    const bool fast = (m_flags & kAllowScaled) && is_rect && !state.m_has_clip && !use_overprint &&
                      !(sampling & kSampleArea) && !fancy_gray_conversion && !state.m_transfer_key;
    if (!fast) {
        if (state.m_is_mask) return 3;
        // use_overprint already excludes masks, so kind 5 is reached by spot-mode images alone.
        return use_overprint ? 5 : 4;
    }
    if (state.m_is_mask) return 2;

    const int c = image ? image->m_output_channels : 0;
    const UInt32 n = state.m_pixf.m_pix_width, k = state.m_pixf.m_num_channels;
    // Three output channels into 4-byte pixels with three channels give kind 0; pairs matched by
    // neither line, or no image at all, fall back to the general kind.
    if ((c == 1 || c == 3 || c == 4) && n == 4 && k > 2) return 0;
    if ((c == 1 || c == 4 || c == 5) && n == 5 && k > 2) return 1;
    return 4;
}

}  // namespace kzr::PDF
