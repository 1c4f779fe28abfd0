#pragma once
// The slice records of the image slice pipeline and its first stage, which
// reads each slice's raw rows from the cached image's decode filter.
//
// The stage is serial: one thread at a time calls NextSlice, in slice order.
// A record is taken by NextSlice and given back (ReleaseSlice) by the stage
// that ends its trip, or by one that fails on it; as many records exist as
// slices may be in flight. The stage ends on the last slice, a cancel, a
// short slice (what it holds is drawn, to the byte; the rest of it is
// filled with 0xFF, or 0xCF after a decode error, whose message it keeps)
// or a decode filter that is not on a row boundary.
#include <atomic>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"
#include "PDF/Image/ImageSlicePlan.h"

namespace kzr::PDF {

struct CachedImage;

namespace parallel_pipeline {

struct ImageSlice {
    ImageRowBlock m_raw;
    ImageRowBlock m_converted;
    CachedImage* mp_image = nullptr;
    UInt32 m_first_row = 0;
    // Position in the input stage's list: the render stage's slot.
    UInt32 m_record_index = 0;
    UInt32 m_slice_number = 0;
    std::atomic<int> m_in_use{0};
    // The rows are in the level store already: only the render stage acts.
    bool m_skip = false;

    ImageSlice() = default;
    ImageSlice(const ImageSlice& other) noexcept { *this = other; }
    ImageSlice& operator=(const ImageSlice& other) noexcept;
};

class ImageSliceInputFilter {
public:
    enum State { e_ended_short = 0, e_ended_on_error = 1, e_reading = 3 };

    // Throws "Image does not have any source data" when the image has no
    // decode filter. cancel: the rasteriser's cancel byte, or null.
    ImageSliceInputFilter(CachedImage& image, ImageSlicePlan& plan, const UInt8* cancel, int option);

    // The next slice with its raw rows read, or null at the end of the input.
    ImageSlice* NextSlice();
    // A free record with the next slice number. Throws std::runtime_error
    // when every record is in use.
    ImageSlice* AcquireSlice();
    // Gives a record back.
    static void ReleaseSlice(ImageSlice& slice) noexcept { slice.m_in_use.store(0, std::memory_order_release); }

    State GetState() const noexcept { return m_state; }
    // The message of the decode error that ended the input (e_ended_on_error).
    const std::string& GetError() const noexcept { return m_error; }
    UInt32 GetSkipCount() const noexcept { return m_skip_rows; }
    std::vector<ImageSlice>& GetSlices() noexcept { return m_slices; }
    int GetOption() const noexcept { return m_option; }

private:
    bool IsCancelled() const noexcept {
        return mp_cancel != nullptr && __atomic_load_n(mp_cancel, __ATOMIC_RELAXED) != 0;
    }
    ImageSlice* ReadSlice(ImageSlice& slice);

    CachedImage& m_image;
    ImageSlicePlan& m_plan;
    UInt32 m_tokens = 0;
    UInt32 m_rows_per_slice = 0;
    UInt32 m_slice_count = 0;
    UInt32 m_skip_rows = 0;
    UInt32 m_next_slice = 0;
    std::vector<ImageSlice> m_slices;
    Filters::Filter* mp_source = nullptr;
    State m_state = e_reading;
    std::string m_error;
    const UInt8* mp_cancel = nullptr;
    int m_option = 0;
};

}  // namespace parallel_pipeline
}  // namespace kzr::PDF
