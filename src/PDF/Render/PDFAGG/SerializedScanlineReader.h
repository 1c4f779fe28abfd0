#pragma once
// Coverage rows written into one flat byte buffer, read back as a source of
// packed rows moved by a whole-pixel offset: a transparency group replays
// the page clip in its own bitmap's coordinates this way.
//
// The buffer: every number a signed 32-bit little-endian integer, unaligned.
// A 16-byte header of min x, min y, max x, max y (inclusive), then one record
// per row in rising y: its length in bytes (not read here), y, the run count
// and the runs, each x, length and then one cover byte for a one-value run
// (negative length) or length cover bytes. Coordinates are stored without
// the offsets.
//
// The reader is a source of the combine-shapes driver (AggCombineShapes.h).
// Touching runs of one record are merged when they are of one kind (and,
// for one-value runs, of one cover). The caller resets the scanline for the
// reader's extents before the first sweep. The buffer belongs to the owner
// and must outlive the reader; it is trusted to hold its runs inside its
// extents. A buffer cut short inside a record ends there; nothing is
// reported.

#include <cstddef>
#include <cstdint>

#include "PDF/Render/PDFAGG/AggScanlineP8.h"

namespace kzr { namespace PDF {

class SerializedScanlineReader
{
public:
    SerializedScanlineReader(const uint8_t* data, size_t size, int32_t dx, int32_t dy)
        : m_data(data), m_end(data + size), m_ptr(data), m_dx(dx), m_dy(dy)
    {
    }

    // Back to the first row, the extents read from the header (offsets
    // added); true when a row record follows the header.
    bool Rewind();
    bool RewindScanlines() { return Rewind(); }

    // The next row that holds a run, into sl; false past the last record.
    bool SweepScanline(AggScanlineP8& sl);

    int32_t MinX() const { return m_min_x; }
    int32_t MinY() const { return m_min_y; }
    int32_t MaxX() const { return m_max_x; }
    int32_t MaxY() const { return m_max_y; }

private:
    bool Read(int32_t& v);

    const uint8_t* m_data;
    const uint8_t* m_end;
    const uint8_t* m_ptr;
    int32_t m_dx, m_dy;
    int32_t m_min_x = 0x7FFFFFFF, m_min_y = 0x7FFFFFFF, m_max_x = -0x7FFFFFFF, m_max_y = -0x7FFFFFFF;
};

}}  // namespace kzr::PDF
