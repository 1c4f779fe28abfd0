#pragma once
// GIF files: the first frame of the file, decoded by giflib's record reader
// and composed on a zeroed canvas of the logical screen's size. Delivered as
// 8-bit RGB, or RGBA when a pixel is left transparent (transparent pixels
// are all zero), top row first, at 96 dpi. Later frames are not read, so an
// animation of any length costs one frame.
//
// Image data that breaks off keeps the rows decoded (interlaced rows of the
// passes reached) with a warning; a file without a decodable first frame
// throws "GIF decoding failed!".
#include "Image/RGBAImage.h"

namespace kzr::Img {

class GIFImage : public RGBAImage {
public:
    explicit GIFImage(Filters::FilterPtr input);
    ~GIFImage() override;

    int GetImageType() const override { return e_gif_file; }

private:
    void InitData();
};

}  // namespace kzr::Img
