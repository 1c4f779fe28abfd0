#include "PDF/Render/PDFAGG/AggScanlineStorage.h"

#include <cstring>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

namespace AggBlocks {

void ReportNoMemory(const char* function)
{
    Common::ReportText<Common::BadAllocException>(KZR_SITE("allocated_array == 0", function), "Bad Allocation");
}

void ReportCapacity()
{
    Common::ReportText<StorageCapacityException>(
        KZR_SITE("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", "GrowHeapArray"),
        "required buffer exceeds maximum size");
}

}  // namespace AggBlocks

namespace {

// Cover offsets are 32-bit signed ids: runs that would end past this go to
// long runs of their own.
constexpr uint64_t kMaxCoverOffset = 0x7FFFFFFF;

// Makes room in sl for one row of the given spans: a cover per pixel of a
// span of covers, one per solid span, and a span slot each after the
// sentinel. Only grows sl when it is too small (a caller's scanline reset
// for a narrower range than the storage's).
void EnsureRowRoom(AggScanlineP8& sl, uint64_t covers, uint64_t spans)
{
    const uint64_t need = (covers > spans + 1 ? covers : spans + 1);
    if (need <= sl.Capacity()) return;
    // reset(0, need - 3) gives need slots and reports a width beyond the limit.
    const int64_t max_x = int64_t(need) - 3;
    KZR_VERIFY(max_x <= AggScanlineP8::kMaxWidth, "stored row of %llu covers is too wide",
               static_cast<unsigned long long>(need));
    sl.reset(0, static_cast<int>(max_x));
}

}  // namespace

AggScanlineStorage::AggScanlineStorage()
    : m_covers(126),
      m_long_runs(64),
      m_spans(254),
      m_rows(256),
      m_empty_span{0, 0, 0},
      m_empty_row{0, 0, 0},
      m_min_x(Rast::kEmptyMin),
      m_min_y(Rast::kEmptyMin),
      m_max_x(Rast::kEmptyMax),
      m_max_y(Rast::kEmptyMax),
      m_cur_row(0),
      m_rows_ascending(true)
{
}

AggScanlineStorage::~AggScanlineStorage()
{
    FreeLongRuns();
}

AggScanlineStorage::AggScanlineStorage(const AggScanlineStorage& other)
    : m_covers(other.m_covers.TableStep()),
      m_long_runs(64),
      m_spans(other.m_spans.TableStep()),
      m_rows(other.m_rows.TableStep()),
      m_empty_span(other.m_empty_span),
      m_empty_row(other.m_empty_row),
      m_min_x(other.m_min_x),
      m_min_y(other.m_min_y),
      m_max_x(other.m_max_x),
      m_max_y(other.m_max_y),
      m_cur_row(other.m_cur_row),
      m_rows_ascending(other.m_rows_ascending)
{
    m_covers.CopyFrom(other.m_covers);
    m_spans.CopyFrom(other.m_spans);
    m_rows.CopyFrom(other.m_rows);
    try {
        CopyLongRuns(other);
    } catch (...) {
        FreeLongRuns();  // no destructor runs for a half-made object
        throw;
    }
}

void AggScanlineStorage::CopyFrom(const AggScanlineStorage& other)
{
    if (this == &other) return;
    RemoveAll();
    try {
        m_covers.CopyFrom(other.m_covers);
        m_spans.CopyFrom(other.m_spans);
        m_rows.CopyFrom(other.m_rows);
        CopyLongRuns(other);
    } catch (...) {
        RemoveAll();  // spans may name long runs that were not copied
        throw;
    }
    m_empty_span = other.m_empty_span;
    m_empty_row = other.m_empty_row;
    m_min_x = other.m_min_x;
    m_min_y = other.m_min_y;
    m_max_x = other.m_max_x;
    m_max_y = other.m_max_y;
    m_cur_row = other.m_cur_row;
    m_rows_ascending = other.m_rows_ascending;
}

void AggScanlineStorage::CopyLongRuns(const AggScanlineStorage& other)
{
    for (uint32_t i = 0; i < other.m_long_runs.Size(); ++i) {
        const LongRun& src = other.m_long_runs[i];
        LongRun run{src.len, static_cast<uint8_t*>(AggBlocks::Allocate(src.len, "Clone"))};
        std::memcpy(run.covers, src.covers, src.len);
        try {
            m_long_runs.Add(run);
        } catch (...) {
            std::free(run.covers);
            throw;
        }
    }
}

AggScanlineStorage::AggScanlineStorage(AggScanlineStorage&& other) noexcept : AggScanlineStorage()
{
    Swap(other);
}

AggScanlineStorage& AggScanlineStorage::operator=(AggScanlineStorage&& other) noexcept
{
    if (this != &other) {
        RemoveAll();
        Swap(other);
    }
    return *this;
}

void AggScanlineStorage::Swap(AggScanlineStorage& other) noexcept
{
    m_covers.Swap(other.m_covers);
    m_long_runs.Swap(other.m_long_runs);
    m_spans.Swap(other.m_spans);
    m_rows.Swap(other.m_rows);
    std::swap(m_empty_span, other.m_empty_span);
    std::swap(m_empty_row, other.m_empty_row);
    std::swap(m_min_x, other.m_min_x);
    std::swap(m_min_y, other.m_min_y);
    std::swap(m_max_x, other.m_max_x);
    std::swap(m_max_y, other.m_max_y);
    std::swap(m_cur_row, other.m_cur_row);
    std::swap(m_rows_ascending, other.m_rows_ascending);
}

std::unique_ptr<AggScanlineStorage> AggScanlineStorage::Clone() const
{
    return std::make_unique<AggScanlineStorage>(*this);
}

void AggScanlineStorage::FreeLongRuns()
{
    for (uint32_t i = m_long_runs.Size(); i > 0; --i) std::free(m_long_runs[i - 1].covers);
    m_long_runs.RemoveAll();
}

void AggScanlineStorage::RemoveAll()
{
    FreeLongRuns();
    m_covers.RemoveAll();
    m_spans.RemoveAll();
    m_rows.RemoveAll();
    m_min_x = Rast::kEmptyMin;
    m_min_y = Rast::kEmptyMin;
    m_max_x = Rast::kEmptyMax;
    m_max_y = Rast::kEmptyMax;
    m_cur_row = 0;
    m_rows_ascending = true;
}

int32_t AggScanlineStorage::StoreCovers(const AggScanlineP8::span& s, uint32_t len)
{
    if (len == 0) return 0;  // nothing is ever read for an empty span
    // A solid span's bytes all hold its cover; only the first is read back.
    const bool solid = s.len < 0;
    if (len < kLongRun) {
        const int64_t at = m_covers.AllocateContinuous(len, kMaxCoverOffset);
        if (at >= 0) {
            uint8_t* to = &m_covers[static_cast<uint32_t>(at)];
            if (solid) std::memset(to, *s.covers, len);
            else std::memcpy(to, s.covers, len);
            return static_cast<int32_t>(at);
        }
    }
    LongRun run{len, static_cast<uint8_t*>(AggBlocks::Allocate(len, "Render"))};
    if (solid) std::memset(run.covers, *s.covers, len);
    else std::memcpy(run.covers, s.covers, len);
    try {
        m_long_runs.Add(run);
    } catch (...) {
        std::free(run.covers);
        throw;
    }
    // At most 2^28 entries of 16 bytes fit the array, so the id fits.
    return -static_cast<int32_t>(m_long_runs.Size());
}

void AggScanlineStorage::Render(const AggScanlineP8& sl)
{
    const uint32_t n = sl.num_spans();
    if (n == 0) return;
    // Check every span before anything is stored, and widen the extents only
    // once the row is complete: a failure leaves the stored rows as they were.
    int64_t min_x = m_min_x, max_x = m_max_x;
    AggScanlineP8::const_iterator s = sl.begin();
    for (uint32_t i = 0; i < n; ++i, ++s) {
        const int64_t len = s->len < 0 ? -int64_t(s->len) : int64_t(s->len);
        const int64_t last = int64_t(s->x) + len - 1;
        KZR_VERIFY(len <= AggScanlineP8::kMaxWidth && last <= INT32_MAX,
                   "span at x %d of %lld pixels cannot be stored", s->x, static_cast<long long>(len));
        if (s->x < min_x) min_x = s->x;
        if (last > max_x) max_x = last;
    }
    const RowRecord row{sl.y(), n, m_spans.Size()};
    s = sl.begin();
    for (uint32_t i = 0; i < n; ++i, ++s) {
        const uint32_t len = static_cast<uint32_t>(s->len < 0 ? -int64_t(s->len) : int64_t(s->len));
        const SpanRecord rec{s->x, s->len, StoreCovers(*s, len)};
        m_spans.Add(rec);
    }
    if (m_rows.Size() && row.y <= m_rows[m_rows.Size() - 1].y) m_rows_ascending = false;
    m_rows.Add(row);
    m_min_x = static_cast<int32_t>(min_x);
    m_max_x = static_cast<int32_t>(max_x);
    if (row.y < m_min_y) m_min_y = row.y;
    if (row.y > m_max_y) m_max_y = row.y;
}

void AggScanlineStorage::StorePacked(const AggScanlineP8& src, AggScanlineP8& work, AggScanlineStorage& storage)
{
    uint64_t covers = 0;
    AggScanlineP8::const_iterator s = src.begin();
    for (uint32_t i = src.num_spans(); i > 0; --i, ++s) covers += s->len < 0 ? 1 : uint64_t(s->len);
    EnsureRowRoom(work, covers, src.num_spans());
    AggCopyScanline(src, work);
    storage.Render(work);
}

const uint8_t* AggScanlineStorage::CoversAt(int32_t id) const
{
    if (id >= 0) return uint32_t(id) < m_covers.Size() ? &m_covers[uint32_t(id)] : nullptr;
    const uint32_t entry = uint32_t(-(int64_t(id) + 1));
    return entry < m_long_runs.Size() ? m_long_runs[entry].covers : nullptr;
}

bool AggScanlineStorage::RewindScanlines()
{
    m_cur_row = 0;
    return m_rows.Size() > 0;
}

bool AggScanlineStorage::SweepScanline(AggScanlineP8& sl)
{
    sl.reset_spans();
    while (m_cur_row < m_rows.Size()) {
        const RowRecord& row = m_rows[m_cur_row];
        uint64_t covers = 0;
        for (uint32_t k = 0; k < row.num_spans; ++k) {
            const SpanRecord& sp = SpanAt(row.start_span + k);
            covers += sp.len < 0 ? 1 : uint64_t(sp.len);
        }
        EnsureRowRoom(sl, covers, row.num_spans);
        for (uint32_t k = 0; k < row.num_spans; ++k) {
            const SpanRecord& sp = SpanAt(row.start_span + k);
            if (sp.len == 0) continue;
            const uint8_t* c = CoversAt(sp.covers_id);
            if (!c) continue;
            if (sp.len < 0) sl.add_span(sp.x, static_cast<unsigned>(-int64_t(sp.len)), *c);
            else sl.add_cells(sp.x, static_cast<unsigned>(sp.len), c);
        }
        ++m_cur_row;
        if (sl.num_spans()) {
            sl.finalize(row.y);
            return true;
        }
    }
    return false;
}

void AggScanlineStorage::SeekScanline(int32_t y)
{
    const uint32_t rows = m_rows.Size();
    if (rows == 0) return;
    const int64_t guess = int64_t(y) - m_min_y;
    uint32_t idx = guess < 0 ? 0 : (guess >= int64_t(rows) ? rows - 1 : static_cast<uint32_t>(guess));
    // Rows at or behind the cursor cannot move it.
    if (idx <= m_cur_row) return;
    if (m_rows[idx].y > y) {
        // Step back to the last row at or above y, no further than the
        // cursor. On ascending rows the search halves the range instead of
        // stepping: a page-high gap between clip rows would otherwise cost a
        // step per row for every seek.
        if (m_rows_ascending) {
            uint32_t lo = m_cur_row, hi = idx;  // row hi is past y; find the last row <= y in (lo, hi)
            while (hi - lo > 1) {
                const uint32_t mid = lo + (hi - lo) / 2;
                if (m_rows[mid].y > y) hi = mid;
                else lo = mid;
            }
            idx = lo;
        } else {
            while (idx > m_cur_row && m_rows[idx].y > y) --idx;
        }
    }
    if (idx > m_cur_row) m_cur_row = idx;
}

double AggScanlineStorage::CoverageArea() const
{
    uint64_t sum = 0;
    for (uint32_t r = 0; r < m_rows.Size(); ++r) {
        const RowRecord& row = m_rows[r];
        for (uint32_t k = 0; k < row.num_spans; ++k) {
            const SpanRecord& sp = SpanAt(row.start_span + k);
            const uint8_t* c = sp.len ? CoversAt(sp.covers_id) : nullptr;
            if (!c) continue;
            if (sp.len < 0) {
                sum += uint64_t(*c) * uint64_t(-int64_t(sp.len));
            } else {
                for (int32_t i = 0; i < sp.len; ++i) sum += c[i];
            }
        }
    }
    return double(sum) / 255.0;
}

}}  // namespace kzr::PDF
