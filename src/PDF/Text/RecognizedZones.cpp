/*
 * Turns the zones and tables that a page recogniser reports as JSON into page coordinates, then
 * joins zones and fits them to the page's text. SetRecognizedZones appends plain zones to
 * m_zones_in and tables with cells to m_tables, and builds m_zone_index over the tables. The merge
 * functions shrink a zone list in place. FitZonesToText works in two halves: the Classify
 * functions compare one line or run with a zone and write a ZoneFitRecord, and ApplyFitRecord
 * grows or trims the zone by it. Merging, fitting and table sizes are bounded by limits; merging
 * and fitting stop with a warning, while an oversized table is an error.
 */
#include "PDF/Text/RecognizedZones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/UString.h"
#include "PDF/Page.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/RunJoin.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "PDF/Text/TextLimits.h"
#include "PDF/Text/ZoneGeometry.h"

namespace kzr::PDF {

namespace {

// The messages callers match on.
constexpr const char kNotArrayCondition[] = "json_reader.IsRootArray()";
constexpr const char kNotArrayMessage[] = "Expected JSON array";
constexpr const char kNoGridMessage[] = "Expected row and column information in a table cell";
constexpr const char kIncompleteGridMessage[] = "Row and column information in table cell are incomplete";

[[noreturn]] void RecognizedZonesError(const char* condition, const char* message) {
    Common::ReportText(KZR_SITE(condition, "SetRecognizedZones"), message);
}

// Bounds the input before any arithmetic: a NaN, an infinity or a huge value would otherwise
// spread into rectangles, unions and tolerances.
bool IsPlaceCoordinate(double v) noexcept { return std::isfinite(v) && std::fabs(v) <= kMaxRecognizedCoordinate; }

// "rect": exactly four numbers, each a coordinate a page can have.
bool ReadRecognizerRect(const JsonDom& entry, Rect& out) {
    JsonTypedValue v;
    if (entry.GetMember("rect", v) != kJsonArray) return false;
    const JsonDom array(v.m_value);
    if (array.Size() != 4) return false;
    double c[4];
    for (UInt32 i = 0; i < 4; ++i) {
        JsonTypedValue e;
        if (array.GetElement(i, e) != kJsonNumber || !IsPlaceCoordinate(e.m_number)) return false;
        c[i] = e.m_number;
    }
    // Written only after all four numbers have passed, so a refused entry leaves the caller's
    // rectangle as it was.
    out = Rect(c[0], c[1], c[2], c[3]);
    return true;
}

// "confidence", read only when written as a real; 0 otherwise.
double ReadConfidence(const JsonDom& entry) {
    double confidence = 0.0;
    if (!entry.GetDoubleMember("confidence", confidence) || !std::isfinite(confidence)) return 0.0;
    return confidence;
}

// The camel-case member when present, else the hyphenated one.
StringRef PickSpelling(const JsonDom& entry, StringRef camel, StringRef hyphen) {
    // The hyphenated name is also the answer when neither is present; the lookup that follows then
    // finds nothing and the member counts as absent.
    return entry.FindMember(camel) ? camel : hyphen;
}

// Appends the mapped numbers in input order. A missing member or one that is not an array adds
// nothing, and an unusable element is skipped alone, whereas one bad number in "rect" rejects the
// whole rectangle.
template <class Map>
void ReadSeparators(const JsonDom& entry, StringRef name, Map map, std::vector<double>& out) {
    JsonTypedValue v;
    if (entry.GetMember(name, v) != kJsonArray) return;
    const JsonDom array(v.m_value);
    const UInt32 n = array.Size();
    for (UInt32 i = 0; i < n; ++i) {
        JsonTypedValue e;
        if (array.GetElement(i, e) != kJsonNumber || !IsPlaceCoordinate(e.m_number)) continue;
        out.push_back(map(e.m_number));
    }
}

struct GridKeys {
    const char* row_start;
    const char* row_end;
    const char* col_start;
    const char* col_end;
};
constexpr GridKeys kGridSpellings[] = {
    {"rowStart", "rowEnd", "columnStart", "columnEnd"},
    {"row-start", "row-end", "column-start", "column-end"},
    {"row-st", "row-en", "col-st", "col-en"},
};

// The cell's four grid values in the first spelling whose first key is
// present, checked for a grid the store can hold.
void ReadCellGrid(const JsonDom& cell, Int32 grid[4]) {
    // The row start key alone picks the spelling, and the other three keys must follow it: a cell
    // with "rowStart" and "row-end" is reported as incomplete, not read from a mixture.
    const GridKeys* keys = nullptr;
    for (const GridKeys& k : kGridSpellings) {
        if (cell.FindMember(k.row_start)) {
            keys = &k;
            break;
        }
    }
    if (!keys) RecognizedZonesError("false", kNoGridMessage);
    if (!cell.GetIntMember(keys->row_start, grid[0]) || !cell.GetIntMember(keys->row_end, grid[1]) ||
        !cell.GetIntMember(keys->col_start, grid[2]) || !cell.GetIntMember(keys->col_end, grid[3])) {
        RecognizedZonesError("false", kIncompleteGridMessage);
    }
    // A grid position is a slot of the table's grid: counted from 0, the
    // start not after the end, and the end within what a grid may hold (this
    // also keeps end + 1 from overflowing).
    const Int64 limit = static_cast<Int64>(kMaxTableGridSlots);
    // With the start at least 0 and not after the end, the end needs no test of its own against 0.
    if (grid[0] < 0 || grid[2] < 0 || grid[0] > grid[1] || grid[2] > grid[3] || grid[1] >= limit ||
        grid[3] >= limit) {
        Common::Report(KZR_SITE("0 <= start <= end < kMaxTableGridSlots", "SetRecognizedZones"),
                       "Row and column information in table cell are out of range (rows %d to %d, columns "
                       "%d to %d)",
                       grid[0], grid[1], grid[2], grid[3]);
    }
}

// The record keeps coordinates only: the pointer and tag that travel with a rectangle are cleared.
// The corners stay in the order the mapping gave them, which may be descending on a turned page.
std::shared_ptr<Figure> MakeZoneRecord(const Rect& page_rect, Int32 kind, double confidence) {
    auto zone = std::make_shared<Figure>();
    zone->m_id = -1;
    zone->m_rect.m_rect = page_rect;
    zone->m_rect.m_rect.mp_rect = nullptr;
    zone->m_rect.m_tag = 0;
    zone->m_skip = false;
    zone->m_kind = kind;
    zone->m_confidence = confidence;
    return zone;
}

// Goes round the rectangle from its first corner, so it has to run after the rectangle has reached
// page coordinates.
void SetQuadOfRect(Block& block) noexcept {
    const Rect& r = block.m_rect;
    block.m_quad.Set(r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2);
}

// A table entry with a "cells" member.
std::unique_ptr<Table, BlockDeleter> ReadTable(const JsonDom& entry, const Rect& table_rect, double confidence,
                                               UInt32 flags, const RecognizerPageGeometry& geometry) {
    // Held by a smart pointer from the start, because the reports below leave this function by
    // exception.
    std::unique_ptr<Table, BlockDeleter> table(new Table());
    // Only the table's own copy is mapped here. The parameter table_rect stays in recogniser
    // coordinates for the border test further down.
    table->m_rect = RecognizerRectToPage(table_rect, geometry);
    table->m_rect.mp_rect = nullptr;
    table->m_rect_tag = 0;
    SetQuadOfRect(*table);
    table->m_size = 0.0;
    table->m_axis_aligned = true;
    table->m_confidence = confidence;
    table->m_page_rotation = 0;

    JsonTypedValue v;
    if (entry.GetMember("cells", v) == kJsonArray) {
        const JsonDom cells(v.m_value);
        const UInt32 n = cells.Size();
        UInt64 covered = 0;  // grid slots the cells' spans cover, summed
        for (UInt32 i = 0; i < n; ++i) {
            JsonTypedValue e;
            // A cell that is no object or has no usable rectangle is dropped before its grid is
            // read, so a bad grid in it raises no error. A bad grid in a cell with a rectangle
            // ends the whole read.
            if (cells.GetElement(i, e) != kJsonObject) continue;
            const JsonDom cell(e.m_value);
            Rect cell_rect;
            if (!ReadRecognizerRect(cell, cell_rect)) continue;
            Int32 grid[4];
            ReadCellGrid(cell, grid);
            if (table->m_cells.size() >= kMaxTableCells) {
                Common::Report(KZR_SITE("cells <= kMaxTableCells", "SetRecognizedZones"),
                               "A recognised table has more than %llu cells",
                               static_cast<unsigned long long>(kMaxTableCells));
            }
            // A cell over rows 0 to 1 and columns 0 to 2 adds 2 * 3 = 6. Overlapping cells count
            // again for each cell, which bounds work done per covered slot even when rows *
            // columns is small. Widening comes before the arithmetic so the product is formed in
            // 64 bits.
            covered += (UInt64(grid[1]) - UInt64(grid[0]) + 1) * (UInt64(grid[3]) - UInt64(grid[2]) + 1);
            if (covered > kMaxTableCellCoverage) {
                Common::Report(KZR_SITE("covered <= kMaxTableCellCoverage", "SetRecognizedZones"),
                               "The cells of a recognised table cover more than %llu grid slots",
                               static_cast<unsigned long long>(kMaxTableCellCoverage));
            }
            // The rectangle goes in unmapped, since the border test below needs recogniser
            // coordinates. The smart pointer lets go only after push_back has succeeded, so a
            // failed allocation does not lose the cell.
            BlockPtr made(new TCell(flags, grid[0], grid[1], grid[2], grid[3], RectRecord{cell_rect, 0}));
            table->m_cells.push_back(static_cast<TCell*>(made.get()));
            made.release();
            // Ends are inclusive and counted from 0, so the size is the largest end plus one. Gaps
            // count too: a single cell in row 5 makes a table of 6 rows.
            table->m_rows = std::max(table->m_rows, grid[1] + 1);
            table->m_cols = std::max(table->m_cols, grid[3] + 1);
        }
    }
    // Each end passed its own limit in ReadCellGrid, but the product of both sizes can still be
    // too large. A table without cells has 0 slots and passes.
    const UInt64 slots = UInt64(table->m_rows) * UInt64(table->m_cols);
    if (slots > kMaxTableGridSlots) {
        Common::Report(KZR_SITE("rows * columns <= kMaxTableGridSlots", "SetRecognizedZones"),
                       "A recognised table of %d rows and %d columns exceeds the %llu grid slots a table may have",
                       table->m_rows, table->m_cols, static_cast<unsigned long long>(kMaxTableGridSlots));
    }

    // Cells on the table's border reach its edge (recogniser coordinates,
    // the table's rectangle as given).
    const Rect& t = table_rect;
    // Needs the final m_rows and m_cols, hence a second loop. Edges only move outwards: with the
    // table starting at x 10, a first-column cell starting at 14 is pulled to 10, while one
    // starting at 8 stays.
    for (TCell* cell : table->m_cells) {
        Rect& r = cell->m_rect;
        if (cell->m_col_start == 0 && t.x1 < r.x1) r.x1 = t.x1;
        if (cell->m_col_end == table->m_cols - 1 && r.x2 < t.x2) r.x2 = t.x2;
        if (cell->m_row_start == 0 && t.y1 < r.y1) r.y1 = t.y1;
        if (cell->m_row_end == table->m_rows - 1 && r.y2 < t.y2) r.y2 = t.y2;
        // Mapped after the edges have moved, because on a turned page x1 need no longer be the
        // side where the columns start.
        r = RecognizerRectToPage(r, geometry);
        cell->m_rect_tag = 0;
        SetQuadOfRect(*cell);
    }
    // Rows, then columns. Keys of grids wider than 1000 columns collide
    // across rows; the stable sort keeps such cells in input order.
    std::stable_sort(table->m_cells.begin(), table->m_cells.end(), [](const TCell* a, const TCell* b) {
        // Row 2, column 5 gives the key 2005. Row 0, column 1000 and row 1, column 0 both give
        // 1000, the collision meant above. The 64-bit product cannot overflow for 32-bit rows.
        return Int64{a->m_row_start} * 1000 + a->m_col_start < Int64{b->m_row_start} * 1000 + b->m_col_start;
    });

    // A separator is a single coordinate. On a page turned by one or three quarters the row
    // separators become page x values and the column separators page y values.
    ReadSeparators(entry, PickSpelling(entry, "rowSeparators", "row-separators"),
                   [&](double y) { return RecognizerRowToPage(y, geometry); }, table->m_row_separators);
    ReadSeparators(entry, PickSpelling(entry, "columnSeparators", "column-separators"),
                   [&](double x) { return RecognizerColumnToPage(x, geometry); }, table->m_col_separators);
    return table;
}

// Absolute extents: zone rectangles are not normalised.
double ZoneWidth(const Rect& r) noexcept { return std::fabs(r.x2 - r.x1); }
double ZoneHeight(const Rect& r) noexcept { return std::fabs(r.y2 - r.y1); }

// The merge passes compare each live record with every other live one; a
// record merged away is marked dead and the list is rebuilt at the end.
class ZoneMergeList {
public:
    // Copies the shared pointers, so the records stay alive when StoreInto empties the very
    // container they came from.
    template <class Container>
    explicit ZoneMergeList(const Container& zones) : m_zones(zones.begin(), zones.end()), m_dead(m_zones.size()) {}

    // Calls merge(A, B) for each live A in order and each live B != A from
    // the start; B dies when it answers true. False when the budget ran out.
    template <class Merge>
    bool Pass(UInt64& steps, Merge merge) {
        // The extents of A are measured once, before its first merge, so the tolerances built on
        // them do not grow as A swallows others. Its rectangle does grow, and later candidates are
        // compared with the grown one. A pair refused earlier in A's turn is not tried again in
        // that turn.
        const std::size_t n = m_zones.size();
        for (std::size_t a = 0; a < n; ++a) {
            if (m_dead[a] || !m_zones[a]) continue;
            Figure& za = *m_zones[a];
            const double w = ZoneWidth(za.m_rect.m_rect);
            const double h = ZoneHeight(za.m_rect.m_rect);
            for (std::size_t b = 0; b < n; ++b) {
                // Skipped slots count as well, so one pass over 1000 live records takes 1,000,000
                // steps. The caller's counter carries on from pass to pass. Stopping here is
                // consistent, since a record marked dead has already been united with its partner.
                if (++steps > kMaxZoneMergeSteps) return false;
                if (b == a || m_dead[b] || !m_zones[b]) continue;
                if (merge(za, *m_zones[b], w, h)) m_dead[b] = true;
            }
        }
        return true;
    }

    template <class Container>
    void StoreInto(Container& zones) const {
        // Survivors keep their order. Null entries were never marked dead, so they are written
        // back too.
        zones.clear();
        for (std::size_t i = 0; i < m_zones.size(); ++i)
            if (!m_dead[i]) zones.push_back(m_zones[i]);
    }

private:
    std::vector<std::shared_ptr<Figure>> m_zones;
    std::vector<bool> m_dead;
};

void WarnMergeBudget() {
    KZR_WARN("steps <= kMaxZoneMergeSteps", "Zone merging stopped after %llu comparisons",
             static_cast<unsigned long long>(kMaxZoneMergeSteps));
}

// Tolerances come from A: at 200 wide and 400 high, the upper and lower edges may differ by less
// than 10 and the facing edges by less than 2. So x 100 to 300 and x 301 to 500 join into 100 to
// 500. With a zero width or height nothing joins, because the comparisons are strict.
bool MergeSideBySide(Figure& a, const Figure& b, double w, double h) {
    if (a.m_kind != b.m_kind) return false;
    Rect& ra = a.m_rect.m_rect;
    const Rect& rb = b.m_rect.m_rect;
    if (!(std::fabs(ra.y1 - rb.y1) < 0.025 * h && std::fabs(ra.y2 - rb.y2) < 0.025 * h)) return false;
    if (!(std::fabs(ra.x2 - rb.x1) < 0.01 * w || std::fabs(rb.x2 - ra.x1) < 0.01 * w)) return false;
    ra.Union(rb);
    return true;
}

// The same test with the axes exchanged. It runs after the side-by-side pass, so four tiles in a
// square first become two strips, which then stack into one zone.
bool MergeOneAboveAnother(Figure& a, const Figure& b, double w, double h) {
    if (a.m_kind != b.m_kind) return false;
    Rect& ra = a.m_rect.m_rect;
    const Rect& rb = b.m_rect.m_rect;
    if (!(std::fabs(ra.x1 - rb.x1) < 0.025 * w && std::fabs(ra.x2 - rb.x2) < 0.025 * w)) return false;
    if (!(std::fabs(ra.y1 - rb.y2) < 0.01 * h || std::fabs(rb.y1 - ra.y2) < 0.01 * h)) return false;
    ra.Union(rb);
    return true;
}

// Containment is enough by itself; otherwise the shared area must nearly fill one dimension. For
// 100 x 50 and 100 x 40 zones sharing 96 x 25, 96 > 95 and 25 > 20, so they merge. The extents
// passed in are ignored because both zones are measured afresh, including what A has gained.
bool MergeIfOverlapping(Figure& a, const Figure& b, double, double) {
    Rect& ra = a.m_rect.m_rect;
    const Rect& rb = b.m_rect.m_rect;
    if (!RectContainsRect(ra, rb) && !RectContainsRect(rb, ra)) {
        Rect meet;
        if (!Rect::IntersectRect(meet, ra, rb)) return false;
        const double wa = ZoneWidth(ra), wb = ZoneWidth(rb), ha = ZoneHeight(ra), hb = ZoneHeight(rb);
        const double min_w = std::min(wa, wb), max_w = std::max(wa, wb);
        const double min_h = std::min(ha, hb), max_h = std::max(ha, hb);
        const double iw = meet.x2 - meet.x1, ih = meet.y2 - meet.y1;
        const bool enough = (iw > 0.95 * min_w && ih > 0.5 * min_h) || (iw > 0.9 * max_w && ih > 0) ||
                            (ih > 0.95 * min_h && iw > 0.75 * min_w) || (ih > 0.9 * max_h && iw > 0);
        if (!enough) return false;
    }
    // The larger zone's kind wins, and A keeps its own on a tie. This has to come before the
    // union: afterwards A would cover B and could not be the smaller one.
    if (a.m_kind != b.m_kind && ZoneWidth(ra) * ZoneHeight(ra) < ZoneWidth(rb) * ZoneHeight(rb)) a.m_kind = b.m_kind;
    ra.Union(rb);
    return true;
}

template <class Container>
void MergeAdjacentIn(Container& zones) {
    ZoneMergeList list(zones);
    UInt64 steps = 0;
    // One counter covers both passes, and the second does not start when the first has used it up.
    // What was merged by then is still stored.
    const bool done = list.Pass(steps, MergeSideBySide) && list.Pass(steps, MergeOneAboveAnother);
    list.StoreInto(zones);
    if (!done) WarnMergeBudget();
}

template <class Container>
void MergeOverlappingIn(Container& zones) {
    ZoneMergeList list(zones);
    UInt64 steps = 0;
    // A zone that grew is compared again when a later live record takes its turn as A, as that
    // turn starts from the front of the list.
    const bool done = list.Pass(steps, MergeIfOverlapping);
    list.StoreInto(zones);
    if (!done) WarnMergeBudget();
}

// Null means that the run is free, which the classifiers treat differently from a run held by
// another zone.
const Figure* AssignedZoneOf(const ZoneAssignment& maps, const TRun* run) {
    const auto it = maps.m_run_zone.find(run);
    return it == maps.m_run_zone.end() ? nullptr : it->second;
}

// Truncated towards zero, clamped into the 64-bit range first (a run's
// rectangle is finite but may be huge).
Int64 TruncateTowardsZero(double v) noexcept {
    // The negated comparison also catches NaN, which becomes 0. Converting NaN or an out-of-range
    // double to an integer is undefined behaviour in C++, so the clamps must come first.
    if (!(v > -9.0e18)) return v != v ? 0 : -9000000000000000000LL;
    if (v > 9.0e18) return 9000000000000000000LL;
    return static_cast<Int64>(v);
}

// Signed, unlike ZoneWidth: a rectangle with descending corners gives a negative extent here.
double RectWidth(const Rect& r) noexcept { return r.x2 - r.x1; }
double RectHeight(const Rect& r) noexcept { return r.y2 - r.y1; }

// Whether block meets zone_rect; a formula's rectangle gets a margin of
// grow_by (a formula's text sits close to its box) when it misses.
bool MeetsZone(const Figure& zone, Rect& zone_rect, const Rect& block, double grow_by, Rect& meet) {
    // The margin stays in the caller's zone_rect, so the tests that follow measure the enlarged
    // box. With grow_by 3 and a formula 100 high the margin is min(3, 2.5) = 2.5.
    if (Rect::IntersectRect(meet, block, zone_rect)) return true;
    if (zone.m_kind != e_zone_equation) return false;
    zone_rect.Inflate(std::min(grow_by, 0.025 * RectHeight(zone_rect)));
    return Rect::IntersectRect(meet, block, zone_rect);
}

class ZoneFitBudget {
public:
    explicit ZoneFitBudget(UInt64 limit) : m_limit(limit) {}
    // False, with one warning, once the budget has run out.
    bool Take(UInt64 steps) {
        // Expects the running total, not an increment; a total equal to the limit still passes.
        if (steps <= m_limit) return true;
        if (!m_warned) {
            KZR_WARN("steps <= kMaxZoneFitSteps", "Fitting zones to the text stopped after %llu steps",
                     static_cast<unsigned long long>(m_limit));
            m_warned = true;
        }
        return false;
    }

private:
    UInt64 m_limit;
    bool m_warned = false;
};

// Orders the corners of a zone's rectangle for the page's rotation.
void OrderForPageRotation(Rect& r, Int32 rotation) noexcept {
    // Normalising first gives the swaps a known start. The result has x descending for rotations 1
    // and 2, and y descending for rotations 2 and 3.
    r.Normalize();
    if (rotation == 1 || rotation == 2) std::swap(r.x1, r.x2);
    if (rotation == 2 || rotation == 3) std::swap(r.y1, r.y2);
}

// State 3 grows the zone over the text and state 2 cuts the zone back from it; states 0 and 1
// (unrelated, already inside) change nothing. A cut needs an axis, and ClassifyRunAgainstZone
// names none.
void ApplyFitRecord(Figure& zone, const ZoneFitRecord& record, Int32 page_rotation) {
    if (record.m_state != 2 && record.m_state != 3) return;
    if (record.m_state == 2 && !record.m_horizontal && !record.m_vertical) return;
    const Rect& b = record.m_rect;
    const Rect z = zone.m_rect.m_rect;  // the tests read the stored rectangle
    const bool direct = record.m_direction == 0 && page_rotation == 0;
    Rect turned;
    if (!direct) turned = RotateRectByQuarterTurns(z, record.m_direction);
    // Upright text on an unrotated page edits the stored rectangle in place. Otherwise the edit
    // goes into a copy turned into the text's frame, where record.m_rect lies, and is turned back
    // at the end.
    Rect& target = direct ? zone.m_rect.m_rect : turned;
    if (record.m_state == 3) {
        target.Union(b);
    } else if (record.m_horizontal) {
        // For upright text, a zone from x 100 to 300 and a line from 50 to 120 give a new left
        // edge of 121, one unit clear of the text. A line that lies within the zone's width or
        // spans all of it meets neither condition and cuts nothing.
        if (z.x1 > b.x1 && z.x2 > b.x2 && z.x1 < b.x2 + 1) {
            target.x1 = b.x2 + 1;
        } else if (z.x1 < b.x1 && z.x2 < b.x2 && b.x1 - 1 < z.x2) {
            target.x2 = b.x1 - 1;
        }
    } else {
        // The vertical counterpart: a zone from y 100 to 200 and a line from 190 to 210 give a new
        // y2 of 189.
        if (b.y1 > z.y1 && b.y2 > z.y2 && z.y2 > b.y1 - 1) {
            target.y2 = b.y1 - 1;
        } else if (b.y1 < z.y1 && b.y2 < z.y2 && z.y1 < b.y2 + 1) {
            target.y1 = b.y2 + 1;
        }
    }
    if (direct) return;
    Rect back = RotateRectBackByQuarterTurns(turned, record.m_direction);
    OrderForPageRotation(back, page_rotation);
    zone.m_rect.m_rect = back;
    zone.m_rect.m_tag = 0;
}

// The record of a single run against zone; state 0 when unrelated.
void ClassifyRunAgainstZone(const TRun& run, const Figure& zone, const ZoneAssignment& maps, ZoneFitRecord& record,
                            UInt64& steps) {
    // Reset first because the caller reuses one record for many blocks; the early returns below
    // then mean state 0.
    record = ZoneFitRecord();
    const Figure* assigned = AssignedZoneOf(maps, &run);
    // A run held by another zone must neither stretch nor cut this one. A free run may do so.
    if (assigned && assigned != &zone) return;
    const int turns = QuarterTurnsOfOrientation(run.m_orientation);
    if (turns < 0) return;
    record.m_direction = turns;
    record.m_rect = run.m_rect;
    Rect zr = RotateRectByQuarterTurns(zone.m_rect.m_rect, turns);
    if (RectContainsRect(zr, run.m_rect)) {
        record.m_state = 1;
        return;
    }
    Rect meet;
    if (!MeetsZone(zone, zr, run.m_rect, 0.15 * RectHeight(run.m_rect), meet)) return;
    // A single run is judged by the strict rules.
    record.m_state = ZoneClaimsRun(zone, zr, run.m_rect, meet, maps, true, steps) ? 3 : 2;
}

}  // namespace

// On an unknown name kind is left untouched. Two spellings of the page number share one kind.
bool ZoneKindFromName(StringRef name, Int32& kind) noexcept {
    struct Entry {
        const char* name;
        Int32 kind;
    };
    static constexpr Entry kKinds[] = {
        {"image", e_zone_image},         {"drawing", e_zone_drawing},   {"figure", e_zone_figure},
        {"diagram", e_zone_diagram},     {"chart", e_zone_chart},       {"equation", e_zone_equation},
        {"table", e_zone_table},         {"header", e_zone_header},     {"footer", e_zone_footer},
        {"footnote", e_zone_footnote},   {"pageNumber", e_zone_page_number},
        {"page-number", e_zone_page_number},
    };
    for (const Entry& e : kKinds) {
        if (name == StringRef(e.name)) {
            kind = e.kind;
            return true;
        }
    }
    return false;
}

RecognizerPageGeometry RecognizerGeometryOf(const Page& page) {
    Rect crop = page.GetCropBox();
    (void)page.GetMediaBox();  // fails for a page whose media box cannot be read
    crop.Normalize();
    // The extents are those of the crop box before rotation. For rotations 1 and 3 recogniser x
    // therefore runs along m_height.
    RecognizerPageGeometry g;
    g.m_width = crop.x2 - crop.x1;
    g.m_height = crop.y2 - crop.y1;
    g.m_x = crop.x1;
    g.m_y = crop.y1;
    g.m_rotation = page.GetRotation();
    return g;
}

// Recogniser y grows downwards on the page as displayed. For a 600 x 800 crop box at the origin,
// (10, 20, 110, 50) becomes (10, 750, 110, 780) unrotated, (20, 10, 50, 110) for 1, (590, 50, 490,
// 20) for 2 and (550, 790, 580, 690) for 3. Rotations 2 and 3 yield descending corners, so users
// need absolute extents or Normalize.
Rect RecognizerRectToPage(const Rect& r, const RecognizerPageGeometry& g) noexcept {
    const double cx = g.m_x, cy = g.m_y, w = g.m_width, h = g.m_height;
    switch (g.m_rotation) {
        case 1: return Rect(cx + r.y1, cy + r.x1, cx + r.y2, cy + r.x2);
        case 2: return Rect(cx + w - r.x1, cy + r.y2, cx + w - r.x2, cy + r.y1);
        case 3: return Rect(cx + w - r.y2, cy + h - r.x1, cx + w - r.y1, cy + h - r.x2);
        default: return Rect(cx + r.x1, cy + h - r.y2, cx + r.x2, cy + h - r.y1);
    }
}

// Has to agree with how RecognizerRectToPage maps y, or separators would drift from cell edges. In
// the 600 x 800 example with rotation 3, row 20 becomes x 580, the same as the rectangle's edge.
double RecognizerRowToPage(double v, const RecognizerPageGeometry& g) noexcept {
    switch (g.m_rotation) {
        case 1: return g.m_x + v;
        case 2: return g.m_y + v;
        case 3: return g.m_x + g.m_width - v;
        default: return g.m_y + g.m_height - v;
    }
}

// Goes with the x mapping of RecognizerRectToPage in the same way.
double RecognizerColumnToPage(double v, const RecognizerPageGeometry& g) noexcept {
    switch (g.m_rotation) {
        case 1: return g.m_y + v;
        case 2: return g.m_x + g.m_width - v;
        case 3: return g.m_y + g.m_height - v;
        default: return g.m_x + v;
    }
}

void TextExtractorImpl::SetRecognizedZones(const Page& page, const JsonDom& root) {
    m_zone_options[e_zone_has_recognized] = 1;
    // The index points into cells owned by m_tables, so it is emptied before the tables change and
    // rebuilt afterwards. Neither m_tables nor m_zones_in is cleared here: results of repeated
    // calls add up.
    m_zone_index.Clear();
    const RecognizerPageGeometry geometry = RecognizerGeometryOf(page);
    if (!root.IsArray()) RecognizedZonesError(kNotArrayCondition, kNotArrayMessage);
    try {
        const UInt32 n = root.Size();
        for (UInt32 i = 0; i < n; ++i) {
            JsonTypedValue e;
            // Entries that are no objects, lack a string "type" or have an unknown type are passed
            // over without an error.
            if (root.GetElement(i, e) != kJsonObject) continue;
            const JsonDom entry(e.m_value);
            StringRef type;
            if (!entry.GetStringMember("type", type)) continue;
            Int32 kind = 0;
            // Tested before ZoneKindFromName, which knows "table" as well and would turn a table
            // with cells into a plain zone.
            if (type == StringRef("table")) {
                Rect rect;
                if (!ReadRecognizerRect(entry, rect)) continue;
                const double confidence = ReadConfidence(entry);
                // The mere presence of "cells" decides. Without it the entry is a zone of table
                // kind; with a value that is no array it still becomes a Table, with no cells.
                if (!entry.FindMember("cells")) {
                    m_zones_in.push_back(
                        MakeZoneRecord(RecognizerRectToPage(rect, geometry), e_zone_table, confidence));
                    continue;
                }
                std::unique_ptr<Table, BlockDeleter> table = ReadTable(entry, rect, confidence, m_flags, geometry);
                m_tables.push_back(std::move(table));
            } else if (ZoneKindFromName(type, kind)) {
                Rect rect;
                if (!ReadRecognizerRect(entry, rect)) continue;
                m_zones_in.push_back(
                    MakeZoneRecord(RecognizerRectToPage(rect, geometry), kind, ReadConfidence(entry)));
            } else if (type == StringRef("properties")) {
                StringRef code;
                const StringRef name = PickSpelling(entry, "langCode", "lang-code");
                // With several "properties" entries the last readable code wins; with none the
                // previous language stays.
                if (entry.GetStringMember(name, code)) m_language_code = UString::FromStdStringUtf8(code.ToString());
            }
        }
    } catch (...) {
        // The tables read before the failure stay, and so does their index.
        m_zone_index.Build(m_tables);
        throw;
    }
    m_zone_index.Build(m_tables);
}

void TextExtractorImpl::SetRecognizedZonesText(const Page& page, StringRef text) {
    // The parsed document is released by hand, so both the normal and the failing path have to
    // call Free.
    JsonDom document = JsonDom::Parse(text);
    try {
        SetRecognizedZones(page, document);
    } catch (...) {
        document.Free();
        throw;
    }
    document.Free();
}

void MergeAdjacentZones(std::list<std::shared_ptr<Figure>>& zones) { MergeAdjacentIn(zones); }
void MergeAdjacentZones(FigureList& zones) { MergeAdjacentIn(zones); }
void MergeOverlappingZones(std::list<std::shared_ptr<Figure>>& zones) { MergeOverlappingIn(zones); }
void MergeOverlappingZones(FigureList& zones) { MergeOverlappingIn(zones); }

// Decides whether text box b belongs to the zone. The caller passes zr already turned into the
// text's frame and meet as the overlap of the two; maps matters only for a formula that has to
// look at its neighbours.
bool ZoneClaimsRun(const Figure& zone, const Rect& zr, const Rect& b, const Rect& meet, const ZoneAssignment& maps,
                   bool strict, UInt64& steps) {
    const double wz = RectWidth(zr), hz = RectHeight(zr);
    const double wb = RectWidth(b), hb = RectHeight(b);
    const double wi = RectWidth(meet), hi = RectHeight(meet);
    bool near = false;
    // For a run 100 wide and 12 high a table needs an overlap wider than 25, other kinds except
    // formulas one wider than 65. Strict mode also asks for more than 6 of the height.
    if (zone.m_kind == e_zone_table) {
        if (strict && hi <= 0.5 * hb) return false;
        return wi > 0.25 * wb;
    }
    if (zone.m_kind != e_zone_equation) {
        if (strict && hi <= 0.5 * hb) return false;
        return wi > 0.65 * wb;
    }
    // A formula also claims small text beside it: its pieces (indices,
    // operators) sit close to text already in it. The integer tests are
    // truncated as the values stand.
    auto trunc = [](double v) { return TruncateTowardsZero(v); };
    const bool a = wi > 0.1 * wb;
    // True for a narrow piece almost fully level with the formula. With a height of 10.5 and an
    // overlap of 9.2 both sides truncate to 9 and pass, although 9.2 is less than 9.45.
    const bool t = trunc(0.9 * hb) <= trunc(hi) && trunc(wb) <= trunc(0.5 * hz);
    if (!strict) {
        if (a) {
            near = false;
        } else if (t) {
            near = true;
        } else {
            return false;
        }
    } else {
        // Wide and tall overlap claims directly, subject to the overhang test; neither refuses.
        // With only one of the two, the piece must be small and must also have a neighbour already
        // in the formula.
        const bool tall = hi > 0.5 * hb;
        if (a && tall) {
            near = false;
        } else if (!a && !tall) {
            return false;
        } else if (tall) {
            if (!t) return false;
            near = true;
        } else {
            // Reached when the overlap is wide enough but shallow. A 20 x 8 piece with 17 of its
            // width inside a 100 x 30 formula passes: 17 >= 16, 25 >= 20 and 15 >= 8.
            if (trunc(wi) < trunc(0.8 * wb) || trunc(0.25 * wz) < trunc(wb) || trunc(0.5 * hz) < trunc(hb)) return false;
            near = true;
        }
    }
    // Sums what sticks out on the left and right. For a formula from x 100 to 300, text from 70 to
    // 310 sticks out by 30 + 10 = 40, below the limit of 50.
    const double overhang = std::max(0.0, zr.x1 - b.x1) + std::max(0.0, b.x2 - zr.x2);
    if (!(overhang < 0.25 * wz)) return false;
    if (!near) return true;
    // Without runs assigned to the formula there is no neighbour to lean on, so the claim fails.
    const auto it = maps.m_zone_runs.find(&zone);
    if (it == maps.m_zone_runs.end()) return false;
    double best_left = 1e200, best_right = 1e200;
    for (const TRun* r : it->second) {
        ++steps;
        if (!r) continue;
        const Rect& rr = r->m_rect;
        const double g = IntervalGap(b.x1, b.x2, rr.x1, rr.x2);
        const double wr = RectWidth(rr);
        // An overlap gives a negative gap and passes at once. Otherwise the gap must be smaller
        // than the neighbour's width.
        if (g < wr) return true;
        // A run nearer than those seen so far on its side gets a wider limit: for a neighbour 10
        // wide, a gap of 12 passes because it is below 15. A farther one is not given this second
        // chance, so the order of the runs can matter.
        if (rr.x1 < b.x1 && g < best_left) {
            best_left = g;
            if (g < 1.5 * wr) return true;
        }
        if (b.x2 < rr.x2 && g < best_right) {
            best_right = g;
            if (g < 1.5 * wr) return true;
        }
    }
    return false;
}

void ClassifyLineAgainstZone(const TLine& line, const Figure& zone, const ZoneAssignment& maps, ZoneFitRecord& record,
                             UInt64& steps) {
    record = ZoneFitRecord();
    const TRun* first = nullptr;
    for (const TRun* run : line.m_runs) {
        ++steps;
        if (!run) continue;
        if (!first) first = run;
        const Figure* assigned = AssignedZoneOf(maps, run);
        // One run held by another zone takes the whole line out of consideration.
        if (assigned && assigned != &zone) return;
    }
    if (!first) return;
    // The first run's orientation stands for the whole line; a line without runs has already left
    // with state 0.
    const int turns = QuarterTurnsOfOrientation(first->m_orientation);
    if (turns < 0) return;
    record.m_direction = turns;
    const Rect& l = line.m_rect;
    Rect zr = RotateRectByQuarterTurns(zone.m_rect.m_rect, turns);
    if (RectContainsRect(zr, l)) {
        record.m_state = 1;
        record.m_rect = l;
        return;
    }
    Rect meet;
    if (!MeetsZone(zone, zr, l, 0.15 * RectHeight(first->m_rect), meet)) return;
    record.m_rect = l;
    // Both edges must lie beyond the zone on the same side, as with a line from y 190 to 210 and a
    // zone from 100 to 200. A line taller than the zone on both sides does not count.
    const bool sticks_out_vertically = (zr.y1 < l.y1 && zr.y2 < l.y2) || (l.y1 < zr.y1 && l.y2 < zr.y2);
    if (sticks_out_vertically) {
        // Crossing the upper or lower edge calls for the strict rules; a refused line cuts the
        // zone vertically.
        if (ZoneClaimsRun(zone, zr, l, meet, maps, true, steps)) {
            record.m_state = 3;
        } else {
            record.m_state = 2;
            record.m_vertical = true;
        }
        return;
    }
    if (ZoneClaimsRun(zone, zr, l, meet, maps, false, steps)) {
        record.m_state = 3;
    } else if (RectWidth(meet) < 0.15 * RectWidth(zr)) {
        // Only a slight intrusion cuts the zone: if it is 200 wide, an overlap of 20 is below 30
        // and is trimmed away. An overlap of 40 leaves the record at state 0 and the zone as it
        // is.
        record.m_state = 2;
        record.m_horizontal = true;
    }
}

// Blocks act on a zone one after the other, so each block sees the rectangle as earlier blocks
// left it, and their order influences the result.
void FitZonesToText(const LayoutBuilder& builder, std::list<std::shared_ptr<Figure>>& zones,
                    const ZoneAssignment& maps, UInt64 max_steps) {
    UInt64 steps = 0;
    ZoneFitBudget budget(max_steps);
    std::vector<ZoneFitRecord> records;
    for (const std::shared_ptr<Figure>& zone_holder : zones) {
        if (!zone_holder) continue;
        Figure& zone = *zone_holder;
        for (const std::shared_ptr<TextLayout>& layout : builder.m_layouts) {
            if (!layout) continue;
            for (const Block* block : layout->m_blocks) {
                ++steps;
                if (!budget.Take(steps)) return;
                records.clear();
                ZoneFitRecord record;
                if (const auto* para = dynamic_cast<const TPara*>(block)) {
                    Rect meet;
                    if (!Rect::IntersectRect(meet, zone.m_rect.m_rect, para->m_rect)) continue;
                    for (const TLine* line : para->m_lines) {
                        if (!line) continue;
                        // The lines of a paragraph are all classified against the same rectangle
                        // before a record is applied; applying at once would let the first line
                        // change the verdict on the next.
                        ClassifyLineAgainstZone(*line, zone, maps, record, steps);
                        if (record.m_state != 0) records.push_back(record);
                    }
                } else if (const auto* line = dynamic_cast<const TLine*>(block)) {
                    ClassifyLineAgainstZone(*line, zone, maps, record, steps);
                    if (record.m_state != 0) records.push_back(record);
                } else if (const auto* run = dynamic_cast<const TRun*>(block)) {
                    ClassifyRunAgainstZone(*run, zone, maps, record, steps);
                    if (record.m_state != 0) records.push_back(record);
                }
                // Checked again because classification adds steps of its own. When it runs over,
                // this block's records are dropped, and zones fitted earlier keep their new shape.
                if (!budget.Take(steps)) return;
                for (const ZoneFitRecord& r : records) ApplyFitRecord(zone, r, builder.m_page_rotation);
            }
        }
    }
}

void RecognizedZoneIndex::Clear() noexcept {
    m_areas.clear();
    m_steps_left = 0;
    m_exhausted = false;
}

// Null tables are skipped, so a position in m_areas need not match the position in tables.
void RecognizedZoneIndex::Build(const std::vector<std::unique_ptr<Table, BlockDeleter>>& tables) {
    Clear();
    for (const auto& table : tables) {
        if (!table) continue;
        ZoneArea area;
        area.m_rect = table->m_rect;
        // Only the index's copy is normalised; the table keeps its corner order, and the cell
        // rectangles below are copied as they stand.
        area.m_rect.Normalize();
        area.m_rect.mp_rect = nullptr;
        area.m_cells.reserve(table->m_cells.size());
        for (TCell* cell : table->m_cells) {
            if (!cell) continue;
            ZoneCellArea c;
            c.m_rect = cell->m_rect;
            c.m_rect.mp_rect = nullptr;
            // Borrowed, not owned: the index must be cleared or rebuilt before the cell goes away.
            c.mp_block = cell;
            area.m_cells.push_back(c);
        }
        // Called once the area holds all its cells, while it is still a local value.
        IndexZoneCells(area);
        m_areas.push_back(std::move(area));
    }
    // Granted last and afresh with each build, as one allowance for the whole index. A build that
    // fails midway leaves it at the 0 set by Clear.
    m_steps_left = m_step_limit;
}

}  // namespace kzr::PDF
