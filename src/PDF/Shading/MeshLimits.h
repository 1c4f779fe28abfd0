#pragma once
// Named limits of the mesh shadings (types 4 to 7): every count that a
// shading stream or a tessellation could make grow without end.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::PDF::Shd::MeshLimits {

// Vertices of one triangle-mesh stream. A vertex record is 96 bytes, so
// the vertex list stays under 200 MiB; real meshes hold a few thousand.
constexpr Int64 kMaxMeshVertices = Int64{1} << 21;

// Patches of one patch-mesh stream. The patch records alone (about 600
// bytes with their coarsest mesh) stay under 80 MB at this count.
constexpr Int64 kMaxPatches = Int64{1} << 17;

// Values of one cut set (u or v) of a patch. Shape subdivision halves an
// interval until it is flat or its ends are equal to the last place, which
// a wild curve under a large transform never reaches: 256 cuts along an
// edge are finer than any device pixel grid that a page needs.
constexpr std::size_t kMaxEdgeValues = 256;

// The narrowest cell that colour refinement makes, as a share of the
// patch's parameter range each way: as fine as its edges are ever cut. A
// function that jumps (a stitching function with a gap) is never flat
// across the jump; without this floor the cells along it would take all of
// kMaxCellsPerPatch in every patch that it crosses.
constexpr double kMinRefinedCellSide = 1.0 / static_cast<double>(kMaxEdgeValues);

// Cells of one patch, after refinement and fold-over splitting. Splitting
// stops adding cells once a patch holds this many.
constexpr std::size_t kMaxCellsPerPatch = std::size_t{1} << 16;

// Bytes that the meshes of one patch shading may hold (vertices, cells,
// triangles, edges). Patches tessellated after the budget is spent get the
// coarsest mesh, one cell, so one shading cannot exhaust memory.
constexpr std::size_t kMaxMeshCacheBytes = std::size_t{256} << 20;

// The fold-over overlap search: passes of cell splitting over one patch.
constexpr int kMaxOverlapPasses = 16;

// Pairs of cells the overlap search of one patch compares, over all its
// passes. Cells that all land in one bucket of the search grid (a patch
// folded onto a point) would otherwise be compared pairwise, a hundred
// thousand cells taking minutes; past the budget the patch keeps the cells
// split so far and only their paint order can be off.
constexpr Int64 kMaxOverlapTests = Int64{1} << 20;

}  // namespace kzr::PDF::Shd::MeshLimits
