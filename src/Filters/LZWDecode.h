#pragma once
// LZWDecode: variable-width LZW codes of 9 to 12 bits, most significant bit
// first, with the clear-table code 256 and the end-of-data code 257.
// early_change 1 widens the codes one code before the table needs it (the
// usual choice), 0 exactly when it does.
//
// Damaged data never throws: a code that names no string yet ends the stream
// with a warning report, keeping everything decoded before it; a full table
// without a clear code is cleared (with a warning report) and decoding goes
// on. The table lives in the filter; decoding allocates nothing.
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

class LZWDecode : public BufFilter {
public:
    LZWDecode(FilterPtr source, int early_change, UInt64 buf_size);

    const char* GetName() const override { return "LZWDecode"; }
    void AttachFilter(FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

private:
    static constexpr int kTableSize = 4097;
    static constexpr int kFirstCode = 258;

    struct Entry {
        int length;
        int prefix;
        unsigned char last;
    };

    // Fills the sequence with the string of the next code; false at the end.
    bool DecodeNextCode();
    // The next code of the current width, or -1 when the source ends.
    int ReadCode();
    void ResetTable();

    UInt32 m_input_bits = 0;
    int m_input_bit_count = 0;
    Entry m_table[kTableSize];
    int m_next_code = kFirstCode;
    int m_code_width = 9;
    int m_previous_code = 0;
    unsigned char m_sequence[4096];
    int m_sequence_length = 0;
    int m_sequence_index = 0;
    bool m_first_code = true;
    bool m_end = false;
    int m_early_change;
    FilterReader m_reader;
};

}  // namespace kzr::Filters
