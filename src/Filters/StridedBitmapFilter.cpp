/*
 * Serves the rows of a bitmap as input windows and builds chains of half-size image levels in
 * buffers the caller supplies. A reader asks Size() for the bytes left in the current row; once
 * they are used up, Size() moves on through the virtual Process(), which lets the
 * channel-selecting filter fill its row buffer at that moment. Both filters share the base class's
 * row number and consumed count, from which Count() derives the position. The level builder wraps
 * each finished level in the plain row filter and uses it as the source of the next level.
 */
#include "Filters/StridedBitmapFilter.h"

#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterLimits.h"
#include "Filters/FilterReader.h"
#include "Filters/ImageHalfDownsample.h"

namespace kzr::Filters {

// The const is cast away because Begin() returns a mutable pointer; the filter itself does not
// write through it.
StridedExtBufFilter::StridedExtBufFilter(const unsigned char* data, UInt64 stride, Int64 row_length,
                                         UInt32 rows) noexcept
    : mp_data(const_cast<unsigned char*>(data)), m_stride(stride), m_row_length(row_length), m_rows(rows) {}

unsigned char* StridedExtBufFilter::Begin() { return mp_data + m_row * m_stride + m_consumed; }

// Changes state when the current row is used up, so Begin() must be called after it, not before.
// With rows of 10 bytes and all 10 of row 0 consumed, it steps to row 1 and returns 10.
UInt64 StridedExtBufFilter::Size() {
    if (m_row >= m_rows) return 0;
    if (m_row_length - m_consumed > 0 && mp_data) return static_cast<UInt64>(m_row_length - m_consumed);
    return Process();
}

UInt64 StridedExtBufFilter::Count() {
    return m_count_offset + static_cast<UInt64>(m_consumed) + UInt64{m_row} * static_cast<UInt64>(m_row_length);
}

// Stores only the difference from the bytes passed so far, in unsigned arithmetic that may wrap.
// With rows of 10 bytes, in row 2 with 3 consumed, the position is 23; SetCount(5) stores 5 - 23
// modulo 2^64, so Count() gives 5 now and 9 four bytes later.
UInt64 StridedExtBufFilter::SetCount(UInt64 new_count) {
    m_count_offset = new_count - (static_cast<UInt64>(m_consumed) + UInt64{m_row} * static_cast<UInt64>(m_row_length));
    return new_count;
}

// Drops whatever is unread in the current row; Count() then includes the dropped bytes, because it
// multiplies whole rows.
UInt64 StridedExtBufFilter::Process() {
    m_consumed = 0;
    ++m_row;
    if (m_row < m_rows) return static_cast<UInt64>(m_row_length);
    // Holding the row at m_rows keeps Count() steady and stops the row number from growing on
    // repeated calls at the end.
    m_row = m_rows;
    return 0;
}

// The offset stored by SetCount() survives, so Count() returns to that offset.
void StridedExtBufFilter::Reset() {
    m_consumed = 0;
    m_row = 0;
}

namespace {

// The longest channel list (the capacity of the toolkit's aligned buffer in
// 32-bit entries).
constexpr UInt32 kMaxChannelListEntries = 1073740800;

// Turns any other depth, such as 12, into -16, which ReadRow() refuses; the failure thus comes
// when a row is loaded, not here.
Int32 NormalisedBits(Int32 bits) {
    switch (bits) {
    case 0: case 1: case 2: case 4: case 8: case 16: return bits;
    default: return -16;
    }
}

// (width x bits x channels + 7) / 8, in 64 bits and within the row limit, so
// that the buffer always holds what ReadRow writes.
UInt64 SelectedRowBytes(const SourceBitmap& bitmap, UInt64 channels) {
    // A depth below 0 counts as 0 bits and gives an empty row. Ten pixels of 8 bits with 3
    // channels give (240 + 7) / 8 = 30 bytes.
    const UInt64 bits = bitmap.bits_per_sample > 0 ? static_cast<UInt64>(bitmap.bits_per_sample) : 0;
    const UInt64 width = bitmap.width;
    KZR_VERIFY(channels <= kMaxImageRowBytes && bits <= 64, "Channel-selected row is over the limit");
    const UInt64 row = (width * bits * channels + 7) / 8;
    KZR_VERIFY(row <= kMaxImageRowBytes, "Channel-selected row of %llu bytes is over the limit of %llu bytes",
               static_cast<unsigned long long>(row), static_cast<unsigned long long>(kMaxImageRowBytes));
    return row;
}

std::vector<Int32> CopyChannels(const UInt32* channels, UInt32 count) {
    if (count > kMaxChannelListEntries) {
        Common::Report<Common::BadAllocException>(KZR_SITE("false", "ChannelSelectedBitmapFilter"),
                                                  "new_size is over the maximum capacity of AlignedBuffer.");
    }
    std::vector<Int32> out(count);
    // The cast is what makes negative indices possible: 0xFFFFFFFF becomes -1, which ReadRow()
    // writes as a zero sample.
    for (UInt32 i = 0; i < count; ++i) out[i] = static_cast<Int32>(channels[i]);
    return out;
}

}  // namespace

ChannelSelectedBitmapFilter::ChannelSelectedBitmapFilter(const SourceBitmap& bitmap, const UInt32* channels,
                                                         UInt32 channel_count)
    : ChannelSelectedBitmapFilter(bitmap, CopyChannels(channels, channel_count)) {}

// The base starts with a stride and row length of 0 because the row size is known only after
// SelectedRowBytes() has checked it. Loading row 0 here lets Begin() work before any Process(),
// and means that an unsupported depth already throws from the constructor when the bitmap has
// rows.
ChannelSelectedBitmapFilter::ChannelSelectedBitmapFilter(const SourceBitmap& bitmap, std::vector<Int32> channels)
    : StridedExtBufFilter(bitmap.data, 0, 0, bitmap.height),
      m_original_bitmap(bitmap),
      m_channels(std::move(channels)) {
    const UInt64 row = SelectedRowBytes(bitmap, m_channels.size());
    m_stride = row;
    m_row_length = static_cast<Int64>(row);
    m_given_bits = bitmap.bits_per_sample;
    m_original_bitmap.bits_per_sample = NormalisedBits(bitmap.bits_per_sample);
    // An index past the pixel would read the next pixel, or past the bitmap
    // on the last one.
    for (const Int32 k : m_channels) {
        KZR_VERIFY(k < 0 || static_cast<UInt32>(k) < bitmap.samples_per_pixel,
                   "Channel %d is not a sample of a %u-sample pixel", static_cast<int>(k),
                   static_cast<unsigned>(bitmap.samples_per_pixel));
    }
    m_row_buffer.assign(static_cast<std::size_t>(row), 0);
    if (m_original_bitmap.height > 0) LoadRow(0);
}

FilterPtr ChannelSelectedBitmapFilter::CreateInputIterator() {
    SourceBitmap bitmap = m_original_bitmap;
    // The row is sized from the depth as given, so the normalised one could give the new filter a
    // different row length.
    bitmap.bits_per_sample = m_given_bits;
    return FilterPtr(new ChannelSelectedBitmapFilter(bitmap, m_channels));
}

void ChannelSelectedBitmapFilter::LoadRow(UInt32 r) {
    ReadRow(r);
    // Set only after ReadRow() returns, so a row that failed to load is not recorded as cached.
    m_cached_row = static_cast<Int32>(r);
    mp_data = m_row_buffer.data();
}

UInt64 ChannelSelectedBitmapFilter::Process() {
    // The base advances m_row first; the code below then brings the buffer into line with the new
    // row.
    const UInt64 result = StridedExtBufFilter::Process();
    if (m_cached_row < 0 || static_cast<UInt32>(m_cached_row) != m_row) {
        if (m_row >= m_original_bitmap.height) {
            std::memset(m_row_buffer.data(), 0, m_row_buffer.size());
        } else {
            LoadRow(m_row);
        }
    }
    return result;
}

void ChannelSelectedBitmapFilter::Reset() {
    StridedExtBufFilter::Reset();
    if (m_cached_row != 0 && m_original_bitmap.height > 0) LoadRow(0);
}

void ChannelSelectedBitmapFilter::ReadRow(UInt32 r) {
    const SourceBitmap& b = m_original_bitmap;
    const Int32 bits = b.bits_per_sample;
    if (bits != 8 && bits != 16) {
        Common::ReportText(KZR_SITE("m_original_bitmap.BPC() == 16 || m_original_bitmap.BPC() == 8", "ReadRow"),
                           "Unsupported bits per pixel in ChannelSelectedBitmapFilter");
    }
    const unsigned char* src = b.data + UInt64{r} * b.stride;
    unsigned char* dst = m_row_buffer.data();
    const UInt64 spp = b.samples_per_pixel;
    // Gives the same bytes as the general loop below: a pixel 10, 20, 30, 40 becomes 30, 20, 10.
    if (bits == 8 && spp == 4 && m_channels == std::vector<Int32>{2, 1, 0}) {
        // Blue-green-red-alpha rows to red-green-blue, the common case.
        for (UInt32 x = 0; x < b.width; ++x, src += 4, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        return;
    }
    const UInt64 sample_bytes = bits / 8;
    for (UInt32 x = 0; x < b.width; ++x) {
        // For 16-bit samples, 4 per pixel, pixel 2 starts at byte 2 x 4 x 2 = 16 and its channel 1
        // at byte 18. Samples are copied as bytes, so their byte order is kept.
        const unsigned char* pixel = src + UInt64{x} * spp * sample_bytes;
        for (const Int32 k : m_channels) {
            if (k < 0) {
                std::memset(dst, 0, sample_bytes);
            } else {
                std::memcpy(dst, pixel + static_cast<UInt64>(k) * sample_bytes, sample_bytes);
            }
            dst += sample_bytes;
        }
    }
}

// Rounding up keeps a nonzero side from reaching 0: a width of 5 gives 3 at level 1 and 2 at level
// 2. With 3 components, level 1 has rows of 9 bytes and a stride of 16. The sums are done in 64
// bits so that adding scale - 1 cannot wrap.
HalfSizeLevel GetHalfSizeLevel(UInt32 width, UInt32 height, int components, bool one_bit, int level) {
    KZR_VERIFY(level >= 0 && level < 32 && components > 0, "Invalid half-size level %d of %d components", level,
               components);
    HalfSizeLevel l;
    const UInt64 scale = UInt64{1} << level;
    l.width = static_cast<UInt32>((UInt64{width} + scale - 1) / scale);
    l.rows = static_cast<UInt32>((UInt64{height} + scale - 1) / scale);
    if (level == 0 && one_bit) {
        l.row_bytes = (UInt64{width} + 7) / 8;
    } else {
        l.row_bytes = UInt64{l.width} * static_cast<UInt64>(components);
    }
    KZR_VERIFY(l.row_bytes <= kMaxImageRowBytes, "Image row of %llu bytes is over the limit of %llu bytes",
               static_cast<unsigned long long>(l.row_bytes), static_cast<unsigned long long>(kMaxImageRowBytes));
    l.stride = (l.row_bytes + 15) / 16 * 16;
    return l;
}

void BuildHalfSizeLevels(UInt32 width, UInt32 height, int components, bool one_bit, FilterPtr& input, int first,
                         int last, unsigned char* const* level_buffers) {
    // Describes the full image even when first is above 0, because that is what `input` still
    // delivers.
    HalfSizeLevel previous{width, height, GetHalfSizeLevel(width, height, components, one_bit, 0).row_bytes, 0};
    for (int i = first; i <= last; ++i) {
        const HalfSizeLevel level = GetHalfSizeLevel(width, height, components, one_bit, i);
        if (i > 0) {
            // True when this level is one halving away from its source. The grayscale filter takes
            // no level count, so it serves only this case; with first = 2, level 2 goes through
            // the general filter with a count of 2, and level 3 is a single step.
            const bool single = i > first || (i == first && first == 1);
            if (components == 1 && single) {
                input = std::make_unique<ImageHalfDownsampleGrayscale>(
                    std::move(input), static_cast<int>(previous.width), static_cast<int>(previous.rows),
                    static_cast<int>(previous.width));
            } else {
                input = std::make_unique<ImageHalfDownsample>(
                    std::move(input), components, static_cast<int>(previous.width), static_cast<int>(previous.rows),
                    static_cast<int>(previous.row_bytes), i == first ? i : 1);
            }
        }
        unsigned char* buffer = level_buffers[i - first];
        FilterReader reader(input.get());
        for (UInt32 k = 0; k < level.rows; ++k) {
            unsigned char* row = buffer + UInt64{k} * level.stride;
            const UInt64 got = reader.Read(row, level.row_bytes);
            if (got < level.row_bytes) {
                // Fills to the end of the level, row padding included. With 4 rows of stride 16, a
                // source ending 5 bytes into row 1 leaves 64 - 21 = 43 bytes to fill.
                std::memset(row + got, 0xFF, static_cast<std::size_t>(UInt64{level.rows} * level.stride -
                                                                      (UInt64{k} * level.stride + got)));
                break;
            }
        }
        // Must precede the assignment to `input`, which destroys the filter the reader points to.
        reader.Commit();
        // The next level reads straight from this buffer, so the buffer must stay alive and
        // unchanged as long as `input` is in use.
        input = std::make_unique<StridedExtBufFilter>(buffer, level.stride, static_cast<Int64>(level.row_bytes),
                                                      level.rows);
        previous = level;
    }
}

}  // namespace kzr::Filters
