#pragma once
// Many rows of anti-aliased coverage, as the clip stack keeps a clip path's
// coverage and the boolean scanline algebra writes its results.
//
// Rows are appended (Render) in sweep order, ascending y, and read back in
// that order (RewindScanlines, SweepScanline) with a forward-only seek by
// row (SeekScanline). A row keeps its spans as records {x, length, covers
// id}; a span's covers lie in shared blocks of 4096 bytes when the span is
// shorter than kLongRun, else in an array of their own (a long run, covers id
// -(entry + 1)). A solid span (negative length) stores its whole length of
// bytes, each its one cover.
//
// The storage is a source of the combine-shapes driver (AggCombineShapes.h)
// and a target of it (Prepare empties, Render appends). It also offers the
// AGG scanline-generator and renderer names, so AGG templates can fill or
// read it.
//
// Limits: a span longer than AggScanlineP8::kMaxWidth, or one whose last
// pixel passes the 32-bit range, is the error report; the record arrays
// follow the growable-array limits (kzr::StorageCapacityException beyond
// them, kzr::Common::BadAllocException when memory runs out), and a failed
// Render leaves the rows already stored as they were. No locks: a storage
// belongs to one render (sweeping moves its read cursor).

#include <cstdint>
#include <memory>

#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggScanlineStorageBlocks.h"

namespace kzr { namespace PDF {

class AggScanlineStorage
{
public:
    struct SpanRecord
    {
        int32_t x;
        int32_t len;        // negative: a solid span
        int32_t covers_id;  // >= 0: offset in the cover blocks; < 0: long run -id - 1
    };
    struct RowRecord
    {
        int32_t y;
        uint32_t num_spans;
        uint32_t start_span;
    };
    struct LongRun
    {
        uint32_t len;
        uint8_t* covers;
    };

    // Covers of one span from this count on go to a long run of their own.
    static constexpr uint32_t kLongRun = 4096;

    AggScanlineStorage();
    ~AggScanlineStorage();
    // A deep copy: covers, long runs, spans, rows, extents and read cursor.
    explicit AggScanlineStorage(const AggScanlineStorage& other);
    AggScanlineStorage& operator=(const AggScanlineStorage&) = delete;
    AggScanlineStorage(AggScanlineStorage&& other) noexcept;
    AggScanlineStorage& operator=(AggScanlineStorage&& other) noexcept;

    // A new storage holding a deep copy of this one.
    std::unique_ptr<AggScanlineStorage> Clone() const;
    // Makes this storage a deep copy of other, as the copy constructor
    // does, reusing the blocks it already has and only adding blocks where
    // other holds more. A failure leaves this storage empty.
    void CopyFrom(const AggScanlineStorage& other);

    // Empties the storage: long runs freed, every count 0, extents empty,
    // read cursor 0. The blocks stay allocated for reuse.
    void RemoveAll();
    // Target of a combine run: prepared once before its first row.
    void Prepare() { RemoveAll(); }
    // Appends the scanline's spans as one row (a scanline without spans
    // stores nothing) and widens the extents.
    void Render(const AggScanlineP8& sl);
    // Copies src into work (adjacent spans of one kind merged, y copied)
    // and renders work into storage. work grows when it is too small.
    static void StorePacked(const AggScanlineP8& src, AggScanlineP8& work, AggScanlineStorage& storage);

    // Read cursor to 0; true when there are rows.
    bool RewindScanlines();
    // The next stored row with spans into sl (span reset first; sl grows when
    // its arrays cannot take the row); false when none is left.
    bool SweepScanline(AggScanlineP8& sl);
    // Moves the read cursor forward to the last row at or above y (smaller
    // or equal y), so that the next sweep returns it; never backwards, and a
    // y above every row leaves the cursor where it is.
    void SeekScanline(int32_t y);

    // Extents of all stored spans and rows; empty: kEmptyMin / kEmptyMax.
    int32_t MinX() const { return m_min_x; }
    int32_t MinY() const { return m_min_y; }
    int32_t MaxX() const { return m_max_x; }
    int32_t MaxY() const { return m_max_y; }

    // The sum of all stored covers (a solid span counts its cover once per
    // pixel) divided by 255: the covered area in pixels.
    double CoverageArea() const;

    uint32_t NumRows() const { return m_rows.Size(); }
    uint32_t NumSpans() const { return m_spans.Size(); }
    uint32_t NumCoverBytes() const { return m_covers.Size(); }
    uint32_t NumLongRuns() const { return m_long_runs.Size(); }
    uint32_t ReadCursor() const { return m_cur_row; }
    // Records by index; an index out of range gives an empty record.
    const RowRecord& RowAt(uint32_t i) const { return i < m_rows.Size() ? m_rows[i] : m_empty_row; }
    const SpanRecord& SpanAt(uint32_t i) const { return i < m_spans.Size() ? m_spans[i] : m_empty_span; }
    // The covers a covers id names, or null when there are none.
    const uint8_t* CoversAt(int32_t id) const;

    // AGG's names for the same operations.
    void prepare() { Prepare(); }
    void render(const AggScanlineP8& sl) { Render(sl); }
    bool rewind_scanlines() { return RewindScanlines(); }
    bool sweep_scanline(AggScanlineP8& sl) { return SweepScanline(sl); }
    int min_x() const { return m_min_x; }
    int min_y() const { return m_min_y; }
    int max_x() const { return m_max_x; }
    int max_y() const { return m_max_y; }

private:
    int32_t StoreCovers(const AggScanlineP8::span& s, uint32_t len);
    void FreeLongRuns();
    // Appends copies of other's long runs (each with its own block).
    void CopyLongRuns(const AggScanlineStorage& other);
    void Swap(AggScanlineStorage& other) noexcept;

    AggBlockArray<uint8_t, 12> m_covers;       // 4096 covers a block
    AggBlockArray<LongRun, 6> m_long_runs;     // 64 entries a block
    AggBlockArray<SpanRecord, 10> m_spans;     // 1024 records a block
    AggBlockArray<RowRecord, 8> m_rows;        // 256 records a block
    SpanRecord m_empty_span;
    RowRecord m_empty_row;
    int32_t m_min_x;
    int32_t m_min_y;
    int32_t m_max_x;
    int32_t m_max_y;
    uint32_t m_cur_row;
    // Every row's y above the previous one's: the seek may then search.
    bool m_rows_ascending;
};

}}  // namespace kzr::PDF
