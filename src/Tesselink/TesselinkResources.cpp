/*
 * Turns fonts, images, patterns, masks and shadings into parts of an XPS package, so that a
 * resource asked for again under the same key yields the part already made. Two caches do this:
 * each looks a request up, and on a miss it builds the resource, numbers it, takes ownership and
 * usually queues it. A writer then drains the queues through PopQueued, and resources made while
 * it drains are picked up by later calls. The pointers handed out belong to the cache and stay
 * valid until Clear or its destruction. The remaining functions name and order the parts, and
 * decide whether a large one-bit image is written at a reduced size.
 */
#include "Tesselink/TesselinkResources.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <tuple>
#include <utility>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterLimits.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "PDF/Content/Element.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/TType/OpenTypeCreator.h"
#include "PDF/Image/Image.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/ImageExport.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "Tesselink/ConvertFont.h"
#include "Tesselink/PartWriter.h"
#include "XPS/XPSContext.h"

namespace kzr::tesselink {

namespace {

// Fonts sort first, patterns last, and every other type falls between them as an image. The split
// matches the folders ResourcePartName chooses.
int FolderRank(int type) { return type == e_xps_font ? 0 : type == e_xps_pattern ? 2 : 1; }

}  // namespace

bool ResourceNameLess::operator()(const XPSResource* a, const XPSResource* b) const {
    const int rank_a = FolderRank(a->GetType()), rank_b = FolderRank(b->GetType());
    if (rank_a != rank_b) return rank_a < rank_b;
    // Comparing lengths before text puts numbered names in numeric order: 9.png has five
    // characters and 10.png six, so 9.png comes first, where plain text order would reverse them.
    if (a->m_part_name.size() != b->m_part_name.size()) return a->m_part_name.size() < b->m_part_name.size();
    return a->m_part_name < b->m_part_name;
}

// The stored m_part_name has no folder, so the full name is put together here from the type. Types
// other than font and pattern go to the images folder.
std::string ResourcePartName(const XPSResource& resource, const xps::XPSContext& context) {
    const int type = resource.GetType();
    const std::string& folder = type == e_xps_font      ? context.GetFontsFolder()
                                : type == e_xps_pattern ? context.GetDictionariesFolder()
                                                        : context.GetImagesFolder();
    return folder + resource.m_part_name;
}

// Returns the divisor for both sides of the written image, a power of two, or 1 when the image
// keeps its size. Only PNG parts backed by a stream qualify. The result depends on the resource
// alone, so ImagePartSide arrives at the same divisor independently.
UInt32 ImagePartReduction(const XPSResource& resource) {
    const int type = resource.GetType();
    const bool image_part = type == e_xps_image || type == e_xps_colored_image || type == e_xps_soft_mask_image;
    if (!image_part || resource.m_encoding != e_enc_png || !resource.m_key || !resource.m_key->IsStream()) return 1;
    const PDF::Image image(resource.m_key);
    if (!IsShrinkableOneBit(image)) return 1;
    // Negative sizes count as zero, and the 64-bit type keeps the product of two int sides from
    // overflowing.
    const UInt64 w = static_cast<UInt64>(std::max(image.GetImageWidth(), 0));
    const UInt64 h = static_cast<UInt64>(std::max(image.GetImageHeight(), 0));
    if (w * h <= kMaxImagePartPixels) return 1;
    UInt32 factor = 1;
    // Sides are divided rounding up, so a partial last box still gets a pixel: 10001 columns at
    // factor 4 give (10001 + 3) / 4 = 2501. Doubling stops once the reduced area fits or the
    // factor reaches the deepest level the downsampling filter allows, so the result may still
    // exceed the pixel limit.
    while (((w + factor - 1) / factor) * ((h + factor - 1) / factor) > kMaxReducedImagePartPixels &&
           factor < (UInt32{1} << Filters::kMaxDownsampleLevels)) {
        factor *= 2;
    }
    return factor;
}

double ImagePartSide(const XPSResource& resource, double side) {
    // The part's last column and row stand for boxes cut short: the image
    // ends inside them.
    return side / ImagePartReduction(resource);
}

// Accepts stencil masks and one-bit images whose samples stand for a single component.
bool IsShrinkableOneBit(const PDF::Image& image) {
    if (image.IsImageMask()) return true;
    if (image.BitsPerComponent() != 1) return false;
    SDF::Obj* mask = image.GetMask();
    // An array here is a colour key, which selects by exact sample values. Averaging neighbouring
    // pixels would blur those values, so such images stay at full size.
    if (mask && mask->IsArray()) return false;
    const PDF::ColorSpace cs = image.GetImageColorSpace();
    // An indexed image has one component per pixel whatever its palette holds, so the base space
    // is what tells a grey palette from a coloured one.
    if (cs.GetType() == PDF::ColorSpace::e_indexed) return cs.GetBaseCompNum() == 1;
    return cs.GetComponentNum() == 1;
}

// Reads until the reader returns less than a full step, which is taken as the end of the data.
// Exactly limit bytes are accepted and one more fails. On success the vector is cut to the bytes
// read, and its former contents are overwritten.
UInt64 ReadFilterToVector(Filters::FilterReader& reader, std::vector<UInt8>& bytes, UInt32 chunk, UInt64 limit) {
    const UInt64 step = std::max<UInt32>(chunk, 128);
    UInt64 count = 0;
    for (;;) {
        if (count + step > limit + step) KZR_FAIL("Data too large");
        // The buffer grows by a whole step before each read, so it can briefly be larger than the
        // limit. Resizing may move the storage, which is why the write position is computed afresh
        // from count.
        bytes.resize(static_cast<std::size_t>(count + step));
        const UInt64 n = reader.Read(bytes.data() + count, step);
        count += n;
        if (count > limit) KZR_FAIL("Data too large");
        // Data whose length is a multiple of the step takes one further read that returns zero:
        // 256 bytes with a step of 128 need three.
        if (n < step) break;
    }
    bytes.resize(static_cast<std::size_t>(count));
    return count;
}

// Colour keys -------------------------------------------------------------

ColoredImage::ColoredImage(SDF::Obj* mask, const ColorComponents& color) : image(mask) {
    for (int i = 0; i < 3; ++i) {
        // Colours with fewer than three components are filled up with zero.
        const double c = i < color.GetCount() ? color[i] : 0;
        // Scaling by 255.5 and truncating maps 1 to 255 and 0.5 to 127 (127.75 cut). Values that
        // are not finite become 0 before the cast, since converting them to an integer would be
        // undefined; the clamp covers those out of range.
        const double v = std::isfinite(c) ? std::trunc(c * 255.5) : 0;
        rgb[i] = static_cast<UInt8>(std::clamp(v, 0.0, 255.0));
    }
}

// Inline images ------------------------------------------------------------

XPSInlineImage::XPSInlineImage() = default;
XPSInlineImage::~XPSInlineImage() = default;

Filters::FilterPtr XPSInlineImage::GetImageData() const {
    return std::make_unique<Filters::ExtBufInputFilter>(m_samples.data(), m_samples.size());
}

namespace {

template <class T>
int Cmp(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Three-way comparison giving inline images an order by content. Cheap fields come first, and the
// sample bytes, the costliest to compare, are reached only when all the earlier fields agree.
int CompareInline(const XPSInlineImage& a, const XPSInlineImage& b) {
    if (int c = Cmp(a.m_data_size, b.m_data_size)) return c;
    // An empty space is not asked for its type; -1 stands in for it.
    const int ta = a.m_color_space.IsEmpty() ? -1 : a.m_color_space.GetType();
    const int tb = b.m_color_space.IsEmpty() ? -1 : b.m_color_space.GetType();
    if (int c = Cmp(ta, tb)) return c;
    // Spaces of the object kinds are one space only when they are one object.
    if (ta > 5) {
        if (int c = Cmp(reinterpret_cast<std::uintptr_t>(a.m_color_space.GetImpl()),
                        reinterpret_cast<std::uintptr_t>(b.m_color_space.GetImpl()))) {
            return c;
        }
    }
    // After this test both images have a colour or neither does, so the block below needs to look
    // at only one flag.
    if (int c = Cmp(a.m_has_color, b.m_has_color)) return c;
    if (a.m_has_color) {
        for (int i = 0; i < 3; ++i) {
            const double ca = i < a.m_color.GetCount() ? a.m_color[i] : 0;
            const double cb = i < b.m_color.GetCount() ? b.m_color[i] : 0;
            if (int c = Cmp(ca, cb)) return c;
        }
    }
    // The negation puts stencil masks ahead of ordinary images.
    if (int c = Cmp(!a.m_image_mask, !b.m_image_mask)) return c;
    if (int c = Cmp(a.m_width, b.m_width)) return c;
    if (int c = Cmp(a.m_height, b.m_height)) return c;
    if (int c = Cmp(a.m_bpc, b.m_bpc)) return c;
    if (int c = Cmp(a.m_components, b.m_components)) return c;
    return Cmp(a.m_samples, b.m_samples);
}

// Compares what the pointers refer to, so a newly built image can be looked up before the cache
// owns it. The compared fields must not change while an image is in the set, or the set loses its
// order.
struct InlineLess {
    bool operator()(const XPSInlineImage* a, const XPSInlineImage* b) const { return CompareInline(*a, *b) < 0; }
};

// Four components alone are not enough: a four-colorant space of another kind is left out.
bool IsCmykLike(const PDF::ColorSpace& cs) {
    if (cs.IsEmpty() || cs.GetComponentNum() != 4) return false;
    const int type = cs.GetType();
    return type == PDF::ColorSpace::e_device_cmyk || type == PDF::ColorSpace::e_icc;
}

// The encoding of an image-like resource, decided before it is named so a
// failing analysis consumes no number.
Int32 ChooseEncoding(SDF::Obj* key, bool force_png, bool allow_cmyk) {
    // An array is a colour key mask rather than an image stream, so it must be caught before an
    // Image is built from the key.
    if (force_png || key->IsArray()) return e_enc_png;
    const PDF::Image image(key);
    PDF::ColorSpace cs;
    if (image.IsImageMask()) {
        cs = PDF::ColorSpace::CreateDeviceGray();
    } else if (key->FindObj(SDF::Name("ColorSpace"))) {
        cs = image.GetImageColorSpace();
    } else {
        // An image without a ColorSpace entry is treated as RGB, which keeps it off the CMYK path.
        cs = PDF::ColorSpace::CreateDeviceRGB();
    }
    if (allow_cmyk && IsCmykLike(cs)) {
        bool in_array = false;
        // PNG has no CMYK colour type, so such data stays JPEG when it is already DCT encoded and
        // becomes TIFF otherwise.
        return PDF::HasDCTDecode(key->FindObj(SDF::Name("Filter")), in_array) ? e_enc_jpeg : e_enc_tiff;
    }
    // Only the returned format is used here: JPEG is kept, and every other answer becomes PNG.
    const int format = PDF::ExportImage(image, nullptr, false, 0);
    return format == PDF::e_export_jpeg ? e_enc_jpeg : e_enc_png;
}

}  // namespace

bool CompareInlineImages(const XPSInlineImage& a, const XPSInlineImage& b) { return CompareInline(a, b) < 0; }

// Font cache -----------------------------------------------------------------

struct FontResourceCache::Impl {
    explicit Impl(const xps::XPSContext& c) : context(c) {}

    const xps::XPSContext& context;
    // Declared before owned, so it is destroyed after the fonts that were handed a reference to
    // it.
    FontHandleCache handles;
    std::map<SDF::Obj*, XPSFont*> by_key;
    std::vector<std::unique_ptr<XPSFont>> owned;
    std::deque<XPSFont*> queue;
    UInt32 next_index = 0;
    CFF::OpenTypeCreator creator;

    // Creates, numbers, owns and queues a font, but does not enter it in by_key. The font receives
    // this Impl as callback context, so the Impl must stay at one address while its fonts live.
    XPSFont* Make(SDF::Obj* key) {
        auto font = std::make_unique<XPSFont>(key, next_index, context.GetIdentityBytes(), handles, &MakeNext, this);
        ++next_index;
        XPSFont* p = font.get();
        owned.push_back(std::move(font));
        queue.push_back(p);
        return p;
    }
    // Lets a font ask for a further one with the same source object and a new index. GetFont goes
    // on returning the first font for that object, while the new one reaches the writer through
    // the queue.
    static XPSFont* MakeNext(void* self, XPSFont& previous) { return static_cast<Impl*>(self)->Make(previous.m_key); }
};

FontResourceCache::FontResourceCache(const xps::XPSContext& context) : mp_impl(std::make_unique<Impl>(context)) {}
FontResourceCache::~FontResourceCache() = default;

XPSFont* FontResourceCache::GetFont(const PDF::Font& font) {
    PDF::FontImpl* impl = font.GetImpl();
    SDF::Obj* key = impl ? impl->GetSDFObj() : nullptr;
    KZR_VERIFY(key, "Bad font");
    const auto found = mp_impl->by_key.find(key);
    if (found != mp_impl->by_key.end()) return found->second;
    XPSFont* made = mp_impl->Make(key);
    // Entered only after Make has succeeded, so a failed construction leaves no null entry for
    // later lookups to return.
    mp_impl->by_key.emplace(key, made);
    return made;
}

// Destroys all fonts, making every pointer from GetFont or PopQueued invalid. The fonts go before
// the handles they refer to, and numbering starts again at 0.
void FontResourceCache::Clear() {
    mp_impl->queue.clear();
    mp_impl->by_key.clear();
    mp_impl->owned.clear();
    mp_impl->handles.Clear();
    mp_impl->next_index = 0;
}

// Hands out fonts in the order they were made, then null. A popped font stays owned and findable,
// so asking for it again does not queue it a second time.
XPSFont* FontResourceCache::PopQueued() {
    if (mp_impl->queue.empty()) return nullptr;
    XPSFont* f = mp_impl->queue.front();
    mp_impl->queue.pop_front();
    return f;
}

void FontResourceCache::WritePart(XPSFont& font, iPartWriter& parts, const xps::XPSContext& context) {
    WriteFontPart(font, mp_impl->creator, parts, context);
}

// Image cache ----------------------------------------------------------------

struct ImageResourceCache::Impl {
    Impl(const xps::XPSContext& c, UInt32* patterns, UInt32* images)
        : context(c), pattern_counter(patterns), image_counter(images) {}

    const xps::XPSContext& context;
    // Both counters live outside the cache and are changed through these pointers, so they must
    // outlive it.
    UInt32* pattern_counter;
    UInt32* image_counter;
    // By object and type: one object may serve in two roles (an image that
    // is also another image's soft mask), each its own part.
    std::map<std::pair<SDF::Obj*, int>, std::unique_ptr<XPSType>> keyed;
    // Holds plain pointers into owned, ordered by content.
    std::set<XPSInlineImage*, InlineLess> inline_set;
    std::vector<std::unique_ptr<XPSType>> owned;
    std::deque<XPSResource*> queue;
    // Shading images by everything their pixels follow from: a shading
    // drawn again over the same area and transform shares the part.
    using ShadingKey = std::tuple<SDF::Obj*, double, double, double, double, double, double, double, double, double,
                                  double, bool>;
    std::map<ShadingKey, XPSShadingImage*> shading_images;

    // One counter serves all image extensions, so numbers do not repeat across formats: 1.png,
    // 2.jpg, 3.tif. The count is raised first, so names start at 1 after Clear.
    std::string ImagePartName(Int32 encoding) {
        ++*image_counter;
        const char* ext = encoding == e_enc_tiff ? "tif" : encoding == e_enc_jpeg ? "jpg" : "png";
        return std::to_string(*image_counter) + "." + ext;
    }

    template <class T>
    T* Keyed(SDF::Obj* key, int type, const std::function<Int32()>& choose) {
        if (!key) return nullptr;
        const auto found = keyed.find({key, type});
        if (found != keyed.end()) return static_cast<T*>(found->second.get());
        // Runs before anything is changed, so if it throws, the map, the counter and the queue are
        // left as they were.
        const Int32 encoding = choose();
        auto made = std::make_unique<T>();
        made->m_key = key;
        made->m_encoding = encoding;
        made->m_part_name = ImagePartName(encoding);
        T* p = made.get();
        keyed.emplace(std::make_pair(key, type), std::move(made));
        queue.push_back(p);
        return p;
    }

    template <class T>
    T* Owned(std::unique_ptr<T> made) {
        T* p = made.get();
        owned.push_back(std::move(made));
        queue.push_back(p);
        return p;
    }
};

ImageResourceCache::ImageResourceCache(const xps::XPSContext& context, UInt32* pattern_counter,
                                       UInt32* image_counter)
    : mp_impl(std::make_unique<Impl>(context, pattern_counter, image_counter)) {}
ImageResourceCache::~ImageResourceCache() = default;

XPSResource* ImageResourceCache::GetImage(const PDF::Element& element, bool force_png, bool allow_cmyk) {
    if (element.GetType() != PDF::Element::e_image) return nullptr;
    SDF::Obj* xobject = element.GetXObject();
    return mp_impl->Keyed<XPSImage>(xobject, e_xps_image,
                                    [&] { return ChooseEncoding(xobject, force_png, allow_cmyk); });
}

XPSResource* ImageResourceCache::GetColoredImage(SDF::Obj* mask, const ColorComponents& rgb, bool force_png) {
    if (!mask) return nullptr;
    // Coloured copies sit one level down: a single map per mask, with an entry for each colour. If
    // choosing the encoding fails, the empty map stays and the next request uses it.
    auto& slot = mp_impl->keyed[{mask, e_xps_color_map}];
    if (!slot) slot = std::make_unique<XPSColorMap>();
    auto& map = static_cast<XPSColorMap&>(*slot).m_images;
    // The colour is reduced to bytes before the lookup, so nearly equal colours share a part: 0.5
    // and 0.499 both become 127.
    const ColoredImage key(mask, rgb);
    const auto found = map.find(key);
    if (found != map.end()) return found->second.get();
    const Int32 encoding = ChooseEncoding(mask, force_png, true);
    auto made = std::make_unique<XPSColoredImage>();
    made->m_key = mask;
    made->m_encoding = encoding;
    made->m_color = key.Packed();
    made->m_part_name = mp_impl->ImagePartName(encoding);
    XPSColoredImage* p = made.get();
    map.emplace(key, std::move(made));
    mp_impl->queue.push_back(p);
    return p;
}

XPSResource* ImageResourceCache::GetColoredImage(const PDF::Element& element, const ColorComponents& rgb,
                                                 bool force_png) {
    if (element.GetType() != PDF::Element::e_image) return nullptr;
    return GetColoredImage(element.GetXObject(), rgb, force_png);
}

XPSResource* ImageResourceCache::GetSoftMaskImage(SDF::Obj* smask) {
    return mp_impl->Keyed<XPSSoftMaskImage>(smask, e_xps_soft_mask_image, [] { return Int32(e_enc_png); });
}

XPSResource* ImageResourceCache::GetRGBAImage(SDF::Obj* image) {
    return mp_impl->Keyed<XPSRGBAImage>(image, e_xps_rgba_image, [] { return Int32(e_enc_png); });
}

XPSResource* ImageResourceCache::GetColorKeyMask(SDF::Obj* mask_array, SDF::Obj* image) {
    XPSColorKeyMask* mask =
        mp_impl->Keyed<XPSColorKeyMask>(mask_array, e_xps_color_key_mask, [] { return Int32(e_enc_png); });
    // The array holds key ranges but no pixels, so the image they apply to is kept beside it.
    if (mask && !mask->mp_image) mask->mp_image = image;
    return mask;
}

XPSPattern* ImageResourceCache::GetPattern(SDF::Obj* pattern) {
    if (!pattern) return nullptr;
    // Indexing inserts a null slot when there is none, so the test below, not mere presence in the
    // map, tells whether the pattern exists.
    auto& slot = mp_impl->keyed[{pattern, e_xps_pattern}];
    if (slot) return static_cast<XPSPattern*>(slot.get());
    auto made = std::make_unique<XPSPattern>();
    // Takes the old value, so patterns count from 0 (P0, P0.dict) while images count from 1.
    const UInt32 m = (*mp_impl->pattern_counter)++;
    made->m_key = pattern;
    made->m_key_name = "P" + std::to_string(m);
    made->m_part_name = made->m_key_name + ".dict";
    // Builds the name just as ResourcePartName does for patterns; the two must agree, or
    // references would point at a part that is not there.
    made->m_dictionary.SetURI(mp_impl->context.GetDictionariesFolder() + made->m_part_name);
    XPSPattern* p = made.get();
    slot = std::move(made);
    mp_impl->queue.push_back(p);
    return p;
}

// Inline images have no object to serve as a key, so a complete candidate is built first and then
// compared by content with those already held. A match discards the candidate.
XPSResource* ImageResourceCache::GetInlineImage(const PDF::Element& element, const ColorComponents* rgb,
                                                bool force_png, bool allow_cmyk) {
    if (element.GetType() != PDF::Element::e_inline_image) return nullptr;
    auto made = std::make_unique<XPSInlineImage>();
    XPSInlineImage& img = *made;
    img.m_image_mask = element.IsImageMask();
    if (!img.m_image_mask) img.m_color_space = element.GetImageColorSpace();
    img.m_data_size = element.GetImageDataSize();
    img.m_width = element.GetImageWidth();
    img.m_height = element.GetImageHeight();
    img.m_bpc = element.GetBitsPerComponent();
    img.m_components = element.GetComponentNum();
    if (SDF::Obj* decode = element.GetDecodeArray(); decode && decode->IsArray()) {
        auto copy = std::make_unique<SDF::Array>();
        // At most 64 entries are copied, that is 32 low and high pairs. An entry that is not a
        // number becomes 0 so that the later ones keep their positions.
        const UInt32 n = std::min<UInt32>(decode->Size(), 2 * 32);
        for (UInt32 i = 0; i < n; ++i) {
            SDF::Obj* e = decode->GetAt(i);
            copy->PushBack(new SDF::Number(SDF::Obj::IsNumber(e) ? e->GetNumber() : 0));
        }
        // A plain pointer into the array that m_decode_holder owns. Moving the holder does not
        // move the array, so the pointer stays valid.
        img.mp_decode = copy.get();
        img.m_decode_holder = std::move(copy);
    }
    if (rgb) {
        img.m_has_color = true;
        img.m_color = *rgb;
    }
    const PDF::ColorSpace cs = img.m_image_mask        ? PDF::ColorSpace::CreateDeviceGray()
                               : img.m_color_space.IsEmpty() ? PDF::ColorSpace::CreateDeviceRGB()
                                                             : img.m_color_space;
    // JPEG is not a choice here, because the part is encoded from the samples collected below.
    img.m_encoding = (!force_png && allow_cmyk && IsCmykLike(cs)) ? e_enc_tiff : e_enc_png;
    // The samples the element holds, at most the size it claims: a short
    // image reads as zero past its end.
    if (img.m_data_size > 0) {
        Filters::FilterPtr data = element.GetImageData();
        if (data) {
            Filters::FilterReader reader(data.get());
            const UInt64 want = static_cast<UInt64>(img.m_data_size);
            UInt64 have = 0;
            for (;;) {
                const UInt64 step = std::min<UInt64>(want - have, 65536);
                if (step == 0) break;
                // The buffer grows by at most 65536 bytes ahead of the data, so a large claimed
                // size costs no memory until bytes arrive. A claim of 100000 is read as 65536 and
                // then 34464.
                img.m_samples.resize(static_cast<std::size_t>(have + step));
                const UInt64 n = reader.Read(img.m_samples.data() + have, step);
                have += n;
                if (n < step) break;
            }
            img.m_samples.resize(static_cast<std::size_t>(have));
        }
    }
    img.m_part_name = mp_impl->ImagePartName(img.m_encoding);
    const auto found = mp_impl->inline_set.find(&img);
    if (found != mp_impl->inline_set.end()) {
        // The name was taken before the lookup, so a duplicate gives its number back: the counter
        // goes from 5 to 6 and returns to 5, leaving no gap.
        --*mp_impl->image_counter;
        return *found;
    }
    XPSInlineImage* p = mp_impl->Owned(std::move(made));
    mp_impl->inline_set.insert(p);
    return p;
}

// Does no lookup: each call makes and queues a new part, even for the same dictionary.
XPSResource* ImageResourceCache::NewSoftMask(SDF::Obj* mask_dict, const PDF::Rect& area,
                                             const Common::Matrix2D& mtx, UInt32 width, UInt32 height) {
    auto made = std::make_unique<XPSSoftMask>();
    made->m_key = mask_dict;
    made->m_area = area;
    made->m_matrix = mtx;
    made->m_width = width;
    made->m_height = height;
    made->m_part_name = mp_impl->ImagePartName(e_enc_png);
    return mp_impl->Owned(std::move(made));
}

XPSResource* ImageResourceCache::NewShadingImage(SDF::Obj* shading, const PDF::Rect& area,
                                                 const Common::Matrix2D& mtx, bool ignore_background) {
    // The doubles are compared exactly, so the slightest difference in area or matrix produces a
    // separate part.
    const Impl::ShadingKey key{shading, area.x1, area.y1, area.x2, area.y2, mtx.a, mtx.b, mtx.c, mtx.d, mtx.h,
                               mtx.v, ignore_background};
    const auto found = mp_impl->shading_images.find(key);
    if (found != mp_impl->shading_images.end()) return found->second;
    auto made = std::make_unique<XPSShadingImage>();
    made->m_key = shading;
    made->m_area = area;
    made->m_matrix = mtx;
    made->m_ignore_background = ignore_background;
    made->m_part_name = mp_impl->ImagePartName(e_enc_png);
    XPSShadingImage* shared = made.get();
    mp_impl->Owned(std::move(made));
    mp_impl->shading_images.emplace(key, shared);
    return shared;
}

XPSXObject* ImageResourceCache::NewRenderedImage(const PDF::Rect& area, const Common::Matrix2D& mtx, UInt32 width,
                                                 UInt32 height) {
    auto made = std::make_unique<XPSXObject>();
    made->m_area = area;
    made->m_matrix = mtx;
    made->m_width = width;
    made->m_height = height;
    made->m_part_name = mp_impl->ImagePartName(e_enc_png);
    XPSXObject* p = made.get();
    // Stored directly rather than through Owned, so the image is not queued and PopQueued never
    // returns it; the caller has to see to it through the returned pointer.
    mp_impl->owned.push_back(std::move(made));
    return p;
}

// Destroys every resource, so pointers handed out earlier become invalid, and resets the shared
// counters. Names repeat from here on, so parts still waiting in the queue must be written first.
void ImageResourceCache::Clear() {
    mp_impl->queue.clear();
    mp_impl->inline_set.clear();
    mp_impl->keyed.clear();
    mp_impl->owned.clear();
    mp_impl->shading_images.clear();
    *mp_impl->pattern_counter = 0;
    *mp_impl->image_counter = 0;
}

// Yields resources in the order they were queued, then null. Removing one from the queue leaves it
// in the cache, where later requests still find it.
XPSResource* ImageResourceCache::PopQueued() {
    if (mp_impl->queue.empty()) return nullptr;
    XPSResource* r = mp_impl->queue.front();
    mp_impl->queue.pop_front();
    return r;
}

}  // namespace kzr::tesselink
