#include "PDF/Render/PDFAGG/ImagePipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/StridedBitmapFilter.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Render/PDFAGG/ImagePipelineTBBLayer.h"
#include "PDF/Render/PDFAGG/MipReduction.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr::PDF::parallel_pipeline {

namespace {

bool IsOneBitImage(const CachedImage& image) noexcept { return (image.m_flags & CachedImage::e_one_bit) != 0; }
bool IsFullyCachedImage(const CachedImage& image) noexcept {
    return (image.m_flags & CachedImage::e_fully_cached) != 0;
}
UInt32 ImageRows(const CachedImage& image) noexcept { return image.m_height > 0 ? static_cast<UInt32>(image.m_height) : 0; }
UInt32 PipelineLevelOf(int level) noexcept { return level > 0 ? static_cast<UInt32>(level) : 0; }

// Gives the slice's record back when a stage leaves it by an exception.
class ReleaseOnThrow {
public:
    explicit ReleaseOnThrow(ImageSlice* slice) noexcept : mp_slice(slice), m_count(std::uncaught_exceptions()) {}
    ReleaseOnThrow(const ReleaseOnThrow&) = delete;
    ReleaseOnThrow& operator=(const ReleaseOnThrow&) = delete;
    ~ReleaseOnThrow() {
        if (mp_slice != nullptr && std::uncaught_exceptions() > m_count) ImageSliceInputFilter::ReleaseSlice(*mp_slice);
    }

private:
    ImageSlice* mp_slice;
    int m_count;
};

// The bilinear rows next to a slice's lower seam blend in the first row of
// the slice below, which that slice's level building writes: in slice order,
// takes each slice once its levels are built and hands on the one before it
// to be drawn, so that a slice is drawn only after the slices on both sides
// of it are built; the image's last slice has nothing below it and goes
// with the one before it. The records go back here; a slice drawn from the
// level store needs only its place. A slice held when the input ends early
// is left for the caller.
class DrawBehindFilter : public filter {
public:
    DrawBehindFilter(UInt32 slice_count, UInt32 height)
        : filter(serial_in_order), m_slices(slice_count), m_height(height) {}

    void* operator()(void* item) override {
        ImageSlice& slice = *static_cast<ImageSlice*>(item);
        const SliceDesc desc{slice.m_slice_number, 0, slice.m_first_row, slice.m_converted.m_rows};
        ImageSliceInputFilter::ReleaseSlice(slice);
        if (desc.m_slice_index >= m_slices.size()) throw std::out_of_range("image slice index out of range");
        m_slices[desc.m_slice_index] = desc;
        const SliceDesc* before = m_held;
        m_held = &m_slices[desc.m_slice_index];
        if (static_cast<UInt64>(desc.m_first_row) + desc.m_rows >= m_height) {
            m_pair[0] = before;
            m_pair[1] = m_held;
            m_held = nullptr;
            return m_pair;
        }
        return before != nullptr ? const_cast<SliceDesc*>(before) : &m_nothing;
    }

    // The slice still to be drawn after the run, if any.
    const SliceDesc* GetHeld() const noexcept { return m_held; }
    bool IsNothing(const void* item) const noexcept { return item == &m_nothing; }
    // The last slice and the one before it (or null), handed on together.
    const SliceDesc* const* PairOf(const void* item) const noexcept {
        return item == static_cast<const void*>(m_pair) ? m_pair : nullptr;
    }

private:
    std::vector<SliceDesc> m_slices;
    UInt64 m_height;
    const SliceDesc* m_held = nullptr;
    const SliceDesc* m_pair[2] = {};
    SliceDesc m_nothing;
};

// Draws what DrawBehindFilter hands on; the two slices of a pair at once
// when together is set.
class DrawStoredFilter : public filter {
public:
    DrawStoredFilter(ImageSliceRenderFilter& render, const DrawBehindFilter& behind, bool together) noexcept
        : filter(parallel), m_render(render), m_behind(behind), m_together(together) {}
    void* operator()(void* item) override {
        if (m_behind.IsNothing(item)) return nullptr;
        const SliceDesc* const* pair = m_behind.PairOf(item);
        if (pair == nullptr) {
            m_render.DrawStoredSlice(*static_cast<const SliceDesc*>(item));
        } else if (pair[0] == nullptr) {
            m_render.DrawStoredSlice(*pair[1]);
        } else if (m_together) {
            RunBoth([this, pair] { m_render.DrawStoredSlice(*pair[0]); },
                    [this, pair] { m_render.DrawStoredSlice(*pair[1]); });
        } else {
            m_render.DrawStoredSlice(*pair[0]);
            m_render.DrawStoredSlice(*pair[1]);
        }
        return nullptr;
    }

private:
    ImageSliceRenderFilter& m_render;
    const DrawBehindFilter& m_behind;
    bool m_together;
};

[[noreturn]] void ReportNoConverter() {
    Common::ReportText(KZR_SITE("converter != 0", "Convert"), "Image has no converter for its colour space");
}

}  // namespace

template <class Stage>
class TBBFilterWrapper : public filter {
public:
    TBBFilterWrapper(mode m, Stage& stage) noexcept : filter(m), mp_stage(&stage) {}
    void* operator()(void* item) override;

private:
    Stage* mp_stage;
};

template <>
void* TBBFilterWrapper<ImageSliceInputFilter>::operator()(void*) {
    return mp_stage->NextSlice();
}
template <>
void* TBBFilterWrapper<ImageSliceConverterFilter>::operator()(void* item) {
    return mp_stage->Convert(static_cast<ImageSlice*>(item));
}
template <>
void* TBBFilterWrapper<ImageSliceMipCreateFilter>::operator()(void* item) {
    return mp_stage->Process(static_cast<ImageSlice*>(item));
}
template <>
void* TBBFilterWrapper<ImageSliceRenderFilter>::operator()(void* item) {
    return mp_stage->Process(static_cast<ImageSlice*>(item));
}

// --- converter stage ---

ImageSliceConverterFilter::ImageSliceConverterFilter(const CachedImage& image, int option)
    : m_cs(image.m_cs), m_option(option) {
    if (IsOneBitImage(image) && (image.m_last_level > 0 || image.m_level_store == nullptr))
        m_table.reset(MakeBitExpansionTable(image));
}

ImageSliceConverterFilter::~ImageSliceConverterFilter() = default;

ImageSlice* ImageSliceConverterFilter::Convert(ImageSlice* slice) {
    if (slice == nullptr || slice->m_skip) return slice;
    ReleaseOnThrow guard(slice);
    const CachedImage& image = *slice->mp_image;
    const ImageRowBlock& raw = slice->m_raw;
    const ImageRowBlock& out = slice->m_converted;
    if (m_table != nullptr) {
        // One table entry, 8 pixels, per source byte.
        const UInt64 bytes = (static_cast<UInt64>(raw.m_width) + 7) / 8;
        for (UInt32 r = 0; r < raw.m_rows; ++r) {
            const UInt8* src = raw.mp_data + r * raw.m_stride;
            UInt8* dst = out.mp_data + r * out.m_stride;
            for (UInt64 i = 0; i < bytes; ++i) std::memcpy(dst + 8 * i, m_table.get() + 16 * src[i], 8);
        }
        return slice;
    }
    const UInt64 row_bytes = GetRawRowBytes(image);
    Filters::FilterPtr converter = CreateImageConverter(
        image,
        std::make_unique<Filters::StridedExtBufFilter>(raw.mp_data, raw.m_stride, static_cast<Int64>(row_bytes),
                                                       raw.m_rows),
        static_cast<int>(raw.m_rows), m_cs, image.m_raw_bits_per_comp);
    if (converter == nullptr) ReportNoConverter();
    const UInt64 out_bytes = static_cast<UInt64>(out.m_channels) * out.m_width;
    Filters::FilterReader reader(converter.get());
    for (UInt32 r = 0; r < out.m_rows; ++r)
        if (reader.Read(out.mp_data + r * out.m_stride, out_bytes) != out_bytes) break;
    reader.Commit();
    return slice;
}

// --- mip-map stage ---

ImageSlice* ImageSliceMipCreateFilter::Process(ImageSlice* slice) {
    if (slice == nullptr || slice->m_skip) return slice;
    ReleaseOnThrow guard(slice);
    const CachedImage& image = *slice->mp_image;
    const ImageRowBlock& converted = slice->m_converted;
    const UInt32 rows = converted.m_rows;
    UInt32 first = PipelineLevelOf(image.m_first_level);
    UInt32 last = std::max(first, PipelineLevelOf(image.m_last_level));
    UInt8* begins[kMaxSliceLevels] = {};
    UInt8* ends[kMaxSliceLevels] = {};
    auto* store = static_cast<UInt8*>(image.m_level_store);
    const bool one_bit = IsOneBitImage(image);

    if (store != nullptr) {
        if (last - first >= kMaxSliceLevels) last = first + kMaxSliceLevels - 1;
        for (UInt32 l = first; l <= last; ++l) {
            begins[l - first] = store + GetLevelStoreOffset(image, l, slice->m_first_row);
            ends[l - first] = begins[l - first] + GetLevelSize(rows, l) * GetLevelStride(image, l);
        }
    } else {
        // Two buffers, the first stored level and the next one; each keeps
        // the previous slice's rows before the current ones.
        last = std::min(last, first + 1);
        const UInt64 stride_a = (first == 0 && one_bit) ? converted.m_stride : GetLevelStride(image, first);
        const LevelWindow a = ShiftLevelWindow(m_window, rows, stride_a, m_plan.m_level_buffer_a, first);
        LevelWindow b;
        if (last > first) b = ShiftLevelWindow(m_window, rows, GetLevelStride(image, first + 1), m_plan.m_level_buffer_b,
                                               first + 1);
        if (a.mp_begin == nullptr || (last > first && b.mp_begin == nullptr))
            Common::ReportText(KZR_SITE("level buffers", "Process"), "Image level buffers are too small for a slice");
        begins[0] = a.mp_begin;
        ends[0] = a.mp_end;
        begins[1] = b.mp_begin;
        ends[1] = b.mp_end;
        m_rows.mp_rows[0] = a.mp_begin;
        m_rows.mp_rows[1] = b.mp_begin;
        m_window.m_before_previous_rows = m_window.m_previous_rows;
        m_window.m_previous_rows = rows;
    }

    UInt32 offset = 0;
    if (one_bit && first == 0 && store != nullptr) {
        // Level 0 of a one-bit image keeps the packed rows as read.
        std::memcpy(begins[0], slice->m_raw.mp_data, static_cast<size_t>(slice->m_raw.m_rows * slice->m_raw.m_stride));
        if (last == 0) return slice;
        first = 1;
        offset = 1;
    }
    if (converted.m_channels < 5 && (m_option & 1) != 0) {
        BitmapDescription source;
        source.m_height = rows;
        source.m_width = converted.m_width;
        source.m_components = converted.m_channels;
        source.m_bits_per_component = 8;
        source.m_stride = static_cast<Int64>(converted.m_stride);
        source.mp_data = converted.mp_data;
        ReduceSliceLevels(source, begins + offset, ends + offset, first, last);
    } else {
        Filters::FilterPtr input = std::make_unique<Filters::StridedExtBufFilter>(
            converted.mp_data, converted.m_stride,
            static_cast<Int64>(static_cast<UInt64>(converted.m_channels) * converted.m_width), rows);
        Filters::BuildHalfSizeLevels(converted.m_width, rows, static_cast<int>(converted.m_channels), false, input,
                                     static_cast<int>(first), static_cast<int>(last), begins + offset);
    }
    return slice;
}

// --- render stage ---

ImageSliceRenderFilter::ImageSliceRenderFilter(CachedImage& image, const ImageSlicePlan& plan,
                                               ImageSliceRenderSetup& setup, const ImageSliceMipCreateFilter& mip,
                                               const UInt8* cancel)
    : m_image(image),
      m_setup(setup),
      m_mip(mip),
      mp_cancel(cancel),
      m_tokens(std::max<UInt32>(plan.m_tokens, 1)),
      m_rows_per_slice(plan.m_rows_per_slice),
      m_height(image.m_height > 0 ? static_cast<UInt32>(image.m_height) : 0),
      m_slots(m_tokens),
      m_slot_free(new std::atomic<UInt8>[m_tokens]),
      m_done_rows(plan.m_slice_count, 0) {
    for (UInt32 i = 0; i < m_tokens; ++i) {
        m_slot_free[i].store(1, std::memory_order_relaxed);
        m_slots[i].mp_renderer = i < setup.m_renderers.size() ? setup.m_renderers[i] : nullptr;
    }
}

void* ImageSliceRenderFilter::Process(ImageSlice* slice) {
    if (slice != nullptr) {
        const SliceDesc desc{slice->m_slice_number, slice->m_record_index, slice->m_first_row, slice->m_converted.m_rows};
        try {
            RenderSlice(desc);
        } catch (...) {
            ImageSliceInputFilter::ReleaseSlice(*slice);
            throw;
        }
        ImageSliceInputFilter::ReleaseSlice(*slice);
        return nullptr;
    }

    // A fully cached image: the bands come from a counter, each drawn with a
    // slot claimed for it.
    const UInt32 index = m_band_counter.fetch_add(1, std::memory_order_relaxed);
    const UInt32 slot = ClaimSlot();
    struct SlotGuard {
        std::atomic<UInt8>& flag;
        ~SlotGuard() { flag.store(1, std::memory_order_release); }
    } guard{m_slot_free[slot]};
    const UInt64 start = static_cast<UInt64>(index) * m_rows_per_slice;
    if (m_rows_per_slice == 0 || start >= m_height) return nullptr;
    const UInt32 rows = static_cast<UInt32>(std::min<UInt64>(m_rows_per_slice, m_height - start));
    const SliceDesc desc{index, slot, static_cast<UInt32>(start), rows};
    return RenderSlice(desc) ? this : nullptr;
}

UInt32 ImageSliceRenderFilter::ClaimSlot() {
    UInt32 slot = m_tokens > 1 ? 1 : 0;
    while (m_slot_free[slot].exchange(0, std::memory_order_acquire) == 0) slot = (slot + 1) % m_tokens;
    return slot;
}

void ImageSliceRenderFilter::DrawStoredSlice(SliceDesc desc) {
    desc.m_slot = ClaimSlot();
    struct SlotGuard {
        std::atomic<UInt8>& flag;
        ~SlotGuard() { flag.store(1, std::memory_order_release); }
    } guard{m_slot_free[desc.m_slot]};
    RenderSlice(desc);
}

bool ImageSliceRenderFilter::RenderSlice(const SliceDesc& slice_desc) {
    if (IsCancelled()) return false;
    if (slice_desc.m_slice_index >= m_done_rows.size() || slice_desc.m_slot >= m_slots.size())
        throw std::out_of_range("image slice index out of range");
    m_done_rows[slice_desc.m_slice_index] = static_cast<Int32>(slice_desc.m_first_row) + 1;

    SliceDesc desc = slice_desc;
    // A seam is painted by the slice below it, whichever of the two is drawn
    // first: the pixels a seam crosses then come out the same however the
    // workers' timing falls. The rows above it are built by then (Run).
    Int32 edges[4] = {kSliceEdgeOutline, kSliceEdgeOutline, kSliceEdgeOutline, kSliceEdgeOutline};
    if (desc.m_slice_index != 0) edges[e_edge_top] = kSliceEdgePaintsSeam;
    if (static_cast<UInt64>(desc.m_first_row) + desc.m_rows != m_height)
        edges[e_edge_bottom] = kSliceEdgeLeftToNeighbour;

    double quad[8];
    ComputeSliceQuad(quad, m_setup.m_geometry, desc, edges);
    // A placement without area, or one too large to be drawn, draws nothing.
    const double area = SliceQuadArea(quad);
    if (!(area > 0.0) || !std::isfinite(area)) return true;

    PDF::ImageSlice& state = m_slots[desc.m_slot];
    if (!m_setup.m_make_view || state.mp_renderer == nullptr) return true;
    if (m_image.m_level_store != nullptr) {
        PrepareSliceLevels(state, m_image, desc, edges, m_setup.m_levels, m_setup.m_make_view);
    } else {
        PrepareSliceSource(state, m_image, desc, m_setup.m_levels, m_setup.m_make_view, m_mip.GetLevelRows());
    }
    if (state.m_plane0.IsEmpty() || !state.m_plane0.IsUsable()) return true;
    if (state.m_plane1.IsEmpty() || !state.m_plane1.IsUsable()) state.m_blend_weight = 1.0f;
    state.mp_renderer->RenderSlice(state, quad, edges);
    return true;
}

// --- pipelines ---

ImagePipelineTBB::ImagePipelineTBB(CachedImage& image, ImageSlicePlan& plan, ImageSliceRenderSetup& setup,
                                   const UInt8* cancel, int option)
    : m_plan(plan),
      m_image(image),
      m_option(option),
      m_converter(image, option),
      m_mip(option, plan),
      m_render(image, plan, setup, m_mip, cancel) {
    if (!IsFullyCachedImage(image) && plan.m_slice_count != 0)
        m_input = std::make_unique<ImageSliceInputFilter>(image, plan, cancel, option);
}

ImagePipelineTBB::~ImagePipelineTBB() = default;

void ImagePipelineTBB::Run() {
    if (m_plan.m_slice_count == 0 || m_plan.m_tokens == 0) return;
    // Without a level store consecutive slices share the level buffers: one
    // at a time, whatever the plan says.
    if (m_plan.m_tokens == 1 || m_image.m_level_store == nullptr) {
        if (m_input == nullptr) {
            while (m_render.Process(nullptr) != nullptr) {
            }
            return;
        }
        if (m_image.m_level_store == nullptr) {
            for (;;) {
                ImageSlice* slice = m_input->NextSlice();
                if (slice == nullptr) return;
                if (m_converter.Convert(slice) == nullptr) return;
                if (m_mip.Process(slice) == nullptr) return;
                m_render.Process(slice);
            }
        }
        // As with more tokens, a slice waits for the slice below it to be
        // built: one worker draws the same seams as four.
        DrawBehindFilter behind(m_plan.m_slice_count, ImageRows(m_image));
        DrawStoredFilter draw(m_render, behind, false);
        for (;;) {
            ImageSlice* slice = m_input->NextSlice();
            if (slice == nullptr) break;
            if (m_converter.Convert(slice) == nullptr || m_mip.Process(slice) == nullptr) break;
            draw(behind(slice));
        }
        if (behind.GetHeld() != nullptr) m_render.DrawStoredSlice(*behind.GetHeld());
        return;
    }
    TBBFilterWrapper<ImageSliceRenderFilter> render(filter::parallel, m_render);
    if (m_input == nullptr) {
        filter* chain[] = {&render};
        parallel_pipeline::Run(chain, 1, m_plan.m_tokens, m_plan.m_tokens);
        return;
    }
    TBBFilterWrapper<ImageSliceInputFilter> input(filter::serial_in_order, *m_input);
    TBBFilterWrapper<ImageSliceConverterFilter> converter(filter::serial_in_order, m_converter);
    TBBFilterWrapper<ImageSliceMipCreateFilter> mip(filter::parallel, m_mip);
    // A slice is drawn only once the levels of every slice above it and of
    // the one below it are built: it paints the seam above it from the rows
    // above, and blends the first row below into its last ones.
    DrawBehindFilter behind(m_plan.m_slice_count, ImageRows(m_image));
    DrawStoredFilter draw(m_render, behind, true);
    filter* chain[] = {&input, &converter, &mip, &behind, &draw};
    parallel_pipeline::Run(chain, 5, m_plan.m_tokens, m_plan.m_tokens);
    // Every call has returned: the last slice built has no slice below it
    // still to come.
    if (behind.GetHeld() != nullptr) m_render.DrawStoredSlice(*behind.GetHeld());
}

ImagePipeline::ImagePipeline(CachedImage& image, ImageSlicePlan& plan, ImageSliceRenderSetup& setup,
                             const UInt8* cancel, int option)
    : m_inner(std::make_unique<ImagePipelineTBB>(image, plan, setup, cancel, option)) {}

ImagePipeline::~ImagePipeline() = default;

void ImagePipeline::Run() {
    if (m_inner != nullptr) m_inner->Run();
}

UInt32 ImagePipeline::GetTokenCount() const { return m_inner != nullptr ? m_inner->GetTokenCount() : 0; }

const ImageSliceInputFilter* ImagePipeline::GetInputStage() const noexcept {
    return m_inner != nullptr ? m_inner->GetInputStage() : nullptr;
}

bool ImagePipeline::IsAvailable() const { return m_inner != nullptr && m_inner->IsAvailable(); }

}  // namespace kzr::PDF::parallel_pipeline
