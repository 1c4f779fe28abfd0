#pragma once
// The records shared by the image pipeline and the image-slice renderers:
// one slice's two mip-level planes (SourceBitmap, ImageSlice), what one
// image draw is rendered with (ImageRenderState), and the renderer
// interface that the pipeline's render stage calls once per slice.
//
// The pipeline fills an ImageSlice and calls RenderSlice with the slice's
// device quadrilateral: its points are the start and end of the slice's
// first row, then the end and start of its last row, so the edges are the
// first row's side, the row ends, the last row's side and the row starts.
// Each edge carries a kind (kEdge*), which the renderers' coverage state
// (AggRenderState) reads to paint every seam pixel exactly once.

#include <memory>

#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

struct CachedImage;
class GState;
class AggScanlineStorage;
class ImageSliceRenderer;

// Edge kinds of a slice's quadrilateral.
constexpr Int32 kSliceEdgeLeftToNeighbour = 2;  // seam the neighbour paints (this slice came first)
constexpr Int32 kSliceEdgeOutline = 4;          // on the image's outline
constexpr Int32 kSliceEdgePaintsSeam = 8;       // seam this slice paints (the neighbour came first)

// One plane of a slice: its rows at one mip level.
struct SourceBitmap {
    UInt32 m_rows = 0;      // rows of the slice at this level
    UInt32 m_width = 0;     // samples per row at this level
    UInt32 m_channels = 0;  // samples per pixel; 1 is gray or mask data
    UInt32 m_bits = 0;      // bits per sample: 0, 1, 2, 4, 8 or 16 (see NormalisedBits)
    UInt64 m_stride = 0;    // bytes per row
    const UInt8* mp_rows = nullptr;
    // Maps the plane's pixel grid (x = column, y = row within the slice)
    // to device space: a, b, c, d, h, v.
    double m_matrix[6] = {1, 0, 0, 1, 0, 0};
    UInt32 m_level = 0;        // 0 is full resolution
    UInt32 m_first_row = 0;    // of the slice within the whole image, at this level
    UInt32 m_image_rows = 0;   // of the whole image at this level
    Int32 m_image_width = 0;   // of the whole image at this level; 0 is allowed
    UInt32 m_format = 0;       // sample format code (kFormat*)

    // Bit 0 of the format: the last sample of each pixel is alpha.
    static constexpr UInt32 kFormatHasAlpha = 0x1;
    // Formats from this value up (compared unsigned) mark a plane unusable.
    static constexpr UInt32 kFormatUnusable = 128;
    // What every bit depth other than the valid ones is read as.
    static constexpr Int32 kBadBits = -16;

    // The bit depth as the renderers read it: 0, 1, 2, 4, 8 or 16, else
    // kBadBits.
    Int32 NormalisedBits() const noexcept {
        switch (m_bits) {
            case 0: case 1: case 2: case 4: case 8: case 16:
                return static_cast<Int32>(m_bits);
            default:
                return kBadBits;
        }
    }
    // No rows to read: no data or no bits.
    bool IsEmpty() const noexcept { return mp_rows == nullptr || m_bits == 0; }
    bool IsUsable() const noexcept { return m_format < kFormatUnusable; }
};

// One slice as the render stage hands it to a renderer.
struct ImageSlice {
    SourceBitmap m_plane0;         // the slice's rows at the chosen level
    SourceBitmap m_plane1;         // the same rows one level coarser; empty without mip blending
    float m_blend_weight = 1.0f;   // of plane 0 against plane 1; 1 when plane 1 is empty
    ImageSliceRenderer* mp_renderer = nullptr;  // bound to the pipeline slot carrying the slice

    // Mip blending takes place: both planes have bits, rows and a usable
    // format.
    bool HasSecondPlane() const noexcept {
        return !m_plane0.IsEmpty() && m_plane0.IsUsable() && !m_plane1.IsEmpty() && m_plane1.IsUsable();
    }
};

// What one image draw is rendered with. Built by the image renderer and
// handed to the renderer factory, which owns it.
struct ImageRenderState {
    const CachedImage* mp_image = nullptr;  // the decoded image; not owned
    PixFmt m_pixf;                          // the page render's target, an owned copy
    double m_image_matrix[6] = {1, 0, 0, 1, 0, 0};  // the image's unit square to device space
    // The unit-square corners (0,1), (1,1), (1,0), (0,0) in device space:
    // start and end of the first row, end and start of the last row.
    double m_corners[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // Device box rendering is limited to: the image's device box within
    // the clip's box; (0, 0, mask width, mask height) for image masks.
    double m_clip_box[4] = {0, 0, 0, 0};
    struct MaskTarget {
        UInt32 m_height = 0;
        UInt32 m_width = 0;
        UInt32 m_channels = 0;
        UInt32 m_bits = 0;
        UInt64 m_stride = 0;
        UInt8* mp_data = nullptr;
    } m_mask_target;  // the 8-bit coverage buffer image masks go into; zero otherwise
    bool m_has_clip = false;                          // the clip is held as stored scanlines
    const AggScanlineStorage* mp_clip_scanlines = nullptr;  // the clip stack's top storage; not owned
    bool m_is_mask = false;
    const GState* mp_gstate = nullptr;  // the image element's graphics state; not owned
    // Set only for images whose flags have CachedImage::e_gray or
    // e_spot_mode: the image's space (its base when Indexed, a default one
    // when it has none), combined with the transfer function when present.
    ColorSpace m_cs;
    // Present exactly when a transfer function was combined into m_cs.
    std::shared_ptr<SDF::Obj> m_transfer_key;
};

// An image-slice renderer. A pool of them, one per pipeline worker, draws
// the slices of one image; each renderer is used by one worker at a time.
class ImageSliceRenderer {
public:
    virtual ~ImageSliceRenderer() = default;
    // Frees what the renderer holds for the current image.
    virtual void ReleaseImage() {}
    // Called once on every renderer of a pool right after it was filled.
    virtual void PrepareImage() {}
    // Draws one slice within its device quadrilateral (x0, y0 .. x3, y3)
    // with the kinds of its four edges. The pipeline does not act on the
    // result.
    virtual Int32 RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edge_kinds[4]) = 0;

protected:
    ImageSliceRenderer() = default;
    ImageSliceRenderer(const ImageSliceRenderer&) = default;
    ImageSliceRenderer& operator=(const ImageSliceRenderer&) = default;
};

}  // namespace kzr::PDF
