/*
 * Pairs hexadecimal digits from the attached source into bytes: Process asks NextDigit for two
 * digits at a time, and a result of -1 ends the data for good through m_end.
 */
#include "Filters/ASCIIHexDecode.h"

namespace kzr::Filters {

// The reader is given m_attached_filter because source has already been moved from.
ASCIIHexDecode::ASCIIHexDecode(FilterPtr source, UInt64 buf_size)
    : BufFilter(std::move(source), buf_size), m_reader(m_attached_filter.get()) {}

void ASCIIHexDecode::AttachFilter(FilterPtr filter) {
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void ASCIIHexDecode::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

int ASCIIHexDecode::NextDigit() {
    for (;;) {
        const int c = m_reader.Get();
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        // BS, HT, LF, VT, FF, CR and SP; NUL is not white space here.
        if ((c >= 8 && c <= 13) || c == ' ') continue;
        return -1;
    }
}

UInt64 ASCIIHexDecode::Process() {
    if (m_end) return 0;
    unsigned char* out = mp_buf_begin;
    while (out != mp_buf_end) {
        const int high = NextDigit();
        if (high < 0) {
            // Get has already consumed the character that ended the data, so without this flag a
            // later call would read on behind it.
            m_end = true;
            break;
        }
        const int low = NextDigit();
        // A lone last digit 4 gives 0x40.
        if (low < 0) {
            *out++ = static_cast<unsigned char>(high << 4);
            m_end = true;
            break;
        }
        *out++ = static_cast<unsigned char>(high << 4 | low);
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace kzr::Filters
