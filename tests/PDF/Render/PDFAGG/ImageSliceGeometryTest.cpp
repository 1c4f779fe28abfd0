// Slice geometry: the device quadrilateral of a slice for its edge kinds
// (overlap at seams, the end of the image), its area, and the planes a
// slice is drawn from.
#include "PDF/Render/PDFAGG/ImageSliceGeometry.h"

#include <vector>

#include <gtest/gtest.h>

#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSlicePlan.h"
#include "PDF/Image/ImageSliceTestSupport.h"

namespace kzr::PDF::parallel_pipeline {
namespace {

constexpr Int32 kOut = kSliceEdgeOutline;
constexpr Int32 kFirst = kSliceEdgeLeftToNeighbour;
constexpr Int32 kSecond = kSliceEdgePaintsSeam;

SliceQuadGeometry Geometry(UInt32 height, UInt32 level, double filter) {
    SliceQuadGeometry g;
    g.m_height = height;
    g.m_width = 10;
    g.m_level = level;
    g.m_filter_size = filter;
    return g;
}

TEST(ImageSliceGeometry, OverlapAtSeams) {
    const struct {
        UInt32 level;
        double filter;
        Int32 top_kind;
        Int32 bottom_kind;
        double top;
        double bottom;
    } cases[] = {
        // Level 0, filter 1: the overlap is 0.51 - 0.5 = 0.01.
        {0, 1.0, kFirst, kFirst, 4.01, 7.99},
        {0, 1.0, kSecond, kSecond, 3.99, 8.01},
        {0, 1.0, kSecond, kFirst, 3.99, 7.99},
        // A filter of 2 or more leaves no overlap.
        {0, 2.0, kSecond, kSecond, 4.0, 8.0},
        {0, 3.0, kFirst, kFirst, 4.0, 8.0},
        // Level 2: 4 x 0.51 - 0.5 = 1.54.
        {2, 1.0, kSecond, kFirst, 4 - 1.54, 8 - 1.54},
    };
    for (const auto& c : cases) {
        SliceDesc desc{1, 0, 4, 4};
        Int32 edges[4] = {c.top_kind, kOut, c.bottom_kind, kOut};
        double q[8];
        ComputeSliceQuad(q, Geometry(16, c.level, c.filter), desc, edges);
        EXPECT_NEAR(q[1], c.top, 1e-12) << c.level << " " << c.filter;
        EXPECT_NEAR(q[3], c.top, 1e-12);
        EXPECT_NEAR(q[5], c.bottom, 1e-12);
        EXPECT_NEAR(q[7], c.bottom, 1e-12);
        EXPECT_EQ(q[0], 0.0);
        EXPECT_EQ(q[2], 10.0);
        EXPECT_EQ(desc.m_rows, 4u);
    }
}

TEST(ImageSliceGeometry, WholeImageAndItsEnds) {
    // One slice: the transformed image rectangle (the overlap clamps to it).
    SliceQuadGeometry g = Geometry(8, 0, 1.0);
    g.m_pixel_matrix = Common::Matrix2D(2, 0, 0, -3, 5, 30);
    SliceDesc whole{0, 0, 0, 8};
    Int32 edges[4] = {kOut, kOut, kOut, kOut};
    double q[8];
    ComputeSliceQuad(q, g, whole, edges);
    EXPECT_EQ(std::vector<double>(q, q + 8), (std::vector<double>{5, 30, 25, 30, 25, 6, 5, 6}));
    EXPECT_DOUBLE_EQ(SliceQuadArea(q), 20.0 * 24.0);

    // A slice that paints its lower seam with less than half a filter left
    // below takes the rest of the image.
    SliceDesc near_end{0, 0, 0, 8};
    Int32 near_edges[4] = {kOut, kOut, kSecond, kOut};
    ComputeSliceQuad(q, Geometry(10, 0, 4.0), near_end, near_edges);
    EXPECT_EQ(near_end.m_rows, 10u);
    EXPECT_EQ(near_edges[e_edge_bottom], kOut);
    EXPECT_DOUBLE_EQ(q[5], 10.0);

    // A last slice whose top, pushed down by the overlap, meets its bottom
    // is empty.
    SliceDesc last{1, 0, 9, 1};
    Int32 last_edges[4] = {kFirst, kOut, kOut, kOut};
    ComputeSliceQuad(q, Geometry(10, 3, 0.0), last, last_edges);
    EXPECT_EQ(std::vector<double>(q, q + 8), std::vector<double>(8, 0.0));
    EXPECT_EQ(SliceQuadArea(q), 0.0);
}

TEST(ImageSliceGeometry, PlanesOfASlice) {
    CachedImagePtr image = testing::MakePatternImage(20, 16);
    image->m_last_level = 2;
    std::vector<std::vector<UInt32>> asked;
    const LevelViewMaker views = [&asked](UInt32 level, UInt32 first, UInt32 end) {
        asked.push_back({level, first, end});
        SourceBitmap v;
        v.m_rows = end - first;
        v.m_width = 20 >> level;
        v.m_channels = 1;
        v.m_bits = 1;
        v.m_level = level;
        return v;
    };
    SliceLevelChoice choice;
    choice.m_level = 0;
    choice.m_upper_level = 1;
    choice.m_blend_weight = 0.25f;
    choice.m_overlap_rows = 2;

    // From the level store: widened at the seam it paints, both levels.
    UInt8 store = 0;
    image->m_level_store = &store;
    PDF::ImageSlice slice;
    const SliceDesc desc{1, 0, 4, 4};
    const Int32 edges[4] = {kSecond, kOut, kFirst, kOut};
    PrepareSliceLevels(slice, *image, desc, edges, choice, views);
    EXPECT_EQ(asked, (std::vector<std::vector<UInt32>>{{0, 2, 8}, {1, 2, 8}}));
    EXPECT_FLOAT_EQ(slice.m_blend_weight, 0.25f);
    EXPECT_EQ(slice.m_plane1.m_level, 1u);
    // The first stored level wins over a finer choice; one level, weight 1.
    asked.clear();
    image->m_first_level = 1;
    image->m_last_level = 1;
    PrepareSliceLevels(slice, *image, desc, edges, choice, views);
    EXPECT_EQ(asked, (std::vector<std::vector<UInt32>>{{1, 2, 8}}));
    EXPECT_FLOAT_EQ(slice.m_blend_weight, 1.0f);
    EXPECT_TRUE(slice.m_plane1.IsEmpty());

    // Without a store: the slice's own rows in the level buffer of its
    // level, 8 bits, stride of the level's row.
    asked.clear();
    image->m_level_store = nullptr;
    image->m_first_level = 0;
    const UInt8 rows_a = 0;
    const UInt8 rows_b = 0;
    SliceLevelRows rows;
    rows.mp_rows[0] = &rows_a;
    rows.mp_rows[1] = &rows_b;
    PrepareSliceSource(slice, *image, desc, choice, views, rows);
    EXPECT_EQ(asked, (std::vector<std::vector<UInt32>>{{0, 4, 8}}));
    EXPECT_EQ(slice.m_plane0.mp_rows, &rows_a);
    EXPECT_EQ(slice.m_plane0.m_bits, 8u);
    EXPECT_EQ(slice.m_plane0.m_stride, 32u);
    choice.m_level = 1;
    PrepareSliceSource(slice, *image, desc, choice, views, rows);
    EXPECT_EQ(slice.m_plane0.mp_rows, &rows_b);
    EXPECT_EQ(slice.m_plane0.m_stride, 16u);
}

}  // namespace
}  // namespace kzr::PDF::parallel_pipeline
