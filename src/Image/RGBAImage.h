#pragma once
// The common ground of the importers whose decoders compose 8-bit RGBA
// pixels (BMP, ICO, GIF): the file kept whole, the pixels, and the choice
// between delivering them as RGB or RGBA.
#include <vector>

#include "Image/Image.h"

namespace kzr::Img {

class RGBAImage : public Image {
public:
    ~RGBAImage() override;

    // The file as read.
    Filters::FilterPtr GetEncodedData() override;
    Filters::FilterPtr GetSampleData() override;

protected:
    // Reads the source to its end into m_file_data.
    explicit RGBAImage(Filters::FilterPtr input);

    // m_pixels holds width x height RGBA pixels: keeps them as RGBA when
    // `keep_alpha` or (with `alpha_if_used`) when one is not opaque, else
    // packs them to RGB; describes the image (8 bits, RGB, 96 dpi).
    void SettlePixels(UInt64 width, UInt64 height, bool keep_alpha, bool alpha_if_used);

    std::vector<unsigned char> m_file_data;
    std::vector<unsigned char> m_pixels;
};

}  // namespace kzr::Img
