#pragma once
// kzr::Img::Image: the family of image-file decoders. A decoder takes over a
// filter on a whole file, reads it in its constructor and then describes it
// (size, depth, components, colour kind, palette, colour key, alpha,
// resolution, orientation, channel names) and hands out new filters over its
// encoded bytes, its samples and its ICC profile, owned by the caller.
//
// Trust: a decoder validates the file in its constructor. Every size the
// file states is checked against the limits of Image/ImageLimits.h and the
// bytes present before anything is allocated; a decoder that fails leaves
// width 0 (IsValid false) or throws kzr::Common::Exception. Library errors
// (libjpeg, libpng, libtiff, OpenJPEG) never abort or jump across our
// frames: they come back as exceptions or an invalid decoder. Samples of a
// file that breaks off keep the rows decoded, the rest zero, with a warning.
//
// Samples: rows of (width x components x bits + 7) / 8 bytes, components
// interleaved, 16-bit samples most significant byte first.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {
class FilterReader;
}

namespace kzr::Img {

// An alternate colour of a spot channel: CIE L*a*b*.
struct LabColor {
    double L = 0;
    double a = 0;
    double b = 0;
};

// File kinds (GetImageType, DetectImageFileKind).
enum ImageFileKind : int {
    e_jpeg_file = 0,
    e_jp2_file = 1,
    e_png_file = 2,
    e_tiff_file = 3,
    e_hdphoto_file = 4,
    e_gif_file = 6,
    e_bmp_file = 7,
    e_cals_file = 9,
    e_unknown_file = 10
};

// Colour kinds of a decoder.
enum ImageColorKind : UInt32 {
    e_img_gray = 0,
    e_img_rgb = 1,
    e_img_cmyk = 2,
    e_img_indexed = 3,   // Palette() holds the entries
    e_img_devicen = 4,   // GetChannelName and GetChannelAltColor describe the channels
    e_img_iccbased = 5,  // GetICCProfile holds the profile
    e_img_no_color = 6
};

// What the caller's encoder hints ask of the import; only TIFF reads them.
struct ImportOptions {
    bool xps_spec = false;
    int page_number = -1;  // -1: not given
};

// The file kind from the first bytes (at most 9 are looked at; a byte past
// `count` never matches).
int DetectImageFileKind(const unsigned char* bytes, UInt64 count);

class Image {
public:
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    // Builds the decoder for the file `input` holds (taken over), or none for
    // a kind that has no decoder here. A decoder that fails without
    // throwing is reported as "Failed to embed ... image". `second`, a
    // colour profile, is used by the HD Photo decoder only.
    static std::unique_ptr<Image> Create(Filters::FilterPtr input, Filters::FilterPtr second,
                                         const ImportOptions& options);

    virtual Filters::FilterPtr GetEncodedData() = 0;
    virtual Filters::FilterPtr GetSampleData() = 0;
    // Fails unless the decoder has a profile.
    virtual Filters::FilterPtr GetICCProfile();
    virtual int GetImageType() const = 0;
    bool IsValid() const { return m_width != 0; }
    // "Red" "Green" "Blue" for RGB (or three components of another kind),
    // "Cyan" ... "Black" for CMYK (or four), then "Alpha" when the image has
    // alpha; else "".
    virtual std::string_view GetChannelName(int index) const;
    virtual const LabColor* GetChannelAltColor(int index) const { return nullptr; }
    // The /ColorTransform an embedded JPEG needs, -1 for none.
    virtual int GetColorTransform() const { return -1; }

    bool HasAlpha() const { return m_has_alpha; }
    double GetHorizontalResolution() const { return m_xres; }
    double GetVerticalResolution() const { return m_yres; }
    UInt32 GetWidth() const { return m_width; }
    UInt32 GetHeight() const { return m_height; }
    UInt16 GetBitsPerComponent() const { return m_bpc; }
    UInt16 GetComponents() const { return m_components; }
    UInt16 GetOrientation() const { return m_orientation; }
    UInt32 GetColorKind() const { return m_color_kind; }
    const std::vector<unsigned char>& GetPalette() const { return m_palette; }
    const std::vector<UInt16>& GetColorKey() const { return m_color_key; }

protected:
    bool m_has_alpha = false;
    double m_xres = 0;
    double m_yres = 0;
    UInt32 m_width = 0;
    UInt32 m_height = 0;
    UInt16 m_bpc = 0;
    UInt16 m_components = 0;
    UInt16 m_orientation = 1;
    UInt32 m_color_kind = e_img_no_color;
    std::vector<unsigned char> m_palette;
    std::vector<UInt16> m_color_key;
};

// A new input filter holding a copy of the bytes.
Filters::FilterPtr MakeMemoryFilter(const unsigned char* data, UInt64 size);

// Reads the reader to its end into `buffer` (replaced) in pieces of
// max(read_size, 128) bytes; the total. Beyond kMaxFileBufferBytes it
// throws kzr::StorageCapacityException.
UInt64 ReadFilterToBuffer(Filters::FilterReader& reader, std::vector<unsigned char>& buffer, UInt64 read_size);

// Sample utilities shared by the decoders; all work in place. "bits" is
// bits per sample, "spp" samples per pixel; rows start at byte boundaries.
bool IsBigEndianHost();
// Reverses the bytes of each sample of bits / 8 bytes.
void SwapSampleBytes(unsigned char* buf, UInt64 length, int bits);
// Puts bytes below the held bits until `wanted` bits are held or data ends.
void FillBitAccumulator(const unsigned char* data, UInt64 length, int wanted, UInt64& pos, UInt64& acc,
                        int& held);
// One byte from the top n bits of the accumulator (see ExpandSamplesTo8Bit).
void EmitTopBitsAsByte(unsigned char* out, UInt64& count, int n, UInt64 acc);
void DropBits(int n, UInt64& acc, int& held);
// One byte per sample of any depth up to 64: the sample's top 8 bits, or a
// narrower sample shifted up to the byte's top.
void ExpandSamplesTo8Bit(std::vector<unsigned char>& out, const unsigned char* data, UInt64 length, UInt64 width,
                         int bits, int spp);
// Keeps the high byte of each big-endian 16-bit sample.
void HalveSamples(unsigned char* buf, UInt64& length);
// Per pixel, the last `trailing` channels go to `out`, the others stay
// packed at the front.
void SplitTrailingChannels(std::vector<unsigned char>& out, unsigned char* data, UInt64& length, int bits,
                           int channels, int trailing);
// Divides the colour samples by the pixel's alpha (the last sample); with
// `check`, data with a colour above its alpha is taken as not premultiplied.
void UnpremultiplyAlpha(unsigned char* buf, UInt64 length, UInt64 width, UInt64 rows, int bits, int spp,
                        bool check);
// Inverts the listed channels (8 bits or more), or every sample but alpha.
void InvertSamples(unsigned char* buf, UInt64 length, UInt64 rows, UInt64 width, int bits, int spp,
                   bool has_alpha, const std::vector<int>& channels);
// Fixed-point and floating-point samples (little-endian) times 255.
void FixedToByte(unsigned char* buf, UInt64& length, int bits);
void FloatToByte(unsigned char* buf, UInt64& length, int bits);
// Shared-exponent RGBE pixels to three bytes.
void RgbeToByte(unsigned char* buf, UInt64& length);
// Moves the `extra` samples of each pixel (before a final alpha with
// `alpha_last`) into `out`; true when every one of them was at its maximum.
bool SeparateES(std::vector<unsigned char>& out, unsigned char* data, UInt64& length, UInt64 width, UInt64 rows,
                int bits, int spp, int extra, bool alpha_last);

}  // namespace kzr::Img
