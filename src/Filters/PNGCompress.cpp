#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <png.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Exception.h"
#include "Common/PlatformInfo.h"
#include "Filters/CompressRowBuffer.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "Filters/PngDeferral.h"

namespace kzr::Filters {
namespace {

// libpng's errors jump back to the setjmp of WriteImage, whose frame holds no
// C++ objects that need destroying; the writer's exceptions are caught in the
// callbacks, kept, and rethrown after libpng is left.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FilterWriter* out = nullptr;
    std::exception_ptr pending;
    std::jmp_buf jump{};
};

PngState& StateOf(png_structp png) { return *static_cast<PngState*>(png_get_error_ptr(png)); }

void OnError(png_structp png, png_const_charp) { std::longjmp(StateOf(png).jump, 1); }
void OnWarning(png_structp, png_const_charp) {}

void WriteData(png_structp png, png_bytep data, png_size_t length) {
    PngState& st = StateOf(png);
    bool ok = true;
    try {
        st.out->WriteBuffer(data, length);
    } catch (...) {
        st.pending = std::current_exception();
        ok = false;
    }
    if (!ok) std::longjmp(st.jump, 1);
}

void FlushData(png_structp png) {
    PngState& st = StateOf(png);
    bool ok = true;
    try {
        st.out->Commit();
        FlushFilterChain(st.out->GetFilter());
    } catch (...) {
        st.pending = std::current_exception();
        ok = false;
    }
    if (!ok) std::longjmp(st.jump, 1);
}

int PngColorType(int color_kind) {
    switch (color_kind) {
    case 1: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 2: return PNG_COLOR_TYPE_RGB;
    case 3: return PNG_COLOR_TYPE_RGB_ALPHA;
    case 4: return PNG_COLOR_TYPE_PALETTE;
    default: return PNG_COLOR_TYPE_GRAY;
    }
}

int SamplesPerPixel(int color_type) {
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

struct PngParams {
    UInt32 height, width;
    UInt64 bytes_per_row;
    int color_type;
    double dpi;
    int bit_depth;
    const unsigned char* palette;
    const unsigned char* transparency;
    int palette_entries;
    int level;
};

// Where the rows come from: read one by one into row, or all at hand.
// prior (library_row bytes) keeps the last row read, for the filter choice.
struct RowFeed {
    FilterReader* source;
    unsigned char* row;
    const unsigned char* rows;
    UInt64 stride;
    unsigned char* prior = nullptr;
};

// libpng picks each row's filter by the least sum of the filtered bytes
// read as signed magnitudes, trying None, Sub, Up, Average and Paeth in
// this order and keeping the first of equal sums. Chosen here the same way,
// the five sums in one pass, and named for the row, the filter is the
// library's own choice, and the library applies that one filter only.

// Whether the library would choose among all five: images of 8 or 16 bits
// per sample, not palette-based, at least two pixels each way.
bool ChoosesRowFilters(const PngParams& p) {
    return p.color_type != PNG_COLOR_TYPE_PALETTE && (p.bit_depth == 8 || p.bit_depth == 16) && p.width > 1 &&
           p.height > 1;
}

inline UInt64 SignedMagnitude(unsigned v) {
    v &= 0xff;
    return v < 128 ? v : 256 - v;
}

// Adds byte i's five filtered magnitudes; a and c are 0 in the first pixel.
inline void AddFilterSums(const unsigned char* row, const unsigned char* prior, UInt64 i, unsigned bpp,
                          UInt64 sums[5]) {
    const int x = row[i], b = prior[i];
    const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? prior[i - bpp] : 0;
    sums[0] += SignedMagnitude(unsigned(x));
    sums[1] += SignedMagnitude(unsigned(x - a));
    sums[2] += SignedMagnitude(unsigned(x - b));
    sums[3] += SignedMagnitude(unsigned(x - (a + b) / 2));
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    sums[4] += SignedMagnitude(unsigned(x - predictor));
}

#if defined(__SSE2__)
// min(v, -v) of each byte: its signed magnitude.
inline __m128i Magnitudes(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictor of eight 16-bit lanes.
inline __m128i Paeth16(__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i take_c = _mm_cmpgt_epi16(pb, pc);
    const __m128i b_or_c = _mm_or_si128(_mm_andnot_si128(take_c, b), _mm_and_si128(take_c, c));
    return _mm_or_si128(_mm_andnot_si128(not_a, a), _mm_and_si128(not_a, b_or_c));
}

// The sums of bytes [from, to) in 16-byte steps; returns where it stopped.
UInt64 AddFilterSumsVector(const unsigned char* row, const unsigned char* prior, UInt64 from, UInt64 to,
                           unsigned bpp, UInt64 sums[5]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low7 = _mm_set1_epi8(0x7f);
    __m128i acc[5] = {zero, zero, zero, zero, zero};
    UInt64 i = from;
    for (; i + 16 <= to; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i - bpp));
        // floor((a + b) / 2) = (a & b) + ((a ^ b) >> 1), within a byte.
        const __m128i average =
            _mm_add_epi8(_mm_and_si128(a, b), _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(a, b), 1), low7));
        const __m128i paeth = _mm_packus_epi16(
            Paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
            Paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
        acc[0] = _mm_add_epi64(acc[0], _mm_sad_epu8(Magnitudes(x), zero));
        acc[1] = _mm_add_epi64(acc[1], _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, a)), zero));
        acc[2] = _mm_add_epi64(acc[2], _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, b)), zero));
        acc[3] = _mm_add_epi64(acc[3], _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, average)), zero));
        acc[4] = _mm_add_epi64(acc[4], _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, paeth)), zero));
    }
    for (int k = 0; k < 5; ++k) {
        alignas(16) UInt64 halves[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), acc[k]);
        sums[k] += halves[0] + halves[1];
    }
    return i;
}
#endif

// The filter the library would choose for row after prior (n bytes each).
int ChooseRowFilter(const unsigned char* row, const unsigned char* prior, UInt64 n, unsigned bpp) {
    UInt64 sums[5] = {0, 0, 0, 0, 0};
    UInt64 i = 0;
    for (; i < bpp && i < n; ++i) AddFilterSums(row, prior, i, bpp, sums);
#if defined(__SSE2__)
    if (Common::GetSimdLevel() >= 1) i = AddFilterSumsVector(row, prior, i, n, bpp, sums);
#endif
    for (; i < n; ++i) AddFilterSums(row, prior, i, bpp, sums);
    static const int kFilters[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                    PNG_FILTER_PAETH};
    int best = 0;
    for (int k = 1; k < 5; ++k)
        if (sums[k] < sums[best]) best = k;
    return kFilters[best];
}

bool WriteImage(PngState& st, const RowFeed& feed, const PngParams& p) {
    if (setjmp(st.jump)) return false;
    png_set_write_fn(st.png, &st, WriteData, FlushData);
    png_set_IHDR(st.png, st.info, p.width, p.height, p.bit_depth, p.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (p.dpi > 0) {
        const auto ppm = static_cast<png_uint_32>(p.dpi * 39.37 + 0.5);
        png_set_pHYs(st.png, st.info, ppm, ppm, PNG_RESOLUTION_METER);
    } else {
        png_set_pHYs(st.png, st.info, 0, 0, PNG_RESOLUTION_UNKNOWN);
    }
    if (p.color_type == PNG_COLOR_TYPE_PALETTE) {
        const int n = p.palette_entries < 0 ? 0 : p.palette_entries > 256 ? 256 : p.palette_entries;
        if (p.transparency && n > 0) png_set_tRNS(st.png, st.info, p.transparency, n, nullptr);
        if (p.palette) {
            png_color colors[256];
            for (int i = 0; i < n; ++i) {
                colors[i].red = p.palette[3 * i];
                colors[i].green = p.palette[3 * i + 1];
                colors[i].blue = p.palette[3 * i + 2];
            }
            png_set_PLTE(st.png, st.info, colors, n);
        }
    }
    png_write_info(st.png, st.info);
    // zlib takes -1 as its own default level.
    png_set_compression_level(st.png, p.level < 0 ? -1 : p.level);
    // The first row is the library's to filter: it keeps a prior row for
    // the filters that need one only when the first row may use them.
    const bool choose = ChoosesRowFilters(p);
    const unsigned bpp = static_cast<unsigned>((SamplesPerPixel(p.color_type) * p.bit_depth + 7) / 8);
    const UInt64 library_row = UInt64{p.width} * bpp;
    for (UInt32 y = 0; y < p.height; ++y) {
        if (feed.rows) {
            const unsigned char* row = feed.rows + y * feed.stride;
            if (choose && y > 0)
                png_set_filter(st.png, PNG_FILTER_TYPE_BASE,
                               ChooseRowFilter(row, row - feed.stride, library_row, bpp));
            png_write_row(st.png, row);
        } else {
            feed.source->Read(feed.row, p.bytes_per_row);
            if (choose && y > 0)
                png_set_filter(st.png, PNG_FILTER_TYPE_BASE, ChooseRowFilter(feed.row, feed.prior, library_row, bpp));
            png_write_row(st.png, feed.row);
            if (choose) std::memcpy(feed.prior, feed.row, static_cast<std::size_t>(library_row));
        }
    }
    png_write_end(st.png, nullptr);
    return true;
}

// Settings libpng takes without an error, so that an encoding handed over
// can fail only for memory.
bool Deferrable(const PngParams& p, UInt64 library_row) {
    if (p.width == 0 || p.height == 0 || p.width > PNG_USER_WIDTH_MAX || p.height > PNG_USER_HEIGHT_MAX) return false;
    if (library_row == 0 || UInt64{p.height} > ~UInt64{0} / library_row) return false;
    const int b = p.bit_depth;
    switch (p.color_type) {
    case PNG_COLOR_TYPE_GRAY: return b == 1 || b == 2 || b == 4 || b == 8 || b == 16;
    case PNG_COLOR_TYPE_PALETTE:
        return (b == 1 || b == 2 || b == 4 || b == 8) && p.palette && p.palette_entries >= 1 &&
               p.palette_entries <= (1 << b);
    default: return b == 8 || b == 16;
    }
}

// The rows of the call read whole, as the encoder would have seen them.
PngRows ReadRows(FilterReader& source, std::vector<unsigned char>& row, const PngParams& p, UInt64 library_row) {
    PngRows job;
    job.height = p.height;
    job.width = p.width;
    job.color_type = p.color_type;
    job.dpi = p.dpi;
    job.bit_depth = p.bit_depth;
    job.level = p.level;
    if (p.color_type == PNG_COLOR_TYPE_PALETTE) {
        const int n = p.palette_entries > 256 ? 256 : p.palette_entries;
        job.palette.assign(p.palette, p.palette + 3 * n);
        if (p.transparency) job.transparency.assign(p.transparency, p.transparency + n);
    }
    job.row_bytes = library_row;
    job.rows.resize(static_cast<std::size_t>(UInt64{p.height} * library_row));
    for (UInt32 y = 0; y < p.height; ++y) {
        source.Read(row.data(), p.bytes_per_row);
        std::memcpy(job.rows.data() + y * library_row, row.data(), static_cast<std::size_t>(library_row));
    }
    return job;
}

void Encode(FilterWriter& out, const RowFeed& feed, const PngParams& params) {
    PngState st;
    st.out = &out;
    st.png = png_create_write_struct("1.6.37", &st, OnError, OnWarning);
    if (!st.png) Common::ReportText(KZR_SITE("png_ptr", "PNGCompress"), "Failed to initialize PNG module");
    st.info = png_create_info_struct(st.png);
    if (!st.info) {
        png_destroy_write_struct(&st.png, nullptr);
        Common::ReportText(KZR_SITE("false", "PNGCompress"), "Error in PNG module");
    }
    struct Destroy {
        PngState* st;
        ~Destroy() { png_destroy_write_struct(&st->png, &st->info); }
    } destroy{&st};

    // Made here: WriteImage's frame is left by a jump on libpng's errors.
    std::vector<unsigned char> prior;
    RowFeed rows = feed;
    if (!feed.rows && ChoosesRowFilters(params)) {
        const UInt64 bpp = (UInt64(SamplesPerPixel(params.color_type)) * UInt64(params.bit_depth) + 7) / 8;
        prior.resize(static_cast<std::size_t>(UInt64{params.width} * bpp));
        rows.prior = prior.data();
    }
    if (!WriteImage(st, rows, params)) {
        if (st.pending) std::rethrow_exception(st.pending);
        Common::ReportText(KZR_SITE("false", "PNGCompress"), "Error in PNG module");
    }
    out.Commit();
    FlushFilterChain(out.GetFilter());
}

}  // namespace

void PNGCompress(FilterWriter& out, FilterReader& source, UInt32 height, UInt32 width, UInt64 bytes_per_row,
                 int color_kind, double dpi, int bit_depth, const unsigned char* palette,
                 const unsigned char* transparency, int palette_entries, int level) {
    const int color_type = PngColorType(color_kind);
    const UInt64 bits = bit_depth > 0 && bit_depth <= 16 ? static_cast<UInt64>(bit_depth) : 16;
    const UInt64 library_row = PackedRowBytes(width, SamplesPerPixel(color_type), bits);
    std::vector<unsigned char> row = MakeCompressRowBuffer(bytes_per_row, library_row);
    const PngParams params{height, width,        bytes_per_row,   color_type, dpi,
                           bit_depth, palette, transparency, palette_entries, level};
    auto* sink = dynamic_cast<PngDeferringSink*>(out.GetFilter());
    if (sink && Deferrable(params, library_row) && sink->TakesPng(UInt64{height} * library_row)) {
        PngRows job = ReadRows(source, row, params, library_row);
        out.Commit();
        sink->DeferPng(std::move(job));
        return;
    }
    Encode(out, RowFeed{&source, row.data(), nullptr, 0}, params);
}

void PNGCompressRows(FilterWriter& out, const PngRows& rows) {
    const PngParams params{rows.height,
                           rows.width,
                           rows.row_bytes,
                           rows.color_type,
                           rows.dpi,
                           rows.bit_depth,
                           rows.palette.empty() ? nullptr : rows.palette.data(),
                           rows.transparency.empty() ? nullptr : rows.transparency.data(),
                           static_cast<int>(rows.palette.size() / 3),
                           rows.level};
    Encode(out, RowFeed{nullptr, nullptr, rows.rows.data(), rows.row_bytes}, params);
}

}  // namespace kzr::Filters
