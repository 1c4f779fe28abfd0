/*
 * Draws one image element at a time onto the page's pixel format. RenderImage places the unit
 * square in device space, clips it, and then runs up to two passes: coverage passes that leave an
 * 8-bit plane on the pixel format, and a colour pass that paints through that plane. Both passes
 * get their decoded entry from AcquireCachedImage, describe the work in an ImageRenderState and
 * hand it to the slice pipeline through Draw. Mask planes and private level stores live in m_pool,
 * which is emptied at the start of the next image, so no pointer into it may be kept longer. The
 * order matters: mask and alpha must be on the pixel format before the colour pass copies it.
 */
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageSlicePlan.h"
#include "PDF/Quad.h"
#include "PDF/Render/PDFAGG/ImageLevels.h"
#include "PDF/Render/PDFAGG/ImageSampleScale.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderStage.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/PatternFill.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/SolidFill.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr const char* kImageRendererSource = "PDF/Render/PDFAGG/ParallelImageRenderer";

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32 and 0 stays 0. RenderMask uses it for
// the row stride of its buffer.
constexpr UInt64 ImageRound16(UInt64 n) noexcept { return (n + 15) & ~UInt64{15}; }

// The paint alpha of an opacity: truncated below 1, else 255 (also NaN).
UInt8 ImageOpacityByte(double a) noexcept {
    // The comparisons are negated so that NaN, which fails every comparison, is caught here and
    // never reaches the cast. An opacity of 0.5 gives 127.5, truncated to 127.
    if (!(a < 1)) return 255;
    if (!(a > 0)) return 0;
    return static_cast<UInt8>(a * 255.0);
}

// Starts from the first corner and grows by the other three, so the box is right for rotated and
// mirrored quads too, whatever their corner order.
Rect ImageQuadBox(const double quad[8]) noexcept {
    Rect box(quad[0], quad[1], quad[0], quad[1]);
    for (int i = 1; i < 4; ++i) box.IncludePoint(quad[2 * i], quad[2 * i + 1]);
    return box;
}

// Negative sizes are raised to 0 before the cast, because they would otherwise wrap to huge
// unsigned values.
double ImagePixelScaleOf(const Common::Matrix2D& m, const CachedImage& image) noexcept {
    double corners[8];
    parallel_pipeline::UnitSquareCorners(m, corners);
    const Quad q(corners[0], corners[1], corners[2], corners[3], corners[4], corners[5], corners[6], corners[7]);
    return GetSampleScale(q, static_cast<UInt32>(std::max(image.m_width, 0)),
                          static_cast<UInt32>(std::max(image.m_height, 0)));
}

// A decoded image entry stays restartable: the largest slice seen is kept
// for the next attempt.
void SuspendCachedImage(CachedImage& image, UInt32 slice_rows) noexcept {
    image.m_block_rows = std::max(image.m_block_rows, slice_rows);
}

// The entry no longer needs its samples once its levels hold all of it.
void FinishCachedImage(CachedImage& image) {
    // Without a level store nothing of the decoded image was kept, so such an entry must not be
    // marked complete.
    if (image.m_level_store) MarkFullyCached(image);
}

bool IsStreamObj(SDF::Obj* obj) { return obj && obj->IsStream(); }

// A JPEG 2000 XObject whose opacity channel is its soft mask.
bool HasSoftMaskInData(const Element& element) {
    // An explicit mask of any kind wins: the image data is not asked for an opacity channel when
    // the element has a mask entry.
    SDF::Obj* xobject = element.GetType() == Element::e_image ? element.GetXObject() : nullptr;
    return xobject && !element.GetMask() && Image(xobject).HasSoftMaskInData();
}

// The levels a reader's cache gives a new entry: the renderer's own rule.
void DrawLevelsOf(const CachedImage& image, const Common::Matrix2D& device, int& first, int& last) {
    const LevelRange range = GetRendererLevels(image, device, 0);
    first = static_cast<int>(range.first);
    last = static_cast<int>(range.second);
}

// Same as DrawLevelsOf but with the single-level flag. Both share one signature, as
// AcquireFromReader hands one of them to the reader as a callback.
void SingleLevelOf(const CachedImage& image, const Common::Matrix2D& device, int& first, int& last) {
    const LevelRange range = GetRendererLevels(image, device, kImageRendererSingleLevel);
    first = static_cast<int>(range.first);
    last = static_cast<int>(range.second);
}

// Atomic, so that installing a maker and reading it cannot tear. Null stands for the built-in
// factory pipeline.
std::atomic<ImageSlicePipelineMaker> g_pipeline_maker{nullptr};

}  // namespace

ImageSlicePipelineMaker SetImageSlicePipelineMaker(ImageSlicePipelineMaker maker) noexcept {
    // The previous maker comes back, so a caller can put it back later; passing null returns to
    // the default.
    return g_pipeline_maker.exchange(maker);
}

std::unique_ptr<iImageSlicePipeline> MakeImageSlicePipeline() {
    const ImageSlicePipelineMaker maker = g_pipeline_maker.load();
    return maker ? maker() : MakeFactorySlicePipeline();
}

// AcquireCachedImage compares with a strict less-than, so a store of exactly this size is not
// pooled. Where the result is 0 no unsigned size is below it, and no entry gets a pooled store.
UInt64 MaxPooledPyramidBytes() noexcept {
#if defined(__x86_64__) || defined(_M_X64)
    return 268435456ull;
#elif defined(__i386__) || defined(_M_IX86) || defined(__arm__) || defined(__aarch64__)
    return 41943040ull;
#else
    return 0;
#endif
}

// Splits the quad along the diagonal from corner 0 to corner 2 and adds both triangles. The
// absolute values make the winding irrelevant. For (0,0), (2,0), (2,3), (0,3) the cross products
// are 6 and -6, so the result is (6 + 6) / 2 = 6.
double QuadArea(const double q[8]) noexcept {
    const double x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3], x2 = q[4], y2 = q[5], x3 = q[6], y3 = q[7];
    return (std::fabs((x1 - x0) * (y2 - y1) - (y1 - y0) * (x2 - x1)) +
            std::fabs((x3 - x0) * (y2 - y3) - (y3 - y0) * (x2 - x3))) /
           2;
}

// ParallelImageRenderer ----------------------------------------------------------

ParallelImageRenderer::ParallelImageRenderer(IElementReader* reader, PageRenderContext& ctx, UInt32 options)
    : ImageRenderer(options),
      mp_cancel(ctx.mp_cancel),
      mp_error_proc(ctx.mp_error_proc),
      mp_error_data(ctx.mp_error_data),
      m_ctx(ctx),
      m_black_images(ctx.m_black_images) {
    if (!(options & kImageOptionSmoothing)) m_factory_options |= kFactoryOptionNearest;
    SetElementSource(reader);
}

ParallelImageRenderer::~ParallelImageRenderer() = default;

// The reader is borrowed and may be null. Its display list option depends on the resampling flag,
// which is why SetFlag sends it again after a change.
ImageRenderer* ParallelImageRenderer::SetElementSource(IElementReader* reader) {
    mp_reader = reader;
    if (mp_reader) mp_reader->SetDispListOption((m_flags & kImageOptionResampling) ? 2 : 1);
    return this;
}

void ParallelImageRenderer::TrimMemory() { m_pool.FreeIdleMemory(); }

void ParallelImageRenderer::ReleaseMemory() {
    // Buffers are handed back first so that the second call can free them as well. Not to be
    // called during a draw: the installed mask plane and the level stores point into these
    // buffers.
    m_pool.ReleaseAll();
    m_pool.FreeIdleMemory();
}

// Keeps m_flags and m_factory_options in step. Pass one flag at a time: the factory bits are
// chosen by equality, so a combined value changes m_flags but matches neither branch.
void ParallelImageRenderer::SetFlag(UInt32 flag, bool on) {
    if (on) {
        if (flag == kImageOptionResampling) {
            // Resampling implies smoothing, and the recursive call also clears the nearest-sample
            // bit. Switching resampling off later leaves smoothing on.
            SetFlag(kImageOptionSmoothing, true);
            m_factory_options |= kFactoryOptionAreaResample;
        } else if (flag == kImageOptionSmoothing) {
            m_factory_options &= ~kFactoryOptionNearest;
        }
        m_flags |= flag;
    } else {
        m_flags &= ~flag;
        if (flag == kImageOptionResampling) {
            m_factory_options &= ~kFactoryOptionAreaResample;
        } else if (flag == kImageOptionSmoothing) {
            m_factory_options |= kFactoryOptionNearest;
        }
    }
    if (mp_reader) mp_reader->SetDispListOption((m_flags & kImageOptionResampling) ? 2 : 1);
}

void ParallelImageRenderer::SetSlicePipeline(std::unique_ptr<iImageSlicePipeline> pipeline) noexcept {
    mp_pipeline = std::move(pipeline);
}

CachedImageRef ParallelImageRenderer::MakeBlackImage(int device_components) {
    // Static because the entry keeps a pointer to it after the return. The cast only satisfies the
    // field's type; these bytes must not be written.
    static const UInt8 kBlack[16] = {0};
    CachedImagePtr image(new CachedImage());
    image->m_cs = ColorSpace::CreateDeviceGray();
    image->m_width = 1;
    image->m_height = 1;
    image->m_components = 1;
    image->m_raw_bits_per_comp = 8;
    image->m_process_components = device_components;
    image->m_output_channels = 1;
    image->m_flags = CachedImage::e_gray | CachedImage::e_fully_cached;
    image->m_level_store = const_cast<UInt8*>(kBlack);
    image->m_lock = std::make_shared<std::mutex>();
    return CachedImageRef(std::move(image));
}

CachedImageRef ParallelImageRenderer::AcquireFromReader(Element& element, const Common::Matrix2D& render,
                                                        bool base) {
    PixFmt& pixf = m_ctx.m_pixf;
    CachedImageTarget target;
    target.device_components = static_cast<int>(pixf.m_num_channels);
    // Separations are kept only if the page has planes for them and the pixel format still maps
    // colorants. AcquireCachedImage applies the same rule to its own entries, so both routes
    // decode alike.
    target.keep_separations = m_ctx.m_separation_planes && !pixf.m_no_colorant_mapping;
    const bool single = (m_flags & kImageRendererSingleLevel) != 0;
    // The mode and the level callback are chosen by the same flag and must be changed together.
    target.image_mode = single ? 2 : 1;
    target.levels = single ? &SingleLevelOf : &DrawLevelsOf;
    try {
        return base ? mp_reader->GetCachedImage(render, element, target)
                    : mp_reader->GetCachedChildMask(render, element, target);
    } catch (const CacheException&) {
        // The cache's storage is refused (its limit, a full disk): this
        // draw decodes on its own.
        return CachedImageRef();
    }
}

CachedImageRef ParallelImageRenderer::AcquireCachedImage(Element& element, const Common::Matrix2D& render,
                                                         const Common::Matrix2D& m, bool base) {
    CachedImageRef ref;
    // Inline images bypass the reader's cache and always get an entry of their own.
    if (mp_reader && element.GetType() != Element::e_inline_image && mp_reader->HasCachedImage()) {
        ref = AcquireFromReader(element, render, base);
    }
    if (ref && !ref.IsOwned()) {
        // The cache's entry: its pyramid buffer is the cache's. One not yet
        // complete may have been read by an earlier draw that stopped (or
        // had no pyramid): its samples are read from the start again.
        ref->ReopenSourceData(0);
        return ref;
    }
    // Reached when the reader has no cache to offer, refused the image, or the image is inline.
    // The entry then belongs to this draw and goes away with its handle.
    if (!ref) {
        PixFmt& pixf = m_ctx.m_pixf;
        const bool keep_separations = m_ctx.m_separation_planes && !pixf.m_no_colorant_mapping;
        CachedImagePtr entry(new CachedImage());
        entry->m_lock = std::make_shared<std::mutex>();
        entry->Init(element, element.GetXObject(), element.GetGState().GetTransfer(),
                    static_cast<int>(pixf.m_num_channels), base, keep_separations);
        entry->ReadReduced(OneBitReductionFor(*entry, m));
        ref = CachedImageRef(std::move(entry));
    }
    CachedImage& image = *ref.Get();
    // The store may stay null, when no levels are planned, the size is 0, or it reaches the pool's
    // limit. The draw then works without kept levels, and FinishCachedImage leaves the entry
    // unmarked.
    if (!image.m_level_store) {
        if (!UpdateImageLevels(image, m, m_flags)) return ref;
        const UInt64 bytes = parallel_pipeline::GetLevelStoreSize(image);
        if (bytes > 0 && bytes < MaxPooledPyramidBytes()) image.m_level_store = m_pool.Acquire(bytes).data;
    }
    return ref;
}

// Called once the mask is settled, and again before a stencil is filled. Without a graphics state
// the image is painted at full opacity.
void ParallelImageRenderer::SetPaintAlpha() {
    PixFmt& pixf = m_ctx.m_pixf;
    pixf.m_const_alpha = mp_gstate ? ImageOpacityByte(mp_gstate->GetFillAlpha()) : 255;
    // Image samples and pattern cells come at full opacity: the pixel
    // format applies the constant alpha.
    pixf.m_alpha_in_colour = false;
    pixf.m_shape_from_alpha = pixf.m_shape != nullptr && mp_gstate && mp_gstate->GetAlphaIsShape();
}

// Every normal return is true, also when nothing is visible or the render was cancelled. A failing
// base image is reported through the callback, while a failing mask leaves by exception.
bool ParallelImageRenderer::RenderImage(const Common::Matrix2D& matrix, Element& element) {
    // Takes back the previous image's buffers. Everything acquired below stays valid until the
    // next call.
    m_pool.ReleaseAll();
    mp_gstate = &element.GetGState();
    PixFmt& pixf = m_ctx.m_pixf;
    // The pixel format is shared with the rest of the page, and mask, alpha and element are
    // overwritten below. This guard covers all the early returns and exceptions.
    ScopedPixFmtState paint_state(pixf);
    pixf.m_element = m_ctx.m_z_id;

    Common::Matrix2D m = matrix * element.GetCTM();
    // Rounding noise in a quarter turn or an upright placement would make the quad slightly
    // skewed. Both entries of a pair must be tiny: a = 1e-6, d = 2e-6 with b = 100, c = -50
    // becomes an exact quarter turn, while a single tiny entry is left alone.
    if (std::fabs(m.a) < kSnapEpsilon && std::fabs(m.d) < kSnapEpsilon) {
        m.a = 0;
        m.d = 0;
    } else if (std::fabs(m.b) < kSnapEpsilon && std::fabs(m.c) < kSnapEpsilon) {
        m.b = 0;
        m.c = 0;
    }
    if (IsDegeneratePlacement(m)) return true;

    double quad[8];
    parallel_pipeline::UnitSquareCorners(m, quad);
    if (m_ctx.mp_hinter) m_ctx.mp_hinter->HintQuad(quad);
    // Tested after hinting, so it covers the corners that are really drawn, not just those
    // computed from the matrix.
    for (double v : quad) {
        if (!std::isfinite(v)) return true;
    }

    Rect visible;
    if (!Rect::IntersectRect(visible, ImageQuadBox(quad), m_ctx.m_clip_stack.TopRect())) return true;
    // Written as a negation so that a NaN product is rejected together with an empty rectangle.
    if (!(visible.Width() * visible.Height() > 0)) return true;
    // RenderMask and RenderBaseImageImpl both read m_clip, so it must be set before either runs.
    m_clip[0] = visible.x1;
    m_clip[1] = visible.y1;
    m_clip[2] = visible.x2;
    m_clip[3] = visible.y2;
    // The box test above is not enough: a quad collapsed to a diagonal line has a box with area
    // but covers nothing itself.
    if (!(QuadArea(quad) > 0)) return true;

    UInt32 slice_rows = 0;
    // A mask entry that is not a stream, such as a colour key array, does not count here and takes
    // the other branch.
    if (element.GetSoftMask() || IsStreamObj(element.GetMask()) || HasSoftMaskInData(element)) {
        // The image's own soft mask takes the place of the state's; a
        // mask stream works within it.
        if (element.GetSoftMask()) pixf.m_mask = nullptr;
        CachedImageRef mask = AcquireCachedImage(element, matrix, m, false);
        RenderMask(mask, m, quad, slice_rows);
        if (IsCancelled(mp_cancel)) {
            SuspendCachedImage(*mask.Get(), slice_rows);
            return true;
        }
        FinishCachedImage(*mask.Get());
    } else {
        SetPaintAlpha();
    }

    CachedImageRef image = AcquireCachedImage(element, matrix, m, true);
    // The product is formed in 64 bits from clamped sizes, so large dimensions cannot overflow and
    // negative ones count as empty.
    if (UInt64(std::max(image->m_width, 0)) * UInt64(std::max(image->m_height, 0)) == 0 ||
        (image->m_flags & CachedImage::e_colorant_none)) {
        return true;
    }
    const bool stencil = (image->m_flags & CachedImage::e_stencil) != 0;
    if (stencil) {
        // If a soft mask was rendered above, its plane is still installed, and RenderMask
        // multiplies it into the stencil's coverage.
        RenderMask(image, m, quad, slice_rows);
        if (IsCancelled(mp_cancel)) {
            SuspendCachedImage(*image.Get(), slice_rows);
            return true;
        }
        FinishCachedImage(*image.Get());
        // The stencil's shape now lives in the pooled mask buffer, so the decoded image can go
        // before the fill starts.
        image.Release();
        FillThroughMask(element, matrix, quad);
        return true;
    }
    if ((m_flags & kImageOptionFlattener) || m_black_images) {
        // Only the samples are replaced. Placement, clip and mask stay, so the black area has the
        // shape of the real image.
        image = MakeBlackImage(static_cast<int>(pixf.m_num_channels));
    }
    // A failed draw leaves its levels unfinished: a cache's entry must not
    // pass for complete.
    const bool drawn = RenderBaseImage(image, m, quad, slice_rows);
    if (IsCancelled(mp_cancel) || !drawn) {
        SuspendCachedImage(*image.Get(), slice_rows);
    } else {
        FinishCachedImage(*image.Get());
    }
    return true;
}

std::unique_ptr<ImageRenderState> ParallelImageRenderer::NewRenderState(const CachedImage& image,
                                                                        const Common::Matrix2D& m,
                                                                        const double quad[8],
                                                                        const GState* gs) const {
    auto state = std::make_unique<ImageRenderState>();
    // The state borrows the image by raw pointer, so the entry must outlive the draw that uses the
    // state.
    state->mp_image = &image;
    state->m_image_matrix[0] = m.a;
    state->m_image_matrix[1] = m.b;
    state->m_image_matrix[2] = m.c;
    state->m_image_matrix[3] = m.d;
    state->m_image_matrix[4] = m.h;
    state->m_image_matrix[5] = m.v;
    std::copy(quad, quad + 8, state->m_corners);
    // Other images leave m_cs at its default. For an indexed space the base space is used, and if
    // no space is left DeviceGray stands in.
    if (image.m_flags & (CachedImage::e_gray | CachedImage::e_spot_mode)) {
        ColorSpace cs = image.m_cs;
        if (!cs.IsEmpty() && cs.GetType() == ColorSpace::e_indexed) cs = cs.GetBaseColorSpace();
        if (cs.IsEmpty()) cs = ColorSpace::CreateDeviceGray();
        state->m_cs = cs;
        // A transfer function of the graphics state (not a name such as
        // /Identity) goes into a space of the request's own, registered
        // under a key the request owns.
        SDF::Obj* transfer = gs ? gs->GetTransfer() : nullptr;
        SDF::Obj* cs_obj = cs.GetImpl() ? cs.GetImpl()->GetSDFObj() : nullptr;
        // The new space is built from the old one's SDF object, so without such an object the
        // transfer function is not applied. Moving the shared pointer afterwards does not move the
        // Number, so the address given as key stays valid.
        if (transfer && !transfer->IsName() && !transfer->IsNull() && cs_obj) {
            auto key = std::make_shared<SDF::Number>(0.0);
            state->m_cs = ColorSpace(cs_obj, transfer, key.get());
            state->m_transfer_key = std::move(key);
        }
    }
    return state;
}

void ParallelImageRenderer::Draw(CachedImage& image, std::unique_ptr<ImageRenderState> state,
                                 const Common::Matrix2D& m, const char* function, const char* failure) {
    // Declared before Prepare so that the pipeline is reset on every way out, including a refused
    // state and an exception from Run.
    struct ResetPipeline {
        iImageSlicePipeline* pipeline;
        ~ResetPipeline() {
            if (pipeline) pipeline->Reset();
        }
    } reset{mp_pipeline.get()};
    // ReportText is relied on to leave by exception, since the next statement uses mp_pipeline
    // without another check.
    if (!mp_pipeline || !mp_pipeline->Prepare(std::move(state), m_factory_options)) {
        Common::ReportText({"render_context.IsValid()", __LINE__, kImageRendererSource, function}, failure);
    }
    mp_pipeline->Run(image, m, ImagePixelScaleOf(m, image), mp_cancel, m_stage_parameter);
    // Data that fails to decode is drawn as far as it came, and said so.
    if (const char* error = mp_pipeline->InputError(); error && mp_error_proc) mp_error_proc(error, mp_error_data);
}

// Renders an image into an 8-bit plane covering just the visible rectangle, then installs that
// plane as the pixel format's mask. Serves soft masks, mask streams and stencils alike.
void ParallelImageRenderer::RenderMask(CachedImageRef& ref, const Common::Matrix2D& m, const double quad[8],
                                       UInt32& slice_rows) {
    CachedImage& image = *ref.Get();
    if (image.m_width <= 0 || image.m_height <= 0) return;

    // The visible rectangle in whole pixels: the minimum truncated, the
    // maximum rounded away from zero.
    Rect r;
    Rect::IntersectRect(r, ImageQuadBox(quad), Rect(m_clip[0], m_clip[1], m_clip[2], m_clip[3]));
    // An x range of 10.3 to 20.2 becomes 10 to 21, so partly covered edge pixels are included: 11
    // columns, with a stride of 16.
    const double x0 = std::trunc(r.x1);
    const double y0 = std::trunc(r.y1);
    const double x1 = r.x2 < 0 ? std::floor(r.x2) : std::ceil(r.x2);
    const double y1 = r.y2 < 0 ? std::floor(r.y2) : std::ceil(r.y2);
    // Rejects empty and NaN ranges, and keeps the sizes within what the casts to 32 bits can hold.
    if (!(x1 > x0 && y1 > y0) || x1 - x0 > 0x7FFFFFFF || y1 - y0 > 0x7FFFFFFF) return;
    const UInt32 columns = static_cast<UInt32>(x1 - x0);
    const UInt32 rows = static_cast<UInt32>(y1 - y0);
    const UInt64 stride = ImageRound16(columns & 0x1FFFFFFFu);
    const UInt64 bytes = UInt64{rows} * stride;
    if (bytes == 0) return;

    // A copy is shifted so that page pixel (x0, y0) falls on the buffer's first byte. Matrix and
    // corners must move by the same amount, and the caller's m stays in page coordinates for the
    // colour pass.
    Common::Matrix2D shifted = m;
    shifted.PostTranslate(-x0, -y0);
    double shifted_quad[8];
    for (int i = 0; i < 4; ++i) {
        shifted_quad[2 * i] = quad[2 * i] - x0;
        shifted_quad[2 * i + 1] = quad[2 * i + 1] - y0;
    }
    UInt8* buffer = m_pool.Acquire(bytes).data;
    // Zero means no coverage. Pixels of the rectangle that a rotated image never touches must hold
    // it, or paint would show there.
    std::memset(buffer, 0, bytes);

    try {
        if (mp_pipeline) slice_rows = mp_pipeline->Configure(image, m_pool, shifted, m_thread_count);
        // No graphics state is passed, so its transfer function does not alter coverage values.
        std::unique_ptr<ImageRenderState> state = NewRenderState(image, shifted, shifted_quad, nullptr);
        state->m_clip_box[2] = columns;
        state->m_clip_box[3] = rows;
        state->m_mask_target.m_height = rows;
        state->m_mask_target.m_width = columns;
        state->m_mask_target.m_channels = 1;
        state->m_mask_target.m_bits = 8;
        state->m_mask_target.m_stride = stride;
        state->m_mask_target.mp_data = buffer;
        state->m_is_mask = true;
        Draw(image, std::move(state), shifted, "RenderMaskImpl", "parallel mask render failed: Invalid context\n");
    } catch (const Common::Exception&) {
        // Goes on unchanged, with its original report. Other standard exceptions, such as a failed
        // allocation, are reported below with their own text.
        throw;
    } catch (const std::exception& e) {
        Common::ReportText({"false", __LINE__, kImageRendererSource, "RenderMaskImpl"}, e.what());
    }

    PixFmt& pixf = m_ctx.m_pixf;
    // The plane installed before (the graphics state's soft mask, or the
    // image's own mask under a stencil) still weights what this mask lets
    // through.
    if (pixf.m_mask) {
        // Must run before the fields below are overwritten, because MaskValue still reads the old
        // plane. It takes page coordinates: with x0 = 10, column 3 asks for x = 13. Zero coverage
        // is skipped since the product would be zero anyway.
        for (UInt32 row = 0; row < rows; ++row) {
            UInt8* p = buffer + UInt64{row} * stride;
            const Int32 y = static_cast<Int32>(y0) + static_cast<Int32>(row);
            for (UInt32 col = 0; col < columns; ++col) {
                if (p[col] != 0) {
                    p[col] = static_cast<UInt8>(
                        Rast::Mul8(p[col], pixf.MaskValue(static_cast<Int32>(x0) + static_cast<Int32>(col), y)));
                }
            }
        }
    }
    // The plane belongs to the pool, not to the pixel format.
    pixf.m_mask = buffer;
    // The offsets turn page coordinates into buffer positions: with x0 = 10, page x 13 gives 13 -
    // 10 = column 3.
    pixf.m_mask_x = static_cast<Int32>(-x0);
    pixf.m_mask_y = static_cast<Int32>(-y0);
    pixf.m_mask_width = static_cast<Int32>(columns);
    pixf.m_mask_height = static_cast<Int32>(rows);
    pixf.m_mask_stride = stride;
    // Pixels beyond the rectangle count as masked out, so nothing is painted outside the plane.
    pixf.m_mask_outside = 0;
    SetPaintAlpha();
}

// Keeps a failing image from ending the page: the message goes to the callback and false tells
// RenderImage not to mark the entry complete. An empty image counts as drawn.
bool ParallelImageRenderer::RenderBaseImage(CachedImageRef& ref, const Common::Matrix2D& m, const double quad[8],
                                            UInt32& slice_rows) {
    CachedImage& image = *ref.Get();
    if (image.m_width <= 0 || image.m_height <= 0) return true;
    try {
        RenderBaseImageImpl(image, m, quad, slice_rows);
        return true;
    } catch (const Common::Exception& e) {
        if (mp_error_proc) mp_error_proc(e.GetMessage(), mp_error_data);
    } catch (const std::exception& e) {
        if (mp_error_proc) mp_error_proc(e.what(), mp_error_data);
    }
    return false;
}

void ParallelImageRenderer::RenderBaseImageImpl(CachedImage& image, const Common::Matrix2D& m, const double quad[8],
                                                UInt32& slice_rows) {
    ClipStack& clip = m_ctx.m_clip_stack;
    const AggScanlineStorage* clip_mask = nullptr;
    if (clip.MaskCount() > 0 || clip.DeferredCount() > 0) {
        // Deferred clips must be resolved before the mask is fetched, so that it takes them into
        // account. With neither masks nor deferred clips the pointer stays null and only the
        // rectangle clips.
        clip.ResolveDeferredClips();
        clip_mask = clip.CurrentMask();
    }
    if (mp_pipeline) slice_rows = mp_pipeline->Configure(image, m_pool, m, m_thread_count);
    std::unique_ptr<ImageRenderState> state = NewRenderState(image, m, quad, mp_gstate);
    // Taken after the mask and paint alpha have been set, so the slices are drawn with both.
    state->m_pixf = m_ctx.m_pixf;
    Rect box;
    Rect::IntersectRect(box, ImageQuadBox(quad), Rect(m_clip[0], m_clip[1], m_clip[2], m_clip[3]));
    // Unlike the box of a mask render, which starts at the buffer's origin in whole pixels, this
    // one is in page coordinates and may have fractions.
    state->m_clip_box[0] = box.x1;
    state->m_clip_box[1] = box.y1;
    state->m_clip_box[2] = box.x2;
    state->m_clip_box[3] = box.y2;
    state->m_has_clip = clip_mask != nullptr;
    // Borrowed from the clip stack, which must not change until Draw has returned.
    state->mp_clip_scanlines = clip_mask;
    state->m_is_mask = (image.m_flags & CachedImage::e_stencil) != 0;
    state->mp_gstate = mp_gstate;
    Draw(image, std::move(state), m, "RenderBaseImageImpl", "parallel base render failed: Invalid context\n");
}

// Paints the current fill colour or pattern over the whole quad. The stencil's shape comes only
// from the plane RenderMask has installed, so that must have run first.
void ParallelImageRenderer::FillThroughMask(Element& element, const Common::Matrix2D& matrix,
                                            const double quad[8]) {
    const GState& gs = element.GetGState();
    AggRasterizer& ras = m_ctx.m_ras;
    ras.SetQuad(quad[0], quad[1], quad[2], quad[3], quad[4], quad[5], quad[6], quad[7]);
    SetPaintAlpha();
    const ColorSpace cs = gs.GetFillColorSpace();
    if (cs.GetType() == ColorSpace::e_pattern) {
        // Gets the page's matrix, not the image's, so the pattern is not stretched to the image's
        // placement. Pattern cells keep the constant alpha that SetPaintAlpha has just set.
        FillWithPattern(m_ctx, element, true, matrix, &ras);
        return;
    }
    // The solid fill puts the fill alpha into its colour.
    m_ctx.m_pixf.m_alpha_in_colour = true;
    FillSolid(m_ctx, cs, gs.GetFillColor(), gs.GetFillOverprint(), &gs, &ras, gs.GetFillAlpha());
}

}  // namespace kzr::PDF
