/*
 * Works out where one slice lands on the page and which source rows and levels it is drawn from.
 * ComputeSliceQuad may enlarge the slice's row count and change its bottom edge, so a view matches
 * the quad only when it is prepared afterwards from the same desc and edges. PrepareSliceSource
 * views just the slice's own rows at one level; PrepareSliceLevels widens them at painted seams
 * and can add a second level to blend.
 */
#include "PDF/Render/PDFAGG/ImageSliceGeometry.h"

#include <algorithm>
#include <cmath>

#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSlicePlan.h"

namespace kzr::PDF::parallel_pipeline {

namespace {

constexpr double kSeamTolerance = 1.0 / 16777216.0;  // 2^-24

// The last test is written so that a NaN row comes out as 0.
double ClampRow(double y, double height) noexcept {
    if (y > height) y = height;
    return y > 0.0 ? y : 0.0;
}

UInt32 StoredLevelOf(int level) noexcept { return level > 0 ? static_cast<UInt32>(level) : 0; }

}  // namespace

void ComputeSliceQuad(double out[8], const SliceQuadGeometry& g, SliceDesc& desc, Int32 edges[4]) noexcept {
    const double height = g.m_height;
    // Level 2 with filter size 1 gives 2.04 - 0.5 = 1.54 rows; a filter wider than the level's
    // reach gives 0.
    const double overlap = std::max(0.0, std::ldexp(0.51, static_cast<int>(std::min(g.m_level, 63u))) -
                                             0.5 * g.m_filter_size);
    for (;;) {
        const double r0 = desc.m_first_row;
        const double r1 = r0 + desc.m_rows;
        const bool ends_image = static_cast<UInt64>(desc.m_first_row) + desc.m_rows == g.m_height;
        // A painted seam moves the edge outwards by the overlap, a seam left to the neighbour
        // moves it the same way, so both slices meet on one line: at row 64 with overlap 1.54, the
        // upper one stops at 62.46 and the lower one starts there.
        const double top =
            ClampRow(edges[e_edge_top] == kSliceEdgePaintsSeam || desc.m_first_row == 0 ? r0 - overlap : r0 + overlap,
                     height);
        const double bottom =
            ClampRow(edges[e_edge_bottom] == kSliceEdgePaintsSeam || ends_image ? r1 + overlap : r1 - overlap, height);
        const double w = g.m_width;
        const double corners[8] = {0, top, w, top, w, bottom, 0, bottom};
        for (int i = 0; i < 4; ++i) {
            double x = corners[2 * i];
            double y = corners[2 * i + 1];
            g.m_pixel_matrix.Mult(x, y);
            out[2 * i] = x;
            out[2 * i + 1] = y;
        }
        if (edges[e_edge_bottom] == kSliceEdgePaintsSeam && !ends_image &&
            bottom + 0.5 * g.m_filter_size + kSeamTolerance >= height) {
            // What is left below the seam is thinner than the filter: this
            // slice takes it.
            desc.m_rows = g.m_height > desc.m_first_row ? g.m_height - desc.m_first_row : 0;
            // Ends the loop after a second pass, since the test above needs a painted seam. With
            // height 100, filter size 1 and bottom 99.54, the sum 100.04 reaches the end and the
            // slice is mapped again with the rest of the rows.
            edges[e_edge_bottom] = kSliceEdgeOutline;
            continue;
        }
        if (edges[e_edge_bottom] == kSliceEdgeOutline && edges[e_edge_top] == kSliceEdgeLeftToNeighbour &&
            bottom <= top - 0.5 * g.m_filter_size + kSeamTolerance) {
            std::fill(out, out + 8, 0.0);
        }
        return;
    }
}

// Sums the triangles on either side of the diagonal from the first to the third corner. Their
// cross products have opposite signs, hence the absolute values: a 4 by 3 rectangle gives (12 +
// 12) / 2 = 12.
double SliceQuadArea(const double q[8]) noexcept {
    const double t1 = (q[2] - q[0]) * (q[5] - q[3]) - (q[3] - q[1]) * (q[4] - q[2]);
    const double t2 = (q[6] - q[0]) * (q[5] - q[7]) - (q[7] - q[1]) * (q[4] - q[6]);
    return (std::fabs(t1) + std::fabs(t2)) / 2.0;
}

void PrepareSliceSource(PDF::ImageSlice& out, const CachedImage& image, const SliceDesc& desc,
                        const SliceLevelChoice& choice, const LevelViewMaker& make_view, const SliceLevelRows& rows) {
    const UInt32 first_level = StoredLevelOf(image.m_first_level);
    const UInt32 level = std::max(choice.m_level, first_level);
    out.m_plane0 = make_view(level, desc.m_first_row, desc.m_first_row + desc.m_rows);
    out.m_plane1 = SourceBitmap();
    out.m_blend_weight = 1.0f;
    if (image.m_level_store != nullptr) return;
    // The level buffers hold the first stored level and the next one, 8 bits
    // to the sample.
    out.m_plane0.mp_rows = rows.mp_rows[level == first_level + 1 ? 1 : 0];
    out.m_plane0.m_bits = 8;
    // Rows are padded to 16 bytes: 100 samples of 3 channels take 300 bytes and a stride of 304.
    const UInt64 row_bytes = (static_cast<UInt64>(out.m_plane0.m_width) * out.m_plane0.m_channels) & 0x1FFFFFFF;
    out.m_plane0.m_stride = (row_bytes + 15) & ~UInt64{15};
}

void PrepareSliceLevels(PDF::ImageSlice& out, const CachedImage& image, const SliceDesc& desc, const Int32 edges[4],
                        const SliceLevelChoice& choice, const LevelViewMaker& make_view) {
    const UInt64 height = image.m_height > 0 ? static_cast<UInt64>(image.m_height) : 0;
    UInt64 first = desc.m_first_row;
    UInt64 end = first + desc.m_rows;
    // The comparison keeps the unsigned subtraction from wrapping near the top. Rows 64 to 128
    // with 4 overlap rows and height 130 become 60 to 130.
    if (edges[e_edge_top] == kSliceEdgePaintsSeam) first = first > choice.m_overlap_rows ? first - choice.m_overlap_rows : 0;
    if (edges[e_edge_bottom] == kSliceEdgePaintsSeam) end += choice.m_overlap_rows;
    end = std::min(end, height);
    first = std::min(first, end);

    const UInt32 lowest = StoredLevelOf(image.m_first_level);
    const UInt32 highest = std::max(lowest, StoredLevelOf(image.m_last_level));
    const UInt32 level0 = std::max(choice.m_level, lowest);
    // An upper level above the last stored one is lowered, but not below level0; when both become
    // equal, the slice is drawn from one plane at full weight.
    const UInt32 level1 = std::max(level0, std::min(choice.m_upper_level, highest));
    out.m_plane0 = make_view(level0, static_cast<UInt32>(first), static_cast<UInt32>(end));
    out.m_plane1 = SourceBitmap();
    out.m_blend_weight = 1.0f;
    if (level1 != level0) {
        out.m_plane1 = make_view(level1, static_cast<UInt32>(first), static_cast<UInt32>(end));
        out.m_blend_weight = choice.m_blend_weight;
    }
}

}  // namespace kzr::PDF::parallel_pipeline
