#pragma once
// The converter's resources: images, fonts, masks, shading images and
// patterns that a package stores as parts of their own. A page asks a cache
// for the resource of a PDF object; the cache answers the one made before
// for that object or makes one, names its part at once and queues it. All
// parts are written after the last page, fonts first, each queue in order
// of creation.
#include <memory>
#include <string>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class ColorComponents;
}  // namespace kzr

namespace kzr::PDF {
class Element;
class Font;
}  // namespace kzr::PDF

namespace kzr::xps {
class XPSContext;
}  // namespace kzr::xps

namespace kzr::tesselink {

class iPartWriter;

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

// The full part name of a resource: fonts folder for fonts, the
// dictionaries folder for patterns, the images folder for the rest.
std::string ResourcePartName(const XPSResource& resource, const xps::XPSContext& context);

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

    void Clear();
    XPSResource* PopQueued();

private:
    struct Impl;
    std::unique_ptr<Impl> mp_impl;
};

// Writes every queued resource as its own part: all fonts, then the rest,
// each in order of creation.
void WriteAllResources(FontResourceCache& fonts, ImageResourceCache& images, iPartWriter& parts,
                       const xps::XPSContext& context, void (*error_callback)(const char*, void*), void* data);

}  // namespace kzr::tesselink
