// Creation of image XObjects from samples and from image files.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/CCITTFaxEncode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/Flate.h"
#include "Filters/ImageCompress.h"
#include "Filters/JPXDecode.h"
#include "Filters/MemoryFilter.h"
#include "Image/Image.h"
#include "Image/TIFFImage.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/ColorLimits.h"
#include "PDF/Color/ImageDeviceN.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageLimits.h"
#include "SDF/Array.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjImport.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace kzr::PDF {

namespace {

using Bytes = std::vector<unsigned char>;

// What the encoder hints ask for.
struct Hints {
    // e_none, e_tmppng and e_other share the default branch of CreateFromSamples, but e_none alone
    // lets a caller choose: CreateImageMask turns it into Flate, the import of an image file into
    // CCITT or Flate.
    enum Kind { e_none, e_jbig2, e_flate, e_ccitt, e_jpeg, e_jp2, e_jpx, e_tmppng, e_raw, e_other } kind = e_none;
    int level = 9;  // Flate without a level: the encoder's default
    // CreateFromSamples uses level only when this is set and passes -1 to the encoder otherwise,
    // so the 9 above never gets there by itself.
    bool level_given = false;
    // Negative means not given here and in the two fields below. The quality goes to JPEGCompress
    // as it stands, while threshold and share are replaced by 0.85 and 1 when the image is queued,
    // so an explicit 0 still counts as given.
    int quality = -1;
    double threshold = -1;
    double share = -1;
};

// Accepts a name, or an array that starts with a name. A null, freed or empty value, or one of
// another type, gives e_none, so a malformed hint never stops the creation.
Hints ReadHints(SDF::Obj* hints) {
    Hints h;
    if (!hints || hints->IsFree()) return h;
    SDF::Obj* first = hints;
    if (hints->IsArray()) {
        if (hints->Size() == 0) return h;
        first = hints->GetAt(0);
    }
    if (!first || !first->IsName()) return h;
    const std::string name = first->GetName();
    const bool array = hints->IsArray();
    // Matches arrays of exactly three entries, as in [/Flate /Level 6], which gives 6; a fourth
    // entry makes the value ignored. It writes out only when it returns true, so the callers may
    // leave their variable uninitialised.
    auto third_number = [&](const char* key, double& out) {
        if (array && hints->Size() == 3 && hints->GetAt(1)->IsName() && std::strcmp(hints->GetAt(1)->GetName(), key) == 0 &&
            hints->GetAt(2)->IsNumber()) {
            out = hints->GetAt(2)->GetNumber();
            return true;
        }
        return false;
    };
    if (name == "JBIG2") {
        h.kind = Hints::e_jbig2;
        // Walks key and number pairs from the second entry on. A known pair moves i by two,
        // anything else by one, so unknown entries are skipped. With [/JBIG2 /Threshold 0.9
        // /SharePages 4], i is 1, then 3, then 5, where the loop ends. A bare name has no entries
        // to walk, hence the test of array.
        for (UInt32 i = 1; array && i + 1 < hints->Size(); ++i) {
            SDF::Obj* key = hints->GetAt(i);
            SDF::Obj* value = hints->GetAt(i + 1);
            if (!key->IsName() || !value->IsNumber()) continue;
            if (std::strcmp(key->GetName(), "Threshold") == 0) h.threshold = value->GetNumber(), ++i;
            else if (std::strcmp(key->GetName(), "SharePages") == 0) h.share = value->GetNumber(), ++i;
        }
    } else if (name == "RAW") {
        h.kind = Hints::e_raw;
    } else if (!array) {
        // This test has to come before the names below: they count only inside an array. A bare
        // /Flate ends up here as e_other, [/Flate] as e_flate; JBIG2 and RAW work in both forms.
        h.kind = Hints::e_other;
    } else if (name == "Flate") {
        h.kind = Hints::e_flate;
        double level;
        // The fraction is cut off, so a level of 6.9 becomes 6.
        if (third_number("Level", level)) h.level = int(level), h.level_given = true;
    } else if (name == "CCITT") {
        h.kind = Hints::e_ccitt;
    } else if (name == "JPEG") {
        h.kind = Hints::e_jpeg;
        double q;
        if (third_number("Quality", q)) h.quality = int(q);
    } else if (name == "JP2") {
        h.kind = Hints::e_jp2;
    } else if (name == "JPEG2000") {
        h.kind = Hints::e_jpx;
    } else if (name == "TMPPNG") {
        h.kind = Hints::e_tmppng;
    } else {
        h.kind = Hints::e_other;
    }
    return h;
}

// A colour space as the creation needs it: its COS value, its kind and
// components. A null object means no /ColorSpace (masks).
struct CSInfo {
    // Null alone does not leave /ColorSpace out: when type is one of the three device spaces,
    // PutColorSpace writes its name. The entry is missing only when type is not a device space
    // either.
    SDF::Obj* obj = nullptr;
    int type = ColorSpace::e_null;
    int comps = 0;
    int alt_type = ColorSpace::e_null;  // of an ICC space
};

// An empty space gives the defaults: no object, e_null and 0 components, which ReadSamples and
// CreateFromSamples then count as one component.
CSInfo Describe(const ColorSpace& cs) {
    CSInfo info;
    if (cs.IsEmpty()) return info;
    info.obj = cs.GetImpl()->GetSDFObj();
    info.type = cs.GetType();
    info.comps = cs.GetComponentNum();
    if (info.type == ColorSpace::e_icc) {
        const ColorSpace alt = cs.GetAlternateColorSpace();
        info.alt_type = alt.IsEmpty() ? ColorSpace::e_null : alt.GetType();
    }
    return info;
}

// The null result also serves as the test for "not a device space" in PutColorSpace and
// CreateFromSamples, so a name added here changes both.
const char* DeviceName(int type) {
    switch (type) {
        case ColorSpace::e_device_gray: return "DeviceGray";
        case ColorSpace::e_device_rgb: return "DeviceRGB";
        case ColorSpace::e_device_cmyk: return "DeviceCMYK";
        default: return nullptr;
    }
}

void PutColorSpace(SDF::SDFDoc& doc, SDF::Obj& dict, const CSInfo& cs) {
    if (!cs.obj) {
        if (const char* name = DeviceName(cs.type)) PutName(dict, "ColorSpace", name);
        return;
    }
    // The standard spaces' objects belong to no document: their names go in.
    if (cs.obj->IsName()) {
        PutName(dict, "ColorSpace", cs.obj->GetName());
        return;
    }
    // A space of another document is copied into this one.
    SDF::PutWithImport(*doc.GetImpl(), dict, SDF::Name("ColorSpace"), cs.obj);
}

// With a null encoder the bytes go in as given. That suits raw samples and data TryEncode has
// already compressed; for the latter the caller must add /Filter itself.
SDF::Indirect* StreamFrom(SDF::SDFDoc& doc, const unsigned char* data, UInt64 size, Filters::FilterPtr encoder) {
    return SDF::CreateIndirectStream(doc, data, size, std::move(encoder));
}

// The encoded output of a compressor, as a new stream; null when it failed.
template <class Encode>
SDF::Indirect* TryEncode(SDF::SDFDoc& doc, Encode&& encode) {
    // Runs one encoder so that its failure is not the end of the creation: null tells
    // CreateFromSamples to go on to its next choice. The output is copied into the stream only
    // after encode has returned, so a failed attempt creates no stream.
    try {
        std::unique_ptr<Filters::MemoryFilter> out = encode();
        if (!out) return nullptr;
        // The count is taken while the filter still holds output, before it is switched to input;
        // StreamFrom then reads exactly that many bytes from its buffer.
        const UInt64 n = out->Count();
        out->SetAsInputFilter();
        return StreamFrom(doc, out->GetBuffer(), n, nullptr);
    } catch (const Common::Exception& e) {
        // A resource failure is passed on, not treated as a sign that another encoding might work.
        // Other Common exceptions end in a warning and null.
        if (Common::IsResourceFailure(e)) throw;
        KZR_WARN("encoded", "Image encoding failed, the next encoding is tried: %s", e.GetMessage());
        return nullptr;
    }
}

// Gives the colour kind for JPEGCompress: 0 for one component, 1 for three, 2 for four, and -1
// where JPEG is not used. An ICC space is judged by its component count alone, and a Separation
// goes in as gray because it has a single component.
int JpegKind(const CSInfo& cs) {
    switch (cs.type) {
        case ColorSpace::e_device_gray: case ColorSpace::e_cal_gray: case ColorSpace::e_separation: return 0;
        case ColorSpace::e_device_rgb: case ColorSpace::e_cal_rgb: return 1;
        case ColorSpace::e_device_cmyk: return 2;
        case ColorSpace::e_icc: return cs.comps == 3 ? 1 : cs.comps == 4 ? 2 : 0;
        default: return -1;
    }
}

// Expects 8-bit samples, which its callers check: the row length passed on is w x comps bytes.
// Null means that the space has no JPEG form or that the encoder failed.
SDF::Indirect* JPEGStream(SDF::SDFDoc& doc, const Bytes& samples, int w, int h, const CSInfo& cs, int quality) {
    const int kind = JpegKind(cs);
    if (kind < 0) return nullptr;
    const int comps = kind == 0 ? 1 : kind == 1 ? 3 : 4;
    SDF::Indirect* s = TryEncode(doc, [&] {
        // The initial size is a quarter of the raw samples plus 1024: 100 x 100 RGB pixels give
        // 30000 / 4 + 1024 = 8524. Widening w first keeps the product in 64 bits.
        auto out = std::make_unique<Filters::MemoryFilter>(UInt64(w) * h * comps / 4 + 1024, false);
        Filters::ExtBufInputFilter in(samples.data(), samples.size());
        Filters::FilterReader reader(&in);
        // Too few samples only raise a warning; the encoder is still run on what there is.
        if (samples.size() < UInt64(w) * comps * h) KZR_WARN("bytes_read == row_stride", "Insufficent image data");
        Filters::JPEGCompress(*out, reader, UInt32(h), UInt32(w), UInt64(w) * comps, kind, 0, 8, quality, false);
        return out;
    });
    // The stream was made without an encoder, so its filter has to be named here.
    if (s) PutName(*s, "Filter", "DCTDecode");
    return s;
}

SDF::Indirect* JPXStream(SDF::SDFDoc& doc, const Bytes& samples, int w, int h, const CSInfo& cs, bool jp2) {
    // An ICC space is coded as its alternate, so one without a known alternate is refused.
    // Separation, which JpegKind accepts as gray, has no code here and returns null as well.
    const int type = cs.type == ColorSpace::e_icc ? cs.alt_type : cs.type;
    int code, comps;
    if (type == ColorSpace::e_device_gray || type == ColorSpace::e_cal_gray) code = 0, comps = 1;
    else if (type == ColorSpace::e_device_rgb || type == ColorSpace::e_cal_rgb) code = 2, comps = 3;
    else if (type == ColorSpace::e_device_cmyk) code = 4, comps = 4;
    else return nullptr;
    SDF::Indirect* s = TryEncode(doc, [&] {
        Filters::ExtBufInputFilter in(samples.data(), samples.size());
        Filters::FilterReader reader(&in);
        return Filters::JPXEncode(reader, w, h, w * comps, code, comps, jp2);
    });
    if (s) PutName(*s, "Filter", "JPXDecode");
    return s;
}

// These entries must agree with what CCITTFaxEncode produced: Columns is the width it was given,
// and a negative K means Group 4 coding in PDF. As EndOfBlock is false, a decoder relies on Rows
// to know where the image ends.
void PutCCITTParms(SDF::Obj& image, int w, int h) {
    SDF::Obj* parms = PutDict(image, "DecodeParms");
    PutNumberByName(*parms, "Columns", w);
    PutNumberByName(*parms, "Rows", h);
    PutBool(*parms, "EndOfBlock", false);
    PutNumberByName(*parms, "K", -1);
    PutBool(*parms, "BlackIs1", true);
}

// Creation from samples in memory (the core of every form).
SDF::Indirect* CreateFromSamples(SDF::SDFDoc& doc, const Bytes& samples, int w, int h, int bpc, const CSInfo& cs,
                                 const Hints& hints) {
    if (!(w > 0 && bpc > 0))
        Common::ReportText(KZR_SITE("width>0 && bpc>0", "IMPL_KZR_ImageCreate"), "Invalid Arguments");
    // Stays null while no encoding has worked. The hint gets the first try, then JPEG where the
    // samples allow it, then Flate, so a hint that does not fit the image is passed over without
    // an error.
    SDF::Indirect* s = nullptr;
    // Used only to recognise single-component images for the JBIG2 and CCITT cases. A space with
    // neither an object nor a device name counts as one component.
    const int comps = cs.obj || DeviceName(cs.type) ? std::max(cs.comps, 1) : 1;
    switch (hints.kind) {
        case Hints::e_jbig2:
            if (bpc == 1 && comps == 1) {
                // The stream holds Flate data at this point and is then put in the document's
                // JBIG2 queue with its parameters, so it is complete even before the queue is
                // handled.
                s = StreamFrom(doc, samples.data(), samples.size(), std::make_unique<Filters::FlateEncode>(nullptr, 9));
                SDF::SDFDocImpl& impl = *doc.GetImpl();
                impl.QueueJBIG2Image(s, hints.threshold >= 0 ? hints.threshold : 0.85,
                                     hints.share >= 0 ? Int32(hints.share) : 1);
            }
            break;
        case Hints::e_flate: {
            // This case always sets s, so the JPEG attempt below is not reached. Callers that need
            // their exact samples back ask for e_flate for this reason.
            s = StreamFrom(doc, samples.data(), samples.size(),
                           std::make_unique<Filters::FlateEncode>(nullptr, hints.level_given ? hints.level : -1));
            break;
        }
        case Hints::e_ccitt:
            // Fax coding holds one bit per pixel only.
            if (bpc != 1 || comps != 1) break;
            s = StreamFrom(doc, samples.data(), samples.size(), std::make_unique<Filters::CCITTFaxEncode>(nullptr, w));
            PutCCITTParms(*s, w, h);
            break;
        case Hints::e_jpeg:
            if (bpc == 8) s = JPEGStream(doc, samples, w, h, cs, hints.quality);
            break;
        case Hints::e_jp2:
        case Hints::e_jpx:
            if (bpc == 8) s = JPXStream(doc, samples, w, h, cs, hints.kind == Hints::e_jp2);
            break;
        case Hints::e_raw:
            // The samples are stored unchanged and no /Filter is added here, whatever their depth
            // or colour space.
            s = StreamFrom(doc, samples.data(), samples.size(), nullptr);
            break;
        default:
            break;
    }
    // Without a fitting hint, 8-bit samples become JPEG, which is lossy: an 8-bit DeviceRGB image
    // without hints gets DCTDecode, a 1-bit gray one goes on to Flate. Palette indices must stay
    // out of this, since a slightly changed index is a different colour. JpegKind refuses the
    // spaces listed here too.
    if (!s && bpc == 8 && cs.type != ColorSpace::e_lab && cs.type != ColorSpace::e_indexed &&
        cs.type != ColorSpace::e_pattern && cs.type != ColorSpace::e_device_n && cs.type != ColorSpace::e_null)
        s = JPEGStream(doc, samples, w, h, cs, -1);
    if (!s) s = StreamFrom(doc, samples.data(), samples.size(), std::make_unique<Filters::FlateEncode>(nullptr, 9));
    PutName(*s, "Type", "XObject");
    PutName(*s, "Subtype", "Image");
    PutNumberByName(*s, "Width", w);
    PutNumberByName(*s, "Height", h);
    PutNumberByName(*s, "BitsPerComponent", bpc);
    PutColorSpace(doc, *s, cs);
    return s;
}

// The samples of a source, bounded by what the image can hold.
Bytes ReadSamples(Filters::Filter& source, int w, int h, int bpc, int comps) {
    // Each row is padded to whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, so 4
    // bytes. Negative sizes count as 0 and a missing component count as 1.
    const UInt64 row = (UInt64(std::max(w, 0)) * UInt64(std::max(comps, 1)) * UInt64(std::max(bpc, 0)) + 7) / 8;
    const UInt64 total = row * UInt64(std::max(h, 0));
    // Has to come before the buffer is allocated, because total comes from the caller's or the
    // file's dimensions.
    if (total > ImageLimits::kMaxImageBytes)
        Common::ReportText(KZR_SITE("size <= kMaxImageBytes", "IMPL_KZR_ImageCreate"), "Invalid Arguments");
    Bytes out(total);
    Filters::FilterReader reader(&source);
    // Shrinks the buffer to what was really read. A source that ends early thus gives fewer bytes
    // than the image needs, and code that walks rows must compare with size().
    out.resize(reader.Read(out.data(), total));
    return out;
}

// Leaves obj null, so no object is created in the document and PutColorSpace writes the device
// name from type.
CSInfo DeviceSpace(int type, int comps) {
    CSInfo cs;
    cs.type = type;
    cs.comps = comps;
    return cs;
}

SDF::Indirect* GrayImage(SDF::SDFDoc& doc, const Bytes& samples, int w, int h, int bpc, const Hints& hints) {
    return CreateFromSamples(doc, samples, w, h, bpc, DeviceSpace(ColorSpace::e_device_gray, 1), hints);
}

// The colour space of a decoded file, as a COS object of the document.
CSInfo FileColorSpace(SDF::SDFDoc& doc, Img::Image& image) {
    // Takes off one channel only when alpha is stored beside the colours: RGB with alpha has 4
    // components and 3 colours. Alpha from a colour key or a palette takes up no channel.
    const int colours = image.GetComponents() - (image.HasAlpha() && image.GetColorKey().empty() &&
                                                         image.GetColorKind() != Img::e_img_indexed ? 1 : 0);
    switch (image.GetColorKind()) {
        case Img::e_img_gray: return DeviceSpace(ColorSpace::e_device_gray, 1);
        case Img::e_img_rgb: return DeviceSpace(ColorSpace::e_device_rgb, 3);
        case Img::e_img_cmyk: return DeviceSpace(ColorSpace::e_device_cmyk, 4);
        case Img::e_img_indexed: {
            const auto& pal = image.GetPalette();
            // With alpha, a palette entry is four bytes and the fourth is its alpha. Only the
            // first three are copied to the lookup string; Create turns the fourth into a soft
            // mask.
            const UInt64 step = image.HasAlpha() ? 4 : 3;
            const UInt64 entries = std::min<UInt64>(pal.size() / step, 256);
            // Must be ruled out before the array is built: the highest index written below is
            // entries - 1, which would wrap round for 0.
            if (entries == 0)
                Common::ReportText(KZR_SITE("palette.size()", "Create"), "The image's palette is empty");
            Bytes lookup;
            for (UInt64 i = 0; i < entries; ++i) lookup.insert(lookup.end(), &pal[i * step], &pal[i * step] + 3);
            SDF::Indirect* arr = SDF::SDFDoc::CreateIndirectArray(doc);
            arr->PushBack(new SDF::Name("Indexed"));
            arr->PushBack(new SDF::Name("DeviceRGB"));
            arr->PushBack(new SDF::Number(double(entries - 1)));
            arr->PushBack(new SDF::Str(lookup.data(), UInt32(lookup.size())));
            CSInfo cs;
            cs.obj = arr;
            cs.type = ColorSpace::e_indexed;
            cs.comps = 1;
            return cs;
        }
        case Img::e_img_iccbased: {
            Filters::FilterPtr profile = image.GetICCProfile();
            Filters::FilterReader reader(profile.get());
            SDF::Indirect* stream = SDF::CreateIndirectStream(doc, reader, std::make_unique<Filters::FlateEncode>(nullptr, 9));
            // N has to be the component count of the samples as stored, so it leaves out the alpha
            // channel that Create strips later.
            PutNumberByName(*stream, "N", colours);
            SDF::Indirect* arr = SDF::SDFDoc::CreateIndirectArray(doc);
            arr->PushBack(new SDF::Name("ICCBased"));
            arr->PushBack(stream);
            CSInfo cs;
            cs.obj = arr;
            cs.type = ColorSpace::e_icc;
            cs.comps = colours;
            // Derived from the count alone: 1 is gray, 4 is CMYK, anything else RGB. It serves
            // JPXStream and is not written to the document.
            cs.alt_type = colours == 1 ? ColorSpace::e_device_gray : colours == 4 ? ColorSpace::e_device_cmyk
                                                                                 : ColorSpace::e_device_rgb;
            return cs;
        }
        case Img::e_img_devicen: {
            // Named channels (TIFF inks): their names and Lab alternates.
            if (colours <= 0 || UInt64(colours) > UInt64(Color::kMaxDeviceNColorants))
                Common::ReportText(KZR_SITE("colours <= kMaxDeviceNColorants", "Create"),
                                   "The image has too many colour channels");
            std::vector<std::string> names;
            std::vector<Color::OptionalLab> labs;
            for (int i = 0; i < colours; ++i) {
                names.emplace_back(image.GetChannelName(i));
                const Img::LabColor* lab = image.GetChannelAltColor(i);
                // A channel without a Lab colour still adds an empty entry, which keeps labs in
                // step with names.
                labs.push_back(lab ? Color::OptionalLab(Color::ColorantLab{lab->L, lab->a, lab->b}) : std::nullopt);
            }
            const ColorSpace space = Color::CreateDeviceNColorSpace(doc, names, labs, {});
            CSInfo cs;
            cs.obj = space.GetImpl()->GetSDFObj();
            cs.type = ColorSpace::e_device_n;
            cs.comps = colours;
            return cs;
        }
        default:
            Common::ReportText(KZR_SITE("false", "Create"),
                               "The image format is not directly supported on this platform.");
    }
}

// Reads one sample of a packed row, high bits first and 16-bit samples high byte first. For 2 bits
// and index 5, bit is 10, so row[1] is shifted right by 8 - 2 - 2 = 4 and masked with 3. Smaller
// depths must be 1, 2 or 4, so that no sample crosses a byte.
UInt32 SampleAt(const unsigned char* row, UInt64 index, int bits) {
    if (bits == 8) return row[index];
    if (bits == 16) return (UInt32(row[2 * index]) << 8) | row[2 * index + 1];
    const UInt64 bit = index * UInt64(bits);
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

}  // namespace

Image Image::Create(SDF::SDFDoc& doc, Filters::FilterPtr samples, int width, int height, int bpc, const ColorSpace& cs,
                    SDF::Obj* hints) {
    // CreateFromSamples makes the same test, but here it comes before anything is read from the
    // source; ReadSamples would treat a negative width as 0.
    if (!(width > 0 && bpc > 0))
        Common::ReportText(KZR_SITE("width>0 && bpc>0", "IMPL_KZR_ImageCreate"), "Invalid Arguments");
    const CSInfo info = Describe(cs);
    const Bytes data = ReadSamples(*samples, width, height, bpc, info.comps);
    return Image(CreateFromSamples(doc, data, width, height, bpc, info, ReadHints(hints)));
}

Image Image::Create(SDF::SDFDoc& doc, const UInt8* samples, UInt64 length, int width, int height, int bpc,
                    const ColorSpace& cs, SDF::Obj* hints) {
    // At most the bytes the image can hold are read, so a greater length is harmless and a smaller
    // one yields short sample data.
    return Create(doc, std::make_unique<Filters::ExtBufInputFilter>(samples, length), width, height, bpc, cs, hints);
}

SDF::Obj* Image::CreateGrayImage(SDF::SDFDoc& doc, const UInt8* samples, UInt64 length, int width, int height,
                                 int bpc, SDF::Obj* hints) {
    // Without hints an 8-bit image takes the JPEG path of CreateFromSamples; pass [/Flate] or /RAW
    // to keep the samples exact.
    return Create(doc, samples, length, width, height, bpc, ColorSpace::CreateDeviceGray(), hints).GetSDFObj();
}

// Builds 1-bit samples from pixels of four bytes, looking only at the second byte of each. Modes 0
// and 2 set the bit where that byte is not zero, mode 1 where it is zero, and other modes leave
// the pixels at 0. Mode 2 returns a 1-bit DeviceGray image, the others a stencil mask.
SDF::Obj* Image::CreateImageMask(SDF::SDFDoc& doc, const UInt8* pixels, UInt64 length, SDF::Obj* hints, int mode,
                                  int width, int height) {
    if (!(width > 0))
        Common::ReportText(KZR_SITE("width>0 && bpc>0", "IMPL_KZR_ImageCreate"), "Invalid Arguments");
    const UInt64 w = UInt64(width), h = UInt64(std::max(height, 0)), row = (w + 7) / 8;
    if (row * h > ImageLimits::kMaxImageBytes)
        Common::ReportText(KZR_SITE("size <= kMaxImageBytes", "IMPL_KZR_ImageCreate"), "Invalid Arguments");
    // Starts at zero because the loop only sets bits and never clears them.
    Bytes mask(row * h, 0);
    for (UInt64 y = 0; y < h; ++y) {
        unsigned char* out = &mask[y * row];
        // Runs over the padding too, whose bits become 1: at width 10 a row is 2 bytes, and bits
        // 10 to 15 are set.
        for (UInt64 x = 0; x < row * 8; ++x) {
            bool bit = true;  // padding
            if (x < w) {
                // For width 10, the pixel x = 2, y = 1 is number 12, so its byte is at 12 x 4 + 1
                // = 49. Pixels past length count as zero, which in mode 1 sets their bits.
                const UInt64 at = (y * w + x) * 4 + 1;
                const bool set = at < length && pixels[at] != 0;
                bit = mode == 0 || mode == 2 ? set : mode == 1 ? !set : false;
            }
            if (bit) out[x / 8] |= UInt8(0x80 >> (x % 8));
        }
    }
    const Hints hint = ReadHints(hints);
    if (mode == 2) return GrayImage(doc, mask, width, height, 1, hint);
    // DeviceGray is passed so that the samples count as one component and the CCITT and JBIG2
    // hints can apply.
    SDF::Indirect* s = CreateFromSamples(doc, mask, width, height, 1, DeviceSpace(ColorSpace::e_device_gray, 1),
                                         hint.kind == Hints::e_none ? Hints{Hints::e_flate} : hint);
    PutBool(*s, "ImageMask", true);
    // PDF does not allow /ColorSpace in an image mask, and CreateFromSamples has just written one.
    s->Erase(SDF::Name("ColorSpace"));
    return s;
}

// Wraps data that is already encoded and stores it without decoding it, so width, height, bpc and
// kind must describe the data correctly; nothing here compares them.
SDF::Obj* Image::CreateEncodedImage(SDF::SDFDoc& doc, Filters::FilterPtr encoded, int width, int height, int bpc,
                                    const ColorSpace& cs, int kind) {
    Filters::FilterReader reader(encoded.get());
    SDF::Indirect* s = SDF::CreateIndirectStream(doc, reader);
    static const char* const kFilters[] = {nullptr, "DCTDecode", "JPXDecode", "FlateDecode", "CCITTFaxDecode",
                                           "CCITTFaxDecode", "ASCIIHexDecode"};
    // The range test keeps the index inside kFilters. Kind 0 or an unknown kind gives a stream
    // without /Filter.
    if (kind >= 1 && kind <= 6) PutName(*s, "Filter", kFilters[kind]);
    if (kind == 4 || kind == 5) {
        SDF::Obj* parms = PutDict(*s, "DecodeParms");
        // Both fax kinds share one filter and differ only in K: 0 is one-dimensional Group 3, -1
        // is Group 4. BlackIs1 is not written, unlike in PutCCITTParms, so PDF's default of false
        // applies.
        PutNumberByName(*parms, "K", kind == 4 ? 0 : -1);
        PutNumberByName(*parms, "Columns", width);
        PutNumberByName(*parms, "Rows", height);
        PutBool(*parms, "EndOfBlock", false);
    }
    PutName(*s, "Type", "XObject");
    PutName(*s, "Subtype", "Image");
    PutNumberByName(*s, "Width", width);
    PutNumberByName(*s, "Height", height);
    PutNumberByName(*s, "BitsPerComponent", bpc);
    PutColorSpace(doc, *s, Describe(cs));
    return s;
}

// Imports an image file. JPEG and JPEG 2000 data is kept as it is; other formats are decoded and
// coded anew, with their transparency split off into a soft mask.
SDF::Obj* Image::Create(SDF::SDFDoc& doc, Filters::FilterPtr file, SDF::Obj* hints) {
    if (!file->Begin() || file->Size() == 0)
        Common::ReportText(KZR_SITE("flt->Size()", "Create"), "Corrupt Image: Input file is 0 bytes.");
    Img::ImportOptions options;
    // The same argument serves two purposes: a dictionary holds import options, while a name or an
    // array is an encoder hint, read further down. One call can give only one of the two.
    if (hints && !hints->IsFree() && hints->IsDict()) {
        SDF::Obj* xps = hints->FindObj(SDF::Name("XPS_SPEC"));
        options.xps_spec = xps && xps->IsBool() && xps->GetBool();
        SDF::Obj* page = hints->FindObj(SDF::Name("PageNumber"));
        if (page && page->IsNumber()) options.page_number = int(page->GetNumber());
    }
    std::unique_ptr<Img::Image> image = Img::Image::Create(std::move(file), nullptr, options);
    if (!image)
        Common::ReportText(KZR_SITE("false", "Create"), "The image format is not directly supported on this platform.");
    const int w = int(image->GetWidth()), h = int(image->GetHeight()), bpc = image->GetBitsPerComponent();
    // The casts to UInt64 also refuse negative sizes, which become huge values. The row and mask
    // sizes computed below rely on this bound.
    if (UInt64(w) > UInt64(ImageLimits::kMaxImageSide) || UInt64(h) > UInt64(ImageLimits::kMaxImageSide))
        Common::ReportText(KZR_SITE("width <= kMaxImageSide", "Create"), "Invalid Arguments");
    const CSInfo cs = FileColorSpace(doc, *image);
    SDF::Obj* result = nullptr;
    const int type = image->GetImageType();
    // The file's own encoded bytes become the stream, so there is no second loss of quality.
    // Encoder hints are not looked at in this branch.
    if (type == Img::e_jpeg_file || type == Img::e_jp2_file) {
        Filters::FilterReader reader;
        Filters::FilterPtr data = image->GetEncodedData();
        reader.AttachFilter(data.get());
        SDF::Indirect* s = SDF::CreateIndirectStream(doc, reader);
        PutName(*s, "Filter", type == Img::e_jpeg_file ? "DCTDecode" : "JPXDecode");
        PutName(*s, "Type", "XObject");
        PutName(*s, "Subtype", "Image");
        PutNumberByName(*s, "Width", w);
        PutNumberByName(*s, "Height", h);
        PutNumberByName(*s, "BitsPerComponent", bpc);
        // A JPEG 2000 file's own colour description serves when it has none
        // we know.
        if (type == Img::e_jpeg_file || image->GetColorKind() != Img::e_img_no_color) PutColorSpace(doc, *s, cs);
        if (type == Img::e_jpeg_file && image->GetColorKind() == Img::e_img_cmyk) {
            SDF::Obj* decode = PutArray(*s, "Decode");
            // Writes [1 0 1 0 1 0 1 0], which inverts all four channels; CMYK JPEG files commonly
            // store their inks inverted.
            for (int i = 0; i < 8; ++i) decode->PushBack(new SDF::Number(i % 2 ? 0 : 1));
        }
        // -1 stands for no transform given; the entry is then left out and the decoder applies its
        // own default.
        if (type == Img::e_jpeg_file && image->GetColorTransform() != -1)
            PutNumberByName(*PutDict(*s, "DecodeParms"), "ColorTransform", image->GetColorTransform());
        result = s;
    } else {
        Hints hint = ReadHints(hints && (hints->IsArray() || hints->IsName()) ? hints : nullptr);
        if (hint.kind == Hints::e_none) {
            const auto* tiff = dynamic_cast<const Img::TIFFImage*>(image.get());
            // With e_none, CreateFromSamples would turn 8-bit samples into JPEG. Naming Flate
            // keeps an imported file lossless unless the caller asks otherwise, and a fax-coded
            // TIFF stays fax-coded if it is 1-bit with one component.
            hint.kind = tiff && tiff->GetCompressionName().find("CCITT") != std::string::npos ? Hints::e_ccitt
                                                                                                : Hints::e_flate;
        }
        // The count includes an alpha channel, as the samples are still interleaved here.
        Bytes samples = ReadSamples(*image->GetSampleData(), w, h, bpc, image->GetComponents());
        SDF::Indirect* smask = nullptr;
        const bool alpha = image->HasAlpha();
        if (alpha && image->GetColorKey().empty() && image->GetColorKind() != Img::e_img_indexed) {
            Bytes alpha_bytes;
            UInt64 length = samples.size();
            const bool opaque = Img::SeparateES(alpha_bytes, samples.data(), length, UInt64(w), UInt64(h), bpc,
                                                image->GetComponents(), 1, false);
            // Needed even when the alpha proves opaque: the colour space covers the colour
            // channels only, so the samples must no longer contain alpha.
            samples.resize(length);
            if (!opaque) {
                UInt64 alpha_length = alpha_bytes.size();
                // The soft mask of a 16-bit image is stored with 8 bits, which is why GrayImage is
                // given 8 in that case.
                if (bpc == 16) Img::HalveSamples(alpha_bytes.data(), alpha_length);
                alpha_bytes.resize(alpha_length);
                smask = GrayImage(doc, alpha_bytes, w, h, bpc == 16 ? 8 : bpc, Hints{Hints::e_flate});
            }
        } else if (alpha && !image->GetColorKey().empty()) {
            const auto& key = image->GetColorKey();
            const int comps = image->GetComponents();
            const UInt64 row = (UInt64(w) * comps * bpc + 7) / 8, mask_row = (UInt64(w) + 7) / 8;
            // Zero is transparent in a soft mask, so rows missing from short data stay invisible;
            // only pixels that differ from the key get a 1.
            Bytes mask(mask_row * h, 0);
            for (UInt64 y = 0; y < UInt64(h) && (y + 1) * row <= samples.size(); ++y)
                for (UInt64 x = 0; x < UInt64(w); ++x) {
                    bool keyed = true;
                    // A pixel is keyed only when every component equals its key value. A key with
                    // fewer values than components never matches, which leaves the image opaque.
                    for (int c = 0; c < comps && keyed; ++c)
                        keyed = UInt64(c) < key.size() && SampleAt(&samples[y * row], x * comps + c, bpc) == key[c];
                    if (!keyed) mask[y * mask_row + x / 8] |= UInt8(0x80 >> (x % 8));
                }
            smask = GrayImage(doc, mask, w, h, 1, Hints{Hints::e_flate});
        } else if (alpha && image->GetColorKind() == Img::e_img_indexed) {
            const auto& pal = image->GetPalette();
            const UInt64 row = (UInt64(w) * bpc + 7) / 8;
            Bytes alpha_bytes(UInt64(w) * h, 0);
            // Only rows present in full are looked up, and the rest keep alpha 0. The mask has one
            // byte per pixel whatever the depth of the indices.
            for (UInt64 y = 0; y < UInt64(h) && (y + 1) * row <= samples.size(); ++y)
                for (UInt64 x = 0; x < UInt64(w); ++x) {
                    const UInt32 index = SampleAt(&samples[y * row], x, bpc);
                    // The alpha of index 5 is at 5 x 4 + 3 = 23. An index past the palette becomes
                    // transparent.
                    const UInt64 at = UInt64(index) * 4 + 3;
                    alpha_bytes[y * w + x] = at < pal.size() ? pal[at] : 0;
                }
            smask = GrayImage(doc, alpha_bytes, w, h, 8, Hints{Hints::e_flate});
        }
        SDF::Indirect* s = CreateFromSamples(doc, samples, w, h, bpc, cs, hint);
        // The mask is a separate image with its own Flate hint, so the caller's encoder hint
        // applies to the colours only.
        if (smask) s->Put(SDF::Name("SMask"), smask);
        result = s;
    }
    PutNumberByName(*result, "HRes", image->GetHorizontalResolution());
    PutNumberByName(*result, "VRes", image->GetVerticalResolution());
    // 1 is the normal EXIF orientation and needs no entry. For other values the pixels stay as
    // stored and the value is only recorded, so a reader of this key has to turn the image.
    if (image->GetOrientation() != 1)
        PutNumberByName(*result, "__vantrel_exif_orientation", image->GetOrientation());
    return result;
}

Image Image::Create(SDF::SDFDoc& doc, const UInt8* file, UInt64 length, SDF::Obj* hints) {
    // The form that takes a filter returns the bare object; here it is wrapped in an Image.
    return Image(Create(doc, std::make_unique<Filters::ExtBufInputFilter>(file, length), hints));
}

}  // namespace kzr::PDF
