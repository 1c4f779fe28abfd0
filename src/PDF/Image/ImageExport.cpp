/*
 * Turns one PDF image into PNG or TIFF data on a writer. An exporter first describes the image's
 * own samples (size, bits, components, stride and a source filter), then chooses a pixel kind from
 * the colour space family and the bit depth. The steps after that, such as mask merging, palette
 * building, Decode and luminosity, replace the source and its description together, keeping
 * converted rows in a work vector owned by the exporter. Mask merging comes first, because merged
 * alpha switches off the stencil palette and the Decode step. The compressor pulls the samples
 * through the source filter only at the end, so the description has to match the source by then.
 */
#include "PDF/Image/ImageExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageConverters.h"
#include "PDF/Image/ImageLimits.h"
#include "PDF/Image/ImageResample.h"
#include "PDF/Image/ImageSampleFilters.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

// The working description of the samples about to be written.
struct ExportImageInfo : ImageBufferInfo {
    // The samples as the next step will read them. Code that puts in another filter must also set
    // bpc, components and stride to that filter's layout, since the compressors take the row
    // layout from these fields.
    Filters::FilterPtr source;
};

// Bytes of one row of the image's samples, checked like the whole image.
int RowBytes(int w, int bpc, int components) {
    // A bit depth or component count below 1 counts as 1, so an image that reports neither still
    // gets a row size.
    return static_cast<int>(CheckedImageDataSize(w, 1, bpc < 1 ? 1 : bpc, components < 1 ? 1 : components));
}

ExportImageInfo BuildInfo(const ImageBase& image) {
    ExportImageInfo info;
    info.bpc = image.GetBitsPerComponent();
    info.components = image.GetComponentNum();
    info.w = image.GetImageWidth();
    info.h = image.GetImageHeight();
    if (info.w > 0 && info.h > 0) {
        // The result is not needed here: the call makes an oversized image fail before a row size
        // is computed or a sample is read.
        CheckedImageDataSize(info.w, info.h, info.bpc < 1 ? 1 : info.bpc, info.components < 1 ? 1 : info.components);
        info.stride = RowBytes(info.w, info.bpc, info.components);
    }
    info.source = image.GetImageData();
    return info;
}

// The kind the decisions use: an ICCBased space counts as its alternate.
int FamilyOf(const ColorSpace& cs) {
    int type = cs.GetType();
    if (type == ColorSpace::e_icc) {
        const ColorSpace alt = cs.GetAlternateColorSpace();
        // An ICC space without an alternate stays e_icc, which is neither gray-like nor RGB-like,
        // so the exporters convert such an image instead of passing its samples through.
        if (!alt.IsEmpty()) type = alt.GetType();
    }
    return type;
}
// Calibrated spaces count with the device ones, so their samples are written without a colour
// conversion.
bool IsGrayLike(int f) { return f == ColorSpace::e_device_gray || f == ColorSpace::e_cal_gray; }
bool IsRGBLike(int f) { return f == ColorSpace::e_device_rgb || f == ColorSpace::e_cal_rgb; }

// Exactly n bytes of the filter; what it does not deliver stays zero.
std::vector<UInt8> ReadBytes(Filters::Filter& source, UInt64 n) {
    std::vector<UInt8> out(static_cast<std::size_t>(n), 0);
    Filters::FilterReader reader(&source);
    reader.Read(out.data(), n);
    return out;
}

// The filter is given the vector's current pointer and size. Call it after the last resize, move
// or write of work, and again if the rows move to another vector, as TryMergeMask does.
void UseMemory(ExportImageInfo& info, const std::vector<UInt8>& work) {
    info.source = std::make_unique<Filters::ExtBufInputFilter>(work.data(), work.size());
}

// Reads the image afresh and drops whatever info.source held, so earlier steps on the source have
// no effect on the result. Width and height stay as they are.
void ToRGB(const ImageBase& image, ExportImageInfo& info) {
    info.source = std::make_unique<Image2RGB>(image);
    info.components = 3;
    info.bpc = 8;
    info.stride = RowBytes(info.w, 8, 3);
}

// At most 256 distinct colours of the RGB rows: the rows become palette
// indices (1, 4 or 8 bits; entries in order of first appearance, the rest
// black) and the entry count is returned; more keeps the RGB rows (0).
int BuildExactPalette(ExportImageInfo& info, UInt8 palette[768], std::vector<UInt8>& work) {
    // Expects info as ToRGB leaves it: 8 bits, 3 components. The source is read to its end here,
    // so both outcomes have to give info a new source over work.
    const UInt64 size = CheckedImageDataSize(info.w, info.h, 8, 3);
    std::vector<UInt8> rgb = ReadBytes(*info.source, size);
    std::map<UInt32, int> index;
    std::vector<int> indices(static_cast<std::size_t>(UInt64{static_cast<UInt32>(info.w)} * info.h));
    for (std::size_t p = 0; p < indices.size(); ++p) {
        // One integer per colour, red in the high byte: (255, 128, 0) becomes 0xFF8000. The map
        // sorts by this key, but the stored value is the order of first appearance.
        const UInt32 key = (UInt32{rgb[3 * p]} << 16) | (UInt32{rgb[3 * p + 1]} << 8) | rgb[3 * p + 2];
        auto it = index.find(key);
        if (it == index.end()) {
            // A 257th distinct colour ends the search. The rows already read are handed on as they
            // are, and info still describes them as 8-bit RGB.
            if (index.size() == 256) {
                work = std::move(rgb);
                UseMemory(info, work);
                return 0;
            }
            it = index.emplace(key, static_cast<int>(index.size())).first;
        }
        indices[p] = it->second;
    }
    // Two bits are never chosen: 3 colours already take 4 bits per pixel, and 17 take 8.
    const int bits = index.size() <= 2 ? 1 : index.size() <= 16 ? 4 : 8;
    std::fill(palette, palette + 768, 0);
    for (const auto& [key, i] : index) {
        palette[3 * i] = static_cast<UInt8>(key >> 16);
        palette[3 * i + 1] = static_cast<UInt8>(key >> 8);
        palette[3 * i + 2] = static_cast<UInt8>(key);
    }
    info.bpc = bits;
    info.components = 1;
    info.stride = RowBytes(info.w, bits, 1);
    // The rows must start as zeros because the loop below ORs the indices in. The product is
    // formed in 64 bits so that it cannot overflow an int.
    work.assign(static_cast<std::size_t>(UInt64{static_cast<UInt32>(info.stride)} * info.h), 0);
    for (int y = 0; y < info.h; ++y) {
        UInt8* row = work.data() + UInt64{static_cast<UInt32>(info.stride)} * y;
        for (int x = 0; x < info.w; ++x) {
            const int v = indices[UInt64{static_cast<UInt32>(info.w)} * y + x];
            const int bit = x * bits;
            // The leftmost pixel goes into the high bits. With 4 bits, x = 2 gives bit 8, so byte
            // 1 shifted by 4, and x = 3 gives bit 12, the same byte shifted by 0. Each row starts
            // on a new byte because it is addressed by the stride.
            row[bit / 8] |= static_cast<UInt8>(v << (8 - bits - bit % 8));
        }
    }
    UseMemory(info, work);
    // The size of the full palette for the bit depth, not the number of colours found: 3 colours
    // return 16.
    return 1 << bits;
}

// Returns the number of palette entries, or 0 when info now delivers 8-bit RGB rows and the
// palette is not to be used. An Indexed image of 1, 4 or 8 bits keeps its own samples and only the
// palette is computed; other images, 2-bit Indexed ones included, are converted to RGB and
// searched for few colours.
int SetPalette(const ImageBase& image, ExportImageInfo& info, UInt8 palette[768], std::vector<UInt8>& work) {
    const ColorSpace cs = image.GetImageColorSpace();
    const int bpc = info.bpc;
    if (cs.GetType() == ColorSpace::e_indexed && (bpc == 1 || bpc == 4 || bpc == 8)) {
        const int hival = cs.GetHighVal();
        const ColorSpace base = cs.GetBaseColorSpace();
        if (!base.IsEmpty() && static_cast<UInt32>(hival) + 1 <= 256) {
            bool remap = false;
            double low = 0, range = 0;
            SDF::Obj* decode = image.GetDecodeArray();
            if (decode && decode->IsArray() && decode->Size() >= 2) {
                low = SDF::Obj::IsNumber(decode->GetAt(0)) ? decode->GetAt(0)->GetNumber() : 0;
                range = (SDF::Obj::IsNumber(decode->GetAt(1)) ? decode->GetAt(1)->GetNumber() : 0) - low;
                // Only the 8-bit default [0 255] skips the remap. The 4-bit default [0 15] goes
                // through it with no effect, since i * 15 / 15 + 0.5 truncates back to i.
                if (!(low == 0 && range == 255)) {
                    // Both ends of the Decode pair must be at least 0 and below 256, since they
                    // are used as palette indices.
                    if (!(low >= 0 && low < 256 && low + range >= 0 && low + range < 256)) {
                        Common::ReportText(KZR_SITE("decode_low[0]>=0 && decode_low[0]<256 && decode_low[0] + "
                                                    "decode_range[0] >=0 && decode_low[0] + decode_range[0] < 256",
                                                    "SetPalette"),
                                           "Invalid image decode array");
                    }
                    remap = true;
                }
            }
            const int max = (1 << bpc) - 1;
            const UInt8* lookup = cs.GetLookupTable();
            const int n = base.GetComponentNum();
            std::vector<double> lo, rg;
            base.InitComponentRanges(lo, rg);
            Common::ColorComponents color, rgb;
            color.SetCount(n);
            for (int i = 0; i <= max; ++i) {
                // Decode is applied to the palette order, so the samples need no change. With 4
                // bits and Decode [15 0], low is 15 and range is -15: sample 0 takes lookup entry
                // 15, and sample 5 gives 10.5, so entry 10.
                UInt32 l = remap ? static_cast<UInt32>(std::trunc(i * range / max + low + 0.5)) : static_cast<UInt32>(i);
                // Codes above hival take the colour of hival. In a 4-bit image with hival 9,
                // entries 10 to 15 all repeat entry 9.
                l = std::min(l, static_cast<UInt32>(hival));
                // A lookup byte spans the component's whole range. With lo -100 and rg 200, byte 0
                // gives -100 and byte 255 gives 100.
                for (int j = 0; j < n; ++j)
                    color[j] = lookup[static_cast<std::size_t>(l) * n + j] / 255.0 * rg[static_cast<std::size_t>(j)] +
                               lo[static_cast<std::size_t>(j)];
                base.Convert2RGB(color, rgb);
                // Truncated, not rounded: 0.5 becomes 127. The clamp keeps colours outside 0 to 1
                // from wrapping around in the byte.
                for (int k = 0; k < 3; ++k)
                    palette[3 * i + k] = static_cast<UInt8>(std::clamp(std::trunc(255 * rgb[k]), 0.0, 255.0));
            }
            return max + 1;
        }
        // An Indexed image whose base or hival cannot be used goes out as plain RGB, without the
        // search for an exact palette.
        ToRGB(image, info);
        return 0;
    }
    ToRGB(image, info);
    return BuildExactPalette(info, palette, work);
}

// Image rows as RGBA whose alpha comes from the soft mask, or the inverted
// /Mask; a colour-key array leaves the converter's alpha. The mask is of the
// image's size unless any_size is set: then a larger mask resamples the
// image to its size, a smaller one is resampled to the image's.
void MergeMaskIntoRgba(const ImageBase& image, ExportImageInfo& info, std::vector<UInt8>& work,
                       bool any_size = false) {
    SDF::Obj* mask = image.GetSoftMask();
    // A soft mask wins over /Mask. In a /Mask stream, sample 1 means not painted, the opposite of
    // alpha, so its samples are inverted below.
    const bool invert = mask == nullptr;
    if (invert) mask = image.GetMask();
    const UInt64 size = CheckedImageDataSize(info.w, info.h, 8, 4);
    {
        Image2RGBA rgba(image);
        work = ReadBytes(rgba, size);
    }
    if (mask && mask->IsStream()) {
        bool unpremultiply = false;
        SDF::Obj* matte = invert ? nullptr : mask->FindObj(SDF::Name("Matte"));
        if (matte && matte->IsArray()) {
            const ColorSpace cs = image.GetImageColorSpace();
            const int n = static_cast<int>(matte->Size());
            // A /Matte whose length differs from the image's component count is ignored, and the
            // colours are taken as they are.
            if (!cs.IsEmpty() && cs.GetComponentNum() == n) {
                Common::ColorComponents value, rgb;
                value.SetCount(n);
                for (int i = 0; i < n; ++i) {
                    SDF::Obj* e = matte->GetAt(static_cast<UInt32>(i));
                    value[i] = SDF::Obj::IsNumber(e) ? e->GetNumber() : 0;
                }
                cs.Convert2RGB(value, rgb);
                // Only a matte that converts to exact black is undone. For black, the stored
                // colour is simply colour times alpha, so a division by alpha restores it.
                unpremultiply = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
            }
        }
        const Image mask_image(mask);
        int mask_w = info.w, mask_h = info.h;
        if (any_size) {
            mask_w = mask_image.GetImageWidth();
            mask_h = mask_image.GetImageHeight();
            CheckedImageDataSize(mask_w, mask_h, 8, 1);
            // One larger side is enough, and the image then takes both of the mask's sizes: a 100
            // by 50 image with a 200 by 20 mask becomes 200 by 20.
            if (mask_w > info.w || mask_h > info.h) {
                // work already holds RGBA, while info may still describe the image's own samples.
                // The resampler reads its layout from info, so these fields must be set first.
                info.bpc = 8;
                info.components = 4;
                info.stride = RowBytes(info.w, 8, 4);
                ResampleAndUpdateImage(info, work, mask_w, mask_h);
            }
        }
        ImageSampleChain chain;
        chain.bits_per_component = mask_image.GetBitsPerComponent();
        chain.components = mask_image.GetComponentNum();
        chain.width = mask_image.GetImageWidth();
        chain.row_bytes = RowBytes(chain.width, chain.bits_per_component, chain.components);
        chain.filter = mask_image.GetImageData();
        // Asks for 8-bit mask samples whatever the mask's depth, so that the read below gets one
        // byte per mask pixel.
        bool normalise = true;
        AddImageDecodeFilters(chain, mask_image.GetDecodeArray(), normalise);
        std::vector<UInt8> m = ReadBytes(*chain.filter, CheckedImageDataSize(mask_w, mask_h, 8, 1));
        // True only for a mask that is not larger than the image on either side. After the image
        // was resampled above, the sizes already agree, so at most one of the two is resampled.
        if (mask_w != info.w || mask_h != info.h) {
            ImageBufferInfo layout;
            layout.bpc = 8;
            layout.components = 1;
            layout.w = mask_w;
            layout.h = mask_h;
            layout.stride = mask_w;
            ResampleAndUpdateImage(layout, m, info.w, info.h);
        }
        for (std::size_t p = 0; p < m.size(); ++p) {
            UInt8* px = &work[4 * p];
            if (invert) {
                px[3] = static_cast<UInt8>(255 - m[p]);
            } else if (unpremultiply) {
                // Example: colour 64 under alpha 128 gives 64 * 255 / 128 = 127.5, rounded to 128.
                // Alpha 0 uses factor 0, which avoids the division and leaves black, and the
                // minimum caps colours brighter than their alpha allows.
                const float s = m[p] == 0 ? 0.0f : 255.0f / m[p];
                for (int k = 0; k < 3; ++k) px[k] = static_cast<UInt8>(std::min(255.0f, std::round(px[k] * s)));
                px[3] = m[p];
            } else {
                px[3] = m[p];
            }
        }
    }
    // Set on every path, also when there is no mask stream and the alpha is the converter's own.
    // The stride uses info.w as it is now, which a resample may have changed.
    info.bpc = 8;
    info.components = 4;
    info.stride = RowBytes(info.w, 8, 4);
    UseMemory(info, work);
}

// A same-size soft mask or mask merged into RGBA rows; false (with a
// warning, and the info as it was) when there is none of that size or it
// cannot be read.
bool TryMergeMask(const ImageBase& image, ExportImageInfo& info, std::vector<UInt8>& work, const char* function) {
    SDF::Obj* mask = image.GetSoftMask();
    if (!mask) mask = image.GetMask();
    if (!mask) return false;
    try {
        const Image mask_image(mask);
        if (mask_image.GetImageWidth() != info.w || mask_image.GetImageHeight() != info.h) return false;
        // The merge works on its own info and rows, so an exception halfway leaves the caller's
        // info and work as they were and the export can go on from them.
        ExportImageInfo merged;
        merged.w = info.w;
        merged.h = info.h;
        std::vector<UInt8> rows;
        MergeMaskIntoRgba(image, merged, rows);
        work = std::move(rows);
        // The merge set its source over rows, whose contents have just moved to work, so the
        // source is made again over work.
        UseMemory(merged, work);
        info = std::move(merged);
        return true;
    } catch (const Common::Exception& e) {
        // Resource failures are passed on to the caller. Other failures become a warning and a
        // false result, and the export continues without the mask.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(KZR_SITE("false", function), "%s", e.GetDescription().c_str());
    }
    return false;
}

// Makes pixels of two bytes, a gray of 0 and the luminosity as alpha. The colours are read from
// the image again, so what earlier steps left in info.source, merged alpha included, is replaced.
void ConvertToLuminosityAlpha(ExportImageInfo& info, const ImageBase& image, std::vector<UInt8>& work) {
    const UInt64 pixels = CheckedImageDataSize(info.w, info.h, 8, 1);
    {
        Image2RGB rgb(image);
        work = ReadBytes(rgb, pixels * 3);
    }
    // Packs in place: pixel p is written at 2p and 2p + 1, never past the three bytes just read
    // for it, so no unread pixel is overwritten. The order must stay ascending.
    for (UInt64 p = 0; p < pixels; ++p) {
        // The weights add up to 256 and 128 rounds the shift: white gives 255 and pure red gives
        // 77.
        const UInt32 l = (77u * work[3 * p] + 150u * work[3 * p + 1] + 29u * work[3 * p + 2] + 128) >> 8;
        work[2 * p] = 0;
        work[2 * p + 1] = static_cast<UInt8>(l);
    }
    work.resize(static_cast<std::size_t>(2 * pixels + 1));
    info.bpc = 8;
    info.components = 2;
    info.stride = RowBytes(info.w, 8, 2);
    UseMemory(info, work);
}

// The luminosity of the colours as the alpha of black RGBA pixels.
void ConvertToLuminosityRgba(ExportImageInfo& info, const ImageBase& image, std::vector<UInt8>& work) {
    const UInt64 pixels = CheckedImageDataSize(info.w, info.h, 8, 1);
    {
        Image2RGBA rgba(image);
        work = ReadBytes(rgba, CheckedImageDataSize(info.w, info.h, 8, 4));
    }
    for (UInt64 p = 0; p < pixels; ++p) {
        UInt8* px = &work[4 * p];
        // Must be computed before the colour bytes are cleared. The alpha that the converter
        // delivered is not used and is overwritten.
        const UInt32 l = (77u * px[0] + 150u * px[1] + 29u * px[2] + 128) >> 8;
        px[0] = px[1] = px[2] = 0;
        px[3] = static_cast<UInt8>(l);
    }
    work.resize(static_cast<std::size_t>(4 * pixels + 1));
    info.bpc = 8;
    info.components = 4;
    info.stride = RowBytes(info.w, 8, 4);
    UseMemory(info, work);
}

// The image's own samples through its Decode array; normalise (asked, or
// set by a Decode array that needs it) widens them to 8 bits.
void ApplyDecode(const ImageBase& image, ExportImageInfo& info, bool& normalise) {
    ImageSampleChain chain;
    chain.bits_per_component = info.bpc;
    chain.components = info.components;
    chain.width = info.w;
    chain.row_bytes = info.stride;
    // The source moves into the chain, which may put filters on top of it, and the finished chain
    // moves back. Bit depth and stride are copied back with it because normalising changes both.
    chain.filter = std::move(info.source);
    AddImageDecodeFilters(chain, image.GetDecodeArray(), normalise);
    info.source = std::move(chain.filter);
    info.bpc = chain.bits_per_component;
    info.stride = chain.row_bytes;
}

// Expands one 8-bit sample per pixel into pixels of bytes_per_pixel bytes,
// the sample last and the others 0: the samples as the alpha of black.
void SamplesAsAlphaOfBlack(ExportImageInfo& info, std::vector<UInt8>& work, int bytes_per_pixel) {
    const UInt64 pixels = CheckedImageDataSize(info.w, info.h, 8, 1);
    // Checks the expanded size before the buffer for it is allocated.
    CheckedImageDataSize(info.w, info.h, 8, bytes_per_pixel);
    const std::vector<UInt8> samples = ReadBytes(*info.source, pixels);
    work.assign(static_cast<std::size_t>(pixels * bytes_per_pixel), 0);
    // With 4 bytes per pixel, a sample of 200 becomes 0, 0, 0, 200; with 2 it becomes 0, 200.
    for (UInt64 p = 0; p < pixels; ++p) work[bytes_per_pixel * p + bytes_per_pixel - 1] = samples[p];
    info.components = bytes_per_pixel;
    info.bpc = 8;
    info.stride = RowBytes(info.w, 8, bytes_per_pixel);
    UseMemory(info, work);
}

// A gray or RGB image's samples through its Decode array. An opacity mask
// (unless a 1-bit one that stays a stencil) is read as 8-bit samples, which
// become the alpha of black pixels of bytes_per_pixel bytes: true then.
bool DecodeForExport(const ImageBase& image, ExportImageInfo& info, std::vector<UInt8>& work, bool opacity_mask,
                     bool& stencil, int bytes_per_pixel) {
    // An opacity mask of more than 1 bit asks for 8-bit samples from the start. For the rest,
    // ApplyDecode may still turn normalise on when the Decode array needs it.
    bool normalise = opacity_mask && !image.IsImageMask() && info.bpc != 1;
    ApplyDecode(image, info, normalise);
    // Widened samples no longer fit a two-entry palette, so the caller's stencil flag is cleared
    // and the caller then takes another output path.
    if (normalise) stencil = false;
    if (stencil || !opacity_mask) return false;
    SamplesAsAlphaOfBlack(info, work, bytes_per_pixel);
    return true;
}

// The kind codes are not the colour type numbers of the PNG format: 0 is gray, 1 gray with alpha,
// 2 RGB, 3 RGBA and 4 palette. The compressor takes the height before the width.
void WritePng(Filters::FilterWriter& writer, ExportImageInfo& info, int kind, double dpi, const UInt8* palette,
              const UInt8* transparency, int entries) {
    Filters::FilterReader reader(info.source.get());
    Filters::PNGCompress(writer, reader, static_cast<UInt32>(info.h), static_cast<UInt32>(info.w),
                         static_cast<UInt64>(info.stride), kind, dpi, info.bpc, palette, transparency, entries, -1);
}

}  // namespace

// Without invert, sample 0 is the painted one, as in a PDF stencil mask; with invert it is sample
// 1. The other entry is white and fully transparent. With luminosity both entries are white and
// the painted one gets the colour's luminosity as its alpha: pure green gives 150, a null colour
// counts as black and gives 0.
void ConvertPaletteEntryForExport(UInt8 transparency[2], UInt8 palette[6], const UInt8* stencil_rgb, bool invert,
                                  bool luminosity) {
    const UInt8 black[3] = {0, 0, 0};
    const UInt8* c = stencil_rgb ? stencil_rgb : black;
    const UInt8 l = static_cast<UInt8>(std::trunc(0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2] + 0.5));
    const UInt8 white[3] = {255, 255, 255};
    const UInt8* e0 = (!invert && !luminosity) ? c : white;
    const UInt8* e1 = (invert && !luminosity) ? c : white;
    std::copy(e0, e0 + 3, palette);
    std::copy(e1, e1 + 3, palette + 3);
    if (!invert) {
        transparency[0] = luminosity ? l : 255;
        transparency[1] = 0;
    } else {
        transparency[0] = 0;
        transparency[1] = luminosity ? l : 255;
    }
}

void ExportAsPng(const ImageBase& image, Filters::FilterWriter& writer, bool mask, const UInt8* stencil_rgb,
                 bool opacity_mask, bool luminosity, double dpi) {
    const int w = image.GetImageWidth(), h = image.GetImageHeight();
    if (w <= 0 || h <= 0) {
        Common::ReportText(KZR_SITE("false", "IMPL_KZR_ImageExportAsPng"),
                           "Image width and height must be greater than zero.");
    }
    ExportImageInfo info = BuildInfo(image);
    const bool image_mask = image.IsImageMask();
    // Without the mask flag nothing is treated as a stencil here, and an image mask goes out as
    // plain gray samples. ExportAsPngBasic does not make this depend on its mask flag.
    bool stencil = mask && (image_mask || (info.bpc == 1 && opacity_mask));
    const ColorSpace cs = image_mask ? ColorSpace::CreateDeviceGray() : image.GetImageColorSpace();
    const int family = FamilyOf(cs);
    const int b = info.bpc;
    enum { e_convert = 5 };
    int kind = e_convert;
    // These depths can be stored in a PNG without conversion. Other combinations, such as CMYK,
    // Indexed or 4-bit RGB, go through SetPalette.
    if (IsRGBLike(family) && (b == 8 || b == 16)) {
        kind = 2;
    } else if (IsGrayLike(family) && (b == 1 || b == 2 || b == 4 || b == 8 || b == 16)) {
        kind = 0;
    }

    std::vector<UInt8> work;
    UInt8 palette[768] = {};
    int entries = 0;
    bool merged = false;
    if (mask && TryMergeMask(image, info, work, "IMPL_KZR_ImageExportAsPng")) {
        kind = 3;
        merged = true;
        // A stencil palette over RGBA rows would describe nothing: the
        // merged alpha is the transparency.
        stencil = false;
    }
    if (!merged) {
        if (kind == e_convert) {
            entries = SetPalette(image, info, palette, work);
            kind = entries ? 4 : 2;
        } else {
            // Two bytes per pixel match kind 1. On false, the decoded samples keep the kind chosen
            // above, with the bit depth that ApplyDecode left in info.
            if (DecodeForExport(image, info, work, opacity_mask, stencil, 2)) kind = 1;
        }
    }
    // A stencil is left out because its luminosity goes into the transparency of the two-entry
    // palette below.
    if (!stencil && luminosity) {
        ConvertToLuminosityAlpha(info, image, work);
        kind = 1;
    }
    if (stencil) {
        UInt8 transparency[2], entries2[6];
        // opacity_mask is passed as invert, because the painted sample of an opacity mask is 1 and
        // that of a stencil mask is 0.
        ConvertPaletteEntryForExport(transparency, entries2, stencil_rgb, opacity_mask, luminosity);
        WritePng(writer, info, 4, dpi, entries2, transparency, 2);
    } else if (kind == 4) {
        WritePng(writer, info, 4, dpi, palette, nullptr, entries);
    } else {
        WritePng(writer, info, kind, dpi, nullptr, nullptr, 0);
    }
}

void ResampleAndUpdateImage(ImageBufferInfo& info, std::vector<UInt8>& samples, int width, int height) {
    // The wanted size is a mask's, which the document sets to anything.
    const int components = info.components < 1 ? 1 : info.components;
    // Checked before the copy and the resampling, so a small image with a huge mask fails before
    // memory is taken for the result.
    if (CheckedImageDataSize(width, height, 8, components) > ImageLimits::kMaxResampledImageBytes) {
        Common::ReportText(KZR_SITE("output_size <= kMaxResampledImageBytes", "ResampleAndUpdateImage"),
                           "The image is too large to be resampled to its mask's size");
    }
    // samples is both input and output of the resampling, so the input has to be a separate copy.
    std::vector<UInt8> copy = samples;
    ImageResample(copy, info, info.stride, components, width, height, samples);
    // The resampler has updated the width in info by now, so the stride follows the new row
    // length.
    info.stride = RowBytes(info.w, info.bpc, components);
    if (info.w != width || info.h != height) {
        Common::ReportText(KZR_SITE("d.w == output_width && d.h == output_height", "ResampleAndUpdateImage"),
                           "Error case encountered when resampling image to match soft mask.");
    }
}

void ExportAsPngBasic(const ImageBase& image, Filters::FilterWriter& writer, const UInt8* stencil_rgb,
                      bool opacity_mask, bool luminosity, bool mask, double dpi) {
    // A stream that holds a whole PNG file already.
    if (SDF::Obj* stream = image.GetSDFObj(); stream && stream->IsStream()) {
        SDF::Obj* filter = stream->FindObj(SDF::Name("Filter"));
        // Only a single filter name matches; a filter array takes the normal path. The copy
        // ignores the other arguments, so neither dpi, mask nor luminosity affects such a stream.
        if (filter && filter->IsName() && std::strcmp(filter->GetName(), "PNGCompress") == 0) {
            Filters::FilterPtr raw = stream->GetRawStream(true);
            Filters::FilterReader reader(raw.get());
            writer.WriteFilter(reader);
            return;
        }
    }
    ExportImageInfo info = BuildInfo(image);
    const bool image_mask = image.IsImageMask();
    bool stencil = image_mask || (info.bpc == 1 && opacity_mask);
    const ColorSpace cs = image_mask ? ColorSpace::CreateDeviceGray() : image.GetImageColorSpace();
    const int family = FamilyOf(cs);
    const int b = info.bpc;
    // The last two values are markers for work still to do. They are replaced by e_rgb, e_rgba or
    // e_palette before kind is passed to WritePng.
    enum { e_rgb = 2, e_rgba = 3, e_palette = 4, e_gray_palette, e_convert };
    int kind = e_convert;
    if (IsRGBLike(family) && b == 8) {
        kind = e_rgb;
    } else if (IsGrayLike(family) && (b == 1 || b == 4 || b == 8)) {
        kind = e_gray_palette;
    }

    std::vector<UInt8> work;
    UInt8 palette[768] = {};
    int entries = 0;
    if (mask && (image.GetSoftMask() || image.GetMask())) {
        // Unlike TryMergeMask, this catches nothing and accepts masks of other sizes, so info.w
        // and info.h may be the mask's afterwards.
        MergeMaskIntoRgba(image, info, work, true);
        kind = e_rgba;
        // As in ExportAsPng: the merged alpha is the transparency.
        stencil = false;
    } else if (kind == e_convert) {
        entries = SetPalette(image, info, palette, work);
        kind = entries ? e_palette : e_rgb;
    } else {
        if (DecodeForExport(image, info, work, opacity_mask, stencil, 4)) {
            kind = e_rgba;
        } else if (kind == e_gray_palette) {
            // Uses the bit depth after Decode, not b: a 1-bit image that Decode widened to 8 bits
            // needs 256 entries.
            const int max = (1 << info.bpc) - 1;
            // The division is exact for 1, 4 and 8 bits, with steps of 255, 17 and 1, so the last
            // entry is always white. With 4 bits, sample 5 becomes gray 85.
            for (int k = 0; k <= max; ++k) std::fill_n(palette + 3 * k, 3, static_cast<UInt8>(k * (255 / max)));
            entries = max + 1;
            kind = e_palette;
        }
    }
    if (!stencil && luminosity) {
        ConvertToLuminosityRgba(info, image, work);
        kind = e_rgba;
    }
    if (stencil) {
        UInt8 transparency[2], entries2[6];
        ConvertPaletteEntryForExport(transparency, entries2, stencil_rgb, opacity_mask, luminosity);
        WritePng(writer, info, e_palette, dpi, entries2, transparency, 2);
    } else if (kind == e_palette) {
        WritePng(writer, info, e_palette, dpi, palette, nullptr, entries);
    } else {
        WritePng(writer, info, kind, dpi, nullptr, nullptr, 0);
    }
}

void ExportAsTiff(const ImageBase& image, Filters::FilterWriter& writer, double dpi) {
    ExportImageInfo info = BuildInfo(image);
    const ColorSpace cs = image.IsImageMask() ? ColorSpace::CreateDeviceGray() : image.GetImageColorSpace();
    const int family = FamilyOf(cs);
    // Stays -1 when the samples have no direct TIFF form here, for example Indexed or Lab. Without
    // a merged mask such an image is converted to RGB.
    int kind = -1;
    if (IsGrayLike(family)) {
        kind = 0;
        info.components = 1;
    } else if (IsRGBLike(family)) {
        kind = 2;
        info.components = 3;
    } else if (family == ColorSpace::e_device_cmyk) {
        kind = 4;
        info.components = 4;
    }
    // The component count may just have been set from the family, so the stride from BuildInfo is
    // computed again to match it.
    if (kind >= 0) info.stride = RowBytes(info.w, info.bpc, info.components);
    std::vector<UInt8> work;
    bool merged = false;
    // CMYK images keep their four components and go out without their mask, since a merge would
    // turn them into RGBA.
    if (family != ColorSpace::e_device_cmyk && TryMergeMask(image, info, work, "IMPL_KZR_ImageExportAsTiff")) {
        kind = 3;
        merged = true;
    }
    if (!merged) {
        if (kind < 0) {
            ToRGB(image, info);
            kind = 2;
        } else {
            SDF::Obj* decode = image.GetDecodeArray();
            // Decode holds a pair of numbers per component, so an array of odd length is ignored.
            // The filter has to be in place before the reader below is made over the source.
            if (decode && decode->IsArray() && decode->Size() % 2 == 0) {
                info.source = std::make_unique<PDFImageDecode>(std::move(info.source), info.w, info.components,
                                                               info.bpc, decode);
            }
        }
    }
    Filters::FilterReader reader(info.source.get());
    Filters::Filter* out = writer.GetFilter();
    // A writer without a filter counts as one that cannot seek and also takes the way through
    // memory.
    if (out && out->CanSeek()) {
        Filters::TIFFCompress(writer, reader, static_cast<UInt32>(info.h), static_cast<UInt32>(info.w),
                              static_cast<UInt64>(info.stride), kind, dpi, dpi, info.bpc, nullptr);
        return;
    }
    // libtiff seeks back to write its directory: the file is made in memory
    // and then copied.
    Filters::MemoryFilter file(65536, false);
    Filters::FilterWriter file_writer(&file);
    Filters::TIFFCompress(file_writer, reader, static_cast<UInt32>(info.h), static_cast<UInt32>(info.w),
                          static_cast<UInt64>(info.stride), kind, dpi, dpi, info.bpc, nullptr);
    // The order matters: the writer hands its bytes to the memory filter first, and only then is
    // the filter switched from output to input for the copy.
    file_writer.Commit();
    file.SetAsInputFilter();
    Filters::FilterReader copy(&file);
    writer.WriteFilter(copy);
    writer.FlushAll();
}

}  // namespace kzr::PDF
