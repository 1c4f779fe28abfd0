#pragma once
// kzr::Layout::BinaryScanline: one row of a bi-level coverage shape, the
// working buffer of the coverage combination (BinaryShapeStorage.h). Spans
// are {x, len}: a run of |len| pixels from x, every pixel fully covered.
// Runs written here store their length negative; a storage's span pool
// holds them positive, and every reader takes |len|. Slot 0 of the
// span array is a sentinel of length 0, so the first run never continues a
// previous one.
//
// Also the span lists of the float coverage: subtracting one row from
// another (SubtractSpans) and uniting a stored row with a row
// (UniteSpans). RowScanline is the whole-row form used when a shape blocks
// complete rows.
//
// Coordinates come from the rasteriser (clamped to its 24.8 range) or from
// stored rows; every end is computed in 64 bits and held inside int32, and
// the span array stops at Limits::kMaxCoverageRowSpans.
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class BinaryShapeStorage;

struct CoverageSpan {
    Int32 x = 0;
    Int32 len = 0;  // |len| pixels; negative when written by AddRun

    Int64 Count() const noexcept { return len < 0 ? -Int64{len} : Int64{len}; }
    // Inclusive last pixel (x - 1 for an empty span).
    Int64 Last() const noexcept { return Int64{x} + Count() - 1; }
    friend bool operator==(const CoverageSpan& a, const CoverageSpan& b) noexcept {
        return a.x == b.x && a.len == b.len;
    }
};

class BinaryScanline {
public:
    static constexpr Int32 kNoLastX = -0x7FFFFFFF;
    static constexpr UInt8 kCover = 255;

    BinaryScanline();

    // Empty row: last x kNoLastX, no spans. Row, read cursor and widening stay.
    void ResetSpans() noexcept;
    // ResetSpans and the row (count field) back to 0: the start of a span-list
    // operation.
    void Reset() noexcept;

    // Pixels x .. x + n - 1: the current span grows when x follows the last
    // pixel and that span is not the sentinel, else a new span starts. A run
    // of 0 adds nothing; a run past the int32 range is cut at its end.
    void AddRun(Int32 x, UInt32 n);
    void AddCell(Int32 x) { AddRun(x, 1); }

    // Sets the row and widens every span by the widening (below).
    void Finalize(Int32 y);

    // Side margins in pixels: Finalize turns each span [x, e] into
    // [x - left, e + right], starting right after the widened span before it
    // where they would meet. Negative values count as 0; values are held to
    // Limits::kMaxCoverageWidening.
    void SetWidening(Int32 left, Int32 right) noexcept;
    Int32 LeftWidening() const noexcept { return m_left_widening; }
    Int32 RightWidening() const noexcept { return m_right_widening; }

    Int32 GetY() const noexcept { return m_y; }
    Int32 GetLastX() const noexcept { return m_last_x; }
    UInt8 GetCover() const noexcept { return kCover; }
    UInt32 NumSpans() const noexcept { return m_count; }
    const CoverageSpan* begin() const noexcept { return m_spans.data() + 1; }
    const CoverageSpan* end() const noexcept { return m_spans.data() + 1 + m_count; }
    const CoverageSpan& Sentinel() const noexcept { return m_spans[0]; }

    // The next stored row this scanline reads from a BinaryShapeStorage.
    UInt32 ReadCursor() const noexcept { return m_read_cursor; }
    void SetReadCursor(UInt32 row) noexcept { m_read_cursor = row; }

private:
    Int32 m_last_x;
    Int32 m_y;
    UInt32 m_read_cursor;
    UInt32 m_count;  // spans after the sentinel
    Int32 m_left_widening;
    Int32 m_right_widening;
    std::vector<CoverageSpan> m_spans;  // [0] the sentinel
};

// One row of whole-row coverage: when the row has any covered pixel it is
// the single span [0, width).
class RowScanline {
public:
    RowScanline() = default;

    void SetRowWidth(Int32 width) noexcept { m_width = width < 0 ? 0 : width; }
    Int32 RowWidth() const noexcept { return m_width; }

    void ResetSpans() noexcept { m_span = CoverageSpan{}; }
    // The row y as the full span; the hit flag is set.
    void SetRow(Int32 y) noexcept;
    void Finalize(Int32 y) noexcept { m_y = y; }

    Int32 GetY() const noexcept { return m_y; }
    UInt8 GetCover() const noexcept { return 255; }
    UInt32 NumSpans() const noexcept { return m_span.len != 0 ? 1 : 0; }
    const CoverageSpan* begin() const noexcept { return &m_span; }
    const CoverageSpan* end() const noexcept { return &m_span + NumSpans(); }
    bool Hit() const noexcept { return m_hit; }
    void ClearHit() noexcept { m_hit = false; }

private:
    Int32 m_y = 0;
    Int32 m_width = 0;
    CoverageSpan m_span;
    bool m_hit = false;
};

// out := pixels of a not in b, in increasing x. out is reset first (also when
// it is a or b: then the inputs are read from a copy).
void SubtractSpans(const BinaryScanline& a, const BinaryScanline& b, BinaryScanline& out);

// out := pixels of the stored row `row` of `a` or of `b`, in increasing x;
// touching and overlapping runs join. out is reset first (b may be out). A
// row index past the storage's rows reads as an empty row.
void UniteSpans(const BinaryShapeStorage& a, UInt32 row, const BinaryScanline& b, BinaryScanline& out);

}  // namespace kzr::Layout
