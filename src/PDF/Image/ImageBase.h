#pragma once
// kzr::PDF::ImageBase: the read interface through which every image
// consumer (sample filters, converters, cached images, exporters) sees an
// image. kzr::PDF::Image answers it from an image XObject's dictionary; the
// content element answers it for inline images.
//
// Answers are read from the object at the moment of the call. Filters handed
// out belong to the caller. Failures of the object layer (a missing /Width,
// a value of the wrong kind) pass through as our exception.
#include "Filters/Filter.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class ImageBase {
public:
    virtual ~ImageBase() = default;

    // The samples decoded through the whole /Filter chain; owned by the caller.
    virtual Filters::FilterPtr GetImageData() const = 0;
    // height x ((width x bits x components + 7) / 8), 32-bit as the callers
    // store it; see GetImageDataSize64 for a checked size.
    virtual Int32 GetImageDataSize() const = 0;
    virtual ColorSpace GetImageColorSpace() const = 0;
    virtual int GetImageWidth() const = 0;
    virtual int GetImageHeight() const = 0;
    // The /Decode value (any kind), or null; null for a JPX image without
    // /ColorSpace that is not an image mask.
    virtual SDF::Obj* GetDecodeArray() const = 0;
    virtual int GetBitsPerComponent() const = 0;
    virtual int GetComponentNum() const = 0;
    virtual bool IsImageMask() const = 0;
    virtual bool IsImageInterpolate() const = 0;
    // /Mask (an image-mask stream or a colour-key array), or null.
    virtual SDF::Obj* GetMask() const = 0;
    // /SMask, or null.
    virtual SDF::Obj* GetSoftMask() const = 0;
    // The image stream itself (null for an inline image).
    virtual SDF::Obj* GetSDFObj() const = 0;
    // 0 AbsoluteColorimetric, 1 RelativeColorimetric (also when absent),
    // 2 Saturation, 3 Perceptual, 4 any other name.
    virtual int GetImageRenderingIntent() const = 0;
};

// The decoded size in bytes in 64 bits: height x ceil(width x bits x
// components / 8). Fails with "Bad image size" for a negative or zero
// side, a side above ImageLimits::kMaxImageSide, more components than
// kMaxImageComponents, or a total above kMaxImageBytes.
UInt64 CheckedImageDataSize(Int64 width, Int64 height, int bits_per_component, int components);

}  // namespace kzr::PDF
