/*
 * Answers questions about an image from its stream dictionary, reading the entries afresh on every
 * call and storing nothing but the object pointer. Most answers rest on the compression type: for
 * JPEG 2000 data the dictionary may be silent or overruled, so depth, colour space, decode array
 * and soft mask each take a separate path, partly through the data's own header. The component
 * count follows from the colour space, and the data size from both. Optional entries that are
 * absent give a default, while a missing size or an undeterminable colour space fails.
 */
#include "PDF/Image/Image.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/JPXDecode.h"
#include "PDF/Image/ImageLimits.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

using SDF::BuiltinName;

// Process-wide, so a change affects every image. It is atomic because one thread may install a
// reader while others query images, and each header read loads it just once.
std::atomic<JPXHeaderReader> g_jpx_reader{nullptr};

// Null stands for both a missing dictionary and a missing entry, so callers handle the two cases
// with one test.
SDF::Obj* FindValue(SDF::Obj* dict, BuiltinName key) { return dict ? dict->FindObj(SDF::Name(key)) : nullptr; }

// Converting a double outside the int range is undefined in C++, so the value is clamped first:
// 612.9 gives 612, 3e9 gives 2147483647. NaN, the one value unequal to itself, gives 0.
int Truncated(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// Sets final_code for the codecs that settle the search in GetCompressionType. The general-purpose
// filters leave it false, since an image codec may still follow them in the chain.
int CompressionOfName(const char* name, bool& final_code) {
    struct Entry {
        const char* name;
        int code;
        bool final_code;
    };
    static const Entry kNames[] = {
        {"JBIG2Decode", e_jbig2, true}, {"CCITTFaxDecode", e_ccitt, true}, {"DCTDecode", e_dct, true},
        {"JPXDecode", e_jpx, true},     {"FlateDecode", e_flate, false},   {"LZWDecode", e_lzw, false},
        {"RunLengthDecode", e_runlength, false}};
    for (const Entry& e : kNames) {
        if (std::strcmp(e.name, name) == 0) {
            final_code = e.final_code;
            return e.code;
        }
    }
    final_code = false;
    return e_no_image_compression;
}

// The JPEG 2000 header of a JPX image, read through every filter but the
// last; all zero when unknown.
JPXHeaderInfo ReadJPXHeader(SDF::Obj* stream) {
    JPXHeaderInfo info;
    const JPXHeaderReader reader = g_jpx_reader.load();
    if (reader != nullptr) {
        Filters::FilterPtr data = stream->GetDecodedStream(true);
        JPXHeaderInfo read;
        // Copied only on success, so a reader that fails halfway leaves no partial values in the
        // result.
        if (data && reader(*data, read)) info = read;
        return info;
    }
    // The JPEG 2000 decoder's own header reader; an object that is no
    // stream, or data that fails before the header, reads as unknown.
    if (stream == nullptr || !stream->IsStream()) return info;
    try {
        Filters::FilterPtr data = stream->GetDecodedStream(true);
        Filters::JPXImageProperties props;
        if (!data || !Filters::JPXDecode::GetImagePropertiesWithOffset(std::move(data), 0, props)) return info;
        info.components = props.num_components;
        info.colours = props.color_channels;
        info.colour_type = props.color_code;
        // The component is an index, so 0 is a valid opacity channel and only a negative value
        // means none.
        info.opacity = props.alpha_component >= 0;
    } catch (const Common::Exception&) {
    }
    return info;
}

}  // namespace

void SetJPXHeaderReader(JPXHeaderReader reader) noexcept { g_jpx_reader.store(reader); }

// Checks every factor before multiplying, then the total. Rows are padded to whole bytes: 10
// pixels of 3 one-bit components are 30 bits, hence 4 bytes a row and 12 bytes for 3 rows.
UInt64 CheckedImageDataSize(Int64 width, Int64 height, int bits_per_component, int components) {
    using namespace ImageLimits;
    const bool sides_ok = width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
    const bool depth_ok = bits_per_component > 0 && bits_per_component <= 32 && components > 0 &&
                          components <= kMaxImageComponents;
    if (!sides_ok || !depth_ok) {
        Common::Report(KZR_SITE("size within limits", "CheckedImageDataSize"),
                       "Bad image size: %lld x %lld, %d bits, %d components", static_cast<long long>(width),
                       static_cast<long long>(height), bits_per_component, components);
    }
    // Each factor is below 2^25, 2^5 and 2^6: the products fit in 64 bits.
    const UInt64 row = (static_cast<UInt64>(width) * bits_per_component * components + 7) / 8;
    const UInt64 total = row * static_cast<UInt64>(height);
    if (total > kMaxImageBytes) {
        Common::Report(KZR_SITE("size within limits", "CheckedImageDataSize"),
                       "Bad image size: %llu bytes of samples", static_cast<unsigned long long>(total));
    }
    return total;
}

Filters::FilterPtr Image::GetImageData() const { return m_image->GetDecodedStream(); }

Int32 Image::GetImageDataSize() const {
    // 32-bit as the callers store it; the arithmetic wraps rather than
    // overflowing as signed.
    const UInt32 w = static_cast<UInt32>(GetImageWidth());
    // A wrapped result can still look plausible: 40000 x 40000 pixels of 4 eight-bit components
    // need 6400000000 bytes but yield 2105032704. CheckedImageDataSize fails instead of wrapping.
    const UInt32 row = (w * static_cast<UInt32>(GetBitsPerComponent()) * static_cast<UInt32>(GetComponentNum()) + 7) / 8;
    return static_cast<Int32>(row * static_cast<UInt32>(GetImageHeight()));
}

// The size is a required entry, so it is read with Get and not with FindValue, whose null result
// would be dereferenced here.
int Image::GetImageWidth() const { return Truncated(m_image->Get(SDF::Name(BuiltinName::kWidth))->second->GetNumber()); }

int Image::GetImageHeight() const {
    return Truncated(m_image->Get(SDF::Name(BuiltinName::kHeight))->second->GetNumber());
}

bool Image::IsImageMask() const {
    SDF::Obj* v = FindValue(m_image, BuiltinName::kImageMask);
    return v != nullptr && v->GetBool();
}

bool Image::IsImageInterpolate() const {
    SDF::Obj* v = FindValue(m_image, BuiltinName::kInterpolate);
    return v != nullptr && v->GetBool();
}

SDF::Obj* Image::GetMask() const { return m_image ? m_image->FindObj(SDF::Name("Mask")) : nullptr; }

SDF::Obj* Image::GetSoftMask() const { return FindValue(m_image, BuiltinName::kSMask); }

int Image::GetImageRenderingIntent() const {
    SDF::Obj* v = FindValue(m_image, BuiltinName::kIntent);
    if (v == nullptr) return 1;
    // A name's position is the code returned, so the order must not change.
    static const char* const kIntents[] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation",
                                           "Perceptual"};
    const char* name = v->GetName();
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(name, kIntents[i]) == 0) return i;
    }
    return 4;
}

// Walks a filter array in decoding order. The first image codec wins at once; otherwise the last
// recognised general filter is the answer. Flate followed by DCT gives 2, LZW followed by Flate
// gives 4. Elements that are not names are skipped.
int Image::GetCompressionType() const {
    SDF::Obj* filter = m_image ? FindValue(m_image, BuiltinName::kFilter) : nullptr;
    if (filter == nullptr) return e_no_image_compression;
    bool final_code = false;
    if (filter->IsName()) return CompressionOfName(filter->GetName(), final_code);
    if (!filter->IsArray()) return e_no_image_compression;
    int remembered = e_no_image_compression;
    const UInt32 n = filter->Size();
    for (UInt32 i = 0; i < n; ++i) {
        SDF::Obj* element = filter->GetAt(i);
        if (element == nullptr || !element->IsName()) continue;
        const int code = CompressionOfName(element->GetName(), final_code);
        if (final_code) return code;
        if (code != e_no_image_compression) remembered = code;
    }
    return remembered;
}

// The dictionary tests come first because reading the header means opening the stream.
bool Image::HasSoftMaskInData() const {
    if (GetCompressionType() != e_jpx || IsImageMask() || FindValue(m_image, BuiltinName::kSMask) != nullptr) {
        return false;
    }
    SDF::Obj* code = FindValue(m_image, BuiltinName::kSMaskInData);
    if (code == nullptr || !code->IsNumber()) return false;
    // 0 (and anything else) says the opacity channel is to be ignored.
    const double v = code->GetNumber();
    if (v != 1 && v != 2) return false;
    return ReadJPXHeader(m_image).opacity;
}

Filters::FilterPtr Image::GetSoftMaskInData() const {
    if (!HasSoftMaskInData()) return nullptr;
    // The stream is opened with its last filter left undone, since JPXDecode needs the still
    // encoded JPEG 2000 data.
    return std::make_unique<Filters::JPXDecode>(m_image->GetDecodedStream(true), -1, false, 8, false,
                                                Filters::JPXOutput::e_opacity);
}

SDF::Obj* Image::GetDecodeArray() const {
    if (GetCompressionType() == e_jpx && !IsImageMask() && FindValue(m_image, BuiltinName::kColorSpace) == nullptr) {
        return nullptr;
    }
    return FindValue(m_image, BuiltinName::kDecode);
}

// The order matters: a mask is 1 bit even when JPX-compressed, and any other JPX image counts as 8
// bits whatever its dictionary says.
int Image::BitsPerComponent() const {
    if (IsImageMask()) return 1;
    if (GetCompressionType() == e_jpx) return 8;
    SDF::Obj* v = FindValue(m_image, BuiltinName::kBitsPerComponent);
    return v == nullptr ? 1 : Truncated(v->GetNumber());
}

// Costs as much as finding the colour space, including a header read for JPX images, and fails
// where that fails.
int Image::ComponentNum() const {
    const ColorSpace cs = GetImageColorSpace();
    return cs.IsEmpty() ? 1 : cs.GetComponentNum();
}

ColorSpace Image::GetImageColorSpace() const {
    const bool jpx = GetCompressionType() == e_jpx;
    JPXHeaderInfo header;
    if (jpx) header = ReadJPXHeader(m_image);

    SDF::Obj* cs_obj = FindValue(m_image, BuiltinName::kColorSpace);
    if (cs_obj != nullptr) {
        ColorSpace cs(cs_obj);
        // A JPX image with both a colour space and a decode array keeps the dictionary's space
        // without comparing it to the header.
        if (!jpx || GetDecodeArray() != nullptr) return cs;
        // A JPX image keeps the dictionary's space only when it fits the
        // codestream; otherwise the header decides.
        if (cs.GetComponentNum() == header.components && header.colour_type != 0) {
            const int kind = cs.GetType();
            bool keep = kind == ColorSpace::e_icc || kind == ColorSpace::e_separation ||
                        kind == ColorSpace::e_device_n || kind == ColorSpace::e_cal_gray || header.colour_type == 5;
            if (!keep && kind == ColorSpace::e_indexed) {
                // An indexed space has one component, the index, so its base is what must match
                // the header's colours. With one codestream component, colour type 4 and 3
                // colours, an index into an RGB base is kept.
                keep = ((header.colour_type == 4 || header.colour_type == 6) &&
                        cs.GetBaseCompNum() == header.colours) ||
                       header.colour_type == 3;
            }
            if (keep) return cs;
        }
    } else if (!jpx) {
        // Image masks land here too, as their depth is always 1.
        if (BitsPerComponent() == 1) return ColorSpace::CreateDeviceGray();
        Common::ReportText(KZR_SITE("false", "GetImageColorSpace"), "Bad cs");
    }
    if (header.colour_type == 3) return ColorSpace::CreateDeviceGray();
    if (header.colour_type == 1) return ColorSpace::CreateDeviceCMYK();
    // Also the result for an unreadable header, whose colour type is 0.
    return ColorSpace::CreateDeviceRGB();
}

// The roles are checked before the dictionary is touched, so a refused mask leaves the image as it
// was.
void Image::SetMask(const Image& image_mask) {
    if (!(!IsImageMask() && image_mask.IsImageMask())) {
        Common::ReportText(KZR_SITE("!IsImageMask() && image_mask.IsImageMask()", "SetMask"), "Bad params");
    }
    m_image->Put(SDF::Name("Mask"), image_mask.m_image);
}

// Once /SMask is set, HasSoftMaskInData answers false, so opacity inside JPEG 2000 data no longer
// counts.
void Image::SetSoftMask(const Image& soft_mask) {
    if (IsImageMask()) Common::ReportText(KZR_SITE("!IsImageMask()", "SetSoftMask"), "Bad params");
    m_image->Put(SDF::Name(BuiltinName::kSMask), soft_mask.m_image);
}

bool Image::GetMaskedImageSize(const ImageBase& image, double& width, double& height) {
    SDF::Obj* mask = image.GetSoftMask();
    if (mask == nullptr) mask = image.GetMask();
    if (mask == nullptr) return false;
    // A colour-key array has no size of its own. The caller must have set width and height
    // beforehand if it reads them after this result.
    if (mask->IsArray()) return true;
    const Image mask_image(mask);
    // A negative side from the dictionary counts as 0, as no size at all,
    // rather than as a huge unsigned one.
    const auto side = [](int v) { return v > 0 ? static_cast<UInt32>(v) : UInt32{0}; };
    const UInt32 mw = side(mask_image.GetImageWidth());
    const UInt32 mh = side(mask_image.GetImageHeight());
    const UInt32 iw = side(image.GetImageWidth());
    const UInt32 ih = side(image.GetImageHeight());
    const bool larger = mw >= iw && mh >= ih;
    const bool smaller = mw <= iw && mh <= ih;
    // For a 100 x 50 image, a 200 x 100 mask gives 200 x 100, whereas a 200 x 20 mask is neither
    // larger nor smaller and is refused. Equal sides satisfy both tests.
    if (!larger && !smaller) return false;
    width = static_cast<double>(mw > iw ? mw : iw);
    height = static_cast<double>(mh > ih ? mh : ih);
    return true;
}

}  // namespace kzr::PDF
