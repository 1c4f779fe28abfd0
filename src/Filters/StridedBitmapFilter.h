#pragma once
// Input filters over bitmaps in memory.
//
// StridedExtBufFilter serves the rows of a bitmap whose rows lie `stride`
// bytes apart, one row per window and without the gaps, in place: it never
// copies and never frees the bitmap, which must outlive it.
//
// ChannelSelectedBitmapFilter serves, for every pixel of an 8- or 16-bit
// bitmap, only the samples named in a channel list, in list order (a negative
// index gives a sample of 0; an index past the pixel is refused). It copies one row at a time into its own
// buffer; other bit depths fail with "Unsupported bits per pixel in
// ChannelSelectedBitmapFilter" when a row is read. The row is checked against
// kMaxImageRowBytes before its buffer is allocated.
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

class StridedExtBufFilter : public Filter {
public:
    StridedExtBufFilter(const unsigned char* data, UInt64 stride, Int64 row_length, UInt32 rows) noexcept;

    const char* GetName() const override { return "StrideExtBufFilter"; }
    unsigned char* Begin() override;
    UInt64 Size() override;
    void Consume(UInt64 n) override { m_consumed += static_cast<Int64>(n); }
    UInt64 Count() override;
    UInt64 SetCount(UInt64 new_count) override;
    void Flush() override {}
    bool IsInputFilter() override { return true; }
    UInt64 Process() override;
    // Back to row 0.
    virtual void Reset();

protected:
    unsigned char* mp_data;
    UInt64 m_stride;
    Int64 m_row_length;
    Int64 m_consumed = 0;
    UInt32 m_row = 0;
    UInt64 m_count_offset = 0;
    UInt32 m_rows;
};

// The source bitmap of a ChannelSelectedBitmapFilter: not owned.
struct SourceBitmap {
    UInt32 height = 0;
    UInt32 width = 0;
    UInt32 samples_per_pixel = 0;
    Int32 bits_per_sample = 0;
    UInt64 stride = 0;  // bytes from one source row to the next
    const unsigned char* data = nullptr;
};

class ChannelSelectedBitmapFilter : public StridedExtBufFilter {
public:
    ChannelSelectedBitmapFilter(const SourceBitmap& bitmap, const UInt32* channels, UInt32 channel_count);

    unsigned char* Begin() override { return m_row_buffer.data() + m_consumed; }
    // A new filter over the same bitmap and channels, at row 0.
    FilterPtr CreateInputIterator() override;
    UInt64 Process() override;
    void Reset() override;

private:
    ChannelSelectedBitmapFilter(const SourceBitmap& bitmap, std::vector<Int32> channels);
    void ReadRow(UInt32 r);
    void LoadRow(UInt32 r);

    SourceBitmap m_original_bitmap;
    Int32 m_given_bits = 0;  // before normalising, for iterators
    Int32 m_cached_row = -1;
    std::vector<Int32> m_channels;
    std::vector<unsigned char> m_row_buffer;
};

// The size of level i of a half-size image chain of a width x height image
// of `components` samples per pixel (one_bit: level 0 holds one bit per
// pixel): width and rows are ceil(size / 2^i); row_bytes is the row read
// (level 0: (width + 7) / 8 for one bit, else width x components); stride is
// row_bytes rounded up to a multiple of 16. A row over kMaxImageRowBytes is
// refused, so rows x stride is what a caller allocates for the level.
struct HalfSizeLevel {
    UInt32 width = 0;
    UInt32 rows = 0;
    UInt64 row_bytes = 0;
    UInt64 stride = 0;
};
HalfSizeLevel GetHalfSizeLevel(UInt32 width, UInt32 height, int components, bool one_bit, int level);

// Builds levels first to last (first <= last; nothing when first > last)
// into the caller's buffers, one per level in order, each of at least
// rows x stride bytes (GetHalfSizeLevel). Level 0 reads `input` as it is; a
// level above 0 reads the level before it (the image for the first level
// built) through a half-size filter. A source that ends early leaves 0xFF in
// the rest of the level. On return `input` is a StridedExtBufFilter over the
// last level; the filters it replaced are destroyed.
void BuildHalfSizeLevels(UInt32 width, UInt32 height, int components, bool one_bit, FilterPtr& input, int first,
                         int last, unsigned char* const* level_buffers);

}  // namespace kzr::Filters
