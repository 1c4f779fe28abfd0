#pragma once
// JPEG and JPEG 2000 files: described from their headers only, for
// embedding the file unchanged (DCTDecode, JPXDecode). The constructor
// reads the whole file and its header; a header libjpeg rejects throws
// "Failed to process JPEG image header\n", a JPEG 2000 header that cannot
// be read throws "JPEG2000: failed to get image parameters". Samples are
// decoded only when GetSampleData's filter is read.
#include "Image/Image.h"

namespace kzr::Img {

class JPEGImage : public Image {
public:
    explicit JPEGImage(Filters::FilterPtr input);
    ~JPEGImage() override;

    Filters::FilterPtr GetEncodedData() override;
    Filters::FilterPtr GetSampleData() override;
    // The embedded RGB profile; fails when there is none.
    Filters::FilterPtr GetICCProfile() override;
    int GetImageType() const override { return e_jpeg_file; }
    int GetColorTransform() const override { return m_color_transform; }

private:
    std::vector<unsigned char> m_file;
    std::vector<unsigned char> m_icc;
    int m_color_transform = -1;
};

class JPEG2000Image : public Image {
public:
    explicit JPEG2000Image(Filters::FilterPtr input);
    ~JPEG2000Image() override;

    Filters::FilterPtr GetEncodedData() override;
    Filters::FilterPtr GetSampleData() override;
    int GetImageType() const override { return e_jp2_file; }

private:
    std::vector<unsigned char> m_file;
};

// Resolution and orientation found in a JPEG file's EXIF, JFIF or
// Photoshop data (96 dpi when none says).
struct JPEGHeaderInfo {
    double xres = 0;
    double yres = 0;
    UInt16 orientation = 1;
};

// The progressive flag of an in-memory JPEG's header.
bool IsProgressiveJpeg(const unsigned char* data, UInt64 size);

// Sets the JFIF density to `dpi` dots per inch and removes the EXIF (APP1)
// and Photoshop (APP13) segments, in place: `data` and `size` move forward
// by the bytes removed. Data that is no JPEG is left alone.
void SetJpegDensity(unsigned char*& data, UInt64& size, double dpi);

}  // namespace kzr::Img
