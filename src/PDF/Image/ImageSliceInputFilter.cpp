/*
 * Hands the raw rows of a cached image to the slice pipeline through a fixed list of reusable
 * records. The constructor points each record at the plan's buffers and finds out how far the
 * decode filter has already been read, so that whole slices consumed earlier go out marked as
 * skipped. After that each NextSlice call takes a free record, has ReadSlice fill it, and gives
 * the record back itself when nothing comes of it. A slice's first row follows from its number
 * alone, so calls must stay in step with the filter's position. Once m_state leaves e_reading,
 * later calls yield no slice.
 */
#include "PDF/Image/ImageSliceInputFilter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/CachedImage.h"

namespace kzr::PDF::parallel_pipeline {

namespace {

// Slices of more rows than this look at the cancel byte before every row.
constexpr UInt32 kRowCancelThreshold = 128;
constexpr UInt8 kFillAfterError = 0xCF;
constexpr UInt8 kFillAfterShortData = 0xFF;

// Raw rows the stage reads and drops from a restarted decode filter.
void DiscardRows(Filters::Filter& source, UInt64 rows, UInt64 row_bytes) {
    // A short read ends the loop early without an error; the filter then stands before the
    // expected row, and the checks in ReadSlice deal with it.
    Filters::FilterReader reader(&source);
    std::vector<unsigned char> row(row_bytes);
    for (UInt64 r = 0; r < rows; ++r)
        if (reader.Read(row.data(), row_bytes) != row_bytes) break;
    reader.Commit();
}

}  // namespace

// Written by hand because the atomic flag removes the implicit copy, which resizing the vector of
// records needs. The flag is copied relaxed and the record as a whole is not copied atomically, so
// copy only while no other thread uses either record.
ImageSlice& ImageSlice::operator=(const ImageSlice& other) noexcept {
    m_raw = other.m_raw;
    m_converted = other.m_converted;
    mp_image = other.mp_image;
    m_first_row = other.m_first_row;
    m_record_index = other.m_record_index;
    m_slice_number = other.m_slice_number;
    m_in_use.store(other.m_in_use.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_skip = other.m_skip;
    return *this;
}

ImageSliceInputFilter::ImageSliceInputFilter(CachedImage& image, ImageSlicePlan& plan, const UInt8* cancel,
                                             int option)
    : m_image(image),
      m_plan(plan),
      m_tokens(plan.m_tokens),
      m_rows_per_slice(plan.m_rows_per_slice),
      m_slice_count(plan.m_slice_count),
      mp_source(image.m_decode_filter.get()),
      mp_cancel(cancel),
      m_option(option) {
    // Counts below zero become 0 before the cast, which would otherwise turn -1 into 4294967295.
    const UInt32 width = image.m_width > 0 ? static_cast<UInt32>(image.m_width) : 0;
    const UInt32 channels = image.m_output_channels > 0 ? static_cast<UInt32>(image.m_output_channels) : 0;
    const UInt32 components = image.m_components > 0 ? static_cast<UInt32>(image.m_components) : 0;
    const ImageRowBlock raw{m_rows_per_slice, width, components, NormalizeBitsPerComponent(image.m_raw_bits_per_comp),
                            GetRawRowStride(image), nullptr};
    const ImageRowBlock converted{m_rows_per_slice, width, channels, 8, GetConvertedRowStride(image), nullptr};
    // Records and their buffers must agree, or a slice would be read past
    // its buffer.
    const UInt32 wanted_buffers = m_tokens >= 2 ? 2 * m_tokens : m_tokens;
    bool fits = plan.m_slice_buffers.size() >= wanted_buffers;
    for (UInt32 i = 0; fits && i < wanted_buffers; ++i) {
        const UInt64 size = plan.m_slice_buffers[i].m_size;
        // With one token the single buffer serves both row blocks, so it must be large enough for
        // each of them taken alone, not for their sum.
        if (m_tokens == 1) {
            fits = size >= plan.m_raw_slice_bytes && size >= plan.m_converted_slice_bytes;
        } else {
            fits = size >= (i % 2 == 0 ? plan.m_raw_slice_bytes : plan.m_converted_slice_bytes);
        }
    }
    if (!fits) Common::ReportText(KZR_SITE("slice buffers", "ImageSliceInputFilter"), "Image slice plan has no buffers");
    m_slices.resize(m_tokens);
    for (UInt32 k = 0; k < m_tokens; ++k) {
        ImageSlice& slice = m_slices[k];
        slice.m_raw = raw;
        slice.m_converted = converted;
        slice.mp_image = &image;
        slice.m_record_index = k;
        if (m_tokens == 1) {
            const ImageSlicePlan::Buffer& buffer = plan.m_slice_buffers[0];
            slice.m_converted.mp_data = buffer.mp_data;
            // Converted rows start at the front of the shared buffer and raw rows end at its back,
            // so the two may overlap. With 10 rows, a raw stride of 112 and a converted stride of
            // 304, a 3392-byte buffer has its raw rows from byte 2272 on, while converted rows
            // reach byte 3040.
            slice.m_raw.mp_data = buffer.mp_data + (buffer.m_size - plan.m_raw_slice_bytes);
        } else {
            slice.m_raw.mp_data = plan.m_slice_buffers[2 * k].mp_data;
            slice.m_converted.mp_data = plan.m_slice_buffers[2 * k + 1].mp_data;
        }
    }
    if (mp_source == nullptr) {
        Common::ReportText({"m_source_filter", 46, "PDF/ImageSliceInputFilter", "ImageSliceInputFilter"},
                           "Image does not have any source data");
    }

    // Rows an earlier draw decoded into the level store are not read again.
    const UInt64 row_bytes = GetRawRowBytes(image);
    const UInt64 slice_bytes = row_bytes * m_rows_per_slice;
    // Avoids dividing by zero below; with empty rows ReadSlice ends the input by itself.
    if (slice_bytes == 0) return;
    const UInt64 consumed = mp_source->Count();
    // Only whole slices can be skipped. With 100-byte rows, 16 to a slice, 4000 consumed bytes are
    // two slices and a half: 32 rows are skipped, and since the filter stands inside the third
    // slice, the second filter is read up to row 32 instead. At 3200 bytes the first filter simply
    // goes on.
    const UInt64 whole_slices = consumed / slice_bytes;
    const UInt64 skip = std::min<UInt64>(whole_slices * m_rows_per_slice, 0xFFFFFFFFu);
    if (consumed % slice_bytes != 0) {
        Filters::Filter* restart = image.m_second_decode_filter.get();
        if (restart == nullptr) {
            // Nothing reads from the first row again: no slice can be read
            // in step with the rows.
            m_state = e_ended_short;
            return;
        }
        mp_source = restart;
        DiscardRows(*mp_source, skip, row_bytes);
    }
    m_skip_rows = static_cast<UInt32>(skip);
}

ImageSlice* ImageSliceInputFilter::AcquireSlice() {
    const UInt32 number = m_next_slice++;
    for (ImageSlice& slice : m_slices) {
        // The acquire load pairs with the release store in ReleaseSlice, so what the last holder
        // wrote is visible before the record is used again. The store that takes the record can be
        // relaxed because one thread at a time takes records.
        if (slice.m_in_use.load(std::memory_order_acquire) != 0) continue;
        slice.m_in_use.store(1, std::memory_order_relaxed);
        slice.m_slice_number = number;
        slice.m_skip = false;
        return &slice;
    }
    throw std::runtime_error("Abort image pipeline: ran out of slices (logic error: should never happen)");
}

ImageSlice* ImageSliceInputFilter::NextSlice() {
    ImageSlice* slice = AcquireSlice();
    // From here the record is marked as taken, so both a null result and an exception must give it
    // back, or the list would run out of free records.
    try {
        ImageSlice* read = ReadSlice(*slice);
        if (read == nullptr) ReleaseSlice(*slice);
        return read;
    } catch (...) {
        ReleaseSlice(*slice);
        throw;
    }
}

ImageSlice* ImageSliceInputFilter::ReadSlice(ImageSlice& slice) {
    if (m_state != e_reading || IsCancelled() || mp_source == nullptr) return nullptr;
    const UInt64 row_bytes = GetRawRowBytes(m_image);
    const UInt64 start = mp_source->Count();
    const UInt64 first_row = static_cast<UInt64>(m_rows_per_slice) * slice.m_slice_number;
    const UInt64 height = m_image.m_height > 0 ? static_cast<UInt64>(m_image.m_height) : 0;
    const UInt64 remaining = height > first_row ? height - first_row : 0;
    // The last slice is cut to the rows left: with 100 rows, 32 to a slice, slice 3 starts at row
    // 96 and keeps 4. The smaller count stays in the record, which does no harm since slice
    // numbers only rise.
    if (remaining < slice.m_raw.m_rows) {
        slice.m_raw.m_rows = static_cast<UInt32>(remaining);
        slice.m_converted.m_rows = static_cast<UInt32>(remaining);
    }
    if (row_bytes == 0 || start % row_bytes != 0 || remaining == 0) return nullptr;
    slice.m_first_row = static_cast<UInt32>(first_row);
    // A skipped slice leaves the filter untouched, so the first slice really read finds it at its
    // own first row.
    if (m_skip_rows != 0 && first_row < m_skip_rows) {
        slice.m_skip = true;
        return &slice;
    }

    const UInt32 rows = slice.m_raw.m_rows;
    const bool watch_rows = rows > kRowCancelThreshold;
    bool failed = false;
    Filters::FilterReader reader(mp_source);
    try {
        for (UInt32 r = 0; r < rows; ++r) {
            if (watch_rows && IsCancelled()) break;
            if (reader.Read(slice.m_raw.mp_data + r * slice.m_raw.m_stride, row_bytes) != row_bytes) break;
        }
        reader.Commit();
    } catch (const Common::Exception& e) {
        failed = true;
        m_error = e.GetMessage();
        reader.Commit();
    }
    // A cancel seen here drops the slice, since its rows may be incomplete; it must come before
    // the short-data test, which would take them for the end of the data.
    if (watch_rows && IsCancelled()) return nullptr;

    const UInt64 consumed = mp_source->Count() - start;
    if (consumed != row_bytes * rows) {
        m_state = failed ? e_ended_on_error : e_ended_short;
        if (consumed == 0) return nullptr;
        // The bytes of a row cut short stay where they are: data shorter
        // than one row (a 1 x 1 JPEG under a larger dictionary) is drawn.
        const UInt64 whole_rows = consumed / row_bytes;
        // With 100-byte rows at stride 112 and 4 rows wanted, 250 bytes are 2 whole rows and 50
        // bytes of a third. Filling starts at offset 274 and covers 174 bytes, up to the slice's
        // end at 448, row padding included.
        const UInt64 part = consumed % row_bytes;
        UInt8* from = slice.m_raw.mp_data + whole_rows * slice.m_raw.m_stride + part;
        std::memset(from, failed ? kFillAfterError : kFillAfterShortData,
                    (rows - whole_rows) * slice.m_raw.m_stride - part);
    }
    return &slice;
}

}  // namespace kzr::PDF::parallel_pipeline
