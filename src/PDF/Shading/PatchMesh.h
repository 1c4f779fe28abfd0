#pragma once
// The tessellation of one patch into a Gouraud mesh, in the order a mesh
// request runs it: the cut values along the patch edges (subdPatchEdges),
// the vertex grid with colour refinement of its cells (BuildRefinedGrid),
// the fold-over pass that splits overlapping cells and sorts them into paint
// order (ResolveFoldOver), and the triangles of the visible cells
// (EmitTriangles). Every count is bounded by MeshLimits.h.
#include <cstddef>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Shading/ShadingPatch.h"

namespace kzr::PDF {
class ColorSpace;
}

namespace kzr::PDF::Shd {

// Edge subdivision.
bool EdgeInOnePixel(const Common::Matrix2D& matrix, const MeshVertex& start, const MeshVertex& end);
// How far the patch curve from (str_u, str_v) to (end_u, end_v) departs
// from the chord between start and end (device space): the largest distance
// to the chord point (distortion) and to the chord's line (flatness).
void evalEdgeDistortion(const ShadingPatch& patch, double& flatness, double& distortion, const MeshVertex& start,
                        const MeshVertex& end, double str_u, double str_v, double end_u, double end_v);
// Fills the patch's u and v cut values. color_space is the shading's (an
// Indexed one is replaced by its base for the colour tests).
void subdPatchEdges(ShadingPatch& patch, const ColorSpace& color_space, double distortion_tolerance, bool tiny);

// Grid, refinement and triangles.
void BuildGrid(ShadingPatch& patch);
void BuildRefinedGrid(ShadingPatch& patch);
bool IsCellFlat(ShadingPatch& patch, PatchCell& cell, double tolerance);
int ChooseDiagonal(const ShadingPatch& patch, const PatchCell& cell);
// Splits cell `index` into four appended cells; children gets their indices.
void SplitCell(ShadingPatch& patch, std::size_t index, std::size_t children[4]);
void EmitTriangles(ShadingPatch& patch);

// Fold-over handling and paint order.
bool ResolveFoldOver(ShadingPatch& patch, int grid_size, double tolerance);
bool DetectFoldOver(const ShadingPatch& patch);
void EqualiseParamSets(ShadingPatch& patch, int add_u, int add_v);
bool SeparateOverlappingCells(ShadingPatch& patch, double tolerance, int grid_size);
bool IsCellVisible(const ShadingPatch& patch, const PatchCell& cell);
bool IsCellDegenerate(const ShadingPatch& patch, const PatchCell& cell, double tolerance);
bool CellsSeparated(const ShadingPatch& patch, const PatchCell& i, const PatchCell& j);
void CellCentre(const ShadingPatch& patch, const PatchCell& cell, double& x, double& y);

}  // namespace kzr::PDF::Shd
