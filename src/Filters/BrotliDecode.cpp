/*
 * Decompresses a Brotli stream from the attached source into the output buffer. Process offers the
 * source's current window to the decoder until the buffer is full or the stream ends; the decoder
 * keeps its state from one call to the next. A finished, damaged or truncated stream sets m_end,
 * and the bytes decoded up to then are still returned.
 */
#include "Filters/BrotliDecode.h"

#include <brotli/decode.h>

#include "Common/Exception.h"

namespace kzr::Filters {

BrotliDecode::BrotliDecode(FilterPtr source, UInt64 buf_size)
    : BufFilter(std::move(source), buf_size), m_decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
    if (!m_decoder) {
        Common::ReportText<Common::BadAllocException>(KZR_SITE("m_decoder != nullptr", "BrotliDecode"),
                                                      "Bad Allocation");
    }
}

BrotliDecode::~BrotliDecode() { BrotliDecoderDestroyInstance(m_decoder); }

UInt64 BrotliDecode::Process() {
    if (m_end || m_buf_size == 0) return 0;
    unsigned char* out = mp_buf_begin;
    while (out != mp_buf_end) {
        std::size_t available_in = 0;
        const std::uint8_t* next_in = nullptr;
        if (m_attached_filter) {
            available_in = static_cast<std::size_t>(m_attached_filter->Size());
            if (available_in) next_in = m_attached_filter->Begin();
        }
        const std::size_t offered = available_in;
        std::size_t available_out = static_cast<std::size_t>(mp_buf_end - out);
        // Called even when there is no input, because the decoder may still hold output that did
        // not fit before. It advances out itself.
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(m_decoder, &available_in, &next_in, &available_out, &out, nullptr);
        // What the decoder did not take, such as bytes behind the end of the stream, stays in the
        // source.
        if (m_attached_filter) m_attached_filter->Consume(offered - available_in);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            m_end = true;
            break;
        }
        if (result == BROTLI_DECODER_RESULT_ERROR) {
            KZR_WARN("result != brotli::BROTLI_DECODER_RESULT_ERROR", "Brotli error.");
            m_end = true;
            break;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && offered == 0) {
            // The source is exhausted before the stream's end: cut short.
            m_end = true;
            break;
        }
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace kzr::Filters
