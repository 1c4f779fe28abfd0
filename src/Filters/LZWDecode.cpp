#include "Filters/LZWDecode.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"

namespace kzr::Filters {

LZWDecode::LZWDecode(FilterPtr source, int early_change, UInt64 buf_size)
    : BufFilter(std::move(source), buf_size), m_early_change(early_change), m_reader(m_attached_filter.get()) {
    for (int i = 0; i < 256; ++i) m_table[i] = {1, -1, static_cast<unsigned char>(i)};
    for (int i = 256; i < kTableSize; ++i) m_table[i] = {0, -1, 0};
}

void LZWDecode::AttachFilter(FilterPtr filter) {
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void LZWDecode::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

void LZWDecode::ResetTable() {
    m_sequence_length = 0;
    m_sequence_index = 0;
    m_next_code = kFirstCode;
    m_code_width = 9;
    m_first_code = true;
}

int LZWDecode::ReadCode() {
    while (m_input_bit_count < m_code_width) {
        const int byte = m_reader.Get();
        if (byte < 0) return -1;  // a partial code at the end is dropped
        m_input_bits = (m_input_bits << 8) | static_cast<UInt32>(byte);
        m_input_bit_count += 8;
    }
    m_input_bit_count -= m_code_width;
    const int code = static_cast<int>((m_input_bits >> m_input_bit_count) & ((1u << m_code_width) - 1));
    m_input_bits &= (1u << m_input_bit_count) - 1;
    return code;
}

bool LZWDecode::DecodeNextCode() {
    if (m_end) return false;
    int code;
    for (;;) {
        code = ReadCode();
        if (code < 0 || code == 257) {
            m_end = true;
            return false;
        }
        if (code != 256) break;
        ResetTable();
    }
    if (m_next_code >= kTableSize) {
        KZR_WARN("false", "Unexpected clear-table code encountered in LZW stream");
        ResetTable();
    }

    const int previous_length = m_sequence_length;
    if (code < 256) {
        m_sequence[0] = static_cast<unsigned char>(code);
        m_sequence_length = 1;
    } else if (code < m_next_code) {
        // Entries 256 and 257 name no string; a defined entry's chain ends
        // in a single byte after exactly its length minus one steps.
        const int length = m_table[code].length;
        if (length <= 0) {
            KZR_WARN("false", "Unexpected code encountered in LZW stream");
            m_end = true;
            return false;
        }
        int c = code;
        for (int i = length - 1; i > 0; --i) {
            m_sequence[i] = m_table[c].last;
            c = m_table[c].prefix;
        }
        m_sequence[0] = static_cast<unsigned char>(c);
        m_sequence_length = length;
    } else if (code == m_next_code && !m_first_code && previous_length > 0) {
        // The string being defined: the previous one and its own first byte.
        // The sequence still holds the previous string.
        m_sequence[previous_length] = m_sequence[0];
        m_sequence_length = previous_length + 1;
    } else {
        // Beyond the table, or the string being defined with no previous one
        // to build it from (the first code after a clear).
        KZR_WARN("false", "Unexpected code encountered in LZW stream");
        m_end = true;
        return false;
    }

    if (m_first_code) {
        m_first_code = false;
    } else {
        m_table[m_next_code] = {previous_length + 1, m_previous_code, m_sequence[0]};
        ++m_next_code;
        // 64-bit so that no EarlyChange value can overflow the sum.
        const Int64 reach = Int64{m_next_code} + m_early_change;
        if (reach == 512) {
            m_code_width = 10;
        } else if (reach == 1024) {
            m_code_width = 11;
        } else if (reach == 2048) {
            m_code_width = 12;
        }
    }
    m_previous_code = code;
    m_sequence_index = 0;
    return true;
}

UInt64 LZWDecode::Process() {
    if (m_end) return 0;
    unsigned char* out = mp_buf_begin;
    while (out != mp_buf_end) {
        if (m_sequence_index == m_sequence_length) {
            if (!DecodeNextCode()) break;
        }
        const UInt64 n = std::min<UInt64>(m_sequence_length - m_sequence_index, mp_buf_end - out);
        std::memcpy(out, m_sequence + m_sequence_index, n);
        out += n;
        m_sequence_index += static_cast<int>(n);
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace kzr::Filters
