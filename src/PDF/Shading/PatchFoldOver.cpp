// Fold-over handling of a patch: a patch that folds over itself is cut
// finely enough that no two overlapping cells straddle the paint order
// (larger v, then larger u, painted last), and its cells are sorted into
// that order.
#include <algorithm>
#include <cmath>
#include <queue>
#include <set>
#include <vector>

#include "PDF/Shading/MeshLimits.h"
#include "PDF/Shading/PatchMesh.h"

namespace kzr::PDF::Shd {
namespace {

// A straight piece between two neighbouring samples of an iso-curve. The curve number keeps pieces
// of the same curve from being tested against each other.
struct Chord {
    double x0, y0, x1, y1;
    int curve;
};

const MeshVertex& Vtx(const ShadingPatch& patch, Int32 index) {
    return patch.m_vertices[static_cast<std::size_t>(index)];
}

// Solves a0 + s * d1 = b0 + t * d2 with cross products. For (0,0)-(2,2) and (0,2)-(2,0) cross is
// -8 and both s and t come out as 0.5, so the chords cross.
bool ChordsCross(const Chord& a, const Chord& b) {
    const double d1x = a.x1 - a.x0, d1y = a.y1 - a.y0;
    const double d2x = b.x1 - b.x0, d2y = b.y1 - b.y0;
    const double cross = d1x * d2y - d1y * d2x;
    // Parallel or very short chords have no usable crossing point; the negated form also turns NaN
    // away.
    if (!(std::fabs(cross) > 0.001)) return false;
    const double ex = b.x0 - a.x0, ey = b.y0 - a.y0;
    const double s = (ex * d2y - ey * d2x) / cross;
    const double t = (ex * d1y - ey * d1x) / cross;
    // One percent at each end is left out, so chords that merely meet at an end, as where curves
    // run into a common corner, don't count as a fold.
    return s > 0.01 && s < 0.99 && t > 0.01 && t < 0.99;
}

// The chords of the eight iso-curves of one family cross one another.
// Chord counts are fixed (at most 56 per family), so a plain pairwise test
// costs no more than a sweep would.
bool FamilyCrosses(const ShadingPatch& patch, bool constant_v) {
    // With constant_v set, k picks the fixed v and l walks along u; otherwise the roles are
    // exchanged. Eight samples make seven chords per curve.
    static const double kSamples[8] = {0, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.0};
    std::vector<Chord> chords;
    chords.reserve(56);
    MeshVertex p, q;
    for (int k = 0; k < 8; ++k) {
        for (int l = 0; l < 8; ++l) {
            const double u = constant_v ? kSamples[l] : kSamples[k];
            const double v = constant_v ? kSamples[k] : kSamples[l];
            patch.Evaluate(q, 0, false, true, u, v);
            if (l > 0) {
                const double dx = q.x - p.x, dy = q.y - p.y;
                // Where a side of the patch collapses to a point the samples coincide and give no
                // chord. The previous point still moves on below, so the next chord starts at the
                // latest sample.
                if (std::sqrt(dx * dx + dy * dy) >= 1e-6) chords.push_back({p.x, p.y, q.x, q.y, k});
            }
            p.x = q.x;
            p.y = q.y;
        }
    }
    for (std::size_t i = 0; i < chords.size(); ++i) {
        for (std::size_t j = i + 1; j < chords.size(); ++j) {
            if (chords[i].curve != chords[j].curve && ChordsCross(chords[i], chords[j])) return true;
        }
    }
    return false;
}

// Adds midpoints until the set holds target values, halving the widest gap first so that the
// spacing stays even. Among equal gaps the one with the larger start goes first: {0, 1} grown to 4
// values becomes {0, 0.5, 0.75, 1}.
void GrowSet(std::set<double>& values, std::size_t target) {
    // An empty set must not reach std::next below, and a single value has no gap to halve.
    if (values.size() < 2) return;
    std::priority_queue<std::pair<double, std::pair<double, double>>> queue;
    for (auto it = values.begin(), next = std::next(it); next != values.end(); ++it, ++next) {
        queue.push({*next - *it, {*it, *next}});
    }
    while (values.size() < target && !queue.empty()) {
        const auto top = queue.top();
        queue.pop();
        const double a = top.second.first, b = top.second.second, m = (a + b) / 2;
        // Between two neighbouring doubles the midpoint rounds to one of the ends. Such a gap is
        // dropped, which lets the loop end even if target is never reached.
        if (!values.insert(m).second) continue;
        queue.push({m - a, {a, m}});
        queue.push({b - m, {m, b}});
    }
}

// True when j is painted after i.
bool PaintedAfter(const PatchCell& i, const PatchCell& j) { return j.v > i.v || (j.v == i.v && j.u > i.u); }

// Visibility and degeneracy are judged in device space through this helper, whereas the overlap
// tests use the untransformed vertex positions.
void DeviceCorner(const ShadingPatch& patch, Int32 index, double& x, double& y) {
    x = Vtx(patch, index).x;
    y = Vtx(patch, index).y;
    patch.m_matrix.Mult(x, y);
}

// The projections of a cell's corners on the axis (ax, ay).
void Project(const ShadingPatch& patch, const PatchCell& cell, double ax, double ay, double& lo, double& hi) {
    lo = hi = Vtx(patch, cell.c[0]).x * ax + Vtx(patch, cell.c[0]).y * ay;
    for (int k = 1; k < 4; ++k) {
        const double p = Vtx(patch, cell.c[k]).x * ax + Vtx(patch, cell.c[k]).y * ay;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
}

bool AxisSeparates(const ShadingPatch& patch, const PatchCell& i, const PatchCell& j, double ax, double ay) {
    // CellsSeparated passes a zero axis for a side without length, and that counts as separating.
    if (ax == 0.0 && ay == 0.0) return true;
    double min1, max1, min2, max2;
    Project(patch, i, ax, ay, min1, max1);
    Project(patch, j, ax, ay, min2, max2);
    // Two percent of the joint extent is tolerated, so neighbours that share a side don't
    // conflict. Ranges 0..10 and 9.9..20 have a tolerance of 0.4 and are apart; 0..10 and 9..20
    // are not.
    const double tol = (std::max(max1, max2) - std::min(min1, min2)) / 50;
    // The last term stops the tolerance from hiding a small cell i inside j: for 0.1..0.2 within
    // 0..10 the tolerance is 0.2 and the first test alone would call them apart.
    return (max1 <= min2 + tol || max2 <= min1 + tol) && !(min1 > min2 && max1 < max2);
}

// The buckets of a grid over a box; a cell is registered in every bucket its
// corners' bounding box meets.
class BoxBuckets {
public:
    BoxBuckets(double x1, double y1, double x2, double y2, int size) : m_x1(x1), m_y1(y1), m_size(size) {
        // A box without width or height leaves a bucket size of zero; Column and Row then answer 0
        // instead of dividing by it.
        m_w = (x2 - x1) / size;
        m_h = (y2 - y1) / size;
        m_buckets.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    }

    int Column(double x) const { return Clamp(m_w > 0 ? static_cast<long long>(std::floor((x - m_x1) / m_w)) : 0); }
    int Row(double y) const { return Clamp(m_h > 0 ? static_cast<long long>(std::floor((y - m_y1) / m_h)) : 0); }

    // candidate is a position in the caller's candidate list, not an index into m_cells. The
    // buckets used are also returned, so that the cell's possible partners can be found again
    // without computing its box twice.
    void Register(std::size_t candidate, double x1, double y1, double x2, double y2,
                  std::vector<std::size_t>& buckets) {
        const int c1 = Column(x1), c2 = Column(x2), r1 = Row(y1), r2 = Row(y2);
        for (int r = r1; r <= r2; ++r) {
            for (int c = c1; c <= c2; ++c) {
                const std::size_t b = static_cast<std::size_t>(r) * static_cast<std::size_t>(m_size) +
                                      static_cast<std::size_t>(c);
                m_buckets[b].push_back(candidate);
                buckets.push_back(b);
            }
        }
    }
    const std::vector<std::size_t>& Bucket(std::size_t b) const { return m_buckets[b]; }

private:
    // A point on the far side of the box lands one past the end: x = 100 in a box 0..100 with 10
    // columns gives 10 and is brought back to 9.
    int Clamp(long long k) const { return static_cast<int>(k < 0 ? 0 : (k >= m_size ? m_size - 1 : k)); }

    double m_x1, m_y1, m_w = 0, m_h = 0;
    int m_size;
    std::vector<std::vector<std::size_t>> m_buckets;
};

}  // namespace

// Curves of constant v are tried first; the other family is evaluated only if those don't cross.
bool DetectFoldOver(const ShadingPatch& patch) { return FamilyCrosses(patch, true) || FamilyCrosses(patch, false); }

// Only the value sets grow here. The cells and vertices still describe the old sets until
// BuildGrid has run again.
void EqualiseParamSets(ShadingPatch& patch, int add_u, int add_v) {
    if (add_u > 0) GrowSet(patch.m_u_values, patch.m_u_values.size() + static_cast<std::size_t>(add_u));
    if (add_v > 0) GrowSet(patch.m_v_values, patch.m_v_values.size() + static_cast<std::size_t>(add_v));
}

// Compares the bounding box of the device corners with the clip, so a slanted cell can pass
// although its outline misses the clip.
bool IsCellVisible(const ShadingPatch& patch, const PatchCell& cell) {
    SDF::Rect box;
    for (int k = 0; k < 4; ++k) {
        double x, y;
        DeviceCorner(patch, cell.c[k], x, y);
        if (k == 0) {
            box.Set(x, y, x, y);
            continue;
        }
        box.x1 = std::min(box.x1, x);
        box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x);
        box.y2 = std::max(box.y2, y);
    }
    SDF::Rect meet;
    return SDF::Rect::IntersectRect(meet, box, patch.m_clip);
}

// A cell is degenerate in device space if at least two sides are shorter than tolerance, or if all
// corners lie within tolerance of the line through its longest side. With tolerance 0.5, a strip
// 10 long and 0.1 high has two short sides and is degenerate.
bool IsCellDegenerate(const ShadingPatch& patch, const PatchCell& cell, double tolerance) {
    double x[4], y[4];
    for (int k = 0; k < 4; ++k) DeviceCorner(patch, cell.c[k], x[k], y[k]);
    double side2[4];
    int short_sides = 0;
    for (int s = 0; s < 4; ++s) {
        const double dx = x[(s + 1) % 4] - x[s], dy = y[(s + 1) % 4] - y[s];
        side2[s] = dx * dx + dy * dy;
        if (side2[s] < tolerance * tolerance) ++short_sides;
    }
    if (short_sides > 1) return true;
    int longest = 0;
    for (int s = 1; s < 3; ++s) {
        if (side2[s] > side2[longest]) longest = s;
    }
    if (side2[3] > side2[longest]) longest = 3;
    const int a = longest, b = (longest + 1) % 4;
    const double dx = x[b] - x[a], dy = y[b] - y[a];
    const double len = std::sqrt(side2[longest]);
    for (int k = 0; k < 4; ++k) {
        if (k == a || k == b) continue;
        double dist;
        // A longest side of zero means that all corners coincide, and there is no line to measure
        // from.
        if (len == 0.0) {
            dist = std::hypot(x[k] - x[a], y[k] - y[a]);
        } else {
            dist = std::fabs(dx * (y[k] - y[a]) - dy * (x[k] - x[a])) / len;
        }
        // A NaN distance fails this test, so such a cell is not called degenerate.
        if (!(dist <= tolerance)) return false;
    }
    return true;
}

bool CellsSeparated(const ShadingPatch& patch, const PatchCell& i, const PatchCell& j) {
    const MeshVertex& ic2 = Vtx(patch, i.c[2]);
    // c[2] is the corner with the largest u and v. If j starts after it in paint order, sorting
    // already paints all of j over i and their overlap does no harm: with i ending at v = 0.5, a j
    // starting at v = 0.75 needs no geometry.
    if (j.v > ic2.v || (j.v == ic2.v && j.u > ic2.u)) return true;
    const PatchCell* cells[2] = {&i, &j};
    // Separating-axis test: the normal of each side of both cells is tried, and one axis on which
    // the projections are apart is enough.
    for (const PatchCell* cell : cells) {
        for (int s = 0; s < 4; ++s) {
            const MeshVertex& a = Vtx(patch, cell->c[s]);
            const MeshVertex& b = Vtx(patch, cell->c[(s + 1) % 4]);
            double nx = -(b.y - a.y), ny = b.x - a.x;
            const double len = std::sqrt(nx * nx + ny * ny);
            if (len > 0) {
                nx /= len;
                ny /= len;
            } else {
                nx = ny = 0.0;
            }
            if (AxisSeparates(patch, i, j, nx, ny)) return true;
        }
    }
    return false;
}

// Evaluates the surface at the mean of the corner parameters; on a curved patch this is not the
// mean of the corner positions.
void CellCentre(const ShadingPatch& patch, const PatchCell& cell, double& x, double& y) {
    double u = 0.0, v = 0.0;
    for (Int32 c : cell.c) {
        u += Vtx(patch, c).u / 4;
        v += Vtx(patch, c).v / 4;
    }
    MeshVertex p;
    patch.Evaluate(p, 0, false, true, u, v);
    x = p.x;
    y = p.y;
}

// Splits the cells that overlap against the paint order, then repeats with their children. Returns
// true if a cell was split; m_cells then still holds the split parents, which the caller has to
// filter out. The lists hold indices because SplitCell appends to m_cells and may move its
// elements.
bool SeparateOverlappingCells(ShadingPatch& patch, double tolerance, int grid_size) {
    std::vector<std::size_t> candidates;
    for (std::size_t k = 0; k < patch.m_cells.size(); ++k) {
        if (IsCellVisible(patch, patch.m_cells[k])) candidates.push_back(k);
    }
    bool changed = false;
    // Counts over all passes, and is compared with the budget only between cells, so the buckets
    // of one cell can run past it.
    Int64 tests = 0;
    for (int pass = 0; !candidates.empty() && pass < MeshLimits::kMaxOverlapPasses; ++pass) {
        // Degenerate cells are too small to matter: they are not split.
        std::vector<std::size_t> kept;
        for (std::size_t c : candidates) {
            if (!IsCellDegenerate(patch, patch.m_cells[c], tolerance)) kept.push_back(c);
        }
        candidates.swap(kept);
        if (candidates.empty()) break;
        double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        bool first = true;
        for (std::size_t c : candidates) {
            for (Int32 k : patch.m_cells[c].c) {
                const MeshVertex& vx = Vtx(patch, k);
                if (first) {
                    bx1 = bx2 = vx.x;
                    by1 = by2 = vx.y;
                    first = false;
                }
                bx1 = std::min(bx1, vx.x);
                by1 = std::min(by1, vx.y);
                bx2 = std::max(bx2, vx.x);
                by2 = std::max(by2, vx.y);
            }
        }
        BoxBuckets grid(bx1, by1, bx2, by2, grid_size);
        std::vector<std::vector<std::size_t>> cell_buckets(candidates.size());
        for (std::size_t n = 0; n < candidates.size(); ++n) {
            const PatchCell& cell = patch.m_cells[candidates[n]];
            double x1 = Vtx(patch, cell.c[0]).x, x2 = x1, y1 = Vtx(patch, cell.c[0]).y, y2 = y1;
            for (Int32 k : cell.c) {
                x1 = std::min(x1, Vtx(patch, k).x);
                x2 = std::max(x2, Vtx(patch, k).x);
                y1 = std::min(y1, Vtx(patch, k).y);
                y2 = std::max(y2, Vtx(patch, k).y);
            }
            grid.Register(n, x1, y1, x2, y2, cell_buckets[n]);
        }
        // A set, because a cell can conflict with several others but must be split only once.
        std::set<std::size_t> conflicts;
        // seen[other] == n marks a cell already compared with cell n: one
        // stamp per cell instead of clearing a flag per cell for every cell.
        std::vector<std::size_t> seen(candidates.size(), candidates.size());
        for (std::size_t n = 0; n < candidates.size() && tests < MeshLimits::kMaxOverlapTests; ++n) {
            const PatchCell& ci = patch.m_cells[candidates[n]];
            // Keeps the cell from being compared with itself, since its own buckets list it too.
            seen[n] = n;
            bool conflict = false;
            for (std::size_t b : cell_buckets[n]) {
                for (std::size_t other : grid.Bucket(b)) {
                    if (seen[other] == n) continue;
                    seen[other] = n;
                    const PatchCell& cj = patch.m_cells[candidates[other]];
                    ++tests;
                    // Each pair is met from both sides, but PaintedAfter holds for one order at
                    // most, so the costly geometry runs no more than once per pair.
                    if (PaintedAfter(ci, cj) && !CellsSeparated(patch, ci, cj)) {
                        conflicts.insert(candidates[other]);
                        conflict = true;
                    }
                }
            }
            if (conflict) conflicts.insert(candidates[n]);
        }
        // Conflicts found in the pass that spends the budget are not split; the splits of earlier
        // passes stay.
        if (tests >= MeshLimits::kMaxOverlapTests) break;
        // Only children of conflicting cells go on to the next pass. Cells without a conflict are
        // finished.
        candidates.clear();
        for (std::size_t c : conflicts) {
            // m_cells counts split parents as well as live cells, and the bound here is twice the
            // per-patch limit.
            if (patch.m_cells.size() + 4 > 2 * MeshLimits::kMaxCellsPerPatch) break;
            std::size_t children[4];
            SplitCell(patch, c, children);
            changed = true;
            for (std::size_t child : children) candidates.push_back(child);
        }
    }
    return changed;
}

// Brings the cells into paint order if the patch folds over. The result tells whether cells were
// split, not whether there is a fold: a patch that was only regridded and sorted returns false.
bool ResolveFoldOver(ShadingPatch& patch, int grid_size, double tolerance) {
    if (patch.m_fold_state == -1) {
        // A patch of one cell is not examined and its state stays at -1, so a later call with a
        // finer mesh still decides. Once it is 0 or 1 the answer is kept.
        if (patch.m_u_values.size() < 3 && patch.m_v_values.size() < 3) return false;
        patch.m_fold_state = DetectFoldOver(patch) ? 1 : 0;
    }
    if (patch.m_fold_state != 1) return false;
    const std::size_t nu = patch.m_u_values.size(), nv = patch.m_v_values.size();
    if (nu != nv) {
        // With 5 values of u and 9 of v, the target is 9 and four values of u are added. BuildGrid
        // then replaces all vertices and cells, as the old corner indices depend on the number of
        // u values.
        const std::size_t target = std::max(nu, nv);
        EqualiseParamSets(patch, static_cast<int>(target - nu), static_cast<int>(target - nv));
        BuildGrid(patch);
    }
    const bool split = SeparateOverlappingCells(patch, tolerance, grid_size);
    if (split) {
        std::vector<PatchCell> kept;
        kept.reserve(patch.m_cells.size());
        for (const PatchCell& cell : patch.m_cells) {
            if (!cell.split) kept.push_back(cell);
        }
        // The full list with the parents moves to m_spare_cells, and the live cells take its
        // place.
        patch.m_spare_cells.swap(patch.m_cells);
        patch.m_cells.swap(kept);
    }
    // Ascending v, then ascending u, matches PaintedAfter: whatever comes later in the list is
    // painted on top.
    std::sort(patch.m_cells.begin(), patch.m_cells.end(), [](const PatchCell& a, const PatchCell& b) {
        return a.v < b.v || (a.v == b.v && a.u < b.u);
    });
    return split;
}

}  // namespace kzr::PDF::Shd
