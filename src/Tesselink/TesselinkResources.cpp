#include "Tesselink/TesselinkResources.h"

#include "Tesselink/ConvertFont.h"
#include "XPS/XPSContext.h"

namespace kzr::tesselink {

// Placeholder caches: nothing is made yet, so nothing is queued or written.

std::string ResourcePartName(const XPSResource& resource, const xps::XPSContext& context) {
    const int type = resource.GetType();
    const std::string& folder = type == e_xps_font      ? context.GetFontsFolder()
                                : type == e_xps_pattern ? context.GetDictionariesFolder()
                                                        : context.GetImagesFolder();
    return folder + resource.m_part_name;
}

XPSFont::Glyph XPSFont::MapCharCode(UInt32, int) { return {}; }

struct FontResourceCache::Impl {};
FontResourceCache::FontResourceCache(const xps::XPSContext&) : mp_impl(std::make_unique<Impl>()) {}
FontResourceCache::~FontResourceCache() = default;
XPSFont* FontResourceCache::GetFont(const PDF::Font&) { return nullptr; }
void FontResourceCache::Clear() {}
XPSFont* FontResourceCache::PopQueued() { return nullptr; }

struct ImageResourceCache::Impl {};
ImageResourceCache::ImageResourceCache(const xps::XPSContext&, UInt32*, UInt32*) : mp_impl(std::make_unique<Impl>()) {}
ImageResourceCache::~ImageResourceCache() = default;
XPSResource* ImageResourceCache::GetImage(const PDF::Element&, bool, bool) { return nullptr; }
XPSResource* ImageResourceCache::GetColoredImage(SDF::Obj*, const ColorComponents&, bool) { return nullptr; }
XPSResource* ImageResourceCache::GetColoredImage(const PDF::Element&, const ColorComponents&, bool) { return nullptr; }
XPSResource* ImageResourceCache::GetSoftMaskImage(SDF::Obj*) { return nullptr; }
XPSResource* ImageResourceCache::GetRGBAImage(SDF::Obj*) { return nullptr; }
XPSResource* ImageResourceCache::GetColorKeyMask(SDF::Obj*, SDF::Obj*) { return nullptr; }
XPSPattern* ImageResourceCache::GetPattern(SDF::Obj*) { return nullptr; }
XPSResource* ImageResourceCache::GetInlineImage(const PDF::Element&, const ColorComponents*, bool, bool) {
    return nullptr;
}
XPSResource* ImageResourceCache::NewSoftMask(SDF::Obj*, const PDF::Rect&, const Common::Matrix2D&, UInt32, UInt32) {
    return nullptr;
}
XPSResource* ImageResourceCache::NewShadingImage(SDF::Obj*, const PDF::Rect&, const Common::Matrix2D&, bool) {
    return nullptr;
}
void ImageResourceCache::Clear() {}
XPSResource* ImageResourceCache::PopQueued() { return nullptr; }

void WriteAllResources(FontResourceCache&, ImageResourceCache&, iPartWriter&, const xps::XPSContext&,
                       void (*)(const char*, void*), void*) {}

}  // namespace kzr::tesselink
