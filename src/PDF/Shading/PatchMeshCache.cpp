/*
 * Turns a patch shading into Gouraud meshes and redoes only part of the work when the next request
 * differs little. A request compares its inputs with the stored ones, parses the stream if no
 * build has succeeded yet, rebuilds what the changes touch and hands out the meshes of the visible
 * patches. A rebuild walks the patches in stream order with a running byte total, which decides
 * when later patches must make do with a coarse mesh. The whole request runs under one mutex.
 */
#include "PDF/Shading/PatchMeshCache.h"

#include "Common/FloatCompare.h"
#include "PDF/Shading/MeshLimits.h"
#include "PDF/Shading/MeshStream.h"
#include "PDF/Shading/PatchMesh.h"
#include "PDF/Shading/PatchStream.h"

namespace kzr::PDF::Shd {
namespace {

// Each normalised coordinate within one unit in the last place.
bool ClipEquals(SDF::Rect a, SDF::Rect b) {
    // The rectangles arrive by value, so normalising them leaves the caller's clip as it was.
    a.Normalize();
    b.Normalize();
    return ApproximatelyEqual(a.x1, b.x1) && ApproximatelyEqual(a.y1, b.y1) && ApproximatelyEqual(a.x2, b.x2) &&
           ApproximatelyEqual(a.y2, b.y2);
}

}  // namespace

std::size_t PatchMeshCache::GetMeshBytes() const noexcept {
    std::size_t bytes = 0;
    for (const auto& p : m_patches) bytes += p->MeshBytes();
    return bytes;
}

void PatchMeshCache::Parse(const ColorSpace& cs) {
    MeshStreamFormat format;
    // ParsePatches empties m_patches first, so a repeated parse does not append to leftovers.
    ParsePatches(m_shading, cs, m_tensor, format, m_patches);
    m_functions = format.functions;
    m_ncomp = format.ncomp;
}

void PatchMeshCache::GetGouraudMeshes(std::vector<GouraudMesh>& out, const ColorSpace& cs,
                                      const Common::Matrix2D& matrix, const SDF::Rect& clip, bool fold_handling,
                                      double distortion_tolerance) {
    std::lock_guard<std::recursive_mutex> lock(m_mesh_mutex);
    // The changes must be worked out before the new values overwrite the stored ones below.
    const bool tolerance_changed = distortion_tolerance != m_distortion_tolerance;
    const bool scale_changed = matrix.a != m_matrix.a || matrix.d != m_matrix.d;
    const bool placement_changed =
        matrix.b != m_matrix.b || matrix.c != m_matrix.c || matrix.h != m_matrix.h || matrix.v != m_matrix.v;
    const bool clip_changed = !ClipEquals(clip, m_clip);
    const bool fold_changed = fold_handling != m_fold_handling;
    m_matrix = matrix;
    m_clip = clip;
    m_distortion_tolerance = distortion_tolerance;
    m_fold_handling = fold_handling;
    if (!m_built) {
        Parse(cs);
        RebuildMeshes(cs, tolerance_changed, scale_changed, placement_changed, clip_changed, fold_changed);
        m_built = true;
    } else if (tolerance_changed || scale_changed || placement_changed || clip_changed || fold_changed) {
        RebuildMeshes(cs, tolerance_changed, scale_changed, placement_changed, clip_changed, fold_changed);
    }
    out.clear();
    for (const auto& p : m_patches) {
        if (p->m_visible) out.push_back(p->GetMesh());
    }
}

void PatchMeshCache::Tessellate(ShadingPatch& patch, const ColorSpace& cs, bool tiny, std::size_t& bytes) {
    // The total still includes this patch's old mesh; taking it out first keeps the patch from
    // being counted twice.
    bytes -= patch.MeshBytes();
    // Past the byte budget a patch gets one cell: still drawn, never large.
    if (bytes >= MeshLimits::kMaxMeshCacheBytes) tiny = true;
    subdPatchEdges(patch, cs, m_distortion_tolerance, tiny);
    BuildRefinedGrid(patch);
    patch.m_all_cells_visible = true;
    if (m_fold_handling) ResolveFoldOver(patch, 100, 1.0);
    EmitTriangles(patch);
    bytes += patch.MeshBytes();
}

void PatchMeshCache::RebuildMeshes(const ColorSpace& cs, bool tolerance, bool scale, bool placement, bool clip,
                                   bool fold) {
    const bool full = tolerance || scale || fold;
    if (!full && !placement && !clip) return;
    if (full) {
        for (auto& p : m_patches) p->ClearMesh();
    }
    // Summed after the clearing above, so that a full rebuild does not charge the old meshes
    // against the budget of the new ones.
    std::size_t bytes = GetMeshBytes();
    for (auto& p : m_patches) {
        ShadingPatch& patch = *p;
        patch.m_matrix = m_matrix;
        patch.m_clip = m_clip;
        patch.m_color_tolerance = m_color_tolerance;
        SDF::Rect box;
        patch.GetDeviceBBox(box);
        // Both sides must be under half a device unit: a box of 0.4 by 0.3 is tiny, one of 0.4 by
        // 2 is not.
        const bool tiny = box.Width() < 0.5 && box.Height() < 0.5;
        SDF::Rect meet;
        if (!SDF::Rect::IntersectRect(meet, box, m_clip)) {
            patch.m_visible = false;
            if (full) patch.ClearMesh();
            continue;
        }
        patch.m_visible = true;
        // A patch that lay outside the clip at the last full rebuild has no cells yet, so it is
        // tessellated when it first comes into view, even if only the clip or the placement
        // changed.
        if (full || patch.m_cells.empty()) {
            Tessellate(patch, cs, tiny, bytes);
            continue;
        }
        bytes -= patch.MeshBytes();
        if (m_fold_handling && !patch.m_all_cells_visible) ResolveFoldOver(patch, 100, 1.0);
        patch.m_all_cells_visible = true;
        EmitTriangles(patch);
        bytes += patch.MeshBytes();
    }
}

}  // namespace kzr::PDF::Shd
