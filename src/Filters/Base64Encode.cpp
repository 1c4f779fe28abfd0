/*
 * Encodes the bytes collected in the filter's buffer as Base64 text and passes it to the sink
 * through m_writer. Process cuts a buffer into groups of three bytes, first completing the group
 * begun in m_carried, and puts the remainder there for the next call. Flush writes what is left,
 * padded, and sets m_finished.
 */
#include "Filters/Base64Encode.h"

#include <cstring>

#include "Common/Base64.h"
#include "Common/Exception.h"

namespace kzr::Filters {
namespace {

const char* const kAlphabet = kBase64Alphabet;

}  // namespace

Base64Encode::Base64Encode(FilterPtr sink, int line_length, UInt64 buf_size)
    : BufFilter(std::move(sink), buf_size, false),
      m_writer(m_attached_filter.get()),
      m_line_length(line_length),
      m_line_breaks(line_length >= 0) {
    KZR_VERIFY(buf_size >= 3, "Base64Encode needs a buffer of at least 3 bytes, not %llu",
               static_cast<unsigned long long>(buf_size));
}

void Base64Encode::AttachFilter(FilterPtr filter) {
    m_writer.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

// count is 1 to 3; absent bytes are not read and show as "=". The two bytes 4D 61 give the indices
// 19, 22 and 4, hence "TWE=".
void Base64Encode::WriteGroup(const unsigned char* bytes, int count) {
    const unsigned v = (unsigned{bytes[0]} << 16) | (count > 1 ? unsigned{bytes[1]} << 8 : 0u) |
                       (count > 2 ? unsigned{bytes[2]} : 0u);
    const char quad[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63],
                          count > 1 ? kAlphabet[(v >> 6) & 63] : '=', count > 2 ? kAlphabet[v & 63] : '='};
    m_writer.WriteBuffer(quad, 4);
}

// The count moves in fours, so a line length of 10 breaks after 12 characters at the earliest.
void Base64Encode::EndOfGroup(bool more_follow) {
    if (!m_line_breaks) return;
    m_line_count += 4;
    // After a carried group the break waits until bytes of this buffer follow.
    if (m_line_count >= m_line_length && more_follow) {
        m_writer.WriteUChar('\n');
        m_line_count = 0;
    }
}

UInt64 Base64Encode::Process() {
    if (m_finished) {
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    const unsigned char* p = mp_buf_begin;
    const UInt64 n = static_cast<UInt64>(mp_begin - mp_buf_begin);
    const UInt64 c = static_cast<UInt64>(m_carried_count);
    UInt64 new_carried;
    // Four bytes with none carried leave 1 over; four with 2 carried make two whole groups and
    // leave 0. Fewer than 4 in all are written out, padded if needed, except 1 or 2 bytes with
    // none carried, which wait.
    if (n + c >= 4) {
        new_carried = (n + c) % 3;
    } else if (n > 2 || c > 0) {
        new_carried = 0;
    } else {
        new_carried = n;
    }
    UInt64 used = 0;
    if (c > 0) {
        const UInt64 take = n < 3 - c ? n : 3 - c;
        std::memcpy(m_carried + c, p, take);
        used = take;
        WriteGroup(m_carried, static_cast<int>(c + take));
        EndOfGroup(used < n - new_carried);
    }
    const UInt64 end = n - new_carried;
    while (used < end) {
        const UInt64 count = end - used < 3 ? end - used : 3;
        WriteGroup(p + used, static_cast<int>(count));
        used += count;
        EndOfGroup(true);
    }
    m_carried_count = static_cast<int>(new_carried);
    std::memset(m_carried, 0, sizeof m_carried);
    std::memcpy(m_carried, p + end, new_carried);
    mp_begin = mp_buf_begin;
    return m_buf_size;
}

void Base64Encode::Flush() {
    if (!m_finished) {
        if (mp_begin != mp_buf_begin) {
            Process();
            mp_begin = mp_buf_begin;
        }
        // Bytes may still be carried after the call above; with the buffer now empty, this one
        // writes them as the padded last group.
        if (m_carried_count > 0) Process();
        m_finished = true;
    }
    m_size = m_buf_size;
    mp_begin = mp_buf_begin;
    m_writer.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

}  // namespace kzr::Filters
