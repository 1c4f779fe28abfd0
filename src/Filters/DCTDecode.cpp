#include "Filters/DCTDecode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

#include <jpeglib.h>

#include "Common/Exception.h"
#include "Filters/FilterLimits.h"

// libjpeg reports fatal errors through error_exit, which must not return.
// Ours longjmps back to the setjmp of the Guarded* function that made the
// call. Those functions and every callback in between hold no object with a
// destructor, so the jump skips no C++ clean-up; the exception is thrown
// only after the jump, from the filter's own frames. A failure of the source
// filter inside the fill callback is caught there, kept, and rethrown the
// same way.

namespace kzr::Filters {

namespace {

// Bytes of memory libjpeg may take for one image (mainly the coefficient
// buffers of progressive and multi-scan images: 2 bytes per sample).
constexpr long kMaxJPEGMemory = 1L << 30;
// Scans of one progressive image: the standard needs at most a few dozen, and
// each scan of a huge image costs a pass over all of it.
constexpr int kMaxJPEGScans = 1000;

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

}  // namespace

struct DCTDecode::Decoder {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    Filter* input = nullptr;
    UInt64 handed = 0;
    bool created = false;
    bool ran_dry = false;
    bool source_failed = false;
    std::exception_ptr source_error;
};

namespace {

DCTDecode::Decoder& Of(j_common_ptr cinfo) { return *static_cast<DCTDecode::Decoder*>(cinfo->client_data); }
DCTDecode::Decoder& Of(j_decompress_ptr cinfo) { return *static_cast<DCTDecode::Decoder*>(cinfo->client_data); }

extern "C" {

void ErrorExit(j_common_ptr cinfo) {
    DCTDecode::Decoder& d = Of(cinfo);
    (*cinfo->err->format_message)(cinfo, d.message);
    std::longjmp(d.jump, 1);
}

void NoMessage(j_common_ptr, int) {}
void NoOutput(j_common_ptr) {}
void InitSource(j_decompress_ptr) {}

void HandEndOfImage(DCTDecode::Decoder& d) {
    d.ran_dry = true;
    d.handed = 0;
    d.source.next_input_byte = kEndOfImage;
    d.source.bytes_in_buffer = sizeof kEndOfImage;
}

// Returns false when the source filter failed; its exception is kept.
bool NextWindow(DCTDecode::Decoder& d) {
    try {
        if (!d.input) {
            HandEndOfImage(d);
            return true;
        }
        if (d.handed) d.input->Consume(d.handed);
        d.handed = 0;
        const UInt64 n = d.input->Size();
        if (n == 0) {
            HandEndOfImage(d);
            return true;
        }
        // libjpeg counts in size_t; a huge window is handed a piece at a time.
        d.handed = n;
        d.source.next_input_byte = d.input->Begin();
        d.source.bytes_in_buffer = static_cast<std::size_t>(n);
        return true;
    } catch (...) {
        d.source_error = std::current_exception();
        return false;
    }
}

boolean FillInput(j_decompress_ptr cinfo) {
    DCTDecode::Decoder& d = Of(cinfo);
    if (!NextWindow(d)) {
        d.source_failed = true;
        std::longjmp(d.jump, 1);
    }
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long n) {
    if (n <= 0) return;
    jpeg_source_mgr& src = *cinfo->src;
    auto left = static_cast<unsigned long>(n);
    while (left > src.bytes_in_buffer) {
        left -= static_cast<unsigned long>(src.bytes_in_buffer);
        src.bytes_in_buffer = 0;
        FillInput(cinfo);
        // Past the end the inserted marker stands in for the data.
        if (Of(cinfo).ran_dry) return;
    }
    src.next_input_byte += left;
    src.bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr cinfo) {
    DCTDecode::Decoder& d = Of(cinfo);
    if (d.input && d.handed) {
        try {
            d.input->Consume(d.handed - d.source.bytes_in_buffer);
        } catch (...) {
        }
        d.handed = 0;
    }
}

void Progress(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->is_decompressor && dinfo->input_scan_number > kMaxJPEGScans) {
        DCTDecode::Decoder& d = Of(cinfo);
        std::snprintf(d.message, sizeof d.message, "Too many scans in JPEG data (more than %d)", kMaxJPEGScans);
        std::longjmp(d.jump, 1);
    }
}

}  // extern "C"

// Each Guarded* call holds no object with a destructor: libjpeg's error exit
// and a failing source return here by longjmp.
bool GuardedCreate(DCTDecode::Decoder& d) {
    if (setjmp(d.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    return true;
}

// Reads the header and answers false on failure; decides the colour space
// when no Adobe marker does; stops before start of decompression so that the
// caller can check the size first.
bool GuardedReadHeader(DCTDecode::Decoder& d, int& color_transform) {
    if (setjmp(d.jump)) return false;
    jpeg_read_header(&d.cinfo, TRUE);
    if (!d.cinfo.saw_Adobe_marker) {
        if (color_transform == -1) color_transform = d.cinfo.num_components == 3 ? 1 : 0;
        if (d.cinfo.num_components == 3) {
            d.cinfo.jpeg_color_space = color_transform == 1 ? JCS_YCbCr : JCS_RGB;
            d.cinfo.out_color_space = JCS_RGB;
        } else if (d.cinfo.num_components == 4) {
            d.cinfo.jpeg_color_space = color_transform == 1 ? JCS_YCCK : JCS_CMYK;
            d.cinfo.out_color_space = JCS_CMYK;
        }
    }
    // Fancy (smooth) chroma upsampling: the simple one is faster but lands
    // 3 to 13 dB of PSNR away from what other readers show for subsampled
    // images (tests/Filters/Corpus/ImageCodecCorpusTest.cpp).
    d.cinfo.do_fancy_upsampling = TRUE;
    return true;
}

bool GuardedStart(DCTDecode::Decoder& d) {
    if (setjmp(d.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    return true;
}

bool GuardedReadRow(DCTDecode::Decoder& d, JSAMPROW row) {
    if (setjmp(d.jump)) return false;
    // Fill never suspends, so libjpeg always delivers the row it is asked for.
    if (jpeg_read_scanlines(&d.cinfo, &row, 1) == 1) return true;
    std::snprintf(d.message, sizeof d.message, "JPEG row could not be read");
    return false;
}

bool GuardedFinish(DCTDecode::Decoder& d) {
    if (setjmp(d.jump)) return false;
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

}  // namespace

#define KZR_DCT_FAIL(function)                                                              \
    do {                                                                                    \
        if (m_decoder->source_failed) std::rethrow_exception(m_decoder->source_error);      \
        Common::ReportText(KZR_SITE("false", function), m_decoder->message);                 \
    } while (0)

DCTDecode::DCTDecode(FilterPtr source, int color_transform)
    : BufFilter(true), m_decoder(std::make_unique<Decoder>()), m_color_transform(color_transform) {
    m_attached_filter = std::move(source);
    Decoder& d = *m_decoder;
    std::memset(&d.cinfo, 0, sizeof d.cinfo);
    d.message[0] = '\0';
    d.cinfo.err = jpeg_std_error(&d.error);
    d.error.error_exit = ErrorExit;
    d.error.emit_message = NoMessage;
    d.error.output_message = NoOutput;
    d.error.trace_level = 0;
    d.cinfo.client_data = &d;
    if (!GuardedCreate(d)) KZR_DCT_FAIL("DCTDecode");
    d.cinfo.mem->max_memory_to_use = kMaxJPEGMemory;
    d.source.init_source = InitSource;
    d.source.fill_input_buffer = FillInput;
    d.source.skip_input_data = SkipInput;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = TermSource;
    d.source.bytes_in_buffer = 0;
    d.source.next_input_byte = nullptr;
    d.cinfo.src = &d.source;
    d.progress.progress_monitor = Progress;
    d.cinfo.progress = &d.progress;
}

DCTDecode::~DCTDecode() {
    if (m_decoder->created) jpeg_destroy_decompress(&m_decoder->cinfo);
}

void DCTDecode::Initialize() {
    if (m_initialized) return;
    Decoder& d = *m_decoder;
    d.input = m_attached_filter.get();
    if (d.input) {
        // Stray bytes before the start-of-image marker in the first window.
        UInt64 n = d.input->Size();
        if (n > 0) {
            const unsigned char* p = d.input->Begin();
            UInt64 dropped = 0;
            while (dropped + 1 < n && !(p[dropped] == 0xFF && p[dropped + 1] == 0xD8)) ++dropped;
            if (dropped) d.input->Consume(dropped);
        }
    }
    d.handed = 0;
    if (!GuardedReadHeader(d, m_color_transform)) KZR_DCT_FAIL("Initialize");
    // Checked before libjpeg allocates anything of the image's size.
    const UInt64 width = d.cinfo.image_width;
    const UInt64 height = d.cinfo.image_height;
    const UInt64 samples = width * height * static_cast<UInt64>(d.cinfo.num_components);
    if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension ||
        samples > kMaxImageSamples) {
        Common::Report(KZR_SITE("samples <= kMaxImageSamples", "Initialize"),
                       "JPEG image of %llu x %llu x %d samples is too large", static_cast<unsigned long long>(width),
                       static_cast<unsigned long long>(height), d.cinfo.num_components);
    }
    if (!GuardedStart(d)) KZR_DCT_FAIL("Initialize");
    const UInt64 row = UInt64{d.cinfo.output_width} * static_cast<UInt64>(d.cinfo.output_components);
    m_buf = std::make_unique<unsigned char[]>(row);
    SetExternalBuffer(m_buf.get(), row, 0);
    ResetBuffer();
    m_initialized = true;
}

int DCTDecode::GetNumComponents() {
    Initialize();
    return m_decoder->cinfo.output_components;
}

UInt32 DCTDecode::GetWidth() {
    Initialize();
    return m_decoder->cinfo.output_width;
}

UInt32 DCTDecode::GetHeight() {
    Initialize();
    return m_decoder->cinfo.output_height;
}

UInt64 DCTDecode::Process() {
    if (m_finished) return 0;
    Initialize();
    Decoder& d = *m_decoder;
    if (d.cinfo.output_scanline < d.cinfo.output_height) {
        if (!GuardedReadRow(d, mp_buf_begin)) KZR_DCT_FAIL("Process");
        return m_buf_size;
    }
    m_finished = true;
    if (!GuardedFinish(d)) KZR_DCT_FAIL("Process");
    if (d.ran_dry) KZR_WARN("false", "Premature end of JPEG data");
    return 0;
}

}  // namespace kzr::Filters
