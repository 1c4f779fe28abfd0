#pragma once
// HD Photo files, decoded whole by jxrlib in the constructor, in a child
// process (Image/IsolatedCall): jxrlib crashes on some damaged streams, and
// such a file must cost only its import, reported like any damaged file.
// The container checks, the size caps and what follows the decode run
// here, on the answer the child sends. Every pixel
// format jxrlib delivers becomes 8- or 16-bit samples a PDF image can hold:
// BGR orders are turned to RGB, packed 5/6/10-bit fields, fixed point,
// half and single floats and shared-exponent pixels to 8 bits, filler
// channels dropped, premultiplied alpha undone. An embedded (or given)
// colour profile is handed out, or applied to sRGB for n-channel images.
// Samples jxrlib cannot decode (a damaged or truncated file) stay zero.
#include <vector>

#include "Image/Image.h"

namespace kzr::Img {

class HDPhotoImage : public Image {
public:
    // `source` is read whole; `profile`, when not null, holds a colour
    // profile that replaces the file's own for the first frame.
    HDPhotoImage(Filters::Filter& source, Filters::FilterPtr profile);
    ~HDPhotoImage() override;

    Filters::FilterPtr GetEncodedData() override;
    Filters::FilterPtr GetSampleData() override;
    Filters::FilterPtr GetICCProfile() override;
    int GetImageType() const override { return e_hdphoto_file; }

private:
    std::vector<unsigned char> m_file_data;
    std::vector<unsigned char> m_samples;
    std::vector<unsigned char> m_icc_buf;
};

// Converts n-channel samples (alpha counted in `channels`) to sRGB through
// the profile, in place: 3 bytes per pixel, or 4 with alpha. `length`
// becomes the new size; the alpha keeps its place as the fourth byte.
void ConvByProf(std::vector<unsigned char>& samples, UInt64& length, const unsigned char* profile,
                UInt64 profile_size, UInt64 height, UInt64 width, int channels, int bits, bool has_alpha);

}  // namespace kzr::Img
