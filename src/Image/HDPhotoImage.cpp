#include "Image/HDPhotoImage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <lcms2.h>

#include "Common/Exception.h"
#include "Common/LazyLibrary.h"
#include "Filters/FilterReader.h"
#include "Image/ImageLimits.h"
#include "Image/IsolatedCall.h"

// jxrlib's headers define min, max and Report as macros; they go right
// after, and this file compiles outside the module's batches. INITGUID makes
// the header define the pixel-format GUIDs here: the library is opened at
// run time, so its own copies are not linked.
#define INITGUID
#include <JXRGlue.h>
#undef min
#undef max
#undef Report

namespace kzr::Img {

namespace {

// Frames of one file decoded at most: each replaces the one before, and a
// file lying about its count must not make us decode forever.
constexpr UInt32 kMaxHDPhotoFrames = 64;

// jxrlib's decoder writes whole macroblock rows of 16 lines; room for them
// past the last row keeps a damaged size from writing beyond the buffer.
constexpr UInt64 kMacroblockLines = 16;

// jxrlib is opened at the first HD Photo, in the parent before any decode
// forks: linked, its two libraries cost every run of the program their
// loading before main, and HD Photo images are rare.
struct JxrLibrary {
    decltype(&::CreateWS_Memory) CreateWS_Memory;
    decltype(&::PKCreateCodecFactory) PKCreateCodecFactory;
    decltype(&::PKCreateFactory) PKCreateFactory;
    decltype(&::PKImageDecode_Create_WMP) PKImageDecode_Create_WMP;
    decltype(&::PixelFormatLookup) PixelFormatLookup;
};

// The glue library brings the codec library it is linked with.
bool BindJxr(const Common::LibrarySymbols& symbol, JxrLibrary& lib, std::string&) {
    return symbol("CreateWS_Memory", lib.CreateWS_Memory) &&
           symbol("PKCreateCodecFactory", lib.PKCreateCodecFactory) &&
           symbol("PKCreateFactory", lib.PKCreateFactory) &&
           symbol("PKImageDecode_Create_WMP", lib.PKImageDecode_Create_WMP) &&
           symbol("PixelFormatLookup", lib.PixelFormatLookup);
}

// The loaded library; a report naming why it could not be loaded.
const JxrLibrary& Jxr() {
    static Common::LazyLibrary<JxrLibrary> library("libjxrglue.so.0", BindJxr);
    return library.Require(KZR_SITE("jxrlib", "HDPhotoImage"), "The HD Photo decoder");
}

bool Is(const PKPixelFormatGUID& a, const PKPixelFormatGUID& b) { return IsEqualGUID(a, b) != 0; }

bool IsAnyOf(const PKPixelFormatGUID& g, std::initializer_list<const PKPixelFormatGUID*> list) {
    for (const PKPixelFormatGUID* p : list)
        if (Is(g, *p)) return true;
    return false;
}

// The child's answers: what the opening of the file gave.
enum : UInt32 { kOpened = 1, kNoDecoder = 2, kNotAttached = 3 };

// What the child sends ahead of each frame's samples.
struct FrameHead {
    I32 width = 0, height = 0;
    Float xres = 96, yres = 96;
    PKPixelFormatGUID format = {};
    UInt32 icc_size = 0;
};

// How a frame's samples lie in jxrlib's output, or why they cannot be held.
enum class Fit { e_ok, e_unsupported, e_beyond_side, e_beyond_bytes };

Fit LayOut(const PKPixelFormatGUID& format, I32 w, I32 h, PKPixelInfo& info, UInt64& stride) {
    info.pGUIDPixFmt = &format;
    if (Failed(Jxr().PixelFormatLookup(&info, LOOKUP_FORWARD))) return Fit::e_unsupported;
    if (w <= 0 || h <= 0 || UInt64(w) > kMaxImportSide || UInt64(h) > kMaxImportSide) return Fit::e_beyond_side;
    const UInt64 width = UInt64(w), bits_per_sample = info.uBitsPerSample, channels = info.cChannel;
    if (IsAnyOf(format, {&GUID_PKPixelFormat16bppRGB555, &GUID_PKPixelFormat16bppRGB565}))
        stride = width * 2;
    else if (IsAnyOf(format, {&GUID_PKPixelFormat32bppBGR, &GUID_PKPixelFormat32bppRGB101010}))
        stride = width * 4;
    else if (IsAnyOf(format, {&GUID_PKPixelFormat64bppRGBFixedPoint, &GUID_PKPixelFormat64bppRGBHalf,
                              &GUID_PKPixelFormat128bppRGBFixedPoint, &GUID_PKPixelFormat128bppRGBFloat}))
        stride = (width * bits_per_sample * (channels + 1) + 7) / 8;
    else
        stride = (width * bits_per_sample * channels + 7) / 8;
    // 5-5-5 and 5-6-5 pixels grow to 3 bytes: the cap holds for what is kept.
    const UInt64 kept = IsAnyOf(format, {&GUID_PKPixelFormat16bppRGB555, &GUID_PKPixelFormat16bppRGB565})
                            ? width * 3
                            : stride;
    if (stride == 0 || kept * UInt64(h) > kMaxImportSampleBytes || stride > 0xFFFFFFFFu) return Fit::e_beyond_bytes;
    return Fit::e_ok;
}

UInt32 Le(const unsigned char* p, int n) {
    UInt32 v = 0;
    for (int i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

// The container's first directory, checked before jxrlib parses it: its
// parser asserts (and so aborts) on values it does not expect. Every entry
// must have a known type, its values must lie inside the file, and the
// orientation must be a known one.
bool ContainerIsSound(const std::vector<unsigned char>& file) {
    // Bytes per value of the types 1 to 12 (BYTE ... DOUBLE).
    static const UInt64 kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const UInt64 size = file.size();
    if (size < 8) return false;
    const UInt64 ifd = Le(&file[4], 4);
    if (ifd + 2 > size) return false;
    const UInt64 entries = Le(&file[ifd], 2);
    if (ifd + 2 + entries * 12 + 4 > size) return false;
    for (UInt64 i = 0; i < entries; ++i) {
        const unsigned char* e = &file[ifd + 2 + i * 12];
        const UInt32 type = Le(e + 2, 2);
        if (type == 0 || type > 12) return false;
        const UInt64 bytes = kTypeBytes[type] * UInt64(Le(e + 4, 4));
        if (bytes > 4 && UInt64(Le(e + 8, 4)) + bytes > size) return false;
        // The orientation must be one of the 8 that jxrlib asserts.
        if (Le(e, 2) == 0xBC02 && Le(e + 8, 4) >= O_MAX) return false;
    }
    return true;
}

std::vector<unsigned char> ReadAll(Filters::Filter& source) {
    std::vector<unsigned char> out;
    Filters::FilterReader reader(&source);
    ReadFilterToBuffer(reader, out, 2048);
    return out;
}

// Packed 5-5-5, 5-6-5 and 10-10-10 pixels (most significant byte first) to
// one byte per field; `skip` leading bits are not part of any field.
void UnpackRgbFields(std::vector<unsigned char>& samples, UInt64& length, UInt64 pixels, int pixel_bits, int skip,
                     const int (&fields)[3]) {
    const UInt64 pixel_bytes = UInt64(pixel_bits) / 8;
    std::vector<unsigned char> out(pixels * 3);
    for (UInt64 p = 0; p < pixels && (p + 1) * pixel_bytes <= length; ++p) {
        UInt64 acc = 0;
        for (UInt64 k = 0; k < pixel_bytes; ++k) acc = (acc << 8) | samples[p * pixel_bytes + k];
        int shift = pixel_bits - skip;
        for (int c = 0; c < 3; ++c) {
            shift -= fields[c];
            const UInt64 v = (acc >> shift) & ((UInt64(1) << fields[c]) - 1);
            out[p * 3 + c] = static_cast<unsigned char>(fields[c] >= 8 ? v >> (fields[c] - 8) : v << (8 - fields[c]));
        }
    }
    samples.swap(out);
    length = samples.size();
}

void SilentCmsLog(cmsContext, cmsUInt32Number, const char*) {}

struct CmsObjects {
    cmsContext context = nullptr;
    cmsHPROFILE in = nullptr;
    cmsHPROFILE out = nullptr;
    cmsHTRANSFORM transform = nullptr;
    ~CmsObjects() {
        if (transform) cmsDeleteTransform(transform);
        if (out) cmsCloseProfile(out);
        if (in) cmsCloseProfile(in);
        if (context) cmsDeleteContext(context);
    }
};

struct Frame {
    std::vector<unsigned char> samples;
    std::vector<unsigned char> icc;
    UInt32 width = 0, height = 0;
    double xres = 96, yres = 96;
    UInt16 bits = 0, components = 0;
    UInt32 color_kind = e_img_no_color;
    bool has_alpha = false;
};

// The jxrlib side, run in the child: opens the file and sends, per frame,
// its head, the file's profile and the decoded samples (what jxrlib does not
// decode stays zero). The child's memory goes with it, so nothing of
// jxrlib's is released here: a release that crashes cannot cost a decode.
int DecodeInChild(IsolatedCall::Writer& out, const std::vector<unsigned char>& file) {
    PKFactory* factory = nullptr;
    PKCodecFactory* codecs = nullptr;
    PKImageDecode* decoder = nullptr;
    struct WMPStream* stream = nullptr;
    if (Failed(Jxr().PKCreateFactory(&factory, PK_SDK_VERSION)) || Failed(Jxr().PKCreateCodecFactory(&codecs, WMP_SDK_VERSION)) ||
        Failed(Jxr().PKImageDecode_Create_WMP(&decoder)) ||
        Failed(Jxr().CreateWS_Memory(&stream, const_cast<unsigned char*>(file.data()), file.size())))
        return out.Put(UInt32(kNoDecoder)) ? 0 : 1;
    if (decoder->Initialize(decoder, stream) != WMP_errSuccess) return out.Put(UInt32(kNotAttached)) ? 0 : 1;
    U32 frames = 0;
    if (Failed(decoder->GetFrameCount(decoder, &frames)) || frames == 0) frames = 1;
    if (!out.Put(UInt32(kOpened)) || !out.Put(UInt32(frames))) return 1;
    if (frames > kMaxHDPhotoFrames) return 0;
    for (U32 i = 0; i < frames; ++i) {
        FrameHead head;
        decoder->GetSize(decoder, &head.width, &head.height);
        decoder->GetResolution(decoder, &head.xres, &head.yres);
        decoder->GetPixelFormat(decoder, &head.format);
        // The profile's size comes from the file: beyond it, it cannot be there.
        std::vector<unsigned char> icc;
        U32 icc_size = 0;
        if (decoder->WMP.wmiDEMisc.uColorProfileOffset != 0 &&
            !Failed(decoder->GetColorContext(decoder, nullptr, &icc_size)) && icc_size != 0 &&
            UInt64(decoder->WMP.wmiDEMisc.uColorProfileOffset) + icc_size <= file.size()) {
            icc.assign(icc_size, 0);
            if (Failed(decoder->GetColorContext(decoder, icc.data(), &icc_size)) || icc_size > icc.size()) icc.clear();
            else icc.resize(icc_size);
        }
        head.icc_size = UInt32(icc.size());
        if (!out.Put(head) || !out.Put(icc.data(), icc.size())) return 1;
        PKPixelInfo info;
        UInt64 stride = 0;
        // The parent refuses the frame too, with the reason.
        if (LayOut(head.format, head.width, head.height, info, stride) != Fit::e_ok) return 0;

        if (IsAnyOf(head.format, {&GUID_PKPixelFormat24bppBGR, &GUID_PKPixelFormat32bppBGR,
                                  &GUID_PKPixelFormat32bppBGRA, &GUID_PKPixelFormat32bppPBGRA}))
            decoder->WMP.wmiI.bRGB = 1;
        if (info.grBit & PK_pixfmtHasAlpha) decoder->WMP.wmiSCP.uAlphaMode = 2;
        const UInt64 height = UInt64(head.height);
        std::vector<unsigned char> samples(stride * (height + kMacroblockLines), 0);
        PKFormatConverter* converter = nullptr;
        if (!Failed(codecs->CreateFormatConverter(&converter)) &&
            !Failed(converter->Initialize(converter, decoder, nullptr, head.format))) {
            const PKRect rect = {0, 0, head.width, head.height};
            // A decode that stops early keeps the rows it decoded.
            converter->Copy(converter, &rect, samples.data(), U32(stride));
        }
        if (!out.Put(samples.data(), stride * height)) return 1;
        const UInt32 more = i + 1 < frames && !Failed(decoder->SelectFrame(decoder, i + 1)) ? 1 : 0;
        if (!out.Put(more)) return 1;
        if (!more) break;
    }
    return 0;
}

// Turns one frame's samples, as jxrlib wrote them, into what a PDF image
// holds. `icc` is the file's profile, replaced by `profile` when given.
Frame ConvertFrame(std::vector<unsigned char> samples, const FrameHead& head, const PKPixelInfo& info,
                   std::vector<unsigned char> icc, Filters::Filter* profile) {
    Frame f;
    const PKPixelFormatGUID& format = head.format;
    const UInt64 width = UInt64(head.width), height = UInt64(head.height);
    const UInt64 bits_per_sample = info.uBitsPerSample;
    const UInt64 channels = info.cChannel;
    f.has_alpha = (info.grBit & PK_pixfmtHasAlpha) != 0;
    std::vector<unsigned char>& s = f.samples;
    s.swap(samples);
    UInt64 length = s.size();
    UInt64 bits = bits_per_sample;

    // Most significant byte first.
    if (!IsBigEndianHost()) {
        if (info.bdBitDepth == BD_16 || info.bdBitDepth == BD_32) SwapSampleBytes(s.data(), length, int(bits));
        else if (IsAnyOf(format, {&GUID_PKPixelFormat16bppRGB555, &GUID_PKPixelFormat16bppRGB565}))
            SwapSampleBytes(s.data(), length, 16);
        else if (Is(format, GUID_PKPixelFormat32bppRGB101010))
            SwapSampleBytes(s.data(), length, 32);
    }

    std::vector<unsigned char> dropped;
    if (Is(format, GUID_PKPixelFormat32bppRGBE)) {
        RgbeToByte(s.data(), length);
        bits = 8;
    } else if (Is(format, GUID_PKPixelFormat16bppRGB555)) {
        UnpackRgbFields(s, length, width * height, 16, 1, {5, 5, 5});
        bits = 8;
    } else if (Is(format, GUID_PKPixelFormat16bppRGB565)) {
        UnpackRgbFields(s, length, width * height, 16, 0, {5, 6, 5});
        bits = 8;
    } else if (Is(format, GUID_PKPixelFormat32bppRGB101010)) {
        UnpackRgbFields(s, length, width * height, 32, 2, {10, 10, 10});
        bits = 8;
    } else if (info.bdBitDepth == BD_16S || info.bdBitDepth == BD_32S) {
        FixedToByte(s.data(), length, int(bits));
        bits = 8;
    } else if (info.bdBitDepth == BD_16F || info.bdBitDepth == BD_32F) {
        FloatToByte(s.data(), length, int(bits));
        bits = 8;
    }
    // Filler channels: a fourth channel jxrlib fills, not part of the
    // colour. The tables count it in neither the channels nor (for some
    // formats) the TIFF samples per pixel; the pixel's bits show it.
    if (IsAnyOf(format, {&GUID_PKPixelFormat32bppBGR, &GUID_PKPixelFormat128bppRGBFloat,
                         &GUID_PKPixelFormat64bppRGBFixedPoint, &GUID_PKPixelFormat64bppRGBHalf,
                         &GUID_PKPixelFormat128bppRGBFixedPoint})) {
        const int samples_in_pixel = int(info.cbitUnit / std::max<U32>(info.uBitsPerSample, 1));
        SeparateES(dropped, s.data(), length, width, height, int(bits), samples_in_pixel,
                   samples_in_pixel - int(channels), false);
    }
    if (IsAnyOf(format, {&GUID_PKPixelFormat32bppPBGRA, &GUID_PKPixelFormat64bppPRGBA,
                         &GUID_PKPixelFormat128bppPRGBAFloat}))
        UnpremultiplyAlpha(s.data(), length, width, height, int(bits), int(channels), false);

    f.icc.swap(icc);
    if (profile) f.icc = ReadAll(*profile);
    const bool profiled = !f.icc.empty();

    switch (info.cfColorFormat) {
        case Y_ONLY:
            f.color_kind = e_img_gray;
            break;
        case CMYK:
            f.color_kind = e_img_cmyk;
            break;
        case CF_RGB:
        case CF_RGBE:
            f.color_kind = e_img_rgb;
            break;
        case NCOMPONENT:
            f.color_kind = profiled || channels == 3 || (channels == 4 && f.has_alpha) ? e_img_rgb : e_img_cmyk;
            break;
        default:
            break;
    }

    if (profiled && info.cfColorFormat == NCOMPONENT) {
        if (bits == 16) {
            HalveSamples(s.data(), length);
            bits = 8;
        }
        ConvByProf(s, length, f.icc.data(), f.icc.size(), height, width, int(channels), int(bits), f.has_alpha);
        bits = 8;
        f.components = f.has_alpha ? 4 : 3;
        f.icc.clear();
    } else if (profiled) {
        f.color_kind = e_img_iccbased;
        f.components = UInt16(channels);
    } else if (info.cfColorFormat == NCOMPONENT) {
        const UInt64 colours = channels - (f.has_alpha ? 1 : 0);
        if (colours <= 2)
            Common::ReportText(KZR_SITE("colours > 2", "DecodeOneImage"),
                               "Invalid number of components for n-channel image.  Must have 3 or more components.");
        if (colours > 4) {
            SeparateES(dropped, s.data(), length, width, height, int(bits), int(channels), int(colours - 4),
                       f.has_alpha);
            f.components = f.has_alpha ? 5 : 4;
        } else {
            f.components = UInt16(channels);
        }
    } else {
        f.components = UInt16(channels);
    }
    s.resize(length);
    f.bits = UInt16(bits);
    f.width = UInt32(head.width);
    f.height = UInt32(head.height);
    f.xres = head.xres;
    f.yres = head.yres;
    return f;
}

}  // namespace

HDPhotoImage::HDPhotoImage(Filters::Filter& source, Filters::FilterPtr profile) {
    m_file_data = ReadAll(source);
    if (!ContainerIsSound(m_file_data))
        Common::ReportText(KZR_SITE("err == WMP_errSuccess", "HDPhotoImage"), "Failed to attach stream to decoder\n");
    // jxrlib crashes on some damaged streams, past any check we could make
    // first: it runs in a child, and what it sends back is checked here.
    const std::vector<unsigned char>& file = m_file_data;
    Jxr();
    IsolatedCall child([&file](IsolatedCall::Writer& out) { return DecodeInChild(out, file); },
                       "The HD Photo data could not be decoded");
    switch (child.Get<UInt32>()) {
        case kOpened:
            break;
        case kNoDecoder:
            Common::ReportText(KZR_SITE("err == WMP_errSuccess", "HDPhotoImage"), "Failed to create HDPhoto decoder\n");
        case kNotAttached:
            Common::ReportText(KZR_SITE("err == WMP_errSuccess", "HDPhotoImage"), "Failed to attach stream to decoder\n");
        default:
            child.Malformed("an unknown answer");
    }
    const UInt32 frames = child.Get<UInt32>();
    if (frames == 0) child.Malformed("no frames");
    if (frames > kMaxHDPhotoFrames)
        Common::Report(KZR_SITE("frames <= kMaxHDPhotoFrames", "HDPhotoImage"),
                       "HDPhoto file claims %u frames, more than the %u an import decodes", unsigned(frames),
                       unsigned(kMaxHDPhotoFrames));
    for (UInt32 i = 0; i < frames; ++i) {
        const FrameHead head = child.Get<FrameHead>();
        if (head.icc_size > m_file_data.size()) child.Malformed("a profile larger than the file");
        std::vector<unsigned char> icc(head.icc_size);
        child.Read(icc.data(), icc.size());
        // The caps are applied to the head before the samples are taken.
        PKPixelInfo info;
        UInt64 stride = 0;
        switch (LayOut(head.format, head.width, head.height, info, stride)) {
            case Fit::e_ok:
                break;
            case Fit::e_unsupported:
                Common::ReportText(KZR_SITE("PixelFormatLookup", "HDPhotoImage"), "Unsupported HDPhoto pixel format\n");
            case Fit::e_beyond_side:
                Common::Report(KZR_SITE("width <= kMaxImportSide", "HDPhotoImage"),
                               "HDPhoto image of %d x %d pixels is beyond the import limits", int(head.width),
                               int(head.height));
            case Fit::e_beyond_bytes:
                Common::Report(KZR_SITE("total <= kMaxImportSampleBytes", "HDPhotoImage"),
                               "HDPhoto image of %u x %u pixels needs more memory than an import may take",
                               unsigned(head.width), unsigned(head.height));
        }
        std::vector<unsigned char> samples(stride * UInt64(head.height));
        child.Read(samples.data(), samples.size());
        Frame f = ConvertFrame(std::move(samples), head, info, std::move(icc), i == 0 ? profile.get() : nullptr);
        if (i == 0) profile.reset();
        m_samples.swap(f.samples);
        m_icc_buf.swap(f.icc);
        m_bpc = f.bits;
        m_components = f.components;
        m_color_kind = f.color_kind;
        m_has_alpha = f.has_alpha;
        m_xres = f.xres;
        m_yres = f.yres;
        m_width = f.width;
        m_height = f.height;
        const UInt32 more = child.Get<UInt32>();
        if (more > 1) child.Malformed("an unknown answer");
        if (!more) break;
    }
    child.Finish();
}

HDPhotoImage::~HDPhotoImage() = default;

Filters::FilterPtr HDPhotoImage::GetEncodedData() { return MakeMemoryFilter(m_file_data.data(), m_file_data.size()); }

Filters::FilterPtr HDPhotoImage::GetSampleData() { return MakeMemoryFilter(m_samples.data(), m_samples.size()); }

Filters::FilterPtr HDPhotoImage::GetICCProfile() {
    if (m_icc_buf.empty())
        Common::ReportText(KZR_SITE("m_icc_buf.size()", "GetICCProfile"),
                           "GetICCProfile() cannot be called on this image.");
    return MakeMemoryFilter(m_icc_buf.data(), m_icc_buf.size());
}

void ConvByProf(std::vector<unsigned char>& samples, UInt64& length, const unsigned char* profile,
                UInt64 profile_size, UInt64 height, UInt64 width, int channels, int bits, bool has_alpha) {
    const UInt64 pixels = height * width;
    const int had = channels;
    std::vector<unsigned char> alpha;
    if (has_alpha && channels != 4) {
        SplitTrailingChannels(alpha, samples.data(), length, bits, channels, 1);
        --channels;
    }
    const int sample_bytes = bits == 8 ? 1 : 2;
    if (length < pixels * UInt64(channels) * UInt64(sample_bytes))
        Common::ReportText(KZR_SITE("false", "ConvByProf"),
                           "The image is invalid because it does not contain enough data.");
    // A context of our own keeps the silenced log away from other users.
    CmsObjects cms;
    cms.context = cmsCreateContext(nullptr, nullptr);
    if (cms.context) cmsSetLogErrorHandlerTHR(cms.context, SilentCmsLog);
    cms.in = cmsOpenProfileFromMemTHR(cms.context, profile, cmsUInt32Number(std::min<UInt64>(profile_size, 0xFFFFFFFFu)));
    if (!cms.in)
        Common::ReportText(KZR_SITE("hInProfile != 0", "ConvByProf"), "Import HDPhoto: Cannot open input color profile");
    cms.out = cmsCreate_sRGBProfileTHR(cms.context);
    if (!cms.out)
        Common::ReportText(KZR_SITE("hOutProfile != 0", "ConvByProf"), "Import HDPhoto: Cannot open output color profile");
    const bool rgba_out = has_alpha && had >= 4;
    const cmsUInt32Number in_format = CHANNELS_SH(cmsUInt32Number(channels)) | BYTES_SH(cmsUInt32Number(sample_bytes));
    cms.transform = cmsCreateTransformTHR(cms.context, cms.in, in_format, cms.out, rgba_out ? TYPE_RGBA_8 : TYPE_RGB_8,
                                          INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    if (!cms.transform)
        Common::ReportText(KZR_SITE("hTransform != 0", "ConvByProf"), "Import HDPhoto: Cannot create transformation");
    // The output pixel is never larger than the input pixel: in place.
    cmsDoTransform(cms.transform, samples.data(), samples.data(), cmsUInt32Number(pixels));
    const UInt64 out_px = has_alpha ? 4 : 3;
    if (has_alpha && !rgba_out) {
        samples.resize(std::max<UInt64>(samples.size(), pixels * 4));
        for (UInt64 p = pixels; p-- > 0;) {
            samples[p * 4 + 3] = p < alpha.size() ? alpha[p] : 255;
            std::memmove(&samples[p * 4], &samples[p * 3], 3);
        }
    } else if (has_alpha && !alpha.empty()) {
        for (UInt64 p = 0; p < pixels && p < alpha.size(); ++p) samples[p * 4 + 3] = alpha[p];
    }
    length = out_px * pixels;
}

}  // namespace kzr::Img
