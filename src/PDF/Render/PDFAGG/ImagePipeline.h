#pragma once
// The rasteriser's image pipeline: one image draw, slice by slice, through
// four stages: input (raw rows from the decode filter), conversion (8-bit
// rows of the output channels), mip-map creation (the reduced levels) and
// rendering (the slice's rows through a slice renderer into the page).
//
// With one token the stages run in turn on the calling thread; with more,
// input and conversion see one slice at a time in slice order and the
// other two work on different slices at once, on at most plan tokens
// threads. Either way a slice with a level store is drawn only after the
// levels of the slices above it and of the one below it are built, so the
// token count never changes a pixel; the last slice, with none below it, is
// drawn together with the one before it; an image without a level store always runs
// one slice at a time, as its slices share the level buffers. A fully
// cached image runs the render stage alone, from the level store. A cancel
// ends the run normally after the slice in hand; an exception of any stage
// ends it, reaches the caller of Run as it was thrown, and leaves the rows
// drawn so far.
//
// What a slice is drawn with (its renderer, its levels and their views) is
// the render set-up's, handed in as an ImageSliceRenderSetup.
#include <atomic>
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/ImageSliceInputFilter.h"
#include "PDF/Image/ImageSlicePlan.h"
#include "PDF/Render/PDFAGG/ImageSliceGeometry.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"

namespace kzr::PDF {

struct CachedImage;

namespace parallel_pipeline {

// The render set-up's part of one image draw.
struct ImageSliceRenderSetup {
    SliceQuadGeometry m_geometry;
    SliceLevelChoice m_levels;
    LevelViewMaker m_make_view;
    // One renderer per slot (token); a slot without one draws nothing.
    std::vector<ImageSliceRenderer*> m_renderers;
};

class ImageSliceConverterFilter {
public:
    // The bit-expansion table is made for a one-bit image whose levels
    // need 8-bit rows (its last stored level is above 0, or it has no level
    // store).
    ImageSliceConverterFilter(const CachedImage& image, int option);
    ImageSliceConverterFilter(const ImageSliceConverterFilter&) = delete;
    ImageSliceConverterFilter& operator=(const ImageSliceConverterFilter&) = delete;
    virtual ~ImageSliceConverterFilter();

    // Converts the slice's raw rows into its converted block and returns
    // it; a skip slice passes unchanged. On an exception the slice's record
    // is given back first.
    ImageSlice* Convert(ImageSlice* slice);
    const UInt8* GetBitExpansionTable() const noexcept { return m_table.get(); }

private:
    std::unique_ptr<UInt8, BitExpansionTableDeleter> m_table;
    ColorSpace m_cs;
    int m_option = 0;
};

class ImageSliceMipCreateFilter {
public:
    // Bit 0 of option: reduce 1 to 4 channels by the 2x2 box rule; other
    // slices go through the general half-size route.
    ImageSliceMipCreateFilter(int option, ImageSlicePlan& plan) noexcept : m_option(option), m_plan(plan) {}

    // Fills the slice's rows of the stored levels (the level store, or level
    // buffers A and B for an image without one) and returns the slice.
    ImageSlice* Process(ImageSlice* slice);
    // The current slice's rows in level buffers A and B (no level store).
    const SliceLevelRows& GetLevelRows() const noexcept { return m_rows; }

private:
    int m_option;
    ImageSlicePlan& m_plan;
    // Level buffers A and B hold two slices: the previous one and this one.
    LevelWindowState m_window;
    SliceLevelRows m_rows;
};

class ImageSliceRenderFilter {
public:
    ImageSliceRenderFilter(CachedImage& image, const ImageSlicePlan& plan, ImageSliceRenderSetup& setup,
                           const ImageSliceMipCreateFilter& mip, const UInt8* cancel);

    // With a slice: draws it and gives its record back; returns null. Without
    // one (a fully cached image): draws the next band from the level store
    // and returns this stage, or null at the end.
    void* Process(ImageSlice* slice);
    // Draws one slice (from the level store when there is one, else from
    // the level buffers' current rows), painting the seam above it and
    // leaving the one below to the next slice; false stops the pipeline.
    bool RenderSlice(const SliceDesc& desc);
    // Draws a slice from the level store with a slot claimed for it; its
    // record may already be back with the input stage.
    void DrawStoredSlice(SliceDesc desc);

    // First row + 1 of every slice handed to a renderer, else 0.
    const std::vector<Int32>& GetSliceDoneRows() const noexcept { return m_done_rows; }

private:
    bool IsCancelled() const noexcept {
        return mp_cancel != nullptr && __atomic_load_n(mp_cancel, __ATOMIC_RELAXED) != 0;
    }
    // A free slot, marked taken; no more draws run at once than there are
    // slots.
    UInt32 ClaimSlot();

    CachedImage& m_image;
    ImageSliceRenderSetup& m_setup;
    const ImageSliceMipCreateFilter& m_mip;
    const UInt8* mp_cancel;
    UInt32 m_tokens;
    UInt32 m_rows_per_slice;
    UInt32 m_height;
    // One per token: what the slot's renderer is handed.
    std::vector<PDF::ImageSlice> m_slots;
    std::unique_ptr<std::atomic<UInt8>[]> m_slot_free;
    std::atomic<UInt32> m_band_counter{0};
    std::vector<Int32> m_done_rows;
};

class AbstractImagePipeline {
public:
    virtual ~AbstractImagePipeline() = default;
    virtual void Run() = 0;
    virtual UInt32 GetTokenCount() const = 0;
    virtual bool IsAvailable() const = 0;
};

class ImagePipelineTBB : public AbstractImagePipeline {
public:
    // The plan, the image, the set-up and the cancel byte outlive the
    // pipeline. Throws what the input stage's construction throws.
    ImagePipelineTBB(CachedImage& image, ImageSlicePlan& plan, ImageSliceRenderSetup& setup, const UInt8* cancel,
                     int option);
    ~ImagePipelineTBB() override;

    void Run() override;
    UInt32 GetTokenCount() const override { return m_plan.m_tokens; }
    bool IsAvailable() const override { return true; }

    const ImageSliceRenderFilter& GetRenderStage() const noexcept { return m_render; }
    const ImageSliceInputFilter* GetInputStage() const noexcept { return m_input.get(); }

private:
    ImageSlicePlan& m_plan;
    CachedImage& m_image;
    int m_option;
    ImageSliceConverterFilter m_converter;
    ImageSliceMipCreateFilter m_mip;
    ImageSliceRenderFilter m_render;
    std::unique_ptr<ImageSliceInputFilter> m_input;
};

class ImagePipeline : public AbstractImagePipeline {
public:
    ImagePipeline(CachedImage& image, ImageSlicePlan& plan, ImageSliceRenderSetup& setup, const UInt8* cancel,
                  int option);
    ~ImagePipeline() override;

    void Run() override;
    UInt32 GetTokenCount() const override;
    // The input stage of the run (null for an image drawn from its levels).
    const ImageSliceInputFilter* GetInputStage() const noexcept;
    bool IsAvailable() const override;

private:
    std::unique_ptr<ImagePipelineTBB> m_inner;
};

}  // namespace parallel_pipeline
}  // namespace kzr::PDF
