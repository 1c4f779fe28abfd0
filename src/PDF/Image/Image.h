#pragma once
// kzr::PDF::Image: the handle on one image XObject. It holds the stream
// object (owned by its document) and reads every answer from the stream's
// dictionary when asked; copying it copies the pointer.
//
// GetImageColorSpace fails with "Bad cs" for an image without /ColorSpace
// that is neither JPX nor of one bit per component; SetMask and SetSoftMask
// fail with "Bad params" when the roles do not fit. Failures of the object
// layer and of the colour-space constructor pass through unchanged.
#include "PDF/Image/ImageBase.h"

namespace kzr::PDF {

// The compression code of an image (Image::GetCompressionType).
enum ImageCompression : int {
    e_jbig2 = 0,
    e_ccitt = 1,
    e_dct = 2,
    e_jpx = 3,
    e_flate = 4,
    e_lzw = 5,
    e_runlength = 6,
    e_no_image_compression = 7
};

// What the JPEG 2000 header of a JPX image says, as Image reads it to
// choose a colour space. A header that cannot be read leaves all zero.
struct JPXHeaderInfo {
    int components = 0;      // codestream components
    int colours = 0;         // colours of the JP2 colour specification, 0 without a JP2 header
    int colour_type = 0;     // 1 CMYK, 3 gray, 5 bare codestream; 0, 2, 4, 6 other layouts
    bool opacity = false;    // the channel definitions declare an opacity channel
};

// Reads the JPEG 2000 header properties from a filter at the start of the
// data (JP2 file or bare codestream). Tests install their own; null (the
// default) reads the header with the JPEG 2000 decoder.
using JPXHeaderReader = bool (*)(Filters::Filter& data, JPXHeaderInfo& out);
void SetJPXHeaderReader(JPXHeaderReader reader) noexcept;

class Image : public ImageBase {
public:
    // No check of the object's kind; null gives a handle whose answers fail
    // in the object layer (compression answers 7).
    explicit Image(SDF::Obj* image_stream) noexcept : m_image(image_stream) {}
    Image(const Image&) = default;
    Image& operator=(const Image&) = default;
    ~Image() override = default;

    Filters::FilterPtr GetImageData() const override;
    Int32 GetImageDataSize() const override;
    ColorSpace GetImageColorSpace() const override;
    int GetImageWidth() const override;
    int GetImageHeight() const override;
    SDF::Obj* GetDecodeArray() const override;
    int GetBitsPerComponent() const override { return BitsPerComponent(); }
    int GetComponentNum() const override { return ComponentNum(); }
    bool IsImageMask() const override;
    bool IsImageInterpolate() const override;
    SDF::Obj* GetMask() const override;
    SDF::Obj* GetSoftMask() const override;
    SDF::Obj* GetSDFObj() const override { return m_image; }
    int GetImageRenderingIntent() const override;

    // Non-virtual twins of GetBitsPerComponent and GetComponentNum.
    int BitsPerComponent() const;
    int ComponentNum() const;

    // ImageCompression of the /Filter entry.
    int GetCompressionType() const;

    // The soft mask in the data of a JPEG 2000 image: with /SMaskInData 1
    // or 2, no /SMask (which would win) and an opacity channel declared in
    // the data. Premultiplied channels (2) are not divided out.
    bool HasSoftMaskInData() const;
    // That opacity channel, one 8-bit byte per pixel in rows of the JPEG
    // 2000 image's width (the image's soft mask); null without one.
    Filters::FilterPtr GetSoftMaskInData() const;

    // /Mask := image_mask's stream; this must not be an image mask and
    // image_mask must be one.
    void SetMask(const Image& image_mask);
    // /SMask := soft_mask's stream; this must not be an image mask.
    void SetSoftMask(const Image& soft_mask);

    // Compares an image with its soft mask (else its mask): false without a
    // mask, or when the mask is larger in one direction and smaller in the
    // other; true for a colour-key mask (outputs untouched); otherwise true
    // with the larger width and height. A negative side counts as 0.
    static bool GetMaskedImageSize(const ImageBase& image, double& width, double& height);

    // Creation (ImageCreate.cpp). Every new image stream gets /Type,
    // /Subtype, /Width, /Height, /BitsPerComponent and, except for masks,
    // /ColorSpace. Hints: a name or an array whose first element is a name
    // (JBIG2, Flate, CCITT, JPEG, JP2, JPEG2000, RAW; see ImageCreate.cpp);
    // without hints 8-bit samples of device, CIE and ICC spaces become JPEG,
    // everything else Flate. Width or bits below 1 fail with "Invalid
    // Arguments".
    //
    // Samples: rows of width x components x bits, each padded to a byte.
    static Image Create(SDF::SDFDoc& doc, Filters::FilterPtr samples, int width, int height, int bpc,
                        const ColorSpace& cs, SDF::Obj* hints);
    static Image Create(SDF::SDFDoc& doc, const UInt8* samples, UInt64 length, int width, int height, int bpc,
                        const ColorSpace& cs, SDF::Obj* hints);
    // An image file (JPEG, JPEG 2000, PNG, TIFF): JPEG and JPEG 2000 keep
    // their data, the others are re-encoded (Flate, or CCITT for fax TIFF
    // pages, unless the hints say otherwise), alpha becoming /SMask. Hints
    // as above; a dictionary instead gives the import options PageNumber
    // (TIFF page) and XPS_SPEC. Fails with "Corrupt Image: Input file is 0
    // bytes." and "The image format is not directly supported on this
    // platform."; the importer's failures pass through.
    static SDF::Obj* Create(SDF::SDFDoc& doc, Filters::FilterPtr image_file, SDF::Obj* hints);
    static Image Create(SDF::SDFDoc& doc, const UInt8* file, UInt64 length, SDF::Obj* hints);
    // Encoded data stored as it is. kind: 1 DCTDecode, 2 JPXDecode, 3
    // FlateDecode, 4 CCITT Group 3, 5 CCITT Group 4, 6 ASCIIHexDecode,
    // other: no /Filter.
    static SDF::Obj* CreateEncodedImage(SDF::SDFDoc& doc, Filters::FilterPtr encoded, int width, int height,
                                        int bpc, const ColorSpace& cs, int kind);
    // A 1-bit mask from rows of width x 4-byte pixels: a bit is 1 where the
    // pixel's second byte is not 0 (modes 0 and 2) or is 0 (mode 1), every
    // bit 0 for other modes; row padding bits are 1. Mode 2 makes a 1-bit
    // DeviceGray image, the others an /ImageMask (hints as for samples).
    static SDF::Obj* CreateImageMask(SDF::SDFDoc& doc, const UInt8* pixels, UInt64 length, SDF::Obj* hints,
                                     int mode, int width, int height);
    // An image in DeviceGray from samples.
    static SDF::Obj* CreateGrayImage(SDF::SDFDoc& doc, const UInt8* samples, UInt64 length, int width,
                                     int height, int bpc, SDF::Obj* hints);

private:
    SDF::Obj* m_image;
};

}  // namespace kzr::PDF
