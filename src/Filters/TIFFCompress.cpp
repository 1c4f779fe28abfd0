/*
 * Writes an image as a TIFF by letting libtiff work on a FilterWriter through client procedures.
 * TIFFCompress() opens the handle, sets the tags, passes rows from the source one at a time, then
 * flushes and closes. The procedures and the error handler share one TiffState with it, where they
 * leave failures that Check() turns into exceptions once libtiff has returned. Because libtiff
 * moves about in its output to complete the directory, the filter under the writer has to support
 * seeking, and pending bytes are committed before each change of position.
 */
#include <cstdarg>
#include <exception>

#include <tiffio.h>

#include "Common/Exception.h"
#include "Filters/CompressRowBuffer.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"

namespace kzr::Filters {
namespace {

// libtiff reports errors through a handler and then returns a failure code:
// nothing jumps. The handlers are this TIFF's own (open options), so threads
// writing other TIFFs do not meet them; the client procedures never let an
// exception into libtiff, they keep it and return a failure.
struct TiffState {
    FilterWriter* out = nullptr;
    // Stays set once raised, so each later Check() fails too.
    bool error = false;
    std::exception_ptr pending;
};

// The message itself is dropped; only the fact of an error is kept. Returning 1 tells libtiff the
// report is handled, so its global handler is not called as well.
int OnError(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<TiffState*>(user)->error = true;
    return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Runs a client procedure's body and turns any exception into `failed`, the value libtiff takes as
// failure. Only the first exception is kept, since later ones may merely follow from it.
template <class F>
auto Guarded(thandle_t handle, F&& f, decltype(f()) failed) -> decltype(f()) {
    auto& st = *static_cast<TiffState*>(handle);
    try {
        return f();
    } catch (...) {
        if (!st.pending) st.pending = std::current_exception();
        st.error = true;
    }
    return failed;
}

// Reads back from the output at the current position, then returns the filter to write mode. The
// commit comes first so that Tell() counts bytes still held by the writer.
tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
    return Guarded(
        handle,
        [&]() -> tmsize_t {
            FilterWriter& out = *static_cast<TiffState*>(handle)->out;
            out.Commit();
            Filter* filter = out.GetFilter();
            KZR_VERIFY(filter != nullptr, "Internal filter cannot be nullptr");
            const Int64 pos = filter->Tell();
            filter->SetReadMode(true);
            filter->Seek(pos, e_begin);
            FilterReader reader(filter);
            const UInt64 got = reader.Read(static_cast<unsigned char*>(data), static_cast<UInt64>(size));
            reader.Commit();
            filter->SetReadMode(false);
            // Places the next write directly after the bytes delivered, however far the reader
            // went ahead in the filter: from position 100 with 40 bytes read, at 140.
            filter->Seek(pos + static_cast<Int64>(got), e_begin);
            return static_cast<tmsize_t>(got);
        },
        tmsize_t{-1});
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
    return Guarded(
        handle,
        [&]() -> tmsize_t {
            return static_cast<tmsize_t>(
                static_cast<TiffState*>(handle)->out->WriteBuffer(data, static_cast<UInt64>(size)));
        },
        tmsize_t{-1});
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    return Guarded(
        handle,
        [&]() -> toff_t {
            FilterWriter& out = *static_cast<TiffState*>(handle)->out;
            // Pending bytes belong at the old position, so they must leave the writer and the
            // filter chain before the seek.
            out.Commit();
            FlushFilterChain(out.GetFilter());
            const int origin = whence == 0 ? e_begin : whence == 1 ? e_cur : e_end;
            // toff_t is unsigned; the cast restores negative relative offsets, so 2^64 - 8 becomes
            // -8.
            out.GetFilter()->Seek(static_cast<Int64>(offset), origin);
            return static_cast<toff_t>(out.GetFilter()->Tell());
        },
        static_cast<toff_t>(-1));
}

// Flushes but closes nothing: the writer belongs to the caller of TIFFCompress(), which goes on
// using it.
int CloseProc(thandle_t handle) {
    return Guarded(
        handle,
        [&]() -> int {
            FilterWriter& out = *static_cast<TiffState*>(handle)->out;
            out.Commit();
            FlushFilterChain(out.GetFilter());
            return 0;
        },
        -1);
}

// Finds the size by seeking to the end, then goes back to the saved position, because libtiff does
// not expect a size query to move the stream.
toff_t SizeProc(thandle_t handle) {
    return Guarded(
        handle,
        [&]() -> toff_t {
            FilterWriter& out = *static_cast<TiffState*>(handle)->out;
            out.Flush();
            Filter* filter = out.GetFilter();
            const Int64 pos = filter->Tell();
            filter->Seek(0, e_end);
            const Int64 size = filter->Tell();
            filter->Seek(pos, e_begin);
            return static_cast<toff_t>(size);
        },
        toff_t{0});
}

// Returning 0 says that the file cannot be mapped, so libtiff uses ReadProc and there is nothing
// to unmap.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

struct Layout {
    UInt16 samples;
    UInt16 photometric;
    bool associated_alpha;
    bool ink_set;
};

Layout LayoutOf(int color_kind, int bits) {
    switch (color_kind) {
    // One-bit gray is labelled as 0 = white, which matches the inversion of the rows in
    // TIFFCompress(); the two must change together.
    case 0: return {1, static_cast<UInt16>(bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK), false, false};
    case 1: return {2, PHOTOMETRIC_MINISBLACK, true, false};
    case 2: return {3, PHOTOMETRIC_RGB, false, false};
    case 3: return {4, PHOTOMETRIC_RGB, true, false};
    case 4: return {4, PHOTOMETRIC_SEPARATED, false, true};
    case 5: return {1, PHOTOMETRIC_PALETTE, false, false};
    default: return {0, PHOTOMETRIC_RGB, false, false};
    }
}

// A kept exception goes first, since it tells more than libtiff's failure code. st.error counts
// even when the call returned success, because libtiff can report an error and still go on.
void Check(TiffState& st, bool ok) {
    if (st.pending) std::rethrow_exception(st.pending);
    if (!ok || st.error) Common::ReportText(KZR_SITE("false", "_tiffErrorProc"), "");
}

// The order of the tags matters: libtiff checks the extra samples against the samples per pixel
// and sizes the colour map from the bits per sample, so those two must be set before them.
void WriteTags(TIFF* tif, TiffState& st, UInt32 height, UInt32 width, int color_kind, double xdpi, double ydpi,
               int bits, const unsigned char* palette) {
    if (xdpi > 0 && ydpi > 0) {
        Check(st, TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
                      TIFFSetField(tif, TIFFTAG_XRESOLUTION, xdpi) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, ydpi));
    } else {
        Check(st, TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE) &&
                      TIFFSetField(tif, TIFFTAG_XRESOLUTION, 0.0) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, 0.0));
    }
    Check(st, TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
                  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) &&
                  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT));
    const Layout layout = LayoutOf(color_kind, bits);
    Check(st, TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples) &&
                  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric));
    if (layout.associated_alpha) {
        const UInt16 extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        Check(st, TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra));
    }
    if (layout.ink_set) Check(st, TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK));
    if (color_kind == 5) {
        // A colour map has 2^bits entries; the palette holds 256.
        UInt16 red[256] = {}, green[256] = {}, blue[256] = {};
        for (int i = 0; i < 256 && palette; ++i) {
            // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and
            // 128 becomes 32896. Without a palette the map stays all zero.
            red[i] = static_cast<UInt16>(palette[3 * i] * 257);
            green[i] = static_cast<UInt16>(palette[3 * i + 1] * 257);
            blue[i] = static_cast<UInt16>(palette[3 * i + 2] * 257);
        }
        Check(st, TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue));
    }
    // The strip size comes after the width, depth, samples and planar layout because libtiff works
    // it out from the bytes in a scanline; -1 leaves the choice to libtiff. CCITT Group 4 codes
    // only one-bit images, so other depths use LZW.
    Check(st, TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, static_cast<UInt32>(-1))) &&
                  TIFFSetField(tif, TIFFTAG_COMPRESSION, bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW));
}

}  // namespace

void TIFFCompress(FilterWriter& out, FilterReader& source, UInt32 height, UInt32 width, UInt64 bytes_per_row,
                  int color_kind, double xdpi, double ydpi, int bits_per_sample, const unsigned char* palette) {
    const Layout layout = LayoutOf(color_kind, bits_per_sample);
    // A depth outside 1 to 16 is counted as 16, the largest, when sizing the row buffer.
    const UInt64 bits = bits_per_sample > 0 && bits_per_sample <= 16 ? static_cast<UInt64>(bits_per_sample) : 16;
    // The buffer is made from both sizes because source.Read() fills bytes_per_row bytes, while
    // libtiff takes a scanline whose length follows from the tags: 30 bytes for 10 pixels of 3
    // samples at 8 bits.
    std::vector<unsigned char> row = MakeCompressRowBuffer(bytes_per_row, PackedRowBytes(width, layout.samples, bits));
    const bool invert = color_kind == 0 && bits_per_sample == 1;

    TiffState st;
    st.out = &out;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    KZR_VERIFY(options != nullptr, "TIFFCompress: Failed to open the image.");
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &st);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &st);
    // The name serves only as a label in libtiff's messages. `st` is the handle passed to each
    // procedure, so it must outlive `tif`.
    TIFF* tif = TIFFClientOpenExt("inmemory.tif", "w", &st, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (st.pending) {
        // TIFFCleanup releases the handle without calling CloseProc.
        if (tif) TIFFCleanup(tif);
        std::rethrow_exception(st.pending);
    }
    if (!tif) Common::ReportText(KZR_SITE("tif", "TIFFCompress"), "TIFFCompress: Failed to open the image.");

    try {
        WriteTags(tif, st, height, width, color_kind, xdpi, ydpi, bits_per_sample, palette);
        for (UInt32 y = 0; y < height; ++y) {
            const UInt64 got = source.Read(row.data(), bytes_per_row);
            if (invert) {
                // Turns 1 = white into 0 = white: 0xF0 becomes 0x0F. Only the bytes just read are
                // flipped.
                for (UInt64 i = 0; i < got; ++i) row[i] = static_cast<unsigned char>(~row[i]);
            }
            // Rows must go in ascending order, as libtiff cannot go back within a compressed
            // strip.
            Check(st, TIFFWriteScanline(tif, row.data(), y, 0) == 1);
        }
    } catch (const Common::Exception&) {
        TIFFClose(tif);
        Common::ReportText(KZR_SITE("false", "TIFFCompress"),
                           "TIFFCompress: An error occurred while compressing the image");
    }
    // TIFFClose returns nothing, so the flush is done separately to learn its result. The check
    // waits until the handle is closed, so a throw cannot leak it, and also sees errors raised
    // during the close.
    const bool closed_ok = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    Check(st, closed_ok);
    out.Commit();
    FlushFilterChain(out.GetFilter());
}

}  // namespace kzr::Filters
