#pragma once
// The render stage of the image slice pipeline as it is set up for one image
// draw: which two mip levels are drawn and with which blend weight, the
// geometry derived from the image matrix, one render slot per pipeline token
// (its renderer, two level views and a scratch block for 8-bit rows
// expanded from one-bit bands), and the per-slice bookkeeping the stage's
// workers share. The band loop itself lies with the pipeline.
//
// It lives here rather than with the image code because its slots hold the
// rasteriser's slice renderers.
//
// Sizes come from the image's dictionary and are untrusted: level sizes and
// offsets are the plan's (64 bits, saturating), levels beyond
// kMaxImageLevels are never addressed, and a scratch block above kMaxAlignedBufferBytes is refused
// with the allocation failure ("Bad Allocation") before anything is taken.
//
// Set-up and teardown run on the thread that builds the pipeline; while it
// runs, a slot is used by one band at a time, slots are claimed by atomic
// exchange of their free byte, seams by compare-and-swap of their byte.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Image/ImageSlicePlan.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr::PDF {

struct CachedImage;
class ImageSliceRenderer;

namespace parallel_pipeline {

// A pixel-format code that marks a view as not drawable.
constexpr Int32 kNoLevelPixelFormat = -128;

// The rows of one mip level that a renderer reads.
struct LevelView {
    UInt32 m_rows = 0;
    UInt32 m_width = 0;
    UInt32 m_channels = 0;
    UInt32 m_bits = 0;      // 1 for level 0 of a one-bit image, else 8
    UInt64 m_stride = 0;
    const UInt8* mp_data = nullptr;
    Common::Matrix2D m_matrix;  // view pixels (column, row) to device space
    UInt32 m_level = 0;
    UInt32 m_first_row = 0;     // of the view within the level
    UInt32 m_level_height = 0;
    UInt32 m_level_width = 0;
    Int32 m_pixel_format = kNoLevelPixelFormat;

    bool IsDrawable() const noexcept {
        return m_bits != 0 && mp_data != nullptr && m_pixel_format >= 0 && m_pixel_format <= 127;
    }
};

// The state of one pipeline token; slots start on their own cache lines.
struct alignas(64) RenderSlot {
    LevelView m_lower;
    LevelView m_upper;
    float m_blend_weight = 1.0f;
    ImageSliceRenderer* mp_renderer = nullptr;  // borrowed from the draw's renderer set
    AlignedBuffer<16> m_scratch;                // 8-bit rows of expanded one-bit bands
    UInt64 m_scratch_size = 0;
};

// What the render stage takes of the slice plan.
struct RenderStagePlan {
    UInt32 m_tokens = 0;
    UInt32 m_rows_per_slice = 0;
    UInt32 m_slice_count = 0;
};

// The pixel-format code of the image's views (kNoLevelPixelFormat: none).
Int32 GetLevelPixelFormat(const CachedImage& image) noexcept;

// The corners (0,1), (1,1), (1,0), (0,0) of the unit square under m: start
// and end of an image's first row, end and start of its last row.
void UnitSquareCorners(const Common::Matrix2D& m, double quad[8]) noexcept;

// The levels drawn for a sampling scale s (device length of one image pixel
// times 1.5) and the weight of the lower one.
struct LevelChoice {
    UInt32 m_lower = 0;
    UInt32 m_upper = 0;
    float m_blend_weight = 1.0f;
};
LevelChoice ChooseRenderLevels(float sampling_scale, UInt32 first_level, UInt32 last_level) noexcept;

class ImageSliceRenderStage {
public:
    // The set-up: renderers[0 .. renderer_count) are handed to the slots in
    // order (slots beyond them get none); the image and the renderers are
    // borrowed and must outlive the stage. Throws the allocation failure
    // when a scratch block cannot be had (nothing is left allocated).
    ImageSliceRenderStage(const CachedImage& image, ImageSliceRenderer* const* renderers, UInt32 renderer_count,
                           const Common::Matrix2D& image_matrix, const RenderStagePlan& plan,
                           const CancelFlag* cancel, float sampling_scale, Int32 option);
    ImageSliceRenderStage(const ImageSliceRenderStage&) = delete;
    ImageSliceRenderStage& operator=(const ImageSliceRenderStage&) = delete;
    ~ImageSliceRenderStage();

    // The view of level L over full-resolution rows first_row .. end_row.
    LevelView MakeLevelView(UInt32 level, UInt32 first_row, UInt32 end_row) const;
    // 8-bit rows of a one-bit band, written into scratch (grown when short).
    ImageRowBlock ExpandBandForRender(const ImageRowBlock& band, AlignedBuffer<16>& scratch,
                                      UInt64& scratch_size) const;
    // A view of one-bit rows as 8-bit rows, expanded into a scratch block of
    // the calling thread (one per thread for the stage's life: a worker
    // draws one slice at a time). Other views are returned as they are.
    LevelView ExpandOneBitView(const LevelView& view);

    const CachedImage& Image() const noexcept { return m_image; }
    const RenderStagePlan& Plan() const noexcept { return m_plan; }
    Int32 Option() const noexcept { return m_option; }
    const Common::Matrix2D& PixelMatrix() const noexcept { return m_pixel_matrix; }
    const Common::Matrix2D& InversePixelMatrix() const noexcept { return m_inverse_pixel_matrix; }
    const double (&Origin() const noexcept)[2] { return m_origin; }
    const double (&DeviceQuad() const noexcept)[8] { return m_device_quad; }
    double RowsPerDevicePixel() const noexcept { return m_rows_per_device_pixel; }
    double LeftEdgeLength() const noexcept { return m_left_edge; }
    double TopEdgeLength() const noexcept { return m_top_edge; }
    float BlendWeight() const noexcept { return m_blend_weight; }
    UInt32 LowerLevel() const noexcept { return m_lower_level; }
    UInt32 UpperLevel() const noexcept { return m_upper_level; }
    const CancelFlag* Cancel() const noexcept { return mp_cancel; }
    const UInt8* BitTable() const noexcept { return mp_bit_table.get(); }

    UInt32 SlotCount() const noexcept { return m_plan.m_tokens; }
    RenderSlot& Slot(UInt32 i) noexcept { return mp_slots[i]; }
    const RenderSlot& Slot(UInt32 i) const noexcept { return mp_slots[i]; }
    // Claims a free slot for a render-only band, probing from `first`;
    // released again with ReleaseSlot.
    bool TryClaimSlot(UInt32 i) noexcept { return mp_slot_free[i].exchange(0) != 0; }
    void ReleaseSlot(UInt32 i) noexcept { mp_slot_free[i].store(1); }
    UInt8 SlotFreeFlag(UInt32 i) const noexcept { return mp_slot_free[i].load(); }
    // The next band of a render-only run.
    UInt32 NextBand() noexcept { return m_band_counter.fetch_add(1); }
    std::vector<Int32>& SliceDoneRows() noexcept { return m_slice_done_rows; }
    // Seam k lies between slices k and k + 1 (slice count - 1 of them).
    UInt32 SeamCount() const noexcept { return m_seam_count; }
    // True when this call took the seam first.
    bool ClaimSeam(UInt32 k) noexcept {
        UInt8 expected = 0;
        return mp_seams[k].compare_exchange_strong(expected, 1);
    }
    std::mutex& Mutex() noexcept { return m_mutex; }

private:
    struct SlotArrayDeleter {
        UInt32 count = 0;
        void operator()(RenderSlot* slots) const noexcept;
    };

    const CachedImage& m_image;
    RenderStagePlan m_plan;
    Int32 m_option = 0;
    Common::Matrix2D m_pixel_matrix;
    double m_origin[2] = {0, 0};
    Common::Matrix2D m_inverse_pixel_matrix;
    double m_device_quad[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double m_rows_per_device_pixel = 0;
    double m_left_edge = 0;
    double m_top_edge = 0;
    float m_blend_weight = 1.0f;
    std::unique_ptr<RenderSlot[], SlotArrayDeleter> mp_slots{nullptr, SlotArrayDeleter{}};
    std::unique_ptr<std::atomic<UInt8>[]> mp_slot_free;
    std::atomic<UInt32> m_band_counter{0};
    std::vector<Int32> m_slice_done_rows;
    std::unique_ptr<std::atomic<UInt8>[]> mp_seams;
    UInt32 m_seam_count = 0;
    UInt32 m_lower_level = 0;
    UInt32 m_upper_level = 0;
    std::unique_ptr<UInt8, BitExpansionTableDeleter> mp_bit_table;
    std::mutex m_mutex;
    const CancelFlag* mp_cancel = nullptr;
    // Scratch blocks of the threads that expanded one-bit views, under the
    // mutex.
    struct ScratchBlock {
        AlignedBuffer<16> m_block;
        UInt64 m_size = 0;
    };
    std::vector<std::pair<std::thread::id, std::unique_ptr<ScratchBlock>>> m_thread_scratch;
};

}  // namespace parallel_pipeline
}  // namespace kzr::PDF
