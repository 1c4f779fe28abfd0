#pragma once
// Filters that reshape an image's decoded samples before conversion or
// export. Both own their source filter.
//
// ImageByteNormalizer: samples of 1, 2, 4, 8 or 16 bits become one byte
// each (scaled to 0-255, or kept raw), row padding dropped; other depths
// yield nothing.
// PDFImageDecode: applies a /Decode array at the samples' own depth, one
// row per Process; without a Decode array it yields nothing.
//
// Data that ends early is an ordinary end: what was decoded is delivered;
// a multi-byte sample cut by the end fails in the bit reader.
#include <vector>

#include "Filters/BitStreamReader.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class ImageByteNormalizer : public Filters::BufFilter {
public:
    ImageByteNormalizer(Filters::FilterPtr source, int width, int components, int bits_per_component, int scale);

    const char* GetName() const override { return "ImageByteNormalizer"; }
    void AttachFilter(Filters::FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

private:
    int m_bpc;
    UInt32 m_samples_per_row;
    UInt32 m_row_pos = 0;
    UInt32 m_last_byte_samples = 0;  // real samples in a row's last byte
    bool m_scale;
    bool m_end = false;
    Filters::FilterReader m_reader;
};

class PDFImageDecode : public Filters::BufFilter {
public:
    // decode: a COS array of at least 2 x components numbers, or null. The
    // row size is checked in 64 bits before the buffer is allocated.
    PDFImageDecode(Filters::FilterPtr source, int width, int components, int bits_per_component,
                   SDF::Obj* decode);

    const char* GetName() const override { return ""; }
    void AttachFilter(Filters::FilterPtr filter) override;
    void Flush() override {}
    UInt64 Process() override;

private:
    int m_bpc;
    UInt32 m_width;
    int m_components;
    UInt32 m_max_value;
    std::vector<double> m_low;
    std::vector<double> m_range;
    bool m_end = false;
    Filters::BitStreamReader m_bits;
};

// The sample chain of an export: sizes and the current head filter.
struct ImageSampleChain {
    int bits_per_component = 0;
    int components = 0;
    int width = 0;
    int row_bytes = 0;
    Filters::FilterPtr filter;
};

// Extends chain.filter for the Decode array (may be null): a Decode array
// of 0s and 1s is applied at the image's own depth; any other value (or a
// set `normalise`) first widens the samples to 8 bits, and `normalise` is
// then set.
void AddImageDecodeFilters(ImageSampleChain& chain, SDF::Obj* decode, bool& normalise);

}  // namespace kzr::PDF
