#pragma once
// Where one slice of an image lies on the device and which rows of which
// levels a renderer reads for it.
//
// Neighbouring slices overlap by a fraction of a pixel so that resampling
// has rows on both sides of a seam; the seam's kind decides which of the
// two covers the overlap: a slice whose seam edge is kSliceEdgePaintsSeam
// reaches across it, one whose edge is kSliceEdgeLeftToNeighbour stops
// short of it.
#include <functional>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"

namespace kzr::PDF {

struct CachedImage;

namespace parallel_pipeline {

// One slice as the render stage draws it.
struct SliceDesc {
    UInt32 m_slice_index = 0;
    UInt32 m_slot = 0;
    UInt32 m_first_row = 0;
    UInt32 m_rows = 0;
};

// Edge kinds in the order of the quadrilateral's sides: first row, row
// ends, last row, row starts.
enum SliceEdge { e_edge_top = 0, e_edge_right = 1, e_edge_bottom = 2, e_edge_left = 3 };

// What the slice quadrilaterals of one image draw are computed from.
struct SliceQuadGeometry {
    UInt32 m_height = 0;  // image rows
    UInt32 m_width = 0;   // image columns
    UInt32 m_level = 0;   // level exponent of the rows drawn
    double m_filter_size = 0.0;
    // Image pixels (column, row) to device space.
    Common::Matrix2D m_pixel_matrix;
};

// The slice's quadrilateral in out (start and end of its first row, end and
// start of its last row). A seam edge the slice reached second may take the
// slice to the image's end (desc's rows and bottom kind change then); a
// last slice that shrinks to nothing gives eight zeros.
void ComputeSliceQuad(double out[8], const SliceQuadGeometry& geometry, SliceDesc& desc, Int32 edges[4]) noexcept;

// Twice the area of the quadrilateral's two triangles, halved: 0 for a
// degenerate quadrilateral, NaN or infinite for one that cannot be drawn.
double SliceQuadArea(const double quad[8]) noexcept;

// The plane of one level for full-resolution rows [first_row, end_row): the
// render set-up's level view (its rows, sizes, matrix and format).
using LevelViewMaker = std::function<SourceBitmap(UInt32 level, UInt32 first_row, UInt32 end_row)>;

// The levels one image draw reads.
struct SliceLevelChoice {
    UInt32 m_level = 0;        // the finer level drawn
    UInt32 m_upper_level = 0;  // the coarser one blended in; m_level for none
    float m_blend_weight = 1.0f;
    // Rows a slice reaches across a seam it paints.
    UInt32 m_overlap_rows = 0;
};

// The rows of the current slice in the two level buffers of an image
// without a level store (the first stored level and the next one).
struct SliceLevelRows {
    const UInt8* mp_rows[2] = {nullptr, nullptr};
};

// A single-level draw: plane 0 is the slice's rows at the chosen level (at
// least the image's first stored level), plane 1 stays empty. Without a
// level store the rows come from the level buffers (rows), 8 bits to the
// sample.
void PrepareSliceSource(PDF::ImageSlice& out, const CachedImage& image, const SliceDesc& desc,
                        const SliceLevelChoice& choice, const LevelViewMaker& make_view, const SliceLevelRows& rows);

// A draw from the level store: the slice's rows, widened by the overlap
// rows at each seam it paints, at the finer level and, when it differs, the
// coarser one with the blend weight.
void PrepareSliceLevels(PDF::ImageSlice& out, const CachedImage& image, const SliceDesc& desc, const Int32 edges[4],
                        const SliceLevelChoice& choice, const LevelViewMaker& make_view);

}  // namespace parallel_pipeline
}  // namespace kzr::PDF
