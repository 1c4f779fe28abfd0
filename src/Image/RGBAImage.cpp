/*
 * Keeps an importer's source file and its RGBA pixels and hands out either through a memory
 * filter; SettlePixels has to run after the pixels are composed, since it fixes their final layout
 * and description.
 */
#include "Image/RGBAImage.h"

#include "Filters/FilterReader.h"

namespace kzr::Img {

RGBAImage::RGBAImage(Filters::FilterPtr input) {
    Filters::FilterReader reader(input.get());
    ReadFilterToBuffer(reader, m_file_data, 2048);
}

RGBAImage::~RGBAImage() = default;

Filters::FilterPtr RGBAImage::GetEncodedData() { return MakeMemoryFilter(m_file_data.data(), m_file_data.size()); }

Filters::FilterPtr RGBAImage::GetSampleData() { return MakeMemoryFilter(m_pixels.data(), m_pixels.size()); }

void RGBAImage::SettlePixels(UInt64 width, UInt64 height, bool keep_alpha, bool alpha_if_used) {
    // Stops at the first alpha byte other than 255; if there is none, `keep_alpha` stays false and
    // the alpha channel is dropped.
    for (UInt64 i = 3; alpha_if_used && !keep_alpha && i < m_pixels.size(); i += 4) keep_alpha = m_pixels[i] != 255;
    if (!keep_alpha) {
        std::vector<unsigned char> alpha;
        UInt64 length = m_pixels.size();
        SplitTrailingChannels(alpha, m_pixels.data(), length, 8, 4, 1);
        m_pixels.resize(length);
        m_pixels.shrink_to_fit();
    }
    m_has_alpha = keep_alpha;
    m_components = keep_alpha ? 4 : 3;
    m_bpc = 8;
    m_xres = m_yres = 96;
    m_color_kind = e_img_rgb;
    m_width = UInt32(width);
    m_height = UInt32(height);
}

}  // namespace kzr::Img
