#pragma once
// The per-image chooser and keeper of the image-slice renderers. The image
// renderer hands it each image's ImageRenderState (which it then owns), asks
// which renderer kind fits (GetRenderType) and for one renderer of that kind
// per pipeline worker (CreateRenderers), lets the pipeline bind them to its
// worker slots through the hand-out cursor, and empties the list (Reset)
// after the image.
//
// Renderer kinds:
//   0  scaled renderer into 4-byte pixels (three colours and alpha)
//   1  scaled renderer into 5-byte pixels (four inks and alpha)
//   2  scaled renderer into the one-byte mask target
//   3  mask renderer, image masks under any matrix
//   4  general renderer, any image under any matrix
//   5  the general renderer with overprint of the native colorants
//   6  accumulation renderer (the pipeline's low-memory mode)
//   7  none: the factory holds no usable renderer list
// The scaled kinds need an upright rectangle (rows left to right, either
// direction down the page), no stored clip, no transfer function, no
// overprint, no area filter and no gray conversion other than DeviceGray's.
//
// Pools keep their renderers from image to image; the renderer list points
// into the pool of the current kind and owns nothing. The factory is used
// by the thread that drives the image, never by the pipeline's workers.
// GetRenderType reports an accumulation request for an image that cannot be
// accumulated; nothing else here reports.

#include <memory>
#include <vector>

#include "Common/FixedCapacityVector.h"
#include "Common/Types.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/SimpleScaledRenderer.h"

namespace kzr::PDF {

class ImageSliceRendererFactory {
public:
    // Factory flags.
    static constexpr UInt32 kAllowScaled = 0x2;        // the scaled renderers may be chosen
    static constexpr UInt32 kPreferArea = 0x4;         // area resampling at moderate scales
    static constexpr UInt32 kNearestMagnified = 0x8;   // point sampling for magnified images

    // Sampling flags, stored in each renderer.
    static constexpr UInt32 kSampleNearest = 0x1;
    static constexpr UInt32 kSampleAntiAlias = 0x2;  // every creator passes it in
    static constexpr UInt32 kSampleArea = 0x4;       // filter-kernel resampling; never with 0x1
    static constexpr UInt32 kSampleOwnerMap = 0x8;   // the pixel format has an owner map

    static constexpr Int32 kRenderKindNone = 7;

    struct Sampling {
        UInt32 flags = 0;
        double ratio = 0;  // device pixels per image pixel in the most stretched direction
    };

    ImageSliceRendererFactory() = default;
    ImageSliceRendererFactory(const ImageSliceRendererFactory&) = delete;
    ImageSliceRendererFactory& operator=(const ImageSliceRendererFactory&) = delete;
    ~ImageSliceRendererFactory();

    // Takes the image's state, deleting the previous one.
    void SetRenderState(std::unique_ptr<ImageRenderState> state) noexcept { mp_state = std::move(state); }
    ImageRenderState* GetRenderState() const noexcept { return mp_state.get(); }

    // The sampling of the current image from the flag word base (2 from the
    // creators, 0 from GetRenderType); base alone without a state.
    Sampling GetSamplingFlags(UInt32 base) const;
    // The same for a given state.
    Sampling GetSamplingFlags(UInt32 base, const ImageRenderState& state) const;

    // The kind 0..6 for state; accumulate is the pipeline's low-memory mode.
    // An accumulation request for an overprinted image, one that needs a
    // gray conversion other than DeviceGray's or one that is no upright
    // rectangle is the error report.
    Int32 GetRenderType(const ImageRenderState& state, bool accumulate) const;

    // Fills the pool of kind with count renderers set up for the current
    // state and returns the size of the renderer list; 0 and nothing
    // created for a kind above 6.
    UInt32 CreateRenderers(UInt32 kind, UInt32 count);

    // Empties the renderer list and rewinds the hand-out cursor; the pools
    // are kept.
    void Reset() noexcept
    {
        m_renderers.clear();
        m_next_renderer = 0;
    }

    // The next renderer of the list for a worker slot; null past the end.
    ImageSliceRenderer* NextRenderer() noexcept
    {
        if (m_next_renderer < 0 || UInt64(m_next_renderer) >= m_renderers.size()) return nullptr;
        return m_renderers[static_cast<size_t>(m_next_renderer++)];
    }
    const std::vector<ImageSliceRenderer*>& GetRenderers() const noexcept { return m_renderers; }

    // The pool creators, one per kind 0..6: each fills its pool with count
    // renderers made from one prototype of the current state, prepares them
    // and rebuilds the renderer list.
    void CreateSimpleScaledRenderers4(UInt32 count);
    void CreateSimpleScaledRenderers5(UInt32 count);
    void CreateSimpleScaledRenderers1(UInt32 count);
    void CreateAGGMaskRenderers(UInt32 count);
    void CreateGenericAGGRenderers(UInt32 count);
    void CreateOverprintAGGRenderers(UInt32 count);
    void CreateAccumulationRenderers(UInt32 count);

    UInt32 m_flags = kAllowScaled;
    std::vector<ImageSliceRenderer*> m_renderers;  // into the current pool; not owning
    std::unique_ptr<ImageRenderState> mp_state;
    Int32 m_render_kind = kRenderKindNone;
    Int32 m_next_renderer = 0;  // hand-out cursor
    FixedCapacityVector<ImageSliceRenderers::SimpleScaledRenderer4> m_scaled4_pool;
    FixedCapacityVector<ImageSliceRenderers::SimpleScaledRenderer5> m_scaled5_pool;
    FixedCapacityVector<ImageSliceRenderers::SimpleScaledRenderer1> m_scaled1_pool;
};

}  // namespace kzr::PDF
