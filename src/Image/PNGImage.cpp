#include "Image/PNGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Image/ImageLimits.h"

// libpng reports errors by longjmp to the setjmp of the Guarded* function
// that called it. Those functions and the callbacks hold no object with a
// destructor, so the jump skips no C++ clean-up; the sample rows are
// allocated by the C++ caller between the guarded steps.

namespace kzr::Img {

namespace {

// The most bytes libpng may allocate for one ancillary chunk.
constexpr png_alloc_size_t kMaxPngChunkBytes = 16000000;

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const unsigned char* data = nullptr;
    UInt64 size = 0;
    UInt64 pos = 0;
    bool short_read = false;
    char message[256] = {};
    png_uint_32 width = 0, height = 0;
    int depth = 0, color_type = 0, passes = 1;
    png_size_t row_bytes = 0;
    png_uint_32 rows_done = 0;  // rows of the last pass completed
};

PngState& Of(png_structp png) { return *static_cast<PngState*>(png_get_io_ptr(png)); }

extern "C" {
// The missing part of a request reads as zeros and sets the short-read flag.
// Rows go on being read: zeros end a deflate stream with an error soon,
// which keeps the rows finished before it (libpng reads image data in
// pieces of several kilobytes, so stopping at the first short read would
// drop rows the file holds).
void PngRead(png_structp png, png_bytep out, png_size_t count) {
    PngState& s = Of(png);
    const UInt64 have = std::min<UInt64>(count, s.size - s.pos);
    std::memcpy(out, s.data + s.pos, have);
    s.pos += have;
    if (have < count) {
        std::memset(out + have, 0, count - have);
        s.short_read = true;
    }
}
void PngError(png_structp png, png_const_charp message) {
    PngState& s = *static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(s.message, sizeof s.message, "%s", message ? message : "");
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}
}  // extern "C"

bool GuardedReadInfo(PngState& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_crc_action(s.png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
    png_set_chunk_malloc_max(s.png, kMaxPngChunkBytes);
    png_read_info(s.png, s.info);
    png_get_IHDR(s.png, s.info, &s.width, &s.height, &s.depth, &s.color_type, nullptr, nullptr, nullptr);
    s.passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    s.row_bytes = png_get_rowbytes(s.png, s.info);
    return true;
}

bool GuardedReadRows(PngState& s, unsigned char* rows) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    for (int pass = 0; pass < s.passes; ++pass) {
        for (png_uint_32 y = 0; y < s.height; ++y) {
            png_read_row(s.png, rows + UInt64(y) * s.row_bytes, nullptr);
            if (pass + 1 == s.passes) s.rows_done = y + 1;
        }
    }
    return true;
}

// The palette as R, G, B (or R, G, B, A with alpha) per entry; entries past
// the transparency chunk's count are opaque. Called outside the guarded
// steps: libpng's queries here only read what png_read_info stored.
void ExpandPngPalette(png_structp png, png_infop info, std::vector<unsigned char>& out, bool with_alpha) {
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (with_alpha) png_get_tRNS(png, info, &alpha, &alphas, nullptr);
    if (!palette) entries = 0;
    if (!alpha) alphas = 0;
    const int step = with_alpha ? 4 : 3;
    out.assign(UInt64(std::max(entries, 0)) * step, 0);
    for (int i = 0; i < entries; ++i) {
        out[UInt64(i) * step] = palette[i].red;
        out[UInt64(i) * step + 1] = palette[i].green;
        out[UInt64(i) * step + 2] = palette[i].blue;
        if (with_alpha) out[UInt64(i) * step + 3] = i < alphas ? alpha[i] : 255;
    }
}

}  // namespace

PNGImage::PNGImage(Filters::FilterPtr input) {
    std::vector<unsigned char> file;
    {
        Filters::FilterReader reader(input.get());
        ReadFilterToBuffer(reader, file, 2048);
    }
    PngState s;
    s.data = file.data();
    s.size = file.size();
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, PngError, PngWarning);
    if (!s.png) return;
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        png_destroy_read_struct(&s.png, nullptr, nullptr);
        return;
    }
    png_set_read_fn(s.png, &s, PngRead);
    struct Release {
        PngState& s;
        ~Release() { png_destroy_read_struct(&s.png, &s.info, nullptr); }
    } release{s};
    if (!GuardedReadInfo(s)) return;

    // Sizes from the header, checked before the rows are allocated: deflate
    // cannot expand the file's bytes beyond its ratio.
    const UInt64 total = UInt64(s.row_bytes) * s.height;
    if (s.width == 0 || s.height == 0 || s.width > kMaxImportSide || s.height > kMaxImportSide ||
        total > kMaxImportSampleBytes || total > kMaxDeflateRatio * (file.size() + 64))
        Common::Report(KZR_SITE("total <= kMaxImportSampleBytes", "PNGImage"),
                       "PNG image of %u x %u pixels claims more data than the file can hold",
                       unsigned(s.width), unsigned(s.height));
    m_samples.assign(total, 0);
    const bool rows_ok = GuardedReadRows(s, m_samples.data());
    if (!rows_ok || s.short_read || s.rows_done < s.height) {
        // Keep what decoded; the rows not reached stay zero.
        if (s.passes == 1) std::fill(m_samples.begin() + Int64(UInt64(s.rows_done) * s.row_bytes), m_samples.end(), 0);
        KZR_WARN("rows_done == height", "PNG image data ends after %u of %u rows%s%s", unsigned(s.rows_done),
                 unsigned(s.height), s.message[0] ? ": " : "", s.message);
    }

    const bool has_trns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    switch (s.color_type) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_RGB: {
            const bool rgb = s.color_type == PNG_COLOR_TYPE_RGB;
            m_color_kind = rgb ? e_img_rgb : e_img_gray;
            m_components = rgb ? 3 : 1;
            if (has_trns) {
                png_bytep alpha = nullptr;
                int count = 0;
                png_color_16p key = nullptr;
                png_get_tRNS(s.png, s.info, &alpha, &count, &key);
                if (key) {
                    m_has_alpha = true;
                    if (rgb) m_color_key = {key->red, key->green, key->blue};
                    else m_color_key = {key->gray};
                }
            }
            break;
        }
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            m_color_kind = e_img_gray;
            m_components = 2;
            m_has_alpha = true;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            m_color_kind = e_img_rgb;
            m_components = 4;
            m_has_alpha = true;
            break;
        case PNG_COLOR_TYPE_PALETTE:
            m_has_alpha = has_trns;
            ExpandPngPalette(s.png, s.info, m_palette, m_has_alpha);
            m_color_kind = e_img_indexed;
            m_components = 1;
            break;
        default:
            m_samples.clear();
            return;
    }

    m_xres = m_yres = 96;
    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    if (png_get_pHYs(s.png, s.info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
        const double x = double(UInt64(xppm * 0.0254 + 0.5)), y = double(UInt64(yppm * 0.0254 + 0.5));
        if (x != 0 && y != 0) {
            m_xres = x;
            m_yres = y;
        }
    }
    m_bpc = static_cast<UInt16>(s.depth);
    m_width = s.width;
    m_height = s.height;
}

PNGImage::~PNGImage() = default;

Filters::FilterPtr PNGImage::GetEncodedData() { return MakeMemoryFilter(nullptr, 0); }

Filters::FilterPtr PNGImage::GetSampleData() { return MakeMemoryFilter(m_samples.data(), m_samples.size()); }

}  // namespace kzr::Img
