#pragma once
// PNG files, decoded whole by libpng in the constructor into rows at the
// file's own depth and layout (gray, gray+alpha, RGB, RGBA or palette
// indices), with the palette, colour key and resolution. A file libpng
// rejects leaves the decoder invalid; a file that ends or breaks inside its
// image data keeps the rows decoded (the rest zero) with a warning.
#include "Image/Image.h"

namespace kzr::Img {

class PNGImage : public Image {
public:
    explicit PNGImage(Filters::FilterPtr input);
    ~PNGImage() override;

    // Empty: a PNG's samples are re-encoded, never passed through.
    Filters::FilterPtr GetEncodedData() override;
    Filters::FilterPtr GetSampleData() override;
    int GetImageType() const override { return e_png_file; }

private:
    std::vector<unsigned char> m_samples;
};

}  // namespace kzr::Img
