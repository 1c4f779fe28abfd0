/*
 * Reads a TIFF file into memory, opens one page through libtiff's client callbacks and turns it
 * into a sample buffer with its description. The constructor opens the handle and steps to the
 * page; Convert then reads the tags, checks the sizes, picks the colour layout and decodes tiles
 * or strips into m_samples. The later steps work through a `data` pointer that names m_samples or
 * a converted copy, and their order matters: byte order, depth, planes, YCbCr, alpha, inversion,
 * dropped channels. The accessors hand out what Convert left in the members.
 */
#include "Image/TIFFImage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tiffio.h>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Image/ImageLimits.h"
#include "Image/PhotoshopResources.h"
#include "Image/TIFFYCbCr.h"

// libtiff reports errors by return values, never by a jump, so the handle
// can live in a guard that closes it on every path.

namespace kzr::Img {

namespace {

#define KZR_TIFF_FAIL(cond_text, message) Common::ReportText(KZR_SITE(cond_text, KZR_FUNCTION), message)

// The compressions the importer takes: libtiff may have more codecs built
// in (JBIG, LZMA, Zstandard, WebP, ...), which stay refused.
bool IsAcceptedCompression(UInt32 c) {
    switch (c) {
        case COMPRESSION_NONE: case COMPRESSION_CCITTRLE: case COMPRESSION_CCITTFAX3: case COMPRESSION_CCITTFAX4:
        case COMPRESSION_LZW: case COMPRESSION_OJPEG: case COMPRESSION_JPEG: case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: case COMPRESSION_NEXT: case COMPRESSION_CCITTRLEW: case COMPRESSION_PACKBITS:
        case COMPRESSION_THUNDERSCAN: case COMPRESSION_PIXARLOG:
            return true;
        default:
            return false;
    }
}

// The in-memory file behind the callbacks; it borrows the bytes of m_file_data. `pos` stays within
// `img_size`, because reads advance by no more than what is left and seeks store only targets
// inside the file.
struct ReadState {
    const unsigned char* data;
    UInt64 pos;
    UInt64 img_size;
};

extern "C" {
tmsize_t TiffReadProc(thandle_t h, void* buf, tmsize_t size) {
    ReadState& s = *static_cast<ReadState*>(h);
    // A request for the whole file or more cannot be a real strip.
    if (size < 0 || UInt64(size) >= s.img_size) return 0;
    // A read near the end is shortened rather than refused: with 100 bytes in the file and `pos`
    // at 90, a request for 20 copies 10 and returns 10.
    const UInt64 n = std::min<UInt64>(UInt64(size), s.img_size - std::min(s.pos, s.img_size));
    if (n) std::memcpy(buf, s.data + s.pos, n);
    s.pos += n;
    return tmsize_t(n);
}
tmsize_t TiffWriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeekProc(thandle_t h, toff_t offset, int whence) {
    ReadState& s = *static_cast<ReadState*>(h);
    UInt64 target = offset;
    // Offsets are unsigned, so a backward seek relies on wrap-around: from 100, an offset of -4
    // gives 96. A target before the start wraps to a huge value and fails the range test below.
    if (whence == SEEK_CUR) target = s.pos + offset;
    else if (whence == SEEK_END) target = s.img_size + offset;
    // A target at or past the end leaves the position alone; a caller that compares the returned
    // offset with the one it asked for sees that the seek failed.
    if (target < s.img_size) s.pos = target;
    return s.pos;
}
// Nothing to release: the bytes belong to the TIFFImage and the state to its constructor.
int TiffCloseProc(thandle_t) { return 0; }
toff_t TiffSizeProc(thandle_t h) { return static_cast<ReadState*>(h)->img_size; }
// libtiff's errors on our handle become warning reports (the failing call's
// result decides what happens); its warnings are dropped. Both return 1 so
// that nothing reaches the process-wide handlers and standard error.
int TiffError(TIFF*, void*, const char* module, const char* format, va_list args) {
    char message[512];
    // Formatting is bounded by the buffer, so a longer message is cut to 511 characters.
    std::vsnprintf(message, sizeof message, format, args);
    KZR_WARN("libtiff", "%s: %s", module ? module : "libtiff", message);
    return 1;
}
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
}  // extern "C"

struct TiffHandle {
    TIFF* tif = nullptr;
    ~TiffHandle() {
        if (tif) TIFFClose(tif);
    }
};

void GetTIFFResolution(TIFF* tif, double& x, double& y) {
    float fx = 0, fy = 0;
    UInt16 unit = RESUNIT_INCH;
    // Both start at 96, the value used when the tags are missing. Centimetres are converted before
    // the upper limit is tested: 10000 per centimetre becomes 25400 dpi, which is over 20000 and
    // sets both back to 96.
    x = y = 96;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &fx)) x = fx;
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &fy)) y = fy;
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER) {
        x *= 2.54;
        y *= 2.54;
    } else if (unit == RESUNIT_NONE) {
        x = y = 96;
    }
    if (x > 20000 || y > 20000) x = y = 96;
}

// The three arrays belong to libtiff and last as long as the open directory, so callers must not
// free them.
bool ReadColorMap(TIFF* tif, UInt16*& r, UInt16*& g, UInt16*& b) {
    return TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b;
}

// Rounds up to whole bytes: 10 pixels of 3 samples at 1 bit are 30 bits, hence 4 bytes. The
// product is taken in 64 bits.
UInt64 RowBytes(UInt64 width, int bits, int spp) { return (width * UInt64(bits) * UInt64(spp) + 7) / 8; }

}  // namespace

struct TIFFImage::Reader {
    TIFF* tif;
    const ImportOptions& options;
};

// Cuts `value` at its zero bytes. "Red\0Blue\0" with size 9 and count 3 gives two names: the first
// ends at 3, the second starts at 4, and `pos` then reaches 9. A last name without a terminator
// runs to the end, so the result may hold fewer than `count` names.
std::vector<std::string> SplitInkNames(const char* value, UInt64 size, UInt64 count) {
    std::vector<std::string> names;
    UInt64 pos = 0;
    while (names.size() < count && pos < size) {
        const void* end = std::memchr(value + pos, 0, size - pos);
        const UInt64 len = end ? UInt64(static_cast<const char*>(end) - (value + pos)) : size - pos;
        names.emplace_back(value + pos, len);
        pos += len + 1;
    }
    return names;
}

TIFFImage::TIFFImage(Filters::FilterPtr source, const ImportOptions& options, int page) {
    TIFFSetWarningHandler(nullptr);
    {
        Filters::FilterReader reader(source.get());
        ReadFilterToBuffer(reader, m_file_data, 2048);
    }
    ReadState state{m_file_data.data(), 0, m_file_data.size()};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    // No single allocation of libtiff may pass what we would hold anyway.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxImportSampleBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarning, nullptr);
    // Declared after `state` so that it is destroyed first: TIFFClose may still call back into the
    // state.
    TiffHandle handle;
    handle.tif = TIFFClientOpenExt("", "r", &state, TiffReadProc, TiffWriteProc, TiffSeekProc, TiffCloseProc,
                                   TiffSizeProc, nullptr, nullptr, opts);
    // Freed before the null check, because that check can throw and no guard owns the options;
    // libtiff has taken its settings from them by then.
    TIFFOpenOptionsFree(opts);
    if (!handle.tif) Common::ReportText(KZR_SITE("image != 0", "OpenTIFF"), "Failed to open the given TIFF image\n");
    // A non-zero `page` wins; page 0 gives way to the option unless the option is negative. With
    // page 0 and page_number 2, the loop steps forward twice from the first directory to the
    // third.
    const int wanted = page != 0 || options.page_number < 0 ? page : options.page_number;
    for (int i = 0; i < wanted; ++i)
        if (!TIFFReadDirectory(handle.tif))
            Common::ReportText(KZR_SITE("false", "TIFFImage"), "Failed to open a page");
    Reader r{handle.tif, options};
    Convert(r);
}

TIFFImage::~TIFFImage() = default;

Filters::FilterPtr TIFFImage::GetEncodedData() { return MakeMemoryFilter(m_file_data.data(), m_file_data.size()); }

Filters::FilterPtr TIFFImage::GetSampleData() { return MakeMemoryFilter(m_samples.data(), m_samples.size()); }

std::string_view TIFFImage::GetChannelName(int index) const {
    // Images without ink names use the base class's answer. With names, an index out of range
    // gives an empty view; otherwise the view points into m_ink_names and is valid only as long as
    // that string.
    if (m_ink_names.empty()) return Image::GetChannelName(index);
    if (index < 0 || UInt64(index) >= m_ink_names.size()) return {};
    return m_ink_names[UInt64(index)];
}

const LabColor* TIFFImage::GetChannelAltColor(int index) const {
    // Null means either an index out of range or a channel without an alternate colour. The image
    // keeps ownership of the colour returned.
    if (index < 0 || UInt64(index) >= m_alt_colors.size()) return nullptr;
    return m_alt_colors[UInt64(index)].get();
}

void TIFFImage::Convert(Reader& r) {
    TIFF* tif = r.tif;
    TIFFSetWarningHandler(nullptr);
    UInt16 compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    // Two conditions: the scheme must be on the accepted list, and this libtiff must have been
    // built with its codec.
    if (!IsAcceptedCompression(compression) || !TIFFIsCODECConfigured(compression))
        Common::ReportText(KZR_SITE("false", "TIFF2Image"), "Compression scheme is not supported\n");
    if (const TIFFCodec* codec = TIFFFindCODEC(compression)) m_compression = codec->name ? codec->name : "";

    UInt16 spp = 1, extra_count = 0;
    UInt16* extra_values = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_values);
    // Copied because the array belongs to libtiff and the list is edited below; a null pointer
    // gives an empty list.
    std::vector<UInt16> extra(extra_values, extra_values + (extra_values ? extra_count : 0));
    // Keeps `colour_channels` from going negative when the tag lists more extras than there are
    // samples. RGBA, with 4 samples and 1 extra, gives 3.
    if (extra.size() > spp) extra.resize(spp);
    const int colour_channels = int(spp) - int(extra.size());

    UInt16 photometric = 0;
    // Without the tag the meaning is guessed from the channel count: one channel is taken as
    // white-is-zero for the CCITT codings and black-is-zero otherwise, three as RGB; other counts
    // throw.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        if (colour_channels == 1)
            photometric = (compression == 2 || compression == 3 || compression == 4 || compression == 32771)
                              ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
        else if (colour_channels == 3) photometric = PHOTOMETRIC_RGB;
        else Common::ReportText(KZR_SITE("false", "TIFF2Image"), "Failed to get photometric interpretation\n");
    }
    UInt16 format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
    // Floating-point samples are refused throughout, signed integers for everything but the two
    // gray interpretations.
    if (format == SAMPLEFORMAT_IEEEFP || (format == SAMPLEFORMAT_INT && photometric > PHOTOMETRIC_MINISBLACK))
        Common::ReportText(KZR_SITE("false", "TIFF2Image"), "Cannot handle this type of sample format\n");

    UInt16 bps = 1;
    UInt32 height = 0, width = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    if (!TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width))
        Common::ReportText(KZR_SITE("false", "TIFF2Image"), "Image is missing a required field (length, width)\n");
    UInt16 planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
    double xres = 96, yres = 96;
    GetTIFFResolution(tif, xres, yres);

    // Sizes from the file, in 64 bits, before anything is allocated.
    if (width == 0 || height == 0 || width > kMaxImportSide || height > kMaxImportSide || bps == 0 || bps > 16 ||
        spp == 0 || RowBytes(width, bps, spp) * height > kMaxImportSampleBytes)
        Common::Report(KZR_SITE("row_bytes * height <= kMaxImportSampleBytes", "TIFF2Image"),
                       "TIFF page of %u x %u pixels, %u samples of %u bits, is beyond the import limits",
                       unsigned(width), unsigned(height), unsigned(spp), unsigned(bps));

    bool ycbcr = false;
    int palette16 = 0;
    // Sample positions within a pixel: `invert` lists those to invert near the end, `drop` those
    // to leave out of the final buffer. Both count the channels as stored in the file, so the
    // removal has to come after the other steps.
    std::vector<int> invert, drop;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            m_color_kind = e_img_gray;
            m_components = 1;
            break;
        case PHOTOMETRIC_RGB:
            m_color_kind = e_img_rgb;
            m_components = 3;
            break;
        case PHOTOMETRIC_YCBCR:
            m_color_kind = e_img_rgb;
            m_components = 3;
            ycbcr = true;
            break;
        case PHOTOMETRIC_PALETTE: {
            // A 16-bit index is resolved to 16-bit RGB after decoding, so no palette is kept for
            // it; depths up to 8 bits stay indexed.
            if (bps == 16) {
                palette16 = 1;
                m_color_kind = e_img_rgb;
                m_components = 3;
                break;
            }
            UInt16 *cr, *cg, *cb;
            if (bps > 8 || !ReadColorMap(tif, cr, cg, cb))
                Common::ReportText(KZR_SITE("false", "CreatePalette"), "Failed to get color map\n");
            // The table size follows from the depth: 4 bits give 16 entries and 48 palette bytes.
            // The map holds 16-bit values, of which the high byte is kept, so 0x8000 becomes 128.
            const UInt32 entries = 1u << bps;
            m_palette.resize(entries * 3);
            for (UInt32 i = 0; i < entries; ++i) {
                m_palette[3 * i] = static_cast<unsigned char>(cr[i] >> 8);
                m_palette[3 * i + 1] = static_cast<unsigned char>(cg[i] >> 8);
                m_palette[3 * i + 2] = static_cast<unsigned char>(cb[i] >> 8);
            }
            m_color_kind = e_img_indexed;
            m_components = 1;
            break;
        }
        case PHOTOMETRIC_SEPARATED: {
            PhotoshopResources ps;
            UInt32 ps_len = 0;
            unsigned char* ps_data = nullptr;
            // When the tag is missing `ps` stays empty, and the extra channels below get generated
            // names.
            if (TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &ps_len, &ps_data) && ps_data)
                ParsePhotoshopResources(ps_data, ps_len, ps);
            UInt16 inkset = INKSET_CMYK;
            TIFFGetField(tif, TIFFTAG_INKSET, &inkset);
            if (inkset != INKSET_CMYK) {
                UInt16 inks = 0;
                TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &inks);
                // The ink count is provisional: it is compared with the number of names further
                // down and then replaced by that number, which includes the extra channels.
                m_components = inks;
                char* names = nullptr;
                if (TIFFGetField(tif, TIFFTAG_INKNAMES, &names) && names) {
                    // libtiff keeps the value only when every name in it is
                    // terminated, and sets the ink count to the names it
                    // holds, which may be fewer than the colour channels
                    // (an empty value holds one): walk no further than both.
                    UInt64 size = 0;
                    const int held = std::min<int>(colour_channels, inks);
                    for (int i = 0; i < held; ++i) size += std::strlen(names + size) + 1;
                    m_ink_names = SplitInkNames(names, size, inks);
                }
                m_color_kind = e_img_devicen;
            } else {
                if (spp < 4)
                    Common::ReportText(KZR_SITE("spp >= 4", "TIFF2Image"),
                                       "Separated CMYK image must have at least 4 channels");
                m_ink_names = {"Cyan", "Magenta", "Yellow", "Black"};
                m_components = 4;
                m_color_kind = e_img_cmyk;
                // A single unspecified extra beside CMYK is taken as alpha. The list is cleared so
                // that the loop below does not add the same channel again.
                if (extra.size() == 1 && extra[0] == EXTRASAMPLE_UNSPECIFIED) {
                    m_ink_names.push_back("Alpha");
                    extra.clear();
                } else if (extra.size() > 1 && extra[0] == EXTRASAMPLE_UNSPECIFIED) {
                    m_color_kind = e_img_devicen;
                }
            }
            m_alt_colors.clear();
            // One entry per ink name, kept in step by the paired push_back calls below, so an
            // index finds both a name and its colour.
            m_alt_colors.resize(m_ink_names.size());
            int unnamed = 0;
            bool named_alpha = false;
            for (UInt64 i = 0; i < extra.size(); ++i) {
                if (extra[i] == EXTRASAMPLE_UNSPECIFIED) {
                    // The channel already has a name: with five names present, extra 0 (position
                    // 4) is skipped, while with four it gets one here.
                    if (m_ink_names.size() > i + 4) continue;
                    if (i < ps.alpha_names.size() && !ps.alpha_names[i].empty()) {
                        // Taken before the name is added, so the number recorded is the new name's
                        // own index.
                        invert.push_back(int(m_ink_names.size()));
                        m_ink_names.push_back(ps.alpha_names[i]);
                    } else {
                        m_ink_names.push_back("separation_" + std::to_string(unnamed++));
                    }
                    m_alt_colors.push_back(i < ps.lab_table.size() ? std::make_unique<LabColor>(ps.lab_table[i])
                                                                  : nullptr);
                } else if (!named_alpha) {
                    named_alpha = true;
                    m_ink_names.push_back("Alpha");
                    m_alt_colors.push_back(nullptr);
                } else {
                    // The first extra with a stated type becomes the alpha channel and later ones
                    // are removed: with four colour channels, an extra at index 1 is sample 5.
                    drop.push_back(colour_channels + int(i));
                }
            }
            // Fewer names than inks would leave channels undescribed, so the page is refused.
            if (m_ink_names.size() < m_components)
                Common::ReportText(KZR_SITE("m_ink_names.size() >= m_num_comps", "TIFF2Image"),
                                   "mismatched inks and component numbers");
            m_components = static_cast<UInt16>(m_ink_names.size());
            // Alpha counts only as the last channel; a channel named Alpha with inks after it does
            // not set the flag.
            m_has_alpha = !m_ink_names.empty() && m_ink_names.back() == "Alpha";
            break;
        }
        default:
            Common::ReportText(KZR_SITE("false", "TIFF2Image"), "Unknown color space encountered\n");
    }

    // The samples as libtiff decodes them.
    if (ycbcr && compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    bool damaged = false;
    if (TIFFIsTiled(tif)) {
        const UInt64 row = RowBytes(width, bps, spp);
        m_samples.assign(row * height, 0);
        UInt32 tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tile_size = TIFFTileSize(tif);
        if (tw == 0 || th == 0 || tile_size <= 0 || UInt64(tile_size) > kMaxImportSampleBytes)
            Common::ReportText(KZR_SITE("tile_size > 0", "ReadTiles"), "Failed to read the TIFF tiles");
        std::vector<unsigned char> tile(UInt64(tile_size), 0);
        const UInt64 tile_row = UInt64(tile_size) / th;
        for (UInt32 y = 0; y < height; y += th) {
            for (UInt32 x = 0; x < width; x += tw) {
                if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 0) {
                    // A failed tile stays blank and reading goes on with the next, since a tile's
                    // place does not depend on the others.
                    damaged = true;
                    continue;
                }
                // Tiles at the right edge are padded to full width and only their visible part is
                // copied: in a page 100 pixels wide with 64-pixel tiles, the second tile gives 36.
                const UInt64 visible = std::min<UInt64>(tw, width - x);
                const UInt64 column = RowBytes(x, bps, spp);
                const UInt64 bytes = std::min(RowBytes(visible, bps, spp), row - column);
                for (UInt32 k = 0; k < th && y + k < height; ++k)
                    std::memcpy(&m_samples[UInt64(y + k) * row + column], &tile[UInt64(k) * tile_row], std::min(bytes, tile_row));
            }
        }
    } else {
        const tmsize_t strip = TIFFStripSize(tif);
        const UInt64 strips = TIFFNumberOfStrips(tif);
        if (strip <= 0 || strips == 0 || UInt64(strip) > kMaxImportSampleBytes ||
            UInt64(strip) * strips > 2 * kMaxImportSampleBytes)
            Common::ReportText(KZR_SITE("strip_size > 0", "ReadStrips"), "Failed to read the TIFF strips");
        // Room for each strip at full size, so a decoded strip fits wherever `pos` stands; the
        // surplus after a short last strip is cut at the end.
        m_samples.assign(UInt64(strip) * strips, 0);
        UInt64 pos = 0;
        for (UInt64 s = 0; s < strips; ++s) {
            // Strips are packed one after another. When planes are stored separately their strips
            // come plane by plane, which is the layout the interleaving step expects.
            const tmsize_t got = TIFFReadEncodedStrip(tif, UInt32(s), m_samples.data() + pos, -1);
            if (got < 0) {
                damaged = true;
                break;
            }
            pos += UInt64(got);
        }
    }
    if (damaged) KZR_WARN("strip or tile read", "TIFF image data is damaged or cut short: the rest stays blank");

    std::vector<unsigned char> work;  // a converted copy, when `data` is not m_samples
    std::vector<unsigned char>* data = &m_samples;
    UInt64 length = m_samples.size();
    int bits = bps;

    if (palette16) {
        UInt16 *cr, *cg, *cb;
        if (!ReadColorMap(tif, cr, cg, cb))
            Common::ReportText(KZR_SITE("false", "ConvertPalette2RGB"), "Failed to get color map\n");
        // Limited to the indices really present; pixels beyond them keep the zeros of `work`.
        const UInt64 pixels = std::min<UInt64>(UInt64(width) * height, length / 2);
        work.assign(UInt64(width) * height * 6, 0);
        for (UInt64 p = 0; p < pixels; ++p) {
            // libtiff delivers 16-bit samples in the host's byte order, so on a little-endian host
            // the bytes 34 12 form index 0x1234. The colours are written high byte first, which is
            // why this branch needs no swap afterwards.
            const UInt32 index = (UInt32(m_samples[2 * p]) << (IsBigEndianHost() ? 8 : 0)) |
                                 (UInt32(m_samples[2 * p + 1]) << (IsBigEndianHost() ? 0 : 8));
            const UInt16 rgb[3] = {cr[index], cg[index], cb[index]};
            for (int c = 0; c < 3; ++c) {
                work[6 * p + 2 * c] = static_cast<unsigned char>(rgb[c] >> 8);
                work[6 * p + 2 * c + 1] = static_cast<unsigned char>(rgb[c]);
            }
        }
        data = &work;
        length = work.size() & ~UInt64(1);
    } else if (!IsBigEndianHost() && bits > 8 && bits % 8 == 0) {
        // From here on 16-bit samples are big-endian, whatever the host.
        SwapSampleBytes(data->data(), length, bits);
    }

    int samples_per_pixel = palette16 ? 3 : spp;
    // Depths such as 12 bits are brought to 8. Palette samples must keep their depth, as they are
    // indices and scaling would make them point at other entries; contiguous 1, 2 and 4 bit
    // samples stay packed.
    if (bits != 8 && bits != 16 && !palette16) {
        const bool keep = photometric == PHOTOMETRIC_PALETTE ||
                          (planar == PLANARCONFIG_CONTIG && (bits == 1 || bits == 2 || bits == 4));
        if (!keep) {
            std::vector<unsigned char> expanded;
            // In separate planes a row holds one sample per pixel, so its length is worked out
            // with 1 instead of `spp`.
            if (planar == PLANARCONFIG_SEPARATE) ExpandSamplesTo8Bit(expanded, data->data(), length, width, bits, 1);
            else ExpandSamplesTo8Bit(expanded, data->data(), length, width, bits, spp);
            work.swap(expanded);
            data = &work;
            length = work.size();
            bits = 8;
        }
    }
    // Gathers each pixel's samples from the planes: two RGB pixels stored as R0 R1 G0 G1 B0 B1
    // become R0 G0 B0 R1 G1 B1. The copy moves whole bytes, hence its place after the depth step;
    // samples past `length` stay zero.
    if (planar == PLANARCONFIG_SEPARATE && spp > 1) {
        const UInt64 n = UInt64(bits) / 8;
        const UInt64 plane = UInt64(width) * height * n;
        std::vector<unsigned char> interleaved(plane * spp, 0);
        for (UInt64 p = 0; p < UInt64(width) * height; ++p)
            for (UInt64 s = 0; s < spp; ++s)
                if (p * n + s * plane + n <= length)
                    std::memcpy(&interleaved[(p * spp + s) * n], data->data() + p * n + s * plane, n);
        work.swap(interleaved);
        data = &work;
        length = work.size();
    }
    // JPEG-compressed pages are left out because libtiff was told to deliver them as RGB already.
    if (ycbcr && compression != COMPRESSION_JPEG) {
        if (!((bits == 8 || bits == 16) && spp >= 3))
            Common::ReportText(KZR_SITE("(bps == 8 || bps == 16) && spp >= 3", "TIFF2Image"),
                               "Unexpected YCbCr pixel format");
        UInt16 h = 1, v = 1;
        TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
        // Chroma placement is examined only when both directions are subsampled; co-sited chroma
        // is then refused.
        if (h != 1 && v != 1) {
            UInt16 positioning = 0;
            if (TIFFGetField(tif, TIFFTAG_YCBCRPOSITIONING, &positioning) && positioning == YCBCRPOSITION_COSITED)
                Common::ReportText(KZR_SITE("ycbcr_subsample_layout != YCBCRPOSITION_COSITED", "TIFF2Image"),
                                   "Unexpected YCbCr pixel format");
        }
        // The conversion rewrites m_samples itself, so a converted copy is swapped in first and
        // `data` is pointed back afterwards.
        if (data != &m_samples) m_samples.swap(*data);
        m_samples.resize(length);
        ConvertYCbCrToRGB(m_samples, length, height, width, bits, h, v);
        data = &m_samples;
    }

    if (!extra.empty() && photometric != PHOTOMETRIC_SEPARATED) {
        bool alpha = false;
        // A lone extra channel is taken as alpha whatever its stated type.
        if (extra.size() == 1) {
            alpha = true;
        } else {
            const bool all_unspecified = std::all_of(extra.begin(), extra.end(),
                                                     [](UInt16 e) { return e == EXTRASAMPLE_UNSPECIFIED; });
            // With several extras the last one serves as alpha. RGB with an unspecified extra
            // followed by an unassociated alpha drops sample 3 and keeps sample 4, giving four
            // components.
            if (extra.back() != EXTRASAMPLE_UNSPECIFIED || all_unspecified) {
                alpha = true;
                for (UInt64 i = 0; i + 1 < extra.size(); ++i)
                    if (extra[i] == EXTRASAMPLE_UNSPECIFIED) drop.push_back(colour_channels + int(i));
            }
        }
        if (alpha) {
            m_has_alpha = true;
            // Associated alpha means the colours were multiplied by it; this is undone while the
            // channels still lie as the file stores them.
            if (extra.back() == EXTRASAMPLE_ASSOCALPHA)
                UnpremultiplyAlpha(data->data(), length, width, height, bits, samples_per_pixel, true);
            m_components = static_cast<UInt16>(m_components + 1);
        }
    }
    // Zero means white here, so the samples are inverted to match a gray image in which zero is
    // black. The alpha decision above has to come first, because the flag is passed along.
    if (photometric == PHOTOMETRIC_MINISWHITE)
        InvertSamples(data->data(), length, height, width, bits, samples_per_pixel, m_has_alpha, {});
    else if (!invert.empty())
        InvertSamples(data->data(), length, height, width, bits, samples_per_pixel, m_has_alpha, invert);

    // A stored resolution of zero becomes 72, unlike a missing one, which is 96.
    m_xres = xres == 0 ? 72 : xres;
    m_yres = yres == 0 ? 72 : yres;
    m_height = height;
    m_bpc = static_cast<UInt16>(bits);

    if (drop.empty()) {
        if (length > 0xFFFFFFFFull)
            Common::ReportText(KZR_SITE("buf_sz <= UInt32_Max", "TIFF2Image"), "Cannot handle tiff images larger than 4GB");
        if (data != &m_samples) m_samples.swap(*data);
        m_samples.resize(length);
    } else {
        // The selection below copies whole bytes, so packed samples cannot pass through it.
        if (bits != 8 && bits != 16)
            Common::ReportText(KZR_SITE("false", "ChannelSelectedBitmapFilter"),
                               "Unsupported bits per pixel in ChannelSelectedBitmapFilter");
        // Sorted because the lookup below is a binary search. With five samples and `drop` holding
        // 3, `keep` becomes 0, 1, 2, 4.
        std::sort(drop.begin(), drop.end());
        std::vector<int> keep;
        for (int c = 0; c < samples_per_pixel; ++c)
            if (!std::binary_search(drop.begin(), drop.end(), c)) keep.push_back(c);
        const UInt64 n = UInt64(bits) / 8;
        const UInt64 pixel = n * samples_per_pixel;
        // Counts complete pixels only; the remainder of `kept` stays zero.
        const UInt64 pixels = std::min<UInt64>(UInt64(width) * height, length / pixel);
        std::vector<unsigned char> kept(UInt64(width) * height * keep.size() * n, 0);
        for (UInt64 p = 0; p < pixels; ++p)
            for (UInt64 k = 0; k < keep.size(); ++k)
                std::memcpy(&kept[(p * keep.size() + k) * n], data->data() + p * pixel + UInt64(keep[k]) * n, n);
        m_samples.swap(kept);
    }
    // A damaged file may give fewer samples than the page claims (the
    // missing rows are blank), and the last strip may run past the page.
    const int channels = samples_per_pixel - int(drop.size());
    // Brings the buffer to exactly the page's rows, cutting or zero-filling: a 10-row page in
    // strips of 8 rows was read into room for 16, and the last 6 go. Applied only when the channel
    // count agrees with the components described.
    if (channels == int(m_components)) m_samples.resize(RowBytes(width, bits, channels) * height, 0);
    m_width = width;
}

}  // namespace kzr::Img
