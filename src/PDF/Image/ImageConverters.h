#pragma once
// The image colour converters: stream filters that read an image's decoded
// samples and deliver fixed-layout pixels whatever the colour space, depth
// and Decode array.
//
//   Image2RGB    3 bytes R G B           Image2Gray   1 byte (the R of Image2RGB)
//   Image2BGR    3 bytes B G R           Image2RGBA   4 bytes, colour key as alpha
//   Image2BGRA   4 bytes B G R A         Image2CMYK   4 bytes C M Y K
//   Image2CMYKA  5 bytes, key as alpha   Image2DeviceN  the space's own components
//                                                       (+ alpha with a colour key)
//
// Each owns its source (attached by Init, through an ImageByteNormalizer
// when the depth is not 8) and stops after exactly width x height x bytes
// per pixel. Sizes are checked in 64 bits against ImageLimits before any
// table or buffer is allocated ("Bad image size"). An empty colour space is
// "Bad cs"; a Decode pair of an Indexed image outside 0-255 is "Invalid
// image decode array"; samples whose component count is not the space's
// fail before anything is read. An index past the palette takes the last
// entry; Indexed images of 16 bits (which PDF does not allow) index by
// each sample's high byte. Data that ends early keeps the pixels decoded;
// the rest of the image is zero bytes (transparent where there is alpha),
// with one warning report.
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class ImageBase;

// The shared body of Image2RGB and Image2CMYK: tables, block modes and
// the cap at the remaining length; the subclass gives the output space.
class ImageDeviceConverter : public Filters::BufFilter {
public:
    void SetStreamLength(UInt64 n) override { m_remaining = n; }
    void AttachFilter(Filters::FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

protected:
    // Sets the filter up for the image; see the header comment.
    void Init(int width, int height, int bits_per_component, int components, bool image_mask,
              const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source);
    ImageDeviceConverter() : Filters::BufFilter(nullptr, 4096) {}
    // Bytes per pixel delivered by Process (3 for RGB, 4 for CMYK).
    virtual int PixelBytes() const = 0;
    // One colour of cs into PixelBytes() bytes; a block of byte samples of
    // the image's space.
    virtual void ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const = 0;
    virtual void ConvertBlock(const UInt8* in, int num_bytes, UInt8* out) const = 0;
    // The mode's output before the cap at the remaining length.
    UInt64 ProcessMode();

    int m_width = 0;
    int m_bpc = 0;
    int m_components = 0;
    ColorSpace m_cs;
    std::vector<double> m_decode_low;
    std::vector<double> m_decode_range;
    std::vector<double> m_levels;        // Lab with Decode: 256 x components
    std::vector<UInt8> m_table;          // lookup: PixelBytes() per entry; decode table: components per level
    int m_max_index = 255;
    Filters::FilterReader m_reader;
    bool m_lookup = false;
    bool m_decode_table = false;
    bool m_lab = false;
    int m_in_block = 0;
    int m_out_block = 0;
    std::vector<UInt8> m_in_buffer;
    UInt64 m_remaining = 0;
    bool m_source_ended = false;
    bool m_warned = false;

private:
    UInt64 ProcessLookup();
    UInt64 ProcessLab();
    UInt64 ProcessBlock();
};

class Image2RGB : public ImageDeviceConverter {
public:
    explicit Image2RGB(const ImageBase& image);
    explicit Image2RGB(SDF::Obj* image_stream);
    Image2RGB(int width, int height, int bits_per_component, int components, bool image_mask,
              const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source);

    const char* GetName() const override { return "Image2RGB"; }

protected:
    int PixelBytes() const override { return 3; }
    void ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const override;
    void ConvertBlock(const UInt8* in, int num_bytes, UInt8* out) const override;
};

class Image2Gray : public Image2RGB {
public:
    explicit Image2Gray(SDF::Obj* image_stream) : Image2RGB(image_stream) {}
    Image2Gray(int width, int height, int bits_per_component, int components, bool image_mask,
               const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source)
        : Image2RGB(width, height, bits_per_component, components, image_mask, cs, decode, std::move(source)) {}
    UInt64 Process() override;
};

class Image2BGR : public Image2RGB {
public:
    using Image2RGB::Image2RGB;
    UInt64 Process() override;
};

class Image2CMYK : public ImageDeviceConverter {
public:
    Image2CMYK(int width, int height, int bits_per_component, int components, bool image_mask,
               const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source);
    const char* GetName() const override { return "Image2CMYK"; }

protected:
    int PixelBytes() const override { return 4; }
    void ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const override;
    void ConvertBlock(const UInt8* in, int num_bytes, UInt8* out) const override;
};

// The shared body of Image2RGBA and Image2CMYKA: colour bytes then an
// alpha byte from the colour-key mask (255 without one).
class ImageKeyedConverter : public Filters::BufFilter {
public:
    void SetStreamLength(UInt64 n) override { m_remaining = n; }
    void AttachFilter(Filters::FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

protected:
    ImageKeyedConverter() : Filters::BufFilter(nullptr, 4096) {}
    // colour_bytes: 3 (RGB) or 4 (CMYK); copy_space: the device space whose
    // samples are copied unchanged.
    void InitKeyed(int width, int height, int bits_per_component, int components, bool image_mask,
                   const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source, SDF::Obj* mask,
                   bool zero_color, int colour_bytes, int copy_space);
    virtual void ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const = 0;
    // The colour written for a masked pixel with the zero-colour flag, in
    // the lookup and converting modes and in the copying mode.
    virtual UInt8 MaskedFill(bool copying) const { return 0; }

    int m_width = 0;
    int m_bpc = 0;
    int m_components = 0;
    int m_colour_bytes = 3;
    ColorSpace m_cs;
    std::vector<double> m_decode_low;
    std::vector<double> m_decode_range;
    std::vector<double> m_levels;
    std::vector<UInt8> m_table;
    int m_max_index = 255;
    Filters::FilterReader m_reader;
    bool m_lookup = false;
    bool m_color_key = false;
    std::vector<Int32> m_key;
    bool m_convert = false;
    bool m_zero_color = false;
    UInt64 m_remaining = 0;
    bool m_bgr = false;
    bool m_source_ended = false;
    bool m_warned = false;

private:
    UInt64 ProcessPixels();
    // Every component within its colour-key range.
    bool Masked(const int* samples) const;
};

class Image2RGBA : public ImageKeyedConverter {
public:
    explicit Image2RGBA(const ImageBase& image, bool zero_color = false, bool bgr = false);
    explicit Image2RGBA(SDF::Obj* image_stream, bool zero_color = false, bool bgr = false);
    Image2RGBA(int width, int height, int bits_per_component, int components, bool image_mask,
               const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source, SDF::Obj* mask,
               bool zero_color, bool bgr);

    const char* GetName() const override { return "Image2RGBA"; }

protected:
    void ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const override;
};

class Image2BGRA : public Image2RGBA {
public:
    using Image2RGBA::Image2RGBA;
    UInt64 Process() override;
};

class Image2CMYKA : public ImageKeyedConverter {
public:
    Image2CMYKA(int width, int height, int bits_per_component, int components, bool image_mask,
                const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source, SDF::Obj* mask,
                bool zero_color);
    const char* GetName() const override { return "Image2CMYKA"; }

protected:
    void ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const override;
    UInt8 MaskedFill(bool copying) const override { return copying ? 0 : 255; }
};

// The image's own components (the base's for Indexed), with an alpha byte
// when a colour key is given.
class Image2DeviceN : public Filters::BufFilter {
public:
    Image2DeviceN(int width, int height, int bits_per_component, int components, bool image_mask,
                  const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source, SDF::Obj* mask);

    const char* GetName() const override { return "Image2DeviceN"; }
    void SetStreamLength(UInt64 n) override { m_remaining = n; }
    void AttachFilter(Filters::FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

    // Components per pixel before the alpha byte.
    int GetOutputComponents() const noexcept { return m_n; }

private:
    UInt64 ProcessHelper(UInt64 wanted);

    int m_width = 0;
    int m_bpc = 0;
    int m_components = 0;
    ColorSpace m_cs;
    std::vector<double> m_decode_low;
    std::vector<double> m_decode_range;
    std::vector<UInt8> m_table;
    int m_max_index = 255;
    Filters::FilterReader m_reader;
    bool m_palette = false;
    bool m_decode_table = false;
    bool m_color_key = false;
    UInt64 m_block_limit = 0;
    int m_n = 0;
    std::vector<Int32> m_key;
    UInt64 m_remaining = 0;
    bool m_source_ended = false;
    bool m_warned = false;
};

}  // namespace kzr::PDF
