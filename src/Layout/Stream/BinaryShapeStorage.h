#pragma once
// kzr::Layout::BinaryShapeStorage: a stored bi-level coverage shape (the
// area covered by floats of any drawn shape, which text flows around): rows
// of pixel runs in increasing y, the runs of all rows in one pool, and the
// shape's bounds. The combination functions below merge a freshly
// rasterised shape into a stored one, row by row, with the boolean
// operations of AGG's binary scanline algebra.
//
// The owner keeps two storages and exchanges them after each combination:
// a combination empties its result first (unless it returns before writing
// anything) and the result becomes the next stored shape.
//
// Rows and pool entries stop at Limits::kMaxCoverageShapeRows and
// Limits::kMaxCoverageShapeSpans (StorageCapacityException, "required buffer
// exceeds maximum size"), so no input grows a shape without bound.
#include <vector>

#include "Common/Types.h"
#include "Layout/Stream/BinaryScanline.h"

namespace kzr::PDF {
class AggRasterizer;
}

namespace kzr::Layout {

class BinaryShapeStorage {
public:
    struct Row {
        Int32 y = 0;
        UInt32 span_count = 0;
        UInt32 first_span = 0;  // pool index
    };
    static constexpr Int32 kEmptyMin = 0x7FFFFFFF;
    static constexpr Int32 kEmptyMax = -0x7FFFFFFF;

    BinaryShapeStorage();

    // No rows, no spans, empty bounds.
    void RemoveAll() noexcept;

    // Reads stored row sl.ReadCursor() into sl (reset, every span added as a
    // run, finalized with the row's y, so the scanline's widening applies)
    // and advances the cursor; false when no row is left.
    bool SweepRow(BinaryScanline& sl) const;
    // Stores a scanline that has spans as row `index` (a row record already
    // present is replaced) or appended when index < 0; a scanline without
    // spans is ignored. A first span equal to the pool's last entry is
    // shared, not stored again. Bounds grow by the row and its spans. An
    // index past the row count appends.
    void AddRow(const BinaryScanline& sl, Int64 index = -1);

    bool Empty() const noexcept { return m_rows.empty(); }
    UInt32 NumRows() const noexcept { return static_cast<UInt32>(m_rows.size()); }
    const Row& GetRow(UInt32 i) const noexcept { return m_rows[i]; }
    // Pool entry i (positive lengths), or the default empty span past the pool.
    const CoverageSpan& GetSpan(UInt64 i) const noexcept;
    UInt32 NumSpans() const noexcept { return static_cast<UInt32>(m_spans.size()); }

    Int32 MinX() const noexcept { return m_min_x; }
    Int32 MinY() const noexcept { return m_min_y; }
    Int32 MaxX() const noexcept { return m_max_x; }
    Int32 MaxY() const noexcept { return m_max_y; }

    // The three working rows of the combinations (A, B, C).
    BinaryScanline& ScanlineA() noexcept { return m_sl_a; }
    BinaryScanline& ScanlineB() noexcept { return m_sl_b; }
    BinaryScanline& ScanlineC() noexcept { return m_sl_c; }

private:
    BinaryScanline m_sl_a;
    BinaryScanline m_sl_b;
    BinaryScanline m_sl_c;
    std::vector<CoverageSpan> m_spans;
    std::vector<Row> m_rows;
    Int32 m_min_x;
    Int32 m_min_y;
    Int32 m_max_x;
    Int32 m_max_y;
};

// Operation codes of the combinations.
enum class CoverageOp : Int32 {
    Union = 0,
    Intersection = 1,
    Xor = 2,  // 3 and 4 are exclusive or as well
    XorSaddle = 3,
    XorAbsDiff = 4,
    RasterMinusStored = 5,
    StoredMinusRaster = 6,
};

// The next row of the rasteriser with a covered pixel (one whose coverage the
// rasteriser's gamma table maps to non-zero) into sl, finalized with its y;
// false when no row is left. Call ras.RewindScanlines() first.
bool SweepRasterRow(PDF::AggRasterizer& ras, BinaryScanline& sl);
// The same for whole rows: the next row with a covered pixel becomes
// [0, width) and the hit flag is set.
bool SweepRasterRow(PDF::AggRasterizer& ras, RowScanline& sl);

// result := the rasteriser's shape (swept into sl1) op the stored shape b
// (read into sl2), each non-empty row finalized into `result` and stored in
// `out` with AddRow(-1). Codes outside 0..6 do nothing. `abort`, when given,
// is read after each row step; once non-zero the combination stops (the
// rows written so far stay). b may be out: it is then read from a copy.
// The extents that end a combination early (nothing on either side for a
// union, disjoint sides for an intersection) include the widening of sl1
// and sl2, which acts on every row they read.
void CombineShapes(Int32 op, PDF::AggRasterizer& ras, const BinaryShapeStorage& b, BinaryScanline& sl1,
                   BinaryScanline& sl2, BinaryScanline& result, BinaryShapeStorage& out,
                   const UInt8* abort = nullptr);
// The same with the rasteriser side as whole rows of sl1's width; that side's
// x extent is [0, width).
void CombineShapesByRow(Int32 op, PDF::AggRasterizer& ras, const BinaryShapeStorage& b, RowScanline& sl1,
                        BinaryScanline& sl2, BinaryScanline& result, BinaryShapeStorage& out,
                        const UInt8* abort = nullptr);
// Two stored shapes: a (swept into sl1) op b, as CombineShapes.
void CombineStoredShapes(Int32 op, const BinaryShapeStorage& a, const BinaryShapeStorage& b, BinaryScanline& sl1,
                         BinaryScanline& sl2, BinaryScanline& result, BinaryShapeStorage& out,
                         const UInt8* abort = nullptr);

// The span combiners of one row pair, as the combinations use them:
// result := a op b in increasing x, touching runs joined. The result's spans
// are reset first; it is not finalized (its row and widening stay). result
// may be a or b.
void UniteRows(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& result);
void IntersectRows(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& result);
void XorRows(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& result);
void SubtractRows(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& result);

// AGG's add-vertex rule: 1 move (closing an open contour with auto-close,
// resetting a swept rasteriser first), 2..14 line, 0x4F with or without the
// orientation flags close; coordinates in pixels, taken to 24.8 fixed point.
void RasterAddVertex(PDF::AggRasterizer& ras, UInt32 command, double x, double y);

}  // namespace kzr::Layout
