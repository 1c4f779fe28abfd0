/*
 * Expands run-length data, pulled byte by byte through a FilterReader, into the output window that
 * BufFilter provides. A run can be longer than the room left in the window, so its state stays in
 * members and the next Process call resumes it.
 */
#include "Filters/RunLengthDecode.h"

#include <algorithm>
#include <cstring>

namespace kzr::Filters {

RunLengthDecode::RunLengthDecode(FilterPtr source, UInt64 buf_size)
    : BufFilter(std::move(source), buf_size), m_reader(m_attached_filter.get()) {}

void RunLengthDecode::AttachFilter(FilterPtr filter) {
    // The reader takes a raw pointer, so it must be set before the move below leaves `filter`
    // null.
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void RunLengthDecode::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

UInt64 RunLengthDecode::Process() {
    if (m_end) return 0;
    unsigned char* out = mp_buf_begin;
    while (out != mp_buf_end) {
        if (m_remaining == 0) {
            const int length = m_reader.Get();
            if (length < 0 || length == 128) {
                m_end = true;
                break;
            }
            if (length < 128) {
                m_repeat = false;
                m_remaining = static_cast<unsigned>(length) + 1;
            } else {
                m_repeat = true;
                // Lengths 129 to 255 give runs of 128 down to 2 bytes; 255 gives 257 - 255 = 2.
                m_remaining = 257u - static_cast<unsigned>(length);
                const int byte = m_reader.Get();
                m_run_byte = static_cast<unsigned char>(byte < 0 ? 255 : byte);
            }
        }
        if (m_repeat) {
            // Capped by the room left; the rest of the run waits for the next call.
            const unsigned n = static_cast<unsigned>(std::min<UInt64>(m_remaining, mp_buf_end - out));
            std::memset(out, m_run_byte, n);
            out += n;
            m_remaining -= n;
        } else {
            const int byte = m_reader.Get();
            *out++ = static_cast<unsigned char>(byte < 0 ? 255 : byte);
            --m_remaining;
        }
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace kzr::Filters
