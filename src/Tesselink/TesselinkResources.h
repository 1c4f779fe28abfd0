#pragma once
// The converter's resources: images, fonts, masks, shading images and
// patterns that a package stores as parts of their own. A page asks a cache
// for the resource of a PDF object; the cache answers the one made before
// for that object or makes one, names its part at once and queues it. All
// parts are written after the last page, fonts first, each queue in order
// of creation.
//
// Keys are COS object pointers of the document being converted, and the
// font cache keeps font handles: clear or destroy the caches before the
// document closes. Sizes of images are checked in 64 bits before anything
// is allocated; failures are kzr::Common::Exception.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "PDF/Rect.h"
#include "PDF/Image/ImageBase.h"
#include "SDF/SDFFwd.h"
#include "Tesselink/ResourceSet.h"
#include "XPS/ResourceDictionary.h"

namespace kzr::Filters {
class FilterReader;
}  // namespace kzr::Filters

namespace kzr::PDF {
class Element;
class Font;
class Image;
}  // namespace kzr::PDF

namespace kzr::xps {
class XPSContext;
class VisualData;
}  // namespace kzr::xps

namespace kzr::tesselink {

class iPartWriter;
using Common::ColorComponents;

// The most bytes of pixels one image part may hold in memory while it is
// encoded (width x height x 4 in 64 bits). Larger images are read and
// encoded row by row; the sizes come from the file's dictionaries.
constexpr UInt64 kMaxBufferedImageBytes = UInt64(256) << 20;
// What the ordered part writer (OrderedParts.h) holds at once: image rows
// waiting for an encoder plus parts not yet written; past it, it waits for
// its encoders and writes out. An image of more than a quarter of it is
// encoded in place.
constexpr UInt64 kMaxPendingPartBytes = UInt64(64) << 20;
// Bytes of image rows whose encodings are kept for a later identical image.
constexpr UInt64 kMaxReusedEncodingBytes = UInt64(32) << 20;
// The most bytes of a font program read into memory.
constexpr UInt64 kMaxFontProgramBytes = UInt64(256) << 20;

// Type codes of the resource family.
enum XPSTypeCode : int {
    e_xps_font = 0,
    e_xps_image = 1,
    e_xps_inline_image = 2,
    e_xps_colored_image = 3,
    e_xps_color_map = 4,
    e_xps_xobject = 5,
    e_xps_soft_mask = 6,
    e_xps_color_key_mask = 7,
    e_xps_shading_image = 8,
    e_xps_soft_mask_image = 9,
    e_xps_rgba_image = 10,
    e_xps_pattern = 11,
};

// Image part encodings.
enum XPSEncoding : Int32 { e_enc_png = 0, e_enc_tiff = 1, e_enc_jpeg = 2 };

class XPSType {
public:
    virtual ~XPSType() = default;
    virtual int GetType() const = 0;
};

class XPSResource : public XPSType {
public:
    SDF::Obj* m_key = nullptr;  // not owned
    std::string m_part_name;    // file name only
    Int32 m_encoding = e_enc_png;
};

class XPSImage : public XPSResource {
public:
    int GetType() const override { return e_xps_image; }
};

// The key of a stencil mask painted in one colour: the mask, then red, green
// and blue bytes (component x 255.5, truncated) and a zero byte. Ordered by
// the colour bytes read as one little-endian number, then by the mask.
struct ColoredImage {
    SDF::Obj* image = nullptr;
    UInt8 rgb[4] = {0, 0, 0, 0};
    ColoredImage(SDF::Obj* mask, const ColorComponents& color);
    UInt32 Packed() const { return rgb[0] | (UInt32(rgb[1]) << 8) | (UInt32(rgb[2]) << 16); }
    bool operator<(const ColoredImage& other) const {
        return Packed() != other.Packed() ? Packed() < other.Packed() : image < other.image;
    }
};

class XPSColoredImage : public XPSImage {
public:
    int GetType() const override { return e_xps_colored_image; }
    UInt32 m_color = 0;  // ColoredImage::Packed
};

class XPSRGBAImage : public XPSImage {
public:
    int GetType() const override { return e_xps_rgba_image; }
};

class XPSSoftMaskImage : public XPSImage {
public:
    int GetType() const override { return e_xps_soft_mask_image; }
};

class XPSShadingImage : public XPSImage {
public:
    int GetType() const override { return e_xps_shading_image; }
    PDF::Rect m_area;
    Common::Matrix2D m_matrix;
    bool m_ignore_background = false;
};

class XPSColorKeyMask : public XPSImage {
public:
    int GetType() const override { return e_xps_color_key_mask; }
    SDF::Obj* mp_image = nullptr;  // the image whose /Mask array is the key
};

// A region to be rasterised.
class XPSXObject : public XPSImage {
public:
    int GetType() const override { return e_xps_xobject; }
    PDF::Rect m_area;
    Common::Matrix2D m_matrix;  // content space to pixel space
    UInt32 m_width = 0;
    UInt32 m_height = 0;
};

// The most bytes of pixels (width x height x 4) one soft mask is rendered
// into; a larger mask is drawn at a lower resolution. A Letter page at
// 600 dpi (134 MB) fits, and no mask of any file can ask for gigabytes.
constexpr UInt64 kMaxMaskRenderBytes = UInt64(256) << 20;

// A luminosity soft mask to be rasterised; its key is the mask dictionary.
class XPSSoftMask : public XPSXObject {
public:
    int GetType() const override { return e_xps_soft_mask; }
    // The resources of the content that set the mask, for a group without
    // its own; borrowed from the document, may be null.
    SDF::Obj* mp_resources = nullptr;
};

// A copy of an inline image, read back like an image XObject.
class XPSInlineImage : public XPSImage, public PDF::ImageBase {
public:
    int GetType() const override { return e_xps_inline_image; }

    Filters::FilterPtr GetImageData() const override;
    Int32 GetImageDataSize() const override { return m_data_size; }
    PDF::ColorSpace GetImageColorSpace() const override { return m_color_space; }
    int GetImageWidth() const override { return m_width; }
    int GetImageHeight() const override { return m_height; }
    SDF::Obj* GetDecodeArray() const override { return mp_decode; }
    int GetBitsPerComponent() const override { return m_bpc; }
    int GetComponentNum() const override { return m_components; }
    bool IsImageMask() const override { return m_image_mask; }
    bool IsImageInterpolate() const override { return false; }
    SDF::Obj* GetMask() const override { return nullptr; }
    SDF::Obj* GetSoftMask() const override { return nullptr; }
    SDF::Obj* GetSDFObj() const override { return nullptr; }
    int GetImageRenderingIntent() const override { return 0; }

    bool m_has_color = false;
    ColorComponents m_color;
    std::vector<UInt8> m_samples;
    PDF::ColorSpace m_color_space;
    Int32 m_data_size = 0;
    int m_width = 0;
    int m_height = 0;
    SDF::Obj* mp_decode = nullptr;  // owned copy of /Decode (m_decode_holder)
    std::unique_ptr<SDF::Obj> m_decode_holder;
    int m_bpc = 0;
    int m_components = 0;
    bool m_image_mask = false;

    XPSInlineImage();
    ~XPSInlineImage() override;
};

// Content order of inline images: data size, colour-space kind (and space
// for kinds above 5), colour, mask flag, sizes, bits, components, samples.
bool CompareInlineImages(const XPSInlineImage& a, const XPSInlineImage& b);

// The dictionary part of a coloured tiling pattern; its contents are the
// pattern translation's.
class XPSPattern : public XPSResource {
public:
    int GetType() const override { return e_xps_pattern; }
    std::string m_key_name;            // "P" and the running number
    xps::ResourceDictionary m_dictionary;
    xps::VisualData* mp_visual = nullptr;  // in m_dictionary once drawn
    ResourceSet m_resources;               // what the cell uses
};

// The coloured images of one stencil mask, by colour (owned).
class XPSColorMap : public XPSType {
public:
    int GetType() const override { return e_xps_color_map; }
    std::map<ColoredImage, std::unique_ptr<XPSColoredImage>> m_images;
};

// Reads the reader to its end into bytes, chunk bytes (at least 128) at a
// time; returns the count read, to which bytes is cut. Fails with "Data too
// large" past limit bytes.
UInt64 ReadFilterToVector(Filters::FilterReader& reader, std::vector<UInt8>& bytes, UInt32 chunk,
                          UInt64 limit = kMaxFontProgramBytes);

// The full part name of a resource: fonts folder for fonts, the
// dictionaries folder for patterns, the images folder for the rest.
std::string ResourcePartName(const XPSResource& resource, const xps::XPSContext& context);

// Image parts of more pixels than kMaxImagePartPixels cannot be written
// whole (their RGBA rows pass kMaxImageBytes). A one-bit image XObject of
// more (a 100000 x 100000 scan is 10^10 pixels) is written shrunk instead,
// by the least power of two that brings it within
// kMaxReducedImagePartPixels (64 megapixels, a 600-dpi A2 sheet), its
// samples averaged box by box.
constexpr UInt64 kMaxImagePartPixels = UInt64(1) << 30;
constexpr UInt64 kMaxReducedImagePartPixels = UInt64(1) << 26;

// The factor the PNG part of an image resource is written shrunk by: for
// an image, stencil or soft-mask image part of a one-bit image XObject (a
// stencil, or grey without a colour key) of more than kMaxImagePartPixels;
// 1 for every other resource.
UInt32 ImagePartReduction(const XPSResource& resource);
// A side of the resource's image in pixels of its part (the part's own
// side where it is shrunk by a factor the side is no multiple of, less a
// fraction of its last pixel).
double ImagePartSide(const XPSResource& resource, double side);
// A stencil, or a one-bit image of one grey-like component without a
// colour key: its samples shrink to grey (or coverage) bytes.
bool IsShrinkableOneBit(const PDF::Image& image);

class XPSFont;
class XPSPattern;

// One per converter.
class FontResourceCache {
public:
    explicit FontResourceCache(const xps::XPSContext& context);
    ~FontResourceCache();
    // The XPSFont of a PDF font (never Type3), made and queued on first use.
    XPSFont* GetFont(const PDF::Font& font);
    // Destroys every font, empties the queue, index counter 0.
    void Clear();
    // The oldest queued font, removed from the queue (still owned), or null.
    XPSFont* PopQueued();
    // Writes the part of a font, with the cache's rebuilding state.
    void WritePart(XPSFont& font, iPartWriter& parts, const xps::XPSContext& context);

private:
    struct Impl;
    std::unique_ptr<Impl> mp_impl;
};

// One per converter; the two counters are the converter's, shared.
class ImageResourceCache {
public:
    ImageResourceCache(const xps::XPSContext& context, UInt32* pattern_counter, UInt32* image_counter);
    ~ImageResourceCache();

    // Null for an element that is not an image XObject or has none.
    XPSResource* GetImage(const PDF::Element& element, bool force_png, bool allow_cmyk);
    // A stencil mask painted in one colour (RGB components 0..1).
    XPSResource* GetColoredImage(SDF::Obj* mask, const ColorComponents& rgb, bool force_png);
    XPSResource* GetColoredImage(const PDF::Element& element, const ColorComponents& rgb, bool force_png);
    XPSResource* GetSoftMaskImage(SDF::Obj* smask);
    XPSResource* GetRGBAImage(SDF::Obj* image);
    XPSResource* GetColorKeyMask(SDF::Obj* mask_array, SDF::Obj* image);
    XPSPattern* GetPattern(SDF::Obj* pattern);
    // An inline image copied and found again by content; rgb null when it
    // is given no colour.
    XPSResource* GetInlineImage(const PDF::Element& element, const ColorComponents* rgb, bool force_png,
                                bool allow_cmyk);
    XPSResource* NewSoftMask(SDF::Obj* mask_dict, const PDF::Rect& area, const Common::Matrix2D& mtx, UInt32 width,
                             UInt32 height);
    XPSResource* NewShadingImage(SDF::Obj* shading, const PDF::Rect& area, const Common::Matrix2D& mtx,
                                 bool ignore_background);
    // A page's rendered image: named here but written by the page itself,
    // so it is not queued for the resource parts.
    XPSXObject* NewRenderedImage(const PDF::Rect& area, const Common::Matrix2D& mtx, UInt32 width, UInt32 height);

    void Clear();
    XPSResource* PopQueued();

private:
    struct Impl;
    std::unique_ptr<Impl> mp_impl;
};

// Writes every queued resource as its own part: all fonts, then the rest,
// each in order of creation.
// A resource that fails is reported through the callback (when given) and
// the walk goes on; an image that fails is written as a 1 x 1 placeholder
// under its name, so no page refers to a missing part. Running out of
// memory or storage ends the walk.
void WriteAllResources(FontResourceCache& fonts, ImageResourceCache& images, iPartWriter& parts,
                       xps::XPSContext& context, void (*error_callback)(const char*, void*), void* data);
// Writes the part of one image-cache resource (a colour map writes each of
// its images).
void WriteResourcePart(XPSType& resource, iPartWriter& parts, xps::XPSContext& context,
                       void (*error_callback)(const char*, void*), void* data);

}  // namespace kzr::tesselink
