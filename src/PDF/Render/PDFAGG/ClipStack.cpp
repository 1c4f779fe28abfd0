#include "PDF/Render/PDFAGG/ClipStack.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

struct ClipMask {
    AggScanlineStorage storage;
};

// The array limits follow from the item sizes: 107,374,080 rectangles of 40
// bytes and 76,695,771 records of 56 bytes fit the largest block; the first
// blocks hold 4 rectangles and 3 records.
static_assert(sizeof(Rect) == 40, "a level rectangle with its bound object");
static_assert(sizeof(DeferredClipPath) == 56, "a deferred record: two buffers, level and rule");

namespace {

// Reset, then the normalised box with clipping on.
void ClipStackArm(AggRasterizer& ras, const Rect& box) noexcept
{
    ras.ClipBox(box.x1, box.y1, box.x2, box.y2);
}

// The pixels the cells of ras touch: (min_x, min_y, max_x + 1, max_y + 1),
// or all zero for a rasteriser without extents.
Rect ClipStackCellsRect(const AggRasterizer& ras)
{
    const int64_t min_x = ras.MinX();
    const int64_t min_y = ras.MinY();
    const int64_t max_x = ras.MaxX();
    const int64_t max_y = ras.MaxY();
    if (max_x + 1 < min_x || max_y + 1 < min_y) return Rect();
    return Rect(double(min_x), double(min_y), double(max_x + 1), double(max_y + 1));
}

// What the growth of an array past its limit throws.
[[noreturn]] void ClipStackTooLarge()
{
    Common::ReportText<StorageCapacityException>(
        {"HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", 71, "Common/AlignedBufferStorage", "GrowHeapArray"},
        "required buffer exceeds maximum size");
}

// The rows of a coverage bitmap as a source of the combine-shapes walk,
// which seeks it by setting the row to read next.
class ClipStackBitmapRows
{
public:
    explicit ClipStackBitmapRows(CoverageBitmap& bitmap) : m_bitmap(bitmap)
    {
        m_wraps = int64_t(bitmap.x) + bitmap.width + 1 > INT32_MAX ||
                  int64_t(bitmap.y) + bitmap.rows + 1 > INT32_MAX;
        m_empty = m_wraps || !bitmap.data || bitmap.width == 0 || bitmap.rows == 0;
    }
    bool RewindScanlines()
    {
        m_bitmap.current_row = 0;
        return !m_empty;
    }
    int32_t MinX() const { return m_bitmap.x; }
    int32_t MinY() const { return m_bitmap.y; }
    int32_t MaxX() const { return int32_t(int64_t(m_bitmap.x) + m_bitmap.width - 1); }
    int32_t MaxY() const { return int32_t(int64_t(m_bitmap.y) + m_bitmap.rows - 1); }
    bool SweepScanline(AggScanlineP8& sl)
    {
        if (m_empty || m_bitmap.current_row >= m_bitmap.rows) return false;
        const uint32_t row = m_bitmap.current_row++;
        AlphaBitmapScanlines one(m_bitmap.data + size_t(row) * m_bitmap.width, m_bitmap.width, 1, m_bitmap.x,
                                 int32_t(int64_t(m_bitmap.y) + row));
        return one.NextScanline(sl);
    }
    void SeekScanline(int32_t y)
    {
        const int64_t row = int64_t(y) - m_bitmap.y;
        if (row < 0) return;
        // Past the last row the next sweep ends the walk.
        m_bitmap.current_row = row > m_bitmap.rows ? m_bitmap.rows : uint32_t(row);
    }
    // Its pixels, one column and row more, would pass the 32-bit range.
    bool Wraps() const { return m_wraps; }

private:
    CoverageBitmap& m_bitmap;
    bool m_wraps;
    bool m_empty;
};

}  // namespace

ClipStack::ClipStack() : mp_measure(std::make_unique<AggRasterizer>())
{
    // Non-zero rule, identity gamma and auto-close, as constructed.
    m_flags.Reserve(8);
    m_rects.Reserve(8);
    m_bounds.Reserve(8);
    Push();
}

ClipStack::~ClipStack() = default;

void ClipStack::Reset() noexcept
{
    m_masks.clear();
    // Last first, as they were recorded.
    while (!m_deferred.empty()) m_deferred.PopBack();
    // The blocks stay: the push below then needs no allocation.
    m_rects.Resize(0);
    m_bounds.Resize(0);
    m_flags.Resize(0);
    m_flags.PushBack(0);
    m_rects.PushBack(Rect());
}

void ClipStack::Push()
{
    const UInt32 n = m_flags.size();
    // Room first, so that a failed growth leaves the levels as they were.
    m_flags.Reserve(n + 1);
    m_rects.Reserve(m_rects.size() + 1);
    if (n == 0) {
        m_flags.PushBack(0);
        m_rects.PushBack(Rect());
    } else {
        const Rect top = TopRect();
        m_flags.PushBack(UInt8(m_flags[n - 1] & kHasRect));
        m_rects.PushBack(top);
    }
}

void ClipStack::Pop(AggRasterizer& ras) noexcept
{
    const UInt32 n = m_flags.size();
    if (n <= 1) {
        // The bottom level holds the page's clip: a pop past it is the
        // caller's unbalanced nesting, never the page's.
        Common::Warn({"false", __LINE__, __FILE__, "Pop"}, "bad pop");
        return;
    }
    const UInt8 flags = m_flags[n - 1];
    if ((flags & kOwnsMask) && !m_masks.empty()) m_masks.pop_back();
    if ((flags & kHasBounds) && !m_bounds.empty()) m_bounds.PopBack();
    // Every level has its own entry, also one whose rectangle was never set,
    // so that entry i stays the rectangle of level i.
    if (!m_rects.empty()) m_rects.PopBack();
    if ((flags & kHasRect) && !m_rects.empty()) ClipStackArm(ras, m_rects.back());
    m_flags.PopBack();
    const UInt32 depth = n - 1;
    while (!m_deferred.empty() && UInt32(m_deferred.back().level) >= depth) m_deferred.PopBack();
}

void ClipStack::PopTo(AggRasterizer& ras, UInt32 depth) noexcept
{
    if (depth < 1) depth = 1;
    while (m_flags.size() > depth) Pop(ras);
}

static_assert(noexcept(std::declval<FlexVector<DeferredClipPath>&>().Swap(std::declval<FlexVector<DeferredClipPath>&>())),
              "swapping the deferred records moves them without a failure");

void ClipStack::Swap(ClipStack& other) noexcept
{
    if (this == &other) return;
    m_masks.swap(other.m_masks);
    m_rects.Swap(other.m_rects);
    m_flags.Swap(other.m_flags);
    m_deferred.Swap(other.m_deferred);
    m_bounds.Swap(other.m_bounds);
    m_bounds_recording = other.m_bounds_recording;
}

const Rect& ClipStack::TopRect() const noexcept
{
    return m_rects.empty() ? m_default_rect : m_rects.back();
}

const AggScanlineStorage* ClipStack::CurrentMask() const noexcept
{
    return m_masks.empty() ? nullptr : &m_masks.back().storage;
}

AggScanlineStorage* ClipStack::CurrentMask() noexcept
{
    return m_masks.empty() ? nullptr : &m_masks.back().storage;
}

const AggScanlineStorage& ClipStack::MaskAt(std::size_t i) const noexcept
{
    auto it = m_masks.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(i));
    return it->storage;
}

void ClipStack::ArmRasterizer(AggRasterizer& ras) const noexcept
{
    ClipStackArm(ras, TopRect());
}

int ClipStack::IntersectRectAt(const Rect& rect, const Rect* bounds, UInt32 level)
{
    KZR_VERIFY(level < m_flags.size() && level < m_rects.size(), "clip level %u beyond the stack's %u levels",
               level, m_flags.size());
    int result;
    Rect& entry = m_rects[level];
    if (m_flags[level] & kHasRect) {
        result = Rect::IntersectRect(entry, entry, rect) ? 1 : 0;
    } else {
        entry = rect;
        result = 1;
    }
    m_flags[level] = UInt8(m_flags[level] | kHasRect);
    if (!m_bounds_recording || !bounds) return result;
    PushBoundsRect(*bounds);
    return m_bounds_recording;
}

bool ClipStack::IntersectTopRect(AggRasterizer& ras, const Rect& rect)
{
    const int result = IntersectRectAt(rect, m_bounds_recording ? &rect : nullptr, m_flags.size() - 1);
    ArmRasterizer(ras);
    return result != 0;
}

void ClipStack::PushBoundsRect(const Rect& rect)
{
    const UInt32 top = m_flags.size() - 1;
    if ((m_flags[top] & kHasBounds) && !m_bounds.empty()) {
        Rect& last = m_bounds.back();
        Rect::IntersectRect(last, last, rect);
        return;
    }
    m_bounds.Reserve(m_bounds.size() + 1);
    m_bounds.PushBack(rect);
    const UInt32 n = m_bounds.size();
    if (n >= 2) Rect::IntersectRect(m_bounds[n - 1], m_bounds[n - 2], rect);
    m_flags[top] = UInt8(m_flags[top] | kHasBounds);
}

// Links the filled node as the last mask, owned by level: the level's earlier
// mask, which the new one includes, goes.
void ClipStack::AppendMask(std::list<ClipMask>& node, UInt32 level)
{
    const bool replaces = (m_flags[level] & kOwnsMask) && !m_masks.empty();
    m_masks.splice(m_masks.end(), node);
    if (replaces) m_masks.erase(std::prev(m_masks.end(), 2));
    m_flags[level] = UInt8(m_flags[level] | kOwnsMask);
}

void ClipStack::Defer(DeferredClipPath& record, UInt32 level)
{
    // Room first: the caller's record stays whole when growth fails.
    m_deferred.Reserve(m_deferred.size() + 1);
    m_deferred.PushBack(std::move(record));
    record.points.Clear();
    record.ops.Clear();
    m_flags[level] = UInt8(m_flags[level] | kHasDeferred);
}

int ClipStack::RasterizeIntoLevel(AggRasterizer& ras, const Rect* bounds, DeferredClipPath* record, UInt32 level)
{
    const int result = IntersectRectAt(ClipStackCellsRect(ras), bounds, level);
    if (record) {
        Defer(*record, level);
        return result;
    }
    // The node is filled aside and linked only once complete, so a failure
    // leaves the mask list as it was.
    std::list<ClipMask> node(1);
    AggScanlineStorage& target = node.back().storage;
    if (m_masks.empty()) {
        AggScanlineP8 sl;
        ras.RenderToStorage(sl, target);
    } else {
        AggScanlineP8 sl_a, sl_b, sl;
        AggCombineShapes(BoolAnd, ras, m_masks.back().storage, sl_a, sl_b, sl, target, nullptr);
    }
    AppendMask(node, level);
    return result;
}

void ClipStack::PushPathClip(const UInt8* ops, UInt64 op_count, const double* points, UInt64 point_count,
                             AggRasterizer& ras, const Rect* bounds)
{
    if (!ops) op_count = 0;
    if (!points) point_count = 0;
    // The counts come from the page: held to what a record can copy, in 64
    // bits, before anything is fed or narrowed.
    if (op_count > kMaxAlignedBufferBytes || point_count > kMaxAlignedBufferBytes / sizeof(double)) {
        ClipStackTooLarge();
    }
    const UInt32 nops = UInt32(op_count);
    const UInt32 npoints = UInt32(point_count);
    const UInt32 top = m_flags.size() - 1;
    if (m_flags[top] & kOwnsMask) {
        ras.AddPathData(ops, nops, points, npoints);
        if (ras.GetStatus() == AggRasterizer::kLineTo) ras.CloseSubpath();
        RasterizeIntoLevel(ras, bounds, nullptr, top);
        ArmRasterizer(ras);
        return;
    }
    // Deferred: the path's pixel extents are measured, its cells not kept.
    DeferredClipPath record;
    record.points.AppendRange(points, points + npoints);
    record.ops.AppendRange(ops, ops + nops);
    record.level = Int32(top);
    record.nonzero = ras.GetFillRule() == AggRasterizer::kNonZero ? 1 : 0;
    AggRasterizer& measure = *mp_measure;
    // A freshly reset ras has empty extents: the box then spans every
    // coordinate.
    Rect box(double(ras.MinX()), double(ras.MinY()), double(ras.MaxX()), double(ras.MaxY()));
    if (m_flags[top] & kHasRect) {
        // The extents only narrow the level's rectangle, so the walk need
        // not go beyond it: measured within it and two pixels around, the
        // level's rectangle comes out as from the whole path or tighter
        // (around parts wholly outside), and the mask the same. A path of
        // huge coordinates then costs the rectangle's size, not 2^23 rows.
        Rect near = TopRect();
        near.Inflate(2.0);
        Rect::IntersectRect(near, near, box);
        if (near.Width() > 0 && near.Height() > 0) box = near;
    }
    ClipStackArm(measure, box);
    measure.SetBoundsOnly(true);
    measure.SetFillRule(ras.GetFillRule());
    measure.AddPathData(ops, nops, points, npoints);
    if (measure.GetStatus() == AggRasterizer::kLineTo) measure.CloseSubpath();
    // The switch stays on until the records are rasterised.
    RasterizeIntoLevel(measure, bounds, &record, top);
    ArmRasterizer(ras);
}

void ClipStack::ResolveDeferredClips()
{
    if (m_deferred.empty()) return;
    const UInt32 depth = m_flags.size();
    Int64 b = -1;
    for (UInt32 l = depth; l-- > 0;) {
        if (m_flags[l] & kOwnsMask) {
            b = l;
            break;
        }
    }
    const UInt32 last = m_deferred.size() - 1;
    if (Int64(m_deferred[last].level) <= b) return;
    UInt32 first = last;
    while (first > 0 && Int64(m_deferred[first - 1].level) > b) --first;

    AggRasterizer& ras = *mp_measure;
    ras.SetBoundsOnly(false);
    ClipStackArm(ras, m_rects[UInt32(m_deferred[first].level)]);
    const std::size_t masks_before = m_masks.size();
    UInt32 marked = UINT32_MAX;  // a level whose bit 0x01 stands in for the run's newest node
    try {
        for (UInt32 j = first; j <= last; ++j) {
            const DeferredClipPath& rec = m_deferred[j];
            const UInt32 level = UInt32(rec.level);
            ras.SetFillRule(rec.nonzero ? AggRasterizer::kNonZero : AggRasterizer::kEvenOdd);
            ras.AddPathData(rec.ops.data(), rec.ops.size(), rec.points.data(), rec.points.size());
            if (ras.GetStatus() == AggRasterizer::kLineTo) ras.CloseSubpath();
            if (j > first) {
                m_flags[level] = UInt8(m_flags[level] | kOwnsMask);
                marked = level;
            }
            RasterizeIntoLevel(ras, nullptr, nullptr, level);
            m_flags[level] = UInt8(m_flags[level] & ~kOwnsMask);
            marked = UINT32_MAX;
            ClipStackArm(ras, m_rects[level]);
        }
    } catch (...) {
        // Back to the masks before the run; the records stay deferred.
        if (marked != UINT32_MAX) m_flags[marked] = UInt8(m_flags[marked] & ~kOwnsMask);
        while (m_masks.size() > masks_before) m_masks.pop_back();
        throw;
    }
    const UInt32 level = UInt32(m_deferred[last].level);
    m_flags[level] = UInt8((m_flags[level] & ~kHasDeferred) | kOwnsMask);
    while (!m_deferred.empty() && UInt32(m_deferred.back().level) == level) m_deferred.PopBack();
}

int ClipStack::PushClip(CoverageBitmap& bitmap, const Rect* bounds, DeferredClipPath* record, UInt32 level)
{
    ClipStackBitmapRows rows(bitmap);
    Rect extent;
    if (!rows.Wraps()) {
        extent.Set(double(bitmap.x), double(bitmap.y), double(int64_t(bitmap.x) + bitmap.width + 1),
                   double(int64_t(bitmap.y) + bitmap.rows + 1));
    }
    const int result = IntersectRectAt(extent, bounds, level);
    if (record) {
        Defer(*record, level);
        return result;
    }
    std::list<ClipMask> node(1);
    AggScanlineStorage& target = node.back().storage;
    if (m_masks.empty()) {
        AggScanlineP8 sl;
        if (rows.RewindScanlines()) {
            while (rows.SweepScanline(sl)) target.Render(sl);
        }
    } else {
        AggScanlineP8 sl_a, sl_b, sl;
        AggCombineShapes(BoolAnd, rows, m_masks.back().storage, sl_a, sl_b, sl, target, nullptr);
    }
    AppendMask(node, level);
    return result;
}

int ClipStack::ClipToCoverage(AggScanlineStorage& coverage, UInt32 level)
{
    Rect extent;
    if (coverage.NumRows() > 0) {
        extent.Set(double(coverage.MinX()), double(coverage.MinY()), double(int64_t(coverage.MaxX()) + 1),
                   double(int64_t(coverage.MaxY()) + 1));
    }
    const int result = IntersectRectAt(extent, nullptr, level);
    std::list<ClipMask> node(1);
    AggScanlineStorage& target = node.back().storage;
    if (m_masks.empty()) {
        target = std::move(coverage);
    } else {
        AggScanlineP8 sl_a, sl_b, sl;
        AggCombineShapes(BoolAnd, coverage, m_masks.back().storage, sl_a, sl_b, sl, target, nullptr);
        coverage.RemoveAll();
    }
    AppendMask(node, level);
    return result;
}

int ClipStack::ClipToRasterizer(AggRasterizer& ras, const Rect* bounds)
{
    if (ras.GetStatus() == AggRasterizer::kLineTo) ras.CloseSubpath();
    ResolveDeferredClips();
    const int result = RasterizeIntoLevel(ras, bounds, nullptr, m_flags.size() - 1);
    ArmRasterizer(ras);
    return result;
}

}}  // namespace kzr::PDF
