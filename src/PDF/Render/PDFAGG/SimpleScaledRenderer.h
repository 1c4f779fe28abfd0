#pragma once
// The image-slice renderers of upright, unskewed images: every destination
// column and row maps on its own to source pixels through the axis tables of
// a ScaledSampler, so a slice is drawn row by row with two table reads and
// integer arithmetic per pixel, sampled bilinearly (blending two mip levels
// by the slice's weight when it carries a second plane) or by point.
//
// Three instances exist: 4-byte pixels of three colours and alpha, 5-byte
// pixels of four inks stored as complements and alpha (both through a
// PixFmt), and the one-byte mask target (through an AGGBitmapAccessor,
// copied without blending). Source planes are 8-bit samples of 1, 3 or 4
// channels for the first, 1, 4 or 5 for the second and 1 for the third;
// the renderer factory sends no other combination, and any other draws
// nothing.
//
// The edge kinds of the slice's first and last row decide which rows it
// owns: a seam row belongs to exactly one slice, so concurrent slices never
// write the same target row. The slice must hold every source row its
// destination rows sample (the pipeline supplies the overlap at seams).
// Failures of the table rebuild (allocation, table size) propagate; nothing
// else is reported.

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/AGGBitmapAccessor.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/ScaledSampler.h"

namespace kzr::PDF::ImageSliceRenderers {

// One destination pixel of a renderer family, in the row buffers.
template <UInt32 tBytes>
struct ScaledPixel {
    UInt8 v[tBytes];
};

template <UInt32 tChannels, class tTarget>
class SimpleScaledRenderer final : public ImageSliceRenderer {
public:
    using Pixel = ScaledPixel<tChannels>;
    using Sampler = ScaledSampler<Pixel>;

    // Sampling flags read here (the factory's sampling word).
    static constexpr UInt8 kSampleNearest = 0x1;
    static constexpr UInt8 kSampleOwnerMap = 0x8;

    SimpleScaledRenderer() = default;
    // device_box: x min, y min, x max, y max; outline edges take its rows.
    // Sampler 0 is built at level 0 and sampler 1 at level 1 over the same
    // axes.
    SimpleScaledRenderer(UInt8 sampling_flags, const Int32 device_box[4], const tTarget& target,
                         const SampleAxis& x_axis, const SampleAxis& y_axis, UInt32 source_width,
                         UInt32 source_height);
    SimpleScaledRenderer(const SimpleScaledRenderer&) = default;
    SimpleScaledRenderer& operator=(const SimpleScaledRenderer&) = default;
    ~SimpleScaledRenderer() override = default;

    // 0 when the slice's rounded rows are empty, else 1 (also when the
    // sampler's rows clamp them away).
    Int32 RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edge_kinds[4]) override;

    UInt8 m_sampling_flags = 0;
    Int32 m_device_box[4] = {0, 0, 0, 0};
    tTarget m_target{};
    Sampler m_sampler0;  // plane 0
    Sampler m_sampler1;  // plane 1

private:
    template <UInt32 tSourceChannels>
    void DrawPlanes(const ImageSlice& slice, UInt32 first_row, UInt32 end_row);
    void WriteRow(UInt32 source_channels, Int32 x, UInt32 y, UInt32 width, const UInt8* row);
};

using SimpleScaledRenderer4 = SimpleScaledRenderer<4u, PixFmt>;
using SimpleScaledRenderer5 = SimpleScaledRenderer<5u, PixFmt>;
using SimpleScaledRenderer1 = SimpleScaledRenderer<1u, AGGBitmapAccessor<unsigned char*, 16u>>;

extern template class SimpleScaledRenderer<4u, PixFmt>;
extern template class SimpleScaledRenderer<5u, PixFmt>;
extern template class SimpleScaledRenderer<1u, AGGBitmapAccessor<unsigned char*, 16u>>;

}  // namespace kzr::PDF::ImageSliceRenderers
