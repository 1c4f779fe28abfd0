#pragma once
// For the image-slice renderer tests: a one-byte mask buffer with the mask
// target record that points a renderer at it, and slice planes of a gray
// image held in memory.

#include <vector>

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"

namespace kzr { namespace PDF { namespace testing {

struct MaskTargetBuffer
{
    UInt32 w, h;
    std::vector<UInt8> bytes;
    MaskTargetBuffer(UInt32 w_, UInt32 h_, UInt8 fill = 0) : w(w_), h(h_), bytes(size_t(w_) * h_, fill) {}

    ImageRenderState::MaskTarget Target()
    {
        ImageRenderState::MaskTarget t;
        t.m_height = h;
        t.m_width = w;
        t.m_channels = 1;
        t.m_bits = 8;
        t.m_stride = w;
        t.mp_data = bytes.data();
        return t;
    }
};

// Rows [first, first + rows) of a width-wide image of image_rows rows, one
// byte a pixel, as a level-0 plane with the identity matrix.
inline SourceBitmap GrayPlane(const std::vector<UInt8>& bytes, UInt32 width, UInt32 image_rows, UInt32 first,
                              UInt32 rows)
{
    SourceBitmap p;
    p.m_rows = rows;
    p.m_width = width;
    p.m_channels = 1;
    p.m_bits = 8;
    p.m_stride = width;
    p.mp_rows = bytes.data() + size_t(first) * width;
    p.m_first_row = first;
    p.m_image_rows = image_rows;
    p.m_image_width = Int32(width);
    return p;
}

}}}  // namespace kzr::PDF::testing
