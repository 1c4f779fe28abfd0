/*
 * Turns base-85 text from the attached source into bytes, four for each full group of five digits.
 * Process fills the output buffer from the small group buffer m_bytes, and NextGroup refills that
 * once it has been handed out. The group state lives in members, so a group cut by the end of one
 * output buffer goes on in the next call.
 */
#include "Filters/ASCII85Decode.h"

#include "Common/Exception.h"

namespace kzr::Filters {
namespace {

bool IsWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

}  // namespace

ASCII85Decode::ASCII85Decode(FilterPtr source, UInt64 buf_size)
    : BufFilter(std::move(source), buf_size), m_reader(m_attached_filter.get()) {}

void ASCII85Decode::AttachFilter(FilterPtr filter) {
    // The raw pointer is taken before the move below leaves filter empty.
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void ASCII85Decode::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

FilterPtr ASCII85Decode::CreateInputIterator() {
    FilterPtr source;
    if (m_attached_filter) {
        source = m_attached_filter->CreateInputIterator();
        if (source && source->CanSeek()) source->Seek(m_attached_filter->Tell(), e_begin);
    }
    return FilterPtr(new ASCII85Decode(std::move(source), m_buf_size));
}

int ASCII85Decode::NextNonWhite() {
    for (;;) {
        const int c = m_reader.Get();
        if (c < 0 || !IsWhite(c)) return c;
    }
}

void ASCII85Decode::ConsumeEndMarker() {
    if (m_reader.Peek() == '>') {
        m_reader.Get();
    } else {
        KZR_WARN("false", "a85 bad EOD");
    }
}

bool ASCII85Decode::NextGroup() {
    m_group_index = 0;
    m_group_length = 0;
    const int first = NextNonWhite();
    if (first == 'z') {
        m_bytes[0] = m_bytes[1] = m_bytes[2] = m_bytes[3] = 0;
        m_group_length = 4;
        return true;
    }
    if (first == '~' || first < 0) {
        m_end = true;
        ConsumeEndMarker();
        return false;
    }
    // Unsigned arithmetic wraps for digits above "s5" and for characters
    // below "!", as the format leaves them undefined.
    UInt32 value = static_cast<UInt32>(first - 33);
    int digits = 1;
    // At the first place of a group z stands for four zero bytes; in here it counts as digit 89.
    while (digits < 5) {
        const int c = NextNonWhite();
        if (c == '~' || c < 0) {
            m_end = true;
            ConsumeEndMarker();
            break;
        }
        value = value * 85 + static_cast<UInt32>(c - 33);
        ++digits;
    }
    // A final group of n digits yields n - 1 bytes. For "5l" (digits 20 and 75) the value is 1775,
    // three "u" digits make it 1090685999, and its top byte 0x41 is the one kept; filling with
    // zeros would give 0x40.
    const int length = digits - 1;
    // The missing digits of a final group count as "u", the highest digit.
    for (int i = digits; i < 5; ++i) value = value * 85 + 84;
    for (int i = 0; i < 4; ++i) m_bytes[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    m_group_length = digits == 5 ? 4 : length;
    return true;
}

UInt64 ASCII85Decode::Process() {
    unsigned char* out = mp_buf_begin;
    while (out != mp_buf_end) {
        if (m_group_index == m_group_length) {
            // A lone final digit makes a group of length 0, so the loop comes back here and stops
            // on m_end.
            if (m_end || !NextGroup()) break;
            continue;
        }
        *out++ = m_bytes[m_group_index++];
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace kzr::Filters
