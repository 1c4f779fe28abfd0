#pragma once
// One page of a TIFF file, decoded by libtiff into interleaved samples of
// 1, 2, 4, 8 or 16 bits (16-bit most significant byte first): gray, RGB,
// Indexed, CMYK or DeviceN, with alpha and named spot channels. Only the
// compressions listed in TIFFImage.cpp are accepted. Failures throw with
// the messages of TIFFImage.cpp; a strip or tile libtiff cannot decode
// stays zero, with a warning.
#include <string>
#include <vector>

#include "Image/Image.h"

namespace kzr::Img {

class TIFFImage : public Image {
public:
    // page: zero-based; 0 takes the options' page number when one is given.
    TIFFImage(Filters::FilterPtr source, const ImportOptions& options, int page);
    ~TIFFImage() override;

    Filters::FilterPtr GetEncodedData() override;
    Filters::FilterPtr GetSampleData() override;
    int GetImageType() const override { return e_tiff_file; }
    std::string_view GetChannelName(int index) const override;
    const LabColor* GetChannelAltColor(int index) const override;
    // libtiff's name of the page's compression ("" when it has none).
    const std::string& GetCompressionName() const { return m_compression; }

    struct Reader;

private:
    void Convert(Reader& r);

    std::vector<std::string> m_ink_names;
    std::string m_compression;
    std::vector<unsigned char> m_file_data;
    std::vector<unsigned char> m_samples;
    std::vector<std::unique_ptr<LabColor>> m_alt_colors;
};

// The first `count` NUL-terminated names of an InkNames value, never
// reading past its `size` bytes.
std::vector<std::string> SplitInkNames(const char* value, UInt64 size, UInt64 count);

}  // namespace kzr::Img
