#pragma once
// CCITTFaxDecode: bitonal rows coded by ITU-T T.4 (Group 3, one- and
// two-dimensional) and T.6 (Group 4) into rows of one bit per pixel, first
// pixel in the most significant bit, one row per window of
// (columns + 7) / 8 bytes. Without black_is_1 a 0 bit is black.
//
// The parameters are those of the PDF decode parameters, defaulted by the
// caller (K 0, EndOfLine false, EncodedByteAlign false, Columns 1728, Rows 0,
// EndOfBlock true, BlackIs1 false, DamagedRowsBeforeError 0). Columns must
// lie in 1..kMaxCCITTColumns (Filters/FilterLimits.h), else the constructor
// throws; a negative Rows counts as 0 (not given).
//
// Damaged data does not throw: a bad code makes the warning report
// "CCITTFaxDecode::Unexpected", the row is completed with white and
// delivered, and decoding stops once more rows were damaged than
// damaged_rows_limit allows (Group 3 resynchronises on the next EOL). Data
// that ends early finishes its row with white; with Rows known, the last row
// is repeated up to Rows rows. Only impossible two-dimensional geometry
// throws "Bad stream", after which the filter is unusable.
#include <memory>
#include <vector>

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

class CCITTFaxDecode : public BufFilter {
public:
    CCITTFaxDecode(FilterPtr source, int k, bool end_of_line, bool byte_align, int columns, int rows,
                   bool end_of_block, bool black_is_1, int damaged_rows_limit);

    const char* GetName() const override { return "CCITTFaxDecode"; }
    void AttachFilter(FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

    // The damaged-row step: warning report, count the row, end when past the limit.
    void Unexpected();

private:
    // Bits of the source, most significant first. Fill answers false when
    // fewer than n bits are left; Peek pads missing bits with 0.
    bool Fill(int n);
    UInt32 Peek(int n) const;
    void Drop(int n) { m_bit_count -= n; }
    bool AtEOL();
    // The rest of the data is at most the zero padding of its last byte.
    bool OnlyPaddingLeft();
    // One run (make-up codes then a terminating code), or kBadCode / kEndOfData.
    int ReadRun(bool white);
    int ReadMode();
    // Decode one row into m_cur as change positions; false when damaged.
    bool DecodeRow1D();
    bool DecodeRow2D();
    void FinishRow();
    void SkipToEOL();
    void DrawRow();

    int m_k;
    bool m_end_of_line;
    bool m_byte_align;
    int m_columns;
    int m_rows;
    bool m_end_of_block;
    bool m_black_is_1;
    int m_damaged_limit;
    int m_damaged = 0;
    bool m_end = false;
    bool m_source_end = false;
    FilterReader m_reader;
    int m_bit_count = 0;
    UInt32 m_bits = 0;
    // The rows as the positions where the colour changes, white first: the
    // reference row (ended by two entries of Columns) and the row decoded.
    std::vector<int> m_ref;
    std::vector<int> m_cur;
    bool m_two_d;
    int m_row = 0;
    std::unique_ptr<unsigned char[]> m_row_buf;
};

}  // namespace kzr::Filters
