// The export format of an image XObject and the JPEG paths of its export.
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageConverters.h"
#include "PDF/Image/ImageExport.h"
#include "PDF/Image/JpegCopy.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

// Images above this many pixels are copied only when their JPEG is
// progressive; a large baseline JPEG is encoded again.
constexpr UInt64 kMaxBaselineCopyPixels = 2097151;

// A null obj gives false, so the result of a dictionary lookup can be passed in directly.
bool IsName(SDF::Obj* obj, const char* name) {
    return obj && obj->IsName() && std::strcmp(obj->GetName(), name) == 0;
}

// in_array is written only when the name is found inside an array, so the caller must set it to
// false beforehand. A null filter gives false.
bool HasFilterName(SDF::Obj* filter, const char* name, bool* in_array) {
    if (IsName(filter, name)) return true;
    if (filter && filter->IsArray()) {
        for (UInt32 i = 0; i < filter->Size(); ++i) {
            if (IsName(filter->GetAt(i), name)) {
                if (in_array) *in_array = true;
                return true;
            }
        }
    }
    return false;
}

// Takes ownership of f and drains it into memory; an empty stream gives an empty vector.
std::vector<UInt8> ReadWhole(Filters::FilterPtr f) {
    std::vector<UInt8> out;
    Filters::FilterReader reader(f.get());
    UInt8 buf[4096];
    for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
    return out;
}

// The markers of a JPEG before its scan data: calls f(marker, segment start,
// segment length including the marker) for each; false when the data is
// not a JPEG that far.
template <class F>
bool WalkJpegHeader(const std::vector<UInt8>& jpeg, F&& f) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
    std::size_t pos = 2;
    // Each step needs four bytes, two for the marker and two for its length. Running out before
    // the scan marker gives false.
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF) return false;
        const UInt8 marker = jpeg[pos + 1];
        // 0xFF may be repeated as fill before a marker. Moving on by one byte makes the reported
        // segment start at the last 0xFF, so fill does not reach a copy.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // The length counts its own two bytes but not the marker. For FF E0 00 10 it is 16, so the
        // segment spans 18 bytes and the next marker is sought at pos + 18.
        const std::size_t length = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
        if (length < 2 || pos + 2 + length > jpeg.size()) return false;
        if (!f(marker, pos, length + 2)) return true;
        if (marker == 0xDA) return true;  // the scan follows
        pos += 2 + length;
    }
    return false;
}

void CompressRows(Filters::FilterWriter& writer, Filters::Filter& source, const Image& image, UInt64 stride,
                  int kind, double dpi, int bpc, bool progressive) {
    // JPEGCompress writes to the filter beneath the writer, so the writer is committed first to
    // keep the output in order.
    writer.Commit();
    Filters::FilterReader reader(&source);
    Filters::JPEGCompress(*writer.GetFilter(), reader, static_cast<UInt32>(image.GetImageHeight()),
                          static_cast<UInt32>(image.GetImageWidth()), stride, kind, dpi, bpc, -1, progressive);
}

void CopyRaw(Filters::FilterWriter& writer, SDF::Obj* stream) {
    Filters::FilterPtr raw = stream->GetRawStream(true);
    Filters::FilterReader reader(raw.get());
    writer.WriteFilter(reader);
    writer.FlushAll();
}

}  // namespace

// Looks for one of the progressive frame markers. The result of the walk is ignored, so a marker
// seen before a damaged part of the header still counts.
bool IsProgressiveJpeg(const std::vector<UInt8>& jpeg) {
    bool progressive = false;
    WalkJpegHeader(jpeg, [&](UInt8 marker, std::size_t, std::size_t) {
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) progressive = true;
        return true;
    });
    return progressive;
}

std::vector<UInt8> SetJpegDensity(const std::vector<UInt8>& jpeg, double dpi) {
    std::vector<UInt8> out = {0xFF, 0xD8};
    // Zero, negative and NaN values become 0, values above 65535 are capped and fractions are
    // dropped. 300 becomes 0x012C, stored as 01 2C.
    const UInt16 density = static_cast<UInt16>(dpi > 65535 ? 65535 : dpi > 0 ? dpi : 0);
    bool jfif = false;
    std::size_t scan = 0;
    const bool ok = WalkJpegHeader(jpeg, [&](UInt8 marker, std::size_t start, std::size_t size) {
        // Returning false ends the walk, which still reports success; the scan and all that
        // follows are appended unchanged at the end.
        if (marker == 0xDA) {
            scan = start;
            return false;
        }
        // APP1 and APP13 are left out of the copy: Exif or Photoshop data there can hold a
        // resolution that contradicts the new one.
        if (marker == 0xE1 || marker == 0xED) return true;
        const std::size_t at = out.size();
        out.insert(out.end(), jpeg.begin() + static_cast<long>(start), jpeg.begin() + static_cast<long>(start + size));
        // Counted from the marker, the identifier is at 4 to 8, the version at 9 and 10, the unit
        // at 11 and the two densities at 12 to 15. A size of at least 16 keeps these writes inside
        // the segment.
        if (marker == 0xE0 && size >= 16 && std::memcmp(&jpeg[start + 4], "JFIF\0", 5) == 0) {
            jfif = true;
            out[at + 11] = 1;  // dots per inch
            out[at + 12] = static_cast<UInt8>(density >> 8);
            out[at + 13] = static_cast<UInt8>(density);
            out[at + 14] = static_cast<UInt8>(density >> 8);
            out[at + 15] = static_cast<UInt8>(density);
        }
        return true;
    });
    // The walk starts at offset 2, so a scan of 0 means none was found. The empty result makes
    // ExportImage encode the image again.
    if (!ok || scan == 0) return {};
    if (!jfif) {
        const UInt8 app0[18] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1,
                                static_cast<UInt8>(density >> 8), static_cast<UInt8>(density),
                                static_cast<UInt8>(density >> 8), static_cast<UInt8>(density), 0, 0};
        // JFIF wants its segment directly after the two-byte start marker, hence offset 2.
        out.insert(out.begin() + 2, app0, app0 + 18);
    }
    out.insert(out.end(), jpeg.begin() + static_cast<long>(scan), jpeg.end());
    return out;
}

bool HasDCTDecode(SDF::Obj* filter, bool& in_array) { return HasFilterName(filter, "DCTDecode", &in_array); }

bool HasJPXDecode(SDF::Obj* filter) { return HasFilterName(filter, "JPXDecode", nullptr); }

// For three components [0 1 0 1 0 1] gives false; for one, [1 0] gives true. An array of the wrong
// length counts as default, while an entry that is not a number counts as non-default.
bool IsNonDefaultDecode(SDF::Obj* decode, int components) {
    if (!decode || !decode->IsArray() || components < 0 || decode->Size() != 2 * static_cast<UInt32>(components))
        return false;
    for (UInt32 i = 0; i < decode->Size(); i += 2) {
        SDF::Obj* a = decode->GetAt(i);
        SDF::Obj* b = decode->GetAt(i + 1);
        const bool zero = SDF::Obj::IsNumber(a) && ApproximatelyEqual(a->GetNumber(), 0.0);
        const bool one = SDF::Obj::IsNumber(b) && ApproximatelyEqual(b->GetNumber(), 1.0);
        if (!zero || !one) return true;
    }
    return false;
}

// With a null writer nothing is written and only the format is returned, so the tests that choose
// the format must not depend on the writer.
int ExportImage(const Image& image, Filters::FilterWriter* writer, bool progressive, double dpi) {
    SDF::Obj* dict = image.GetSDFObj();
    KZR_VERIFY(dict != nullptr, "No image to export");
    SDF::Obj* filter = dict->FindObj(SDF::Name("Filter"));
    SDF::Obj* cs_obj = dict->FindObj(SDF::Name("ColorSpace"));
    const bool has_smask = dict->FindObj(SDF::Name("SMask")) != nullptr;
    bool in_array = false;
    if (!has_smask && HasDCTDecode(filter, in_array) && cs_obj) {
        int family = GetColorSpaceFamily(cs_obj);
        // An ICC space is judged by its alternate. Without one the family stays e_icc, which is
        // neither gray nor RGB and leads to the RGB conversion below.
        if (family == ColorSpace::e_icc) {
            const ColorSpace alt = ColorSpace(cs_obj).GetAlternateColorSpace();
            if (!alt.IsEmpty()) family = alt.GetType();
        }
        const bool gray = family == ColorSpace::e_device_gray || family == ColorSpace::e_cal_gray;
        const bool rgb = family == ColorSpace::e_device_rgb || family == ColorSpace::e_cal_rgb;
        if (!writer) return e_export_jpeg;
        const int w = image.GetImageWidth();
        // A bare JPEG cannot carry the Decode array or a colour space such as Indexed, so these
        // images are converted to 8-bit RGB and compressed anew.
        if ((!gray && !rgb) || IsNonDefaultDecode(dict->FindObj(SDF::Name("Decode")), image.GetComponentNum())) {
            Image2RGB source(image);
            CompressRows(*writer, source, image, UInt64{static_cast<UInt32>(w)} * 3, 1, dpi, 8, progressive);
            return e_export_jpeg;
        }
        const int bpc = image.GetBitsPerComponent();
        // Row bytes, rounded up and computed in 64 bits: 3 components, 101 pixels and 8 bits give
        // (2424 + 7) / 8 = 303.
        const UInt64 stride = (UInt64{static_cast<UInt32>(image.GetComponentNum())} * static_cast<UInt32>(w) *
                                   static_cast<UInt32>(bpc < 1 ? 1 : bpc) + 7) / 8;
        const auto reencode = [&] {
            Filters::FilterPtr decoded = dict->GetDecodedStream();
            CompressRows(*writer, *decoded, image, stride, gray ? 0 : 1, dpi, bpc, progressive);
        };
        // With a filter array the raw bytes may still be wrapped in another encoding, so they are
        // not copied as a JPEG.
        if (in_array) {
            reencode();
        } else if (dpi > 0) {
            const std::vector<UInt8> jpeg = ReadWhole(dict->GetRawStream(true));
            const UInt64 pixels = UInt64{static_cast<UInt32>(w)} * static_cast<UInt32>(image.GetImageHeight());
            std::vector<UInt8> copy;
            // 2047 x 1024 baseline pixels are still copied, 2048 x 1024 are one too many. An empty
            // copy, from the limit or from a header that cannot be walked, leads to reencode.
            if (pixels <= kMaxBaselineCopyPixels || IsProgressiveJpeg(jpeg)) copy = SetJpegDensity(jpeg, dpi);
            if (copy.empty()) {
                reencode();
            } else {
                writer->WriteBuffer(copy.data(), copy.size());
                writer->FlushAll();
            }
        } else {
            CopyRaw(*writer, dict);
        }
        return e_export_jpeg;
    }
    if (!has_smask && HasJPXDecode(filter) && cs_obj) {
        if (!writer) return e_export_jpeg;
        const int family = GetColorSpaceFamily(cs_obj);
        const int w = image.GetImageWidth();
        if (family == ColorSpace::e_device_gray || family == ColorSpace::e_cal_gray) {
            Image2Gray source(dict);
            CompressRows(*writer, source, image, static_cast<UInt32>(w), 0, dpi, 8, progressive);
        } else {
            Image2RGB source(dict);
            CompressRows(*writer, source, image, UInt64{static_cast<UInt32>(w)} * 3, 1, dpi, 8, progressive);
        }
        return e_export_jpeg;
    }
    // Only a direct name matches here; a filter array goes on to the general export.
    if (!has_smask && IsName(filter, "PNGCompress")) {
        if (writer) CopyRaw(*writer, dict);
        return e_export_png;
    }
    const ColorSpace cs = image.IsImageMask() ? ColorSpace::CreateDeviceGray() : image.GetImageColorSpace();
    int kind = cs.GetType();
    if (kind == ColorSpace::e_icc) {
        const ColorSpace alt = cs.GetAlternateColorSpace();
        if (!alt.IsEmpty()) kind = alt.GetType();
    }
    // One-bit device gray, which includes one-bit image masks, and CMYK go to TIFF; 8-bit gray
    // goes to PNG.
    if (kind == ColorSpace::e_device_cmyk || (kind == ColorSpace::e_device_gray && image.GetBitsPerComponent() == 1)) {
        if (writer) ExportAsTiff(image, *writer, dpi);
        return e_export_tiff;
    }
    if (writer) ExportAsPng(image, *writer, true, nullptr, false, false, dpi);
    return e_export_png;
}

}  // namespace kzr::PDF
