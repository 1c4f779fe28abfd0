#pragma once
// Windows bitmaps (BMP files and the bitmap entries of ICO files), decoded by
// our own reader: CORE, INFO, V2 to V5 and OS/2 headers; 1, 2, 4, 8, 16, 24
// and 32 bits per pixel; uncompressed, RLE8, RLE4 and channel masks; rows
// bottom-up or top-down. Delivered as 8-bit RGB, or RGBA for 32-bit files and
// for icons whose mask or alpha leaves pixels transparent, top row first, at
// 96 dpi (a bitmap's stored resolution is not read).
//
// A pixel area that breaks off keeps the rows decoded; the rest is zero
// (black), as are pixels an RLE stream skips. A header or directory that
// cannot describe an image throws "BMP decoding failed!".
#include "Image/RGBAImage.h"

namespace kzr::Img {

class BMPImage : public RGBAImage {
public:
    explicit BMPImage(Filters::FilterPtr input);
    ~BMPImage() override;

    int GetImageType() const override { return e_bmp_file; }

private:
    void InitData();
};

}  // namespace kzr::Img
