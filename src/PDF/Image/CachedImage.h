#pragma once
// CachedImage: the rasteriser's record of one image (or one image's mask)
// being drawn: the facts that decide decoding and conversion, the shared
// filter that yields the samples, and the slots where the rasteriser keeps
// decoded mip levels between draws.
//
// Init reads an ImageBase (the content element of an image draw) plus what
// only the element knows: its XObject stream (null for an inline image) and
// its graphics state's transfer function. It fails with "Disallowed bit
// depth" for depths other than 1, 2, 4, 8 or 16, and in mask mode with
// "No mask to cache" for an image without a soft mask, mask stream or
// soft mask in its data; the record is then partly filled and is freed as
// usual.
//
// The record is used by one thread at a time, under its own mutex (m_lock),
// which the rasteriser takes through its holder (CachedImageRef).
#include <memory>
#include <mutex>

#include "Filters/Filter.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/SDFFwd.h"

namespace kzr::Common {
class Matrix2D;
}  // namespace kzr::Common

namespace kzr::PDF {

class ImageBase;

struct CachedImage {
    enum Flags : UInt32 {
        e_gray = 0x1,
        e_one_bit = 0x2,
        e_indexed = 0x4,
        e_color_key = 0x8,
        e_explicit_mask = 0x10,
        e_soft_masked = 0x20,
        e_stencil = 0x40,
        e_mask_image = 0x80,
        e_matte_zero = 0x100,
        e_spot_mode = 0x200,
        e_interpolate = 0x400,
        e_fully_cached = 0x800,
        e_colorant_none = 0x2000,
        e_one_channel_jpeg = 0x4000,
        // Mask mode: the source is a JPEG 2000 image whose soft mask is its
        // opacity channel (/SMaskInData).
        e_opacity_in_data = 0x8000,
    };

    ColorSpace m_cs;
    int m_cs_type = 0;
    void* m_level_store = nullptr;  // set by the rasteriser
    SDF::Obj* m_source = nullptr;   // image XObject (image mode) or mask stream (mask mode); not owned
    int m_components = 0;
    int m_process_components = 0;
    int m_spot_components = 0;
    int m_raw_bits_per_comp = 0;
    int m_width = 0;
    int m_height = 0;
    UInt32 m_flags = 0;
    int m_output_channels = 0;
    SDF::Obj* m_decode = nullptr;
    SDF::Obj* m_color_key = nullptr;
    std::shared_ptr<Filters::Filter> m_decode_filter;
    std::shared_ptr<Filters::Filter> m_second_decode_filter;
    unsigned m_block_rows = 0;
    SDF::Obj* m_transfer = nullptr;
    int m_first_level = 0;
    int m_last_level = 0;
    std::shared_ptr<std::mutex> m_lock;

    // Fills a fresh record. image_mode: the element's own image; otherwise
    // its /SMask, else its /Mask stream, else the opacity channel of a JPEG
    // 2000 XObject whose soft mask is in its data. xobject: the element's image
    // XObject, null for an inline image. transfer: the graphics state's
    // transfer function object (a name, such as /Identity, is not kept).
    void Init(const ImageBase& element, SDF::Obj* xobject, SDF::Obj* transfer, int process_components,
              bool image_mode, bool spot_mode);

    // Channels per pixel after conversion, from the flags and counts.
    int GetOutputChannelCount() const noexcept;

    // For another pass over the image: a fresh decoded stream of the source
    // replaces the decode filter, and the block rows become at least rows.
    // Nothing without a source or once fully cached. The source's failure
    // to decode leaves the record as it was.
    void ReopenSourceData(UInt32 rows);

    // Reads a one-bit image (grey, a stencil or a mask; no colour key, no
    // separations) shrunk by factor, a power of two (Filters::
    // OneBitBoxReduce): the record becomes that of an 8-bit grey image of the
    // reduced size whose samples are already the bytes the pipeline makes of
    // the bits (OneBitSampleBytes). False, and the record unchanged, for any
    // other record or a factor below 2.
    bool ReadReduced(UInt32 factor);

    // What ReadReduced read the source as: the factor (1: not reduced), the
    // source's size and the bytes of its two sample values.
    UInt32 m_reduction = 1;
    int m_source_width = 0;
    int m_source_height = 0;
    UInt8 m_sample_bytes[2] = {0, 0};
};

// Frees a record: the lock, the second decode filter, the decode filter,
// the colour space, then the record. Nothing for null.
struct CachedImageDeleter {
    void operator()(CachedImage* image) const noexcept;
};
using CachedImagePtr = std::unique_ptr<CachedImage, CachedImageDeleter>;

// A record while it is in use: its lock is held until Release; owned (and
// freed on release) unless a reader's cache of decoded images keeps it.
class CachedImageRef {
public:
    CachedImageRef() = default;
    // Takes over image and locks it; image must have its lock.
    explicit CachedImageRef(CachedImagePtr image);
    // An entry its owner keeps, whose lock held has taken.
    CachedImageRef(CachedImage& entry, std::unique_lock<std::mutex> held) noexcept;
    CachedImageRef(CachedImageRef&&) noexcept = default;
    CachedImageRef& operator=(CachedImageRef&& other) noexcept;
    CachedImageRef(const CachedImageRef&) = delete;
    CachedImageRef& operator=(const CachedImageRef&) = delete;
    ~CachedImageRef() { Release(); }

    CachedImage* Get() const noexcept { return mp_image; }
    CachedImage* operator->() const noexcept { return mp_image; }
    explicit operator bool() const noexcept { return mp_image != nullptr; }
    // The handle frees the record (it is no cache entry).
    bool IsOwned() const noexcept { return mp_owned != nullptr; }
    // Unlocks, then lets the owner go.
    void Release() noexcept;

private:
    CachedImagePtr mp_owned;
    CachedImage* mp_image = nullptr;
    std::unique_lock<std::mutex> m_lock;
};

// What a cache of decoded images is told of the render that asks: the
// entries it keeps are made for one kind of target.
struct CachedImageTarget {
    int device_components = 3;
    // Separations kept (the target renders them and neither switch is off).
    bool keep_separations = false;
    // 1: every level from the first to the last; otherwise the first alone.
    int image_mode = 1;
    // The renderer's first and last level of image under the device matrix
    // (the renderer's own rule); null: level 0 only.
    void (*levels)(const CachedImage& image, const Common::Matrix2D& device, int& first, int& last) = nullptr;
};

// The converter the image pipeline reads for a cached image: rows raw rows
// of source (taken over) converted from cs (empty: DeviceGray for stencils,
// masks and gray images); bits 0 means the record's raw depth. Null for a
// combination without a converter (a colour-key masked image whose output
// is neither 4 nor 5 channels, or an output of other than 3 or 4 channels).
Filters::FilterPtr CreateImageConverter(const CachedImage& image, Filters::FilterPtr source, int rows,
                                        const ColorSpace& cs, int bits_per_component);

// The output component count of a JPEG decoder filter ("DCTDecode"), or 0
// when unknown. Tests install their own; null (the default) asks the
// JPEG decoder filter itself.
using JPEGComponentReader = int (*)(Filters::Filter& dct_decoder);
void SetJPEGComponentReader(JPEGComponentReader reader) noexcept;

// The factor a one-bit image (or one read reduced) of more than
// ImageLimits::kMaxUnreducedOneBitPixels is to be read shrunk by
// (CachedImage::ReadReduced) when placed by device, the image's unit square
// to device pixels: the largest power of two (at most 2^kMaxDownsampleLevels)
// that still leaves eight samples a device pixel along both of its sides. 1
// for every other image and for a placement without size.
UInt32 OneBitReductionFor(const CachedImage& image, const Common::Matrix2D& device) noexcept;

// Releases the sample access of an image whose levels the rasteriser holds
// completely, and sets e_fully_cached.
void MarkFullyCached(CachedImage& image);

}  // namespace kzr::PDF
