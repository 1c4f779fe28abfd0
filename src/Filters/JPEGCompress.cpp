#include "Filters/ImageCompress.h"

#include <csetjmp>
#include <cstdio>
#include <exception>

#include <jpeglib.h>

#include "Common/Exception.h"
#include "Filters/CompressRowBuffer.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"

namespace kzr::Filters {
namespace {

// libjpeg's error exit may not return. It jumps back to the one frame that
// called setjmp (RunCompressor), whose locals need no destruction; the frames
// it leaves are libjpeg's and our callbacks', which hold no C++ objects when
// they jump. An exception of the output filter is caught in the callback,
// kept here, and rethrown once libjpeg is left.
struct JpegState {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    jpeg_destination_mgr dest{};
    std::jmp_buf jump{};
    Filter* out = nullptr;
    std::exception_ptr pending;
};

JpegState& StateOf(j_common_ptr cinfo) { return *static_cast<JpegState*>(cinfo->client_data); }

void ErrorExit(j_common_ptr cinfo) { std::longjmp(StateOf(cinfo).jump, 1); }
void OutputMessage(j_common_ptr) {}
void EmitMessage(j_common_ptr, int) {}

// Points libjpeg at the output filter's next window; false when the filter
// failed or offers no room.
bool TakeWindow(JpegState& st) {
    try {
        const UInt64 size = st.out->Size();
        if (size == 0) KZR_FAIL("Output stream is corrupt");
        st.dest.next_output_byte = st.out->Begin();
        st.dest.free_in_buffer = static_cast<std::size_t>(size);
        return true;
    } catch (...) {
        st.pending = std::current_exception();
    }
    return false;
}

void InitDestination(j_compress_ptr cinfo) {
    JpegState& st = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (!TakeWindow(st)) std::longjmp(st.jump, 1);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    JpegState& st = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    bool ok = true;
    try {
        // libjpeg calls this with the whole window full, whatever
        // free_in_buffer says.
        st.out->Consume(st.out->Size());
    } catch (...) {
        st.pending = std::current_exception();
        ok = false;
    }
    if (!ok || !TakeWindow(st)) std::longjmp(st.jump, 1);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    JpegState& st = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    bool ok = true;
    try {
        st.out->Consume(st.out->Size() - st.dest.free_in_buffer);
    } catch (...) {
        st.pending = std::current_exception();
        ok = false;
    }
    if (!ok) std::longjmp(st.jump, 1);
}

// Everything between jpeg_create_compress and jpeg_destroy_compress that may
// jump. Returns false when libjpeg reported an error (or a callback failed).
// A reader exception passes out normally: no libjpeg frame lies between.
bool RunCompressor(JpegState& st, FilterReader& source, unsigned char* row, UInt64 bytes_per_row, UInt32 height,
                   UInt32 width, int color_kind, double dpi, int quality, bool progressive) {
    if (setjmp(st.jump)) return false;
    jpeg_create_compress(&st.cinfo);
    st.cinfo.client_data = &st;
    st.cinfo.dest = &st.dest;
    st.cinfo.image_width = width;
    st.cinfo.image_height = height;
    switch (color_kind) {
    case 1:
        st.cinfo.input_components = 3;
        st.cinfo.in_color_space = JCS_RGB;
        break;
    case 2:
        st.cinfo.input_components = 4;
        st.cinfo.in_color_space = JCS_CMYK;
        break;
    default:
        st.cinfo.input_components = 1;
        st.cinfo.in_color_space = JCS_GRAYSCALE;
        break;
    }
    jpeg_set_defaults(&st.cinfo);
    if (dpi > 0) {
        st.cinfo.density_unit = 1;
        st.cinfo.X_density = static_cast<UINT16>(dpi > 65535 ? 65535 : dpi);
        st.cinfo.Y_density = st.cinfo.X_density;
    }
    if (quality >= 0) jpeg_set_quality(&st.cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&st.cinfo);
    jpeg_start_compress(&st.cinfo, TRUE);
    for (UInt32 y = 0; y < height; ++y) {
        source.Read(row, bytes_per_row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&st.cinfo, rows, 1);
    }
    jpeg_finish_compress(&st.cinfo);
    return true;
}

}  // namespace

void JPEGCompress(Filter& out, FilterReader& source, UInt32 height, UInt32 width, UInt64 bytes_per_row,
                  int color_kind, double dpi, int /*bits_per_component: always 8*/, int quality, bool progressive) {
    const int components = color_kind == 1 ? 3 : color_kind == 2 ? 4 : 1;
    std::vector<unsigned char> row = MakeCompressRowBuffer(bytes_per_row, PackedRowBytes(width, components, 8));

    JpegState st;
    st.out = &out;
    st.cinfo.err = jpeg_std_error(&st.err);
    st.err.trace_level = 0;
    st.err.error_exit = ErrorExit;
    st.err.output_message = OutputMessage;
    st.err.emit_message = EmitMessage;
    st.dest.init_destination = InitDestination;
    st.dest.empty_output_buffer = EmptyOutputBuffer;
    st.dest.term_destination = TermDestination;

    struct Destroy {
        jpeg_compress_struct* cinfo;
        ~Destroy() { jpeg_destroy_compress(cinfo); }
    } destroy{&st.cinfo};
    const bool err = !RunCompressor(st, source, row.data(), bytes_per_row, height, width, color_kind, dpi, quality,
                                    progressive);
    if (st.pending) std::rethrow_exception(st.pending);
    if (err) {
        Common::ReportText(KZR_SITE("!err", "JPEGCompress"), "An error encountered during JPEG compression");
    }
    FlushFilterChain(&out);
}

}  // namespace kzr::Filters
