/*
 * Places text boxes: it works out the box of a shown character, gives runs their quads, fits runs
 * into lines and assigns boxes to the zones and cells that hold them. The character box comes from
 * the font by kind, and a Type 3 glyph is measured by walking its procedure when metrics are
 * lacking. The quad that SetRunQuad stores is what RunOverlapsBox reads for a run that is not axis
 * aligned. IndexZoneCells prepares a zone for AssignBoxToZone, which works without an index too
 * but compares more cells. Each assignment updates the text box and count of the cell it picks,
 * and later assignments read them, so the order of boxes matters.
 */
#include "PDF/Text/GlyphBoxPlacement.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "PDF/Content/Element.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Font/Font.h"
#include "PDF/Text/TRunState.h"
#include "PDF/Text/ZoneGeometry.h"

namespace kzr::PDF {

namespace {

// Coverage a zone must give a box, in width and in height, to take it.
constexpr double kZoneCoverage = 0.51;
// Coverage a cell must give a box that its zone does not contain.
constexpr double kCellCoverage = 0.6;
// Least share of the best overlap at which the second cell may win.
constexpr double kSecondCellShare = 0.25;

// Union of the element boxes of a Type 3 glyph procedure; (0, 0, 0, 0) when
// none has a box.
Rect MeasureType3Elements(IElementReader& reader, const CharIterator& character) {
    Rect united;
    Type3GlyphRecord glyph;
    glyph.m_char_code = character.GetCharCode();
    glyph.m_x = character.GetGlyphX();
    glyph.m_y = character.GetGlyphY();
    reader.Type3FontBegin(glyph, nullptr);
    const ElementReaderGuard level(&reader);
    for (Element* element = reader.Next(); element; element = reader.Next()) {
        Rect box;
        if (!element->GetBBox(box)) continue;
        // A zero width stands for nothing measured yet, so the next box replaces the union instead
        // of extending it.
        if (united.x2 - united.x1 == 0) {
            united = box;
        } else {
            united.x1 = std::min(united.x1, box.x1);
            united.y1 = std::min(united.y1, box.y1);
            united.x2 = std::max(united.x2, box.x2);
            united.y2 = std::max(united.y2, box.y2);
        }
    }
    return united;
}

void Type3CharBox(const CharIterator& character, const TRunState& state, IElementReader& reader, Rect& out) {
    const double x = character.GetGlyphX();
    const double y = character.GetGlyphY();
    const double fs = state.m_font_size;
    const double hs = state.m_horizontal_scale;
    const Font& font = state.m_font;
    const UInt32 code = character.GetCharCode();
    double w = font.GetWidth(code);
    double ascent = state.m_ascent;
    double descent = state.m_descent;
    // With metrics and a width at hand the procedure is not walked. Ascent and descent are added
    // to y unscaled, while the width is scaled: w 500, m_type3_scale 0.001, font size 10 and
    // horizontal scale 1 give a box 5 wide.
    if (!(ascent == 0 && descent == 0) && w != 0) {
        out.Set(x, y + descent, x + hs * fs * (state.m_type3_scale * w), y + ascent);
        return;
    }
    if (!font.GetType3GlyphStream(code)) {
        out.Set(0, 0, 0, 0);
        return;
    }
    const Rect u = MeasureType3Elements(reader, character);
    const Common::Matrix2D font_matrix = font.GetType3FontMatrix();
    // Elements without area leave the box that the procedure declares with its d1 operator. A d0
    // operator declares no box, so that case falls through to the empty result below.
    if (u.x2 - u.x1 == 0 || u.y2 - u.y1 == 0) {
        double wx = 0, wy = 0;
        Rect d1;
        bool is_d0 = true;
        if (font.GetType3GlyphMetricsFromDOp(code, wx, wy, d1, is_d0) && !is_d0) {
            // All four corners are mapped, because a font matrix that turns or flips moves the
            // extremes to other corners.
            double xs[4] = {d1.x1, d1.x2, d1.x2, d1.x1};
            double ys[4] = {d1.y1, d1.y1, d1.y2, d1.y2};
            for (int i = 0; i < 4; ++i) font_matrix.Mult(xs[i], ys[i]);
            out.Set(x + *std::min_element(xs, xs + 4) * hs * fs, y + *std::min_element(ys, ys + 4) * fs,
                    x + *std::max_element(xs, xs + 4) * hs * fs, y + *std::max_element(ys, ys + 4) * fs);
            return;
        }
    }
    Common::Matrix2D scale, stretch, rotation, translation;
    font_matrix.Decompose(scale, stretch, rotation, translation);
    const double sx = scale.a;
    const double sy = scale.d;
    // A union that is still empty ends here when no d1 box was found. The result lies at the
    // origin, not at the glyph's position.
    if (u.y2 - u.y1 == 0 || u.x2 - u.x1 == 0 || sx == 0 || sy == 0) {
        out.Set(0, 0, 0, 0);
        return;
    }
    if (w == 0) w = u.x2 - u.x1;
    // y is taken off because the last line adds it again, so the measured edges come out
    // unchanged: u.y1 198 with y 200 gives descent -2 and a lower edge of 198. A width or metrics
    // that the font or run did supply are kept.
    if (ascent == 0 && descent == 0) {
        descent = u.y1 - y;
        ascent = u.y2 - y;
    }
    out.Set(x, y + descent, x + hs * fs * (sx * w), y + ascent);
}

// Width and height of the overlap of two normalised rectangles; 0 on an
// axis on which they do not overlap.
double ZoneOverlapOn(double a1, double a2, double b1, double b2) noexcept {
    // Intervals that only touch, such as 0 to 5 and 5 to 9, give 0.
    const double lo = std::max(a1, b1);
    const double hi = std::min(a2, b2);
    return hi > lo ? hi - lo : 0.0;
}

// Edges count as inside, so equal rectangles contain each other; AssignBoxToZone tests both ways
// to tell a smaller zone from an equal one.
bool ZoneRectContains(const Rect& outer, const Rect& inner) noexcept {
    return outer.x1 <= inner.x1 && inner.x2 <= outer.x2 && outer.y1 <= inner.y1 && inner.y2 <= outer.y2;
}

// The first box replaces the text box, so what an empty cell held there has no effect. The count
// must rise with every box, since it also tells AssignBoxToZone whether the cell has text.
void GiveToCell(ZoneCellArea& cell, const Rect& r) {
    if (cell.m_count == 0) {
        cell.m_text_box = r;
    } else {
        cell.m_text_box.Union(r);
    }
    ++cell.m_count;
}

}  // namespace

void ComputeCharBox(const CharIterator& character, const TRunState& state, IElementReader& reader, Rect& out) {
    const double x = character.GetGlyphX();
    const double y = character.GetGlyphY();
    const double fs = state.m_font_size;
    const double hs = state.m_horizontal_scale;
    const Font& font = state.m_font;
    const UInt32 code = character.GetCharCode();
    // Type 3 goes first: the PDF standard counts it among the simple fonts, but its widths are in
    // glyph space and must not be divided by 1000.
    if (font.GetType() == Font::e_Type3) {
        Type3CharBox(character, state, reader, out);
        return;
    }
    if (font.IsSimple()) {
        // Widths are thousandths of the font size: 500 at size 12 with horizontal scale 1 gives 6.
        const double w = font.GetWidth(code) / 1000;
        out.Set(x, y + state.m_descent, x + hs * fs * w, y + state.m_ascent);
        return;
    }
    // A composite font keeps its widths by CID in the descendant, so the code has to be mapped
    // before the look-up.
    const UInt32 cid = font.MapToCID(code);
    const Font descendant = font.GetDescendant();
    if (state.m_horizontal) {
        const double w = descendant.GetWidth(cid) / 1000;
        out.Set(x, y + state.m_descent, x + hs * fs * w, y + state.m_ascent);
        return;
    }
    double vx = 0, vy = 0;
    const double w1y = descendant.GetVerticalAdvance(cid, &vx, &vy);
    // Unlike the run's metrics above, these are the font's own in thousandths and still need the
    // font size. With ascent 880, descent -120, advance -1000 and size 10, y1 is y - 1.2 and y2 is
    // y - 11.2, so the edges are not in ascending order.
    const double ascent = font.GetAscent();
    const double descent = font.GetDescent();
    out.Set(x, y + (ascent + w1y) * fs / 1000, x + fs * hs, y + (descent + w1y) * fs / 1000);
}

void SetRunQuad(BlockPtr& holder, bool axis_aligned, bool identity, const Common::Matrix2D& m, const Rect& rect) {
    if (!holder) return;
    Block& run = *holder;
    run.m_axis_aligned = axis_aligned;
    // Sides are swapped for a negative scale so that the first corner is still the left bottom one
    // after mapping: with a = -1 and x from 10 to 20, left is 20 and maps to -20, right maps to
    // -10. The signs are read even when identity is set, so m must be filled in then too.
    const double left = m.a >= 0 ? rect.x1 : rect.x2;
    const double right = m.a >= 0 ? rect.x2 : rect.x1;
    const double bottom = m.d >= 0 ? rect.y1 : rect.y2;
    const double top = m.d >= 0 ? rect.y2 : rect.y1;
    run.m_quad.Set(left, bottom, right, bottom, right, top, left, top);
    if (identity) return;
    for (int i = 0; i < 4; ++i) m.Mult(run.m_quad[i].x, run.m_quad[i].y);
}

bool RunOverlapsBox(const TRun& run, UInt64 order, const Rect& box, bool respect_visible) noexcept {
    if (respect_visible && run.m_visible) return false;
    // A run with m_visible set counts only if its element index is above order: with order 7,
    // index 7 is refused and index 8 goes on to the geometry.
    if (!(order < run.m_element_index) && run.m_visible) return false;
    Rect r = run.m_rect;
    // The bounds of a slanted quad are larger than the quad, so a box that meets just an empty
    // corner of them counts as overlapping.
    if (!run.m_axis_aligned) {
        const Quad& q = run.m_quad;
        r.x1 = std::min({q.p1.x, q.p2.x, q.p3.x, q.p4.x});
        r.y1 = std::min({q.p1.y, q.p2.y, q.p3.y, q.p4.y});
        r.x2 = std::max({q.p1.x, q.p2.x, q.p3.x, q.p4.x});
        r.y2 = std::max({q.p1.y, q.p2.y, q.p3.y, q.p4.y});
    }
    return box.x2 > r.x1 && r.x2 > box.x1 && box.y2 > r.y1 && r.y2 > box.y1;
}

bool InsertRunIntoLine(BlockPtr& holder, TLine& line) {
    TRun* run = dynamic_cast<TRun*>(holder.get());
    if (!run || line.m_runs.empty()) return false;
    const Rect& r = run->m_rect;
    // The walk starts at the second run, so a run is only ever put between two others; a line with
    // a single run refuses it.
    for (auto cur = std::next(line.m_runs.begin()); cur != line.m_runs.end(); ++cur) {
        const TRun* prev = *std::prev(cur);
        if (!prev || r.x1 < prev->m_rect.x1) continue;
        if (!(r.x1 >= prev->m_rect.x2 || (*cur && (*cur)->m_rect.x2 >= r.x2))) continue;
        if (!run->m_frags.empty()) {
            run->m_frags.front().m_flags |= WordFrag::e_break_before | WordFrag::e_break_after;
        }
        line.m_runs.insert(cur, run);
        // The line holds plain pointers, so ownership is given up only once the insertion has
        // succeeded. On every false return the holder still owns the run.
        holder.release();
        return true;
    }
    return false;
}

namespace {

// Cells of a zone below this count are compared one by one.
constexpr std::size_t kIndexedZoneCells = 64;
// The bucket grid has at most this many buckets a side.
constexpr Int32 kMaxCellIndexSide = 256;
// A cell over more buckets than this is a wide cell.
constexpr Int64 kMaxCellBuckets = 64;

// The bucket of v on an axis of n buckets from lo, each of size step;
// values outside fall into the end buckets.
Int32 CellBucketOf(double v, double lo, double step, Int32 n) noexcept {
    // With lo 0, step 10 and 8 buckets, 35 falls into bucket 3, -5 into 0 and 80 into 7. The
    // limits are checked on the double, so the cast never sees a huge value or one that is not a
    // number.
    const double k = std::floor((v - lo) / step);
    if (!(k > 0)) return 0;
    if (k >= n - 1) return n - 1;
    return static_cast<Int32>(k);
}

// The bucket ranges that the normalised rectangle r covers.
void CellBucketRange(const ZoneCellIndex& index, const Rect& r, Int32& bx1, Int32& by1, Int32& bx2,
                     Int32& by2) noexcept {
    // Bucket numbers never fall as coordinates rise, so two rectangles that overlap share at least
    // one bucket, even outside the bounds. The index relies on this to miss no cell.
    const Rect& b = index.m_bounds;
    const double sx = (b.x2 - b.x1) / index.m_nx;
    const double sy = (b.y2 - b.y1) / index.m_ny;
    bx1 = CellBucketOf(r.x1, b.x1, sx, index.m_nx);
    bx2 = CellBucketOf(r.x2, b.x1, sx, index.m_nx);
    by1 = CellBucketOf(r.y1, b.y1, sy, index.m_ny);
    by2 = CellBucketOf(r.y2, b.y1, sy, index.m_ny);
}

}  // namespace

void IndexZoneCells(ZoneArea& zone) {
    ZoneCellIndex& index = zone.m_index;
    // Clearing first means that each early return leaves an empty index, which AssignBoxToZone
    // takes as a sign to compare all cells. The index stores cell positions and buckets, so it
    // must be rebuilt when cells are added, removed or moved.
    index = ZoneCellIndex();
    const std::size_t n = zone.m_cells.size();
    if (n < kIndexedZoneCells) return;
    Rect bounds;
    for (std::size_t i = 0; i < n; ++i) {
        Rect c = zone.m_cells[i].m_rect;
        c.Normalize();
        if (!c.IsFinite()) return;
        if (i == 0) {
            bounds = c;
        } else {
            bounds.Union(c);
        }
    }
    // Bounds without extent would give buckets of size 0 and a division by it.
    if (!(bounds.x2 > bounds.x1) || !(bounds.y2 > bounds.y1)) return;
    // About one bucket per cell: 100 cells give a grid of 10 by 10. The cap takes effect above
    // 65536 cells.
    const Int32 side =
        std::min<Int32>(kMaxCellIndexSide, static_cast<Int32>(std::ceil(std::sqrt(static_cast<double>(n)))));
    index.m_bounds = bounds;
    index.m_nx = side;
    index.m_ny = side;
    index.m_buckets.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (std::size_t i = 0; i < n; ++i) {
        Rect c = zone.m_cells[i].m_rect;
        c.Normalize();
        Int32 bx1, by1, bx2, by2;
        CellBucketRange(index, c, bx1, by1, bx2, by2);
        const Int64 count = Int64{bx2 - bx1 + 1} * Int64{by2 - by1 + 1};
        // Limits the entries one cell can add: 8 by 8 buckets are still filled, 9 by 8 makes the
        // cell wide, and it is then tried for every box.
        if (count > kMaxCellBuckets) {
            index.m_wide.push_back(static_cast<UInt32>(i));
            continue;
        }
        for (Int32 y = by1; y <= by2; ++y)
            for (Int32 x = bx1; x <= bx2; ++x)
                index.m_buckets[static_cast<std::size_t>(y) * side + x].push_back(static_cast<UInt32>(i));
    }
}

ZoneChoice AssignBoxToZone(std::vector<ZoneArea>& zones, Int32 direction_code, const Rect& box, UInt64* steps) {
    int turns = 0;
    switch (direction_code) {
        case 0: turns = 0; break;
        case 10: turns = 1; break;
        case 20: turns = 2; break;
        case 30: turns = 3; break;
        default: return {};
    }
    Rect r = box;
    r.Normalize();
    const double rw = r.x2 - r.x1;
    const double rh = r.y2 - r.y1;
    ZoneArea* zone = nullptr;
    Rect zone_rect;
    UInt64 compared = 0;
    struct StepCount {
        UInt64* steps;
        UInt64& compared;
        ~StepCount() {
            if (steps) *steps += compared;
        }
    } step_count{steps, compared};
    // The first zone that covers the box, or a later one with cells that
    // lies inside it: a table recognised inside a cell of another takes its
    // own text, whichever of the two the list gives first.
    for (ZoneArea& z : zones) {
        // Once a zone is held, an equal one later in the list cannot replace it.
        ++compared;
        const Rect turned = RotateRectByQuarterTurns(z.m_rect, turns);
        if (zone && (z.m_cells.empty() || !ZoneRectContains(zone_rect, turned) || ZoneRectContains(turned, zone_rect)))
            continue;
        Rect meet;
        Rect::IntersectRect(meet, turned, r);
        // The box must be covered on both axes: for one 10 wide, a meeting 6 wide passes and one 5
        // wide does not. A box without width or height gets no zone, as 0 / 0 compares false.
        if ((meet.y2 - meet.y1) / rh > kZoneCoverage && (meet.x2 - meet.x1) / rw > kZoneCoverage) {
            zone = &z;
            zone_rect = turned;
        }
    }
    if (!zone) return {};
    // Selects the rule for cells: a box inside the zone goes to the cell that contains it or else
    // by largest overlap, while one that sticks out needs a cell covering enough of it.
    const bool contained = ZoneRectContains(zone_rect, r);
    if (zone->m_cells.empty()) return {zone, nullptr};

    // Only the cells that meet the box can take it; with an index they are
    // the cells of the buckets the box covers (on the page, where the index
    // is) and the wide cells, in zone order.
    ZoneCellIndex& index = zone->m_index;
    const bool indexed = !index.m_buckets.empty();
    if (indexed) {
        const Rect on_page = RotateRectBackByQuarterTurns(r, turns);
        Int32 bx1, by1, bx2, by2;
        CellBucketRange(index, on_page, bx1, by1, bx2, by2);
        // The scratch list belongs to the zone and is reused, so two calls must not work on the
        // same zone at once.
        std::vector<UInt32>& candidates = index.m_scratch;
        candidates = index.m_wide;
        for (Int32 y = by1; y <= by2; ++y) {
            for (Int32 x = bx1; x <= bx2; ++x) {
                const std::vector<UInt32>& bucket = index.m_buckets[static_cast<std::size_t>(y) * index.m_nx + x];
                candidates.insert(candidates.end(), bucket.begin(), bucket.end());
            }
        }
        // Sorting restores zone order, on which the first match depends. A cell listed in several
        // buckets must be dropped to one entry, or it could become its own second choice.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    const std::size_t walk = indexed ? index.m_scratch.size() : zone->m_cells.size();

    ZoneCellArea* best = nullptr;
    ZoneCellArea* second = nullptr;
    double best_area = 0;
    double second_area = 0;
    for (std::size_t k = 0; k < walk; ++k) {
        ZoneCellArea& cell = zone->m_cells[indexed ? index.m_scratch[k] : k];
        ++compared;
        const Rect c = RotateRectByQuarterTurns(cell.m_rect, turns);
        const double ow = ZoneOverlapOn(c.x1, c.x2, r.x1, r.x2);
        const double oh = ZoneOverlapOn(c.y1, c.y2, r.y1, r.y2);
        if (contained) {
            if (ZoneRectContains(c, r)) {
                GiveToCell(cell, r);
                return {zone, &cell};
            }
            const double a = ow * oh;
            if (!(a > 0)) continue;
            if (!best) {
                best = &cell;
                best_area = a;
            } else if (a > best_area) {
                // Overlaps of 12 and then 20 leave 20 as best and 12 as second; on a tie the
                // earlier cell stays best.
                second = best;
                second_area = best_area;
                best = &cell;
                best_area = a;
            } else if (!second) {
                second = &cell;
                second_area = a;
            }
        } else if (oh / rh > kCellCoverage && ow / rw > kCellCoverage) {
            GiveToCell(cell, r);
            return {zone, &cell};
        }
    }
    if (!contained || !best) return {zone, nullptr};
    ZoneCellArea* chosen = best;
    if (second) {
        Rect b = best->m_rect;
        Rect s = second->m_rect;
        b.Normalize();
        s.Normalize();
        const double jw = ZoneOverlapOn(b.x1, b.x2, s.x1, s.x2);
        const double jh = ZoneOverlapOn(b.y1, b.y2, s.y1, s.y2);
        const Rect& text = second->m_text_box;
        // A line across the border of two stacked cells, whose shared edge is wider than tall,
        // goes to the second cell if that already has text at the same height and the best has
        // none. Overlaps of 60 and 20 give a share of 0.33, which is enough; 60 and 15 give
        // exactly 0.25, which is not.
        if (jw > jh && second_area / best_area > kSecondCellShare && best->m_count == 0 && second->m_count != 0 &&
            r.y2 > text.y1 && r.y1 < text.y2) {
            chosen = second;
        }
    }
    GiveToCell(*chosen, r);
    return {zone, chosen};
}

}  // namespace kzr::PDF
