#pragma once
// One row of bi-level coverage: spans of (x, length) that are either painted
// at full coverage or not at all. The aliased solid renderer fills it from
// the rasteriser's cells. Slot 0 of the span array is a sentinel so that the
// first span never continues a previous one.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kzr { namespace PDF {

class AggScanlineBin
{
public:
    struct Span
    {
        int32_t x;
        int32_t len;
    };

    AggScanlineBin();
    AggScanlineBin(const AggScanlineBin&) = delete;
    AggScanlineBin& operator=(const AggScanlineBin&) = delete;

    // Makes room for max_x - min_x + 3 spans (a smaller array is replaced,
    // its contents not kept) and empties the row. A range wider than
    // kMaxWidth is the error report.
    void Reset(int32_t min_x, int32_t max_x);
    // Empties the row: last x 0x7FFFFFF0, no spans.
    void ResetSpans();
    // Pixels x .. x + len - 1, continuing the last span when x follows the
    // last x.
    void AddSpan(int32_t x, int32_t len);
    void AddCell(int32_t x) { AddSpan(x, 1); }
    void Finalize(int32_t y) { m_y = y; }

    int32_t GetY() const { return m_y; }
    int32_t GetLastX() const { return m_last_x; }
    uint32_t GetSpanCount() const { return static_cast<uint32_t>(mp_last - m_spans.data()); }
    const Span* begin() const { return m_spans.data() + 1; }
    const Span* end() const { return mp_last + 1; }
    size_t Capacity() const { return m_spans.size(); }

    static constexpr int64_t kMaxWidth = int64_t(1) << 28;

private:
    int32_t m_y;
    int32_t m_last_x;
    std::vector<Span> m_spans;
    Span* mp_last;
};

}}  // namespace kzr::PDF
