#pragma once
// Cached images made by hand for the image slice pipeline's tests: gray or
// RGB samples served by a decode filter that can break after a given byte,
// and plans of any token count.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Common/LargeBuffer.h"
#include "Filters/Filter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSlicePlan.h"

namespace kzr::PDF::testing {

// Serves bytes in small windows; at byte fail_at it throws "Broken image
// data" (a decode error), or simply ends when fail_quietly is set.
class SliceSource : public Filters::BufFilter {
public:
    SliceSource(std::vector<UInt8> data, UInt64 fail_at = std::numeric_limits<UInt64>::max(),
                bool fail_quietly = false, UInt64 window = 7)
        : BufFilter(nullptr, window, true), m_data(std::move(data)), m_fail_at(fail_at), m_quiet(fail_quietly) {}

    // Sets *cancel once byte `at` has been served.
    void CancelAt(UInt8* cancel, UInt64 at) {
        mp_cancel = cancel;
        m_cancel_at = at;
    }

    const char* GetName() const override { return "SliceSource"; }
    void Flush() override {}
    UInt64 Process() override {
        if (m_pos >= m_fail_at) {
            if (m_quiet) return 0;
            Common::ReportText(KZR_SITE("data", "Process"), "Broken image data");
        }
        if (mp_cancel != nullptr && m_pos >= m_cancel_at) __atomic_store_n(mp_cancel, 1, __ATOMIC_RELAXED);
        const UInt64 n = std::min<UInt64>({m_buf_size, m_data.size() - m_pos, m_fail_at - m_pos});
        std::memcpy(mp_buf_begin, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    std::vector<UInt8> m_data;
    UInt64 m_pos = 0;
    UInt64 m_fail_at;
    bool m_quiet;
    UInt8* mp_cancel = nullptr;
    UInt64 m_cancel_at = 0;
};

// Sample (x, y, c) of the test pattern.
inline UInt8 PatternSample(int x, int y, int c) { return static_cast<UInt8>(x * 7 + y * 13 + c * 101); }

inline std::vector<UInt8> PatternRows(int width, int height, int components) {
    std::vector<UInt8> data;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) data.push_back(PatternSample(x, y, c));
    return data;
}

// An 8-bit gray (components 1) or RGB (3) image of the pattern; no levels.
inline CachedImagePtr MakePatternImage(int width, int height, int components = 1,
                                       UInt64 fail_at = std::numeric_limits<UInt64>::max(), bool quiet = false) {
    CachedImagePtr image(new CachedImage);
    image->m_cs = components == 1 ? ColorSpace::CreateDeviceGray() : ColorSpace::CreateDeviceRGB();
    image->m_cs_type = image->m_cs.GetType();
    image->m_components = components;
    image->m_process_components = components;
    image->m_raw_bits_per_comp = 8;
    image->m_width = width;
    image->m_height = height;
    image->m_flags = components == 1 ? CachedImage::e_gray : 0;
    image->m_output_channels = image->GetOutputChannelCount();
    image->m_decode_filter = std::make_shared<SliceSource>(PatternRows(width, height, components), fail_at, quiet);
    image->m_lock = std::make_shared<std::mutex>();
    return image;
}

// A plan of any token count over buffers from the pool, laid out as the
// planner lays them out.
inline parallel_pipeline::ImageSlicePlan HandPlan(const CachedImage& image, LargeBufferPool& pool, UInt32 tokens,
                                                  UInt32 rows) {
    using namespace parallel_pipeline;
    ImageSlicePlan plan;
    const UInt64 height = static_cast<UInt64>(image.m_height);
    plan.m_rows_per_slice = rows;
    plan.m_slice_count = static_cast<UInt32>((height + rows - 1) / rows);
    plan.m_tokens = std::min(tokens, plan.m_slice_count);
    plan.m_first_level = static_cast<UInt32>(image.m_first_level);
    plan.m_raw_slice_bytes = GetRawRowStride(image) * rows;
    plan.m_converted_slice_bytes = GetConvertedRowStride(image) * rows;
    const bool single = plan.m_tokens == 1;
    const UInt64 widest = std::max(GetRawRowStride(image), GetConvertedRowStride(image));
    const UInt64 m = (image.m_flags & CachedImage::e_one_bit) ? 2 : 1;
    const UInt64 bytes = (m * (single ? rows + 1 : rows) * widest + 63) / 64 * 64;
    const UInt32 count = single ? 1 : 2 * plan.m_tokens;
    for (UInt32 i = 0; i < count; ++i) {
        const LargeBufferPool::Block block = pool.Acquire(bytes);
        plan.m_slice_buffers.PushBack({block.data, block.size});
    }
    if (image.m_level_store == nullptr) {
        const UInt32 first = plan.m_first_level;
        const UInt64 a = GetLevelBufferSize(image, first, rows) * 2;
        const LargeBufferPool::Block block_a = pool.Acquire(a);
        plan.m_level_buffer_a = {block_a.data, block_a.size};
        if (image.m_last_level > image.m_first_level) {
            const UInt64 b = GetLevelBufferSize(image, first + 1, rows) * 2;
            const LargeBufferPool::Block block_b = pool.Acquire(b);
            plan.m_level_buffer_b = {block_b.data, block_b.size};
        }
    }
    return plan;
}

}  // namespace kzr::PDF::testing
