#pragma once
// The image renderer of a page render: draws image XObjects and inline
// images. It snaps and clips the image's device quadrilateral, makes the
// decoded-image entry (CachedImage) with a pooled buffer for its levels,
// renders soft masks, mask images and stencil masks into 8-bit coverage
// buffers that it installs on the page's pixel format as the image mask,
// and draws base images through the slice pipeline, whose stages may run on
// worker threads while the page's thread waits.
//
// What it trusts: nothing of the image. A placement that is singular, not
// finite or leaves no visible area draws nothing; the level store of an
// entry is pooled only below MaxPooledPyramidBytes() (a larger image is
// drawn slice by slice), and a mask buffer is sized in 64 bits from the
// visible rectangle, which the clip bounds. A failing base image (also a
// failure of the pipeline's workers) is reported through the error callback
// with its message alone ("Error: " is the page's prefix, for failures that
// leave RenderImage, such as a failing mask); the page goes on. A cancelled
// render leaves the rows drawn so far.
//
// Decoded images: a reader that keeps them (a display-list reader) hands out
// the entry of an image XObject, whose pyramid lives in the reader's cache
// and is decoded by the first draw that needs it; the entry stays with the
// cache. Otherwise, and when the cache cannot hold the image, the draw makes
// its own entry and frees it.
//
// Threads: RenderImage runs on the page's thread; the slice pipeline reads
// the pixel format, buffer and clip it was handed only while RenderImage
// waits for it. Pool and factory belong to one RenderImage at a time.
#include <memory>
#include <mutex>

#include "Common/LargeBuffer.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Render/PDFAGG/ImageRenderer.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr::PDF {

class Element;
class GState;
class IElementReader;
class PageRenderContext;
class ClipStack;

// Option bits of an image renderer.
constexpr UInt32 kImageOptionSmoothing = 0x01;
constexpr UInt32 kImageOptionOverprint = 0x02;
constexpr UInt32 kImageOptionFlattener = 0x04;
constexpr UInt32 kImageOptionResampling = 0x20;

// Option bits of the slice-renderer factory that the renderer keeps in step.
constexpr UInt32 kFactoryOptionScaled = 0x02;       // axis-aligned fast renderers allowed
constexpr UInt32 kFactoryOptionAreaResample = 0x04;  // resampling preferred
constexpr UInt32 kFactoryOptionNearest = 0x08;      // unsmoothed sampling

// The largest level store an entry gets from the pool on this build.
UInt64 MaxPooledPyramidBytes() noexcept;
// Matrix entries below this are snapped to zero.
constexpr double kSnapEpsilon = 1.52587890625e-05;

// The two-triangle area of a quadrilateral (x0, y0 .. x3, y3).
double QuadArea(const double quad[8]) noexcept;

// The slice pipeline and the slice-renderer factory behind the renderer:
// the planning of one draw, the choice and creation of its renderers for
// the state, the run, and the reset after it.
class iImageSlicePipeline {
public:
    virtual ~iImageSlicePipeline() = default;
    // Plans the slices of image placed by m with buffers from pool; returns
    // the rows of one slice.
    virtual UInt32 Configure(CachedImage& image, LargeBufferPool& pool, const Common::Matrix2D& m,
                             Int32 thread_count) = 0;
    // Takes over the state and creates the renderers for it with the
    // factory options; false when no renderer kind fits.
    virtual bool Prepare(std::unique_ptr<ImageRenderState> state, UInt32 factory_options) = 0;
    // Draws every slice (stops early once cancel is set); stage failures
    // leave by exception after every worker has returned.
    virtual void Run(CachedImage& image, const Common::Matrix2D& m, double pixel_scale, const CancelFlag* cancel,
                     Int32 stage_parameter) = 0;
    // Empties the renderer list; called after each draw, also a failed one.
    virtual void Reset() noexcept = 0;
    // The message of the decode error that ended the last run's input early
    // (the rows before it are drawn), or null.
    virtual const char* InputError() const noexcept { return nullptr; }
};

// The slice pipeline every new renderer is given: the installed maker's
// (tests install their own), else the factory's renderers over the slice
// plan and the image pipeline. Returns the previous maker. Not for use
// while a page renders.
using ImageSlicePipelineMaker = std::unique_ptr<iImageSlicePipeline> (*)();
ImageSlicePipelineMaker SetImageSlicePipelineMaker(ImageSlicePipelineMaker maker) noexcept;
std::unique_ptr<iImageSlicePipeline> MakeFactorySlicePipeline();
std::unique_ptr<iImageSlicePipeline> MakeImageSlicePipeline();

class ParallelImageRenderer : public ImageRenderer {
public:
    // The reader may be null. The page context, its pixel format and clip
    // stack outlive the renderer.
    ParallelImageRenderer(IElementReader* reader, PageRenderContext& ctx, UInt32 options);
    ~ParallelImageRenderer() override;

    bool RenderImage(const Common::Matrix2D& m, Element& element) override;
    ImageRenderer* SetElementSource(IElementReader* reader) override;
    ImageRenderer* GetImpl() override { return this; }
    const char* GetName() const override { return "Parallel Image Renderer"; }
    void TrimMemory() override;
    void ReleaseMemory() override;
    void SetFlag(UInt32 flag, bool on) override;

    void SetThreadCount(Int32 count) noexcept { m_thread_count = count; }
    Int32 GetThreadCount() const noexcept { return m_thread_count; }
    UInt32 GetFactoryOptions() const noexcept { return m_factory_options; }
    // What draws the slices; without one, images draw nothing.
    void SetSlicePipeline(std::unique_ptr<iImageSlicePipeline> pipeline) noexcept;
    bool HasSlicePipeline() const noexcept { return mp_pipeline != nullptr; }
    LargeBufferPool& Pool() noexcept { return m_pool; }

    // The entry of the element's image (base) or of its mask; render is the
    // page's matrix, m the image's device matrix.
    CachedImageRef AcquireCachedImage(Element& element, const Common::Matrix2D& render, const Common::Matrix2D& m,
                                      bool base);
    // A 1 x 1 black complete gray image of device_components.
    static CachedImageRef MakeBlackImage(int device_components);

private:
    void RenderMask(CachedImageRef& ref, const Common::Matrix2D& m, const double quad[8], UInt32& slice_rows);
    // False when the draw failed (reported through the error callback).
    bool RenderBaseImage(CachedImageRef& ref, const Common::Matrix2D& m, const double quad[8], UInt32& slice_rows);
    void RenderBaseImageImpl(CachedImage& image, const Common::Matrix2D& m, const double quad[8],
                             UInt32& slice_rows);
    void FillThroughMask(Element& element, const Common::Matrix2D& m, const double quad[8]);
    // The reader's entry, or an empty handle when its cache cannot hold the image.
    CachedImageRef AcquireFromReader(Element& element, const Common::Matrix2D& render, bool base);
    void SetPaintAlpha();
    // gs: the element's graphics state for a base render, null for a mask.
    std::unique_ptr<ImageRenderState> NewRenderState(const CachedImage& image, const Common::Matrix2D& m,
                                                     const double quad[8], const GState* gs) const;
    void Draw(CachedImage& image, std::unique_ptr<ImageRenderState> state, const Common::Matrix2D& m,
              const char* function, const char* failure);

    const CancelFlag* mp_cancel = nullptr;
    IElementReader* mp_reader = nullptr;
    RasterErrorReportProc mp_error_proc = nullptr;
    void* mp_error_data = nullptr;
    PageRenderContext& m_ctx;
    bool m_black_images = false;
    LargeBufferPool m_pool;
    const GState* mp_gstate = nullptr;
    Int32 m_thread_count = 1;
    Int32 m_stage_parameter = 1;
    UInt32 m_factory_options = kFactoryOptionScaled;
    std::unique_ptr<iImageSlicePipeline> mp_pipeline;
    // The visible rectangle of the image being drawn.
    double m_clip[4] = {0, 0, 0, 0};
};

}  // namespace kzr::PDF
