#include <csetjmp>
#include <cstring>
#include <exception>
#include <vector>

#include <png.h>

#include "Common/Exception.h"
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
struct RowFeed {
    FilterReader* source;
    unsigned char* row;
    const unsigned char* rows;
    UInt64 stride;
};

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
    for (UInt32 y = 0; y < p.height; ++y) {
        if (feed.rows) {
            png_write_row(st.png, feed.rows + y * feed.stride);
        } else {
            feed.source->Read(feed.row, p.bytes_per_row);
            png_write_row(st.png, feed.row);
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

    if (!WriteImage(st, feed, params)) {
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
