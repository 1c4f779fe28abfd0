/*
 * Holds what the slices of one image draw share: the mapping from image pixels to the device, the
 * two mip levels with their blend weight, the slots with their renderers and scratch blocks, and
 * the seam and row bookkeeping. The constructor works all of this out once. After that
 * MakeLevelView describes rows inside the level store without copying them, and ExpandOneBitView
 * turns one-bit views into bytes through ExpandBandForRender, in a block kept for the calling
 * thread. Views only point at their rows, so the store or the stage must outlive them.
 */
#include "PDF/Render/PDFAGG/ImageSliceRenderStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/StridedBitmapFilter.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Render/PDFAGG/ImageLevels.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"

namespace kzr::PDF::parallel_pipeline {

namespace {

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32.
constexpr UInt64 StageRound16(UInt64 n) noexcept { return (n + 15) & ~UInt64{15}; }

bool StageIsOneBit(const CachedImage& image) noexcept { return (image.m_flags & CachedImage::e_one_bit) != 0; }

UInt64 StageNonNegative(int n) noexcept { return n > 0 ? static_cast<UInt64>(n) : 0; }

UInt32 StageOutputChannels(const CachedImage& image) noexcept {
    return image.m_output_channels > 0 ? static_cast<UInt32>(image.m_output_channels) : 0;
}

// A scratch block of size bytes (nothing for 0); the allocator's failure
// above its limit as well.
void AllocateStageScratch(AlignedBuffer<16>& scratch, UInt64& scratch_size, UInt64 size) {
    // A block of exactly this size is kept with its contents; any other size frees the old block
    // first, so old rows never carry over.
    if (size == scratch_size && (size == 0 || scratch.GetData())) return;
    scratch.Free();
    // Cleared before the allocation, so that if it throws, the recorded size still agrees with the
    // freed block.
    scratch_size = 0;
    if (size == 0) return;
    // Leaves room for the 16 bytes added below, which scratch_size does not count.
    if (size > UInt64{kMaxAlignedBufferBytes} - 16) {
        Common::ReportText<Common::BadAllocException>({"allocated_array == 0", 223, "Common/AlignedBuffer",
                                                       "Allocate(UInt32 num_bytes)"},
                                                      "Bad Allocation", static_cast<int>(size));
    }
    scratch.Allocate(static_cast<UInt32>(size + 16));
    scratch_size = size;
}

double StageDistance(double x0, double y0, double x1, double y1) noexcept { return std::hypot(x1 - x0, y1 - y0); }

}  // namespace

// The order of the tests decides for images with several flags: a colour key comes first, then the
// stencil, gray and mask flags, then spots. A gray image with spot components thus gets 32, not
// 16, unless it has a colour key. Spot mode without any spot components does not count as spots.
Int32 GetLevelPixelFormat(const CachedImage& image) noexcept {
    const UInt32 flags = image.m_flags;
    const bool spots = (flags & CachedImage::e_spot_mode) && image.m_spot_components > 0;
    const int channels = image.m_output_channels;
    if (flags & CachedImage::e_color_key) {
        if (spots) return 17;
        if (channels == 4) return 5;
        if (channels == 5) return 9;
        if (channels == 2) return kNoLevelPixelFormat;
        return 0;
    }
    if (flags & (CachedImage::e_stencil | CachedImage::e_gray | CachedImage::e_mask_image)) return 32;
    if (spots) return 16;
    if (channels == 3) return 4;
    if (channels == 4) return 8;
    return kNoLevelPixelFormat;
}

// The corners go from (0,1) through (1,1) and (1,0) to (0,0). The constructor relies on this order
// when it measures the left and top edges.
void UnitSquareCorners(const Common::Matrix2D& m, double quad[8]) noexcept {
    static constexpr double kCorners[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        double x = kCorners[2 * i];
        double y = kCorners[2 * i + 1];
        m.Mult(x, y);
        quad[2 * i] = x;
        quad[2 * i + 1] = y;
    }
}

// The weight is the lower level's share, falling from 1 at that level's own scale to 0 at the next
// level's. A scale of 0.375 with levels 0 to 5 gives floor(log2(2.67)) = 1, so levels 1 and 2 are
// chosen; f is 0.25 and the weight (0.375 - 0.25) / 0.25 = 0.5.
LevelChoice ChooseRenderLevels(float sampling_scale, UInt32 first_level, UInt32 last_level) noexcept {
    const double s = sampling_scale;
    LevelChoice choice;
    double c = 0;
    if (s != 0) {
        const double l = std::log2(1.0 / s);
        // Enlargements give a negative logarithm, and a NaN fails the test too; both keep c at 0.
        // Taking the minimum before the cast below keeps the value in UInt32 range.
        if (l >= 0) c = std::min(static_cast<double>(last_level), std::floor(l));
    }
    choice.m_lower = std::max(static_cast<UInt32>(c), first_level);
    choice.m_upper = s < 1 ? std::min(last_level, choice.m_lower + 1) : choice.m_lower;
    // Matters only when first_level lies above last_level.
    if (choice.m_upper < choice.m_lower) choice.m_upper = choice.m_lower;
    // The cap of 1000 keeps f above zero, so the division below stays defined for any level.
    const double f = std::ldexp(1.0, -static_cast<int>(std::min<UInt32>(choice.m_lower, 1000)) - 1);
    double w = (s - f) / f;
    // Written as a negation so that NaN also ends as 0.
    if (!(w > 0)) w = 0;
    if (w > 1) w = 1;
    choice.m_blend_weight = static_cast<float>(w);
    return choice;
}

// Only the first count slots were constructed, so only they are destroyed. The memory came from
// the aligned operator new[] and has to go back through the matching delete.
void ImageSliceRenderStage::SlotArrayDeleter::operator()(RenderSlot* slots) const noexcept {
    // The scratch blocks go from the last slot to the first.
    for (UInt32 i = count; i > 0; --i) slots[i - 1].~RenderSlot();
    ::operator delete[](slots, std::align_val_t{alignof(RenderSlot)});
}

ImageSliceRenderStage::ImageSliceRenderStage(const CachedImage& image, ImageSliceRenderer* const* renderers,
                                               UInt32 renderer_count, const Common::Matrix2D& image_matrix,
                                               const RenderStagePlan& plan, const CancelFlag* cancel,
                                               float sampling_scale, Int32 option)
    : m_image(image), m_plan(plan), m_option(option), mp_cancel(cancel) {
    // Geometry: pixel (column, row) to device, row 0 at the image's top.
    const double w = image.m_width > 0 ? image.m_width : 1;
    // A missing size counts as 1, which keeps the divisions below finite.
    const double h = image.m_height > 0 ? image.m_height : 1;
    // Rows count downwards while the unit square's y goes up, hence the negative scale. The
    // translation is then replaced by the device position of (0,1), the start of row 0; the
    // inverse has to wait for that.
    m_pixel_matrix = image_matrix * Common::Matrix2D(1.0 / w, 0, 0, -1.0 / h, 0, 0);
    m_origin[0] = 0;
    m_origin[1] = 1;
    image_matrix.Mult(m_origin[0], m_origin[1]);
    m_pixel_matrix.h = m_origin[0];
    m_pixel_matrix.v = m_origin[1];
    m_inverse_pixel_matrix = m_pixel_matrix.Inverse();
    UnitSquareCorners(image_matrix, m_device_quad);
    double y_min = 0;
    double y_max = 0;
    static constexpr double kDeviceSquare[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Maps one device pixel back into the image; the span of its corners in y is the number of
    // image rows it touches. An upright image of 1000 rows drawn 250 pixels high gives 4.
    for (int i = 0; i < 4; ++i) {
        double x = kDeviceSquare[2 * i];
        double y = kDeviceSquare[2 * i + 1];
        m_inverse_pixel_matrix.Mult(x, y);
        if (i == 0 || y < y_min) y_min = y;
        if (i == 0 || y > y_max) y_max = y;
    }
    m_rows_per_device_pixel = y_max - y_min;
    // Corners 0 and 3 bound the left edge, corners 0 and 1 the top edge.
    m_left_edge = StageDistance(m_device_quad[0], m_device_quad[1], m_device_quad[6], m_device_quad[7]);
    m_top_edge = StageDistance(m_device_quad[0], m_device_quad[1], m_device_quad[2], m_device_quad[3]);

    // Slots and bookkeeping.
    const UInt32 tokens = plan.m_tokens;
    void* raw = ::operator new[](sizeof(RenderSlot) * std::max<UInt32>(tokens, 1), std::align_val_t{alignof(RenderSlot)});
    // The deleter starts at 0 and counts each slot once it is built, so a constructor that throws
    // midway leaves only finished slots to destroy.
    mp_slots = std::unique_ptr<RenderSlot[], SlotArrayDeleter>(static_cast<RenderSlot*>(raw), SlotArrayDeleter{0});
    for (UInt32 i = 0; i < tokens; ++i) {
        new (&mp_slots[i]) RenderSlot();
        mp_slots.get_deleter().count = i + 1;
    }
    mp_slot_free.reset(new std::atomic<UInt8>[std::max<UInt32>(tokens, 1)]);
    for (UInt32 i = 0; i < tokens; ++i) mp_slot_free[i].store(1);
    m_slice_done_rows.assign(plan.m_slice_count, 0);
    // Four slices have three seams. Without the test, zero slices would wrap round to 4294967295.
    m_seam_count = plan.m_slice_count > 1 ? plan.m_slice_count - 1 : 0;
    if (m_seam_count) {
        mp_seams.reset(new std::atomic<UInt8>[m_seam_count]);
        for (UInt32 i = 0; i < m_seam_count; ++i) mp_seams[i].store(0);
    }

    // Levels and their weight.
    const UInt32 first = image.m_first_level > 0 ? static_cast<UInt32>(image.m_first_level) : 0;
    UInt32 last = image.m_last_level > 0 ? static_cast<UInt32>(image.m_last_level) : 0;
    // Keeps the last level at or above the first and below kMaxImageLevels, beyond which
    // MakeLevelView returns an empty view.
    last = std::min(std::max(last, first), kMaxImageLevels - 1);
    const LevelChoice levels = ChooseRenderLevels(sampling_scale, std::min(first, last), last);
    m_lower_level = levels.m_lower;
    m_upper_level = levels.m_upper;
    m_blend_weight = levels.m_blend_weight;

    // Renderers and scratch blocks.
    const UInt64 k = (StageIsOneBit(image) && m_lower_level == 0) ? UInt64{plan.m_rows_per_slice} + 4 : 0;
    // One byte per pixel, needed only when the finer level drawn is the one-bit level 0. For 64
    // rows per slice and a width of 1000 this is 68 * 1008 = 68544 bytes.
    const UInt64 scratch = k * StageRound16(image.m_width > 0 ? static_cast<UInt64>(image.m_width) : 0);
    UInt32 next = 0;
    for (UInt32 i = 0; i < tokens; ++i) {
        RenderSlot& slot = mp_slots[i];
        // Renderers are handed out in order; slots beyond the supplied count get null.
        slot.mp_renderer = next < renderer_count && renderers ? renderers[next++] : nullptr;
        AllocateStageScratch(slot.m_scratch, slot.m_scratch_size, scratch);
    }

    // The table's presence later selects the expansion: with it ExpandBandForRender looks bytes
    // up, without it the rows go through the image converter.
    if (StageIsOneBit(image) && (image.m_flags & (CachedImage::e_gray | CachedImage::e_stencil))) {
        mp_bit_table.reset(MakeBitExpansionTable(image));
    }
}

// Releasing by hand fixes the order whatever order the members are declared in. Views from
// ExpandOneBitView point into the thread blocks and end here.
ImageSliceRenderStage::~ImageSliceRenderStage() {
    // Table and bookkeeping first, then the slots from the last to the first.
    mp_bit_table.reset();
    mp_seams.reset();
    m_slice_done_rows.clear();
    mp_slot_free.reset();
    m_thread_scratch.clear();
    mp_slots.reset();
}

// Rounds the range outwards to whole level rows. At level 2, rows 10 to 21 (end excluded) become
// level rows 2 to 5: 10 / 4 = 2, and (21 + 3) / 4 = 6 is the end. A range past the image's end
// gives no rows.
LevelView ImageSliceRenderStage::MakeLevelView(UInt32 level, UInt32 first_row, UInt32 end_row) const {
    LevelView view;
    if (level >= kMaxImageLevels) return view;
    const UInt64 f = UInt64{1} << level;
    const UInt32 first = static_cast<UInt32>(first_row / f);
    const UInt64 end = (UInt64{end_row} + f - 1) / f;
    const UInt32 level_height = static_cast<UInt32>(GetLevelSize(StageNonNegative(m_image.m_height), level));
    const UInt64 stop = std::min<UInt64>(level_height, end);
    view.m_rows = stop > first ? static_cast<UInt32>(stop - first) : 0;
    view.m_level = level;
    view.m_channels = StageOutputChannels(m_image);
    view.m_bits = (StageIsOneBit(m_image) && level == 0) ? 1 : 8;
    view.m_width = view.m_level_width = static_cast<UInt32>(GetLevelSize(StageNonNegative(m_image.m_width), level));
    view.m_level_height = level_height;
    view.m_stride = GetLevelStride(m_image, level);
    view.m_first_row = first;
    // Compared as signed 64-bit values, so a negative stored level does not turn into a huge one.
    const Int64 stored_first = m_image.m_first_level;
    const Int64 stored_last = m_image.m_last_level;
    if (m_image.m_level_store && Int64{level} >= stored_first && Int64{level} <= stored_last) {
        // The offset is asked for at the rounded-down row, 8 rather than 10 in the example above,
        // to match m_first_row.
        view.mp_data = static_cast<const UInt8*>(m_image.m_level_store) +
                       GetLevelStoreOffset(m_image, level, UInt64{first} * f);
    }
    const double scale = static_cast<double>(f);
    view.m_matrix = m_pixel_matrix * Common::Matrix2D(scale, 0, 0, scale, 0, 0);
    // Row 0 of the view is row first of the level, so the matrix has to account for the rows
    // skipped.
    view.m_matrix.Translate(0, first);
    return view;
}

// The returned rows last until the same thread expands another view. MakeLevelView marks only
// level 0 as one-bit, so two different levels blended together need the block just once.
LevelView ImageSliceRenderStage::ExpandOneBitView(const LevelView& view) {
    if (view.m_bits != 1 || !view.mp_data) return view;
    ScratchBlock* scratch = nullptr;
    {
        // The lock covers only the list. The pointer stays good after it is released, because a
        // growing list moves the unique_ptr entries and not the blocks they own.
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::thread::id me = std::this_thread::get_id();
        for (auto& entry : m_thread_scratch) {
            if (entry.first == me) scratch = entry.second.get();
        }
        if (!scratch) {
            m_thread_scratch.emplace_back(me, std::make_unique<ScratchBlock>());
            scratch = m_thread_scratch.back().second.get();
        }
    }
    // The block is this thread's alone.
    AlignedBuffer<16>& block = scratch->m_block;
    UInt64& size = scratch->m_size;
    ImageRowBlock band;
    band.m_rows = view.m_rows;
    band.m_width = view.m_width;
    band.m_channels = view.m_channels;
    band.m_bits = 1;
    band.m_stride = view.m_stride;
    band.mp_data = const_cast<UInt8*>(view.mp_data);
    const ImageRowBlock out = ExpandBandForRender(band, block, size);
    LevelView expanded = view;
    expanded.m_bits = 8;
    expanded.m_channels = out.m_channels;
    expanded.m_stride = out.m_stride;
    expanded.mp_data = out.mp_data;
    return expanded;
}

ImageRowBlock ImageSliceRenderStage::ExpandBandForRender(const ImageRowBlock& band, AlignedBuffer<16>& scratch,
                                                          UInt64& scratch_size) const {
    ImageRowBlock out;
    out.m_rows = band.m_rows;
    out.m_width = band.m_width;
    out.m_bits = 8;
    // A depth the plan marked unusable gives no rows.
    if (band.m_bits <= 0) return out;
    // Bits rounded up to whole bytes: 10 one-channel pixels of one bit take 2 bytes.
    const UInt64 source_bytes = (UInt64{band.m_channels} * band.m_width * static_cast<UInt64>(band.m_bits) + 7) / 8;
    if (mp_bit_table) {
        out.m_channels = 1;
        out.m_stride = StageRound16(band.m_width);
        const UInt64 need = UInt64{band.m_rows} * out.m_stride;
        // This path only grows the block, whereas the converter path below asks for the exact size
        // each time.
        if (need > scratch_size) AllocateStageScratch(scratch, scratch_size, need);
        out.mp_data = scratch.GetData();
        if (!band.mp_data || !out.mp_data) return out;
        // A row never writes past its stride, whatever the band claims.
        const UInt64 n = std::min(source_bytes, out.m_stride / 8);
        for (UInt32 r = 0; r < band.m_rows; ++r) {
            const UInt8* src = band.mp_data + r * band.m_stride;
            UInt8* dst = out.mp_data + r * out.m_stride;
            // Each source byte yields eight output bytes, the first 8 of its 16-byte table entry.
            // A width of 10 writes 16 bytes, the last 6 falling into the row's padding.
            for (UInt64 i = 0; i < n; ++i) std::memcpy(dst + 8 * i, mp_bit_table.get() + 16 * src[i], 8);
        }
        return out;
    }
    out.m_channels = StageOutputChannels(m_image);
    out.m_stride = StageRound16(UInt64{out.m_channels} * band.m_width);
    AllocateStageScratch(scratch, scratch_size, UInt64{band.m_rows} * out.m_stride);
    out.mp_data = scratch.GetData();
    if (!band.mp_data || !out.mp_data || band.m_rows == 0) return out;
    // The filter is given the used bytes of a row apart from the stride, so the converter does not
    // see the padding between rows.
    auto source = std::make_unique<Filters::StridedExtBufFilter>(band.mp_data, band.m_stride,
                                                                 static_cast<Int64>(source_bytes), band.m_rows);
    Filters::FilterPtr converter = CreateImageConverter(m_image, std::move(source), static_cast<int>(band.m_rows),
                                                        m_image.m_cs, static_cast<int>(band.m_bits));
    if (!converter) return out;
    Filters::FilterReader reader(converter.get());
    const UInt64 row_bytes = UInt64{out.m_channels} * band.m_width;
    for (UInt32 r = 0; r < band.m_rows; ++r) {
        // The converter delivers rows back to back; each is read on its own to place it at the
        // next stride.
        if (reader.Read(out.mp_data + r * out.m_stride, row_bytes) != row_bytes) break;
    }
    return out;
}

}  // namespace kzr::PDF::parallel_pipeline
