#pragma once
// The predictor functions that may follow Flate or LZW compression:
// PNGPredictorDecode undoes the PNG row filters (each row led by its filter
// type byte), TIFFPredictorDecode undoes horizontal differencing, and
// PNGPredictorEncode applies one fixed PNG row filter.
//
// Columns, Colors and BitsPerComponent come from the stream's parameters and
// are checked by the constructors: a negative value, more than
// kMaxPredictorColors components, more than kMaxPredictorBitsPerComponent bits
// or a row above kMaxPredictorRowBytes (FilterLimits.h) throws before anything
// is allocated. A zero gives an empty row and so an empty stream. Damaged
// data never throws: a short last row is delivered as far as it goes.
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"

namespace kzr::Filters {

class PNGPredictorDecode : public BufFilter {
public:
    PNGPredictorDecode(FilterPtr source, int columns, int colors, int bits_per_component, UInt64 buf_size);

    const char* GetName() const override { return "PNGPredictorDecode"; }
    void AttachFilter(FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

private:
    void DecodeRow(int tag, UInt64 n);

    UInt64 m_pixel_bytes;
    UInt64 m_row_bytes;
    AlignedBuffer<16> m_rows;  // two rows
    unsigned char* mp_cur_row;
    unsigned char* mp_prev_row;
    unsigned char* mp_pending = nullptr;
    unsigned char* mp_pending_end = nullptr;
    bool m_end = false;
    FilterReader m_reader;
};

class TIFFPredictorDecode : public BufFilter {
public:
    // The buffer is exactly one row.
    TIFFPredictorDecode(FilterPtr source, int columns, int colors, int bits_per_component);

    const char* GetName() const override { return "TIFFPredictorDecode"; }
    void AttachFilter(FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

private:
    void DecodeRow();

    int m_columns;
    int m_colors;
    int m_bits_per_component;
    UInt64 m_row_bytes;
    FilterReader m_reader;
    std::vector<UInt32> m_sums;
    bool m_end = false;
};

class PNGPredictorEncode : public BufFilter {
public:
    // row_filter: the PNG filter type (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth)
    // written before and applied to every row.
    PNGPredictorEncode(FilterPtr sink, int columns, int row_filter, int colors, int bits_per_component,
                       UInt64 buf_size);

    const char* GetName() const override { return "PNGPredictorEncode"; }
    void AttachFilter(FilterPtr filter) override;
    // Writes every complete row; bytes short of a whole row stay behind and
    // are never written.
    void Flush() override;
    unsigned char* Begin() override;
    UInt64 Size() override;
    UInt64 Process() override;

private:
    void EncodeRow();

    UInt64 m_pixel_bytes;
    UInt64 m_row_bytes;
    AlignedBuffer<16> m_rows;  // two rows
    unsigned char* mp_cur_row;
    unsigned char* mp_other_row;
    unsigned char m_row_filter;
    FilterWriter m_writer;
};

}  // namespace kzr::Filters
