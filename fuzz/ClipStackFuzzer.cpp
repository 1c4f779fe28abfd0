// Fuzz target for the clip stack: any sequence of pushes, pops, rectangle,
// path and bitmap clips, rasteriser clips, resolves, new pages, cancelled
// pages, failing scopes and failing allocations, with any coordinates (NaN,
// infinities and 1e300 included) and path counts that may fall short.
// Contract: returns normally; the only exception is the allocation failure
// the input asks for, and it leaves a usable stack. No sanitizer report;
// time bounded by the input's size.
// Asserted after every step:
//  - at least one level, and one rectangle entry per level;
//  - one mask node per level with the mask bit, one bounds entry per level
//    with the bounds bit; deferred records on live levels that carry the
//    deferred bit, in level order;
//  - every mask's rows ascend, its spans ascend without overlap inside its
//    extents, and, while the page has had no bitmap clip, inside the page;
//  - the page rasteriser clips, to a box inside the page;
//  - a reset (the next page) leaves exactly one level with nothing else.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/ClipStack.h"

namespace {

using kzr::PDF::AggRasterizer;
using kzr::PDF::AggScanlineStorage;
using kzr::PDF::ClipLevelScope;
using kzr::PDF::ClipStack;
using kzr::PDF::CoverageBitmap;
using kzr::PDF::Rect;

void Check(bool ok)
{
    if (!ok) std::abort();
}

class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int32_t Int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return int32_t(v);
    }
    // Mostly small pixel coordinates around the page, sometimes wild ones.
    double Coord()
    {
        const uint8_t kind = Byte();
        switch (kind % 16) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return 1e300;
        case 4: return -1e300;
        case 5: return std::numeric_limits<double>::max();
        case 6: return std::numeric_limits<double>::denorm_min();
        case 7: return double(Int32());
        default: {
            const int16_t v = int16_t((Byte() << 8) | Byte());
            return v / 128.0;  // -256 .. 256, in 1/128 pixel
        }
        }
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The allocator behind the growable arrays, failing while armed.
bool g_fail_allocations = false;
void* FuzzAllocate(std::size_t n)
{
    return g_fail_allocations ? nullptr : std::malloc(n);
}

// Read in order: the four coordinates of a rectangle.
Rect ReadRect(Input& in)
{
    const double x1 = in.Coord();
    const double y1 = in.Coord();
    const double x2 = in.Coord();
    const double y2 = in.Coord();
    return Rect(x1, y1, x2, y2);
}

struct Path {
    std::vector<uint8_t> ops;
    std::vector<double> points;
};

// Operator bytes 0..7 (curves and rectangles included, which the
// straight-segment feed skips) with about the points they need, sometimes
// fewer or more.
Path MakePath(Input& in)
{
    Path p;
    const unsigned n = in.Byte() % 14;
    unsigned needed = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint8_t op = in.Byte() % 8;
        if (i == 0 && op != 1 && (in.Byte() & 1)) op = 1;
        p.ops.push_back(op);
        needed += op == 1 || op == 2 || op == 7;
    }
    const int delta = int(in.Byte() % 4) - 1;  // -1 .. 2
    const int count = int(needed) + delta < 0 ? 0 : int(needed) + delta;
    for (int i = 0; i < 2 * count; ++i) p.points.push_back(in.Coord());
    return p;
}

struct Page {
    Rect box;
    bool bitmap_clipped = false;
    uint32_t number = 0;  // counts the resets
    uint32_t low = 1;     // the lowest depth seen since it was last set
};

void CheckMask(const AggScanlineStorage& mask, const Page& page)
{
    if (mask.NumRows() == 0) return;
    Check(mask.MinX() <= mask.MaxX() && mask.MinY() <= mask.MaxY());
    int64_t last_y = INT64_MIN;
    for (uint32_t r = 0; r < mask.NumRows(); ++r) {
        const auto& row = mask.RowAt(r);
        Check(row.y > last_y);
        last_y = row.y;
        Check(row.y >= mask.MinY() && row.y <= mask.MaxY());
        Check(row.num_spans > 0);
        int64_t next_x = INT64_MIN;
        for (uint32_t s = 0; s < row.num_spans; ++s) {
            const auto& span = mask.SpanAt(row.start_span + s);
            Check(span.len != 0);
            const int64_t len = span.len < 0 ? -int64_t(span.len) : span.len;
            Check(span.x >= next_x);
            next_x = int64_t(span.x) + len;
            Check(span.x >= mask.MinX() && next_x - 1 <= mask.MaxX());
            Check(mask.CoversAt(span.covers_id) != nullptr);
        }
    }
    if (!page.bitmap_clipped) {
        Check(mask.MinX() >= std::floor(page.box.x1) && mask.MaxX() <= std::ceil(page.box.x2));
        Check(mask.MinY() >= std::floor(page.box.y1) && mask.MaxY() <= std::ceil(page.box.y2));
    }
}

void CheckStack(const ClipStack& stack, const AggRasterizer& ras, const Page& page)
{
    const uint32_t depth = stack.Depth();
    Check(depth >= 1);
    Check(stack.RectCount() == depth);
    size_t owners = 0;
    uint32_t bounded = 0;
    for (uint32_t l = 0; l < depth; ++l) {
        owners += (stack.LevelFlags(l) & ClipStack::kOwnsMask) != 0;
        bounded += (stack.LevelFlags(l) & ClipStack::kHasBounds) != 0;
    }
    Check(stack.MaskCount() == owners);
    Check(stack.BoundsCount() == bounded);
    for (uint32_t i = 0; i < stack.DeferredCount(); ++i) {
        const auto& rec = stack.DeferredAt(i);
        Check(rec.level >= 0 && uint32_t(rec.level) < depth);
        Check(stack.LevelFlags(uint32_t(rec.level)) & ClipStack::kHasDeferred);
        Check(i == 0 || rec.level >= stack.DeferredAt(i - 1).level);
        Check(rec.points.size() % 2 == 0);
    }
    for (size_t i = 0; i < stack.MaskCount(); ++i) CheckMask(stack.MaskAt(i), page);
    const auto& clip = ras.Clipper();
    Check(clip.Clipping());
    Check(clip.X1() >= page.box.x1 && clip.X2() <= page.box.x2);
    Check(clip.Y1() >= page.box.y1 && clip.Y2() <= page.box.y2);
}

void NewPage(ClipStack& stack, AggRasterizer& ras, Page& page, Input& in)
{
    stack.Reset();
    Check(stack.Depth() == 1 && stack.RectCount() == 1 && stack.LevelFlags(0) == 0);
    Check(stack.MaskCount() == 0 && stack.DeferredCount() == 0 && stack.BoundsCount() == 0);
    stack.SetBoundsRecording(in.Byte() & 1);
    page.box = Rect(0, 0, 1 + in.Byte() % 160, 1 + in.Byte() % 160);
    page.bitmap_clipped = false;
    ++page.number;
    stack.IntersectTopRect(ras, page.box);
}

void Step(ClipStack& stack, AggRasterizer& ras, Page& page, Input& in, int nesting);

// One operation of a page renderer on the stack.
void Operate(ClipStack& stack, AggRasterizer& ras, Page& page, Input& in, int nesting)
{
    const uint8_t op = in.Byte();
    Rect bounds;
    const Rect* bounds_ptr = nullptr;
    switch (op % 12) {
    case 0:
        stack.Push();
        break;
    case 1:
        stack.Pop(ras);
        break;
    case 2:
        stack.PopTo(ras, in.Byte() % 8);
        break;
    case 3: {
        stack.IntersectTopRect(ras, ReadRect(in));
        break;
    }
    case 4: {
        Path p = MakePath(in);
        if (in.Byte() & 1) {
            bounds = ReadRect(in);
            bounds_ptr = &bounds;
        }
        ras.Reset();
        ras.SetFillRule(in.Byte() & 1 ? AggRasterizer::kEvenOdd : AggRasterizer::kNonZero);
        stack.PushPathClip(p.ops.data(), p.ops.size(), p.points.data(), p.points.size(), ras, bounds_ptr);
        break;
    }
    case 5: {
        Path p = MakePath(in);
        ras.Reset();
        ras.SetFillRule(in.Byte() & 1 ? AggRasterizer::kEvenOdd : AggRasterizer::kNonZero);
        ras.AddPathData(p.ops.data(), uint32_t(p.ops.size()), p.points.data(), uint32_t(p.points.size()));
        // Sometimes an open contour is handed over.
        if (in.Byte() & 1) {
            const double x = in.Coord();
            const double y = in.Coord();
            ras.LineTo(x, y);
        }
        stack.ClipToRasterizer(ras, (in.Byte() & 1) ? &page.box : nullptr);
        break;
    }
    case 6:
        stack.ResolveDeferredClips();
        break;
    case 7: {
        std::vector<uint8_t> pixels;
        CoverageBitmap b;
        b.width = in.Byte() % 24;
        b.rows = in.Byte() % 24;
        const uint8_t where = in.Byte();
        b.x = where & 1 ? in.Int32() : int32_t(in.Byte()) - 32;
        b.y = where & 2 ? in.Int32() : int32_t(in.Byte()) - 32;
        if (where & 4) {
            // Counts without pixels: nothing may be read, whatever they say.
            b.rows = 0x7FFFFFF0u;
        } else {
            pixels.resize(size_t(b.width) * b.rows);
            for (uint8_t& px : pixels) px = in.Byte();
            b.data = pixels.data();
        }
        b.current_row = in.Byte();
        page.bitmap_clipped = true;
        stack.PushClip(b, nullptr, nullptr, stack.Depth() - 1);
        break;
    }
    case 8:
        NewPage(stack, ras, page, in);
        break;
    case 9: {
        // The caller's cancel flag is set: the page loop stops here, with
        // whatever levels it had pushed; the next page starts with a reset.
        NewPage(stack, ras, page, in);
        break;
    }
    case 10: {
        // An element fails between its push and its pop.
        if (nesting > 4) break;
        const uint32_t depth = stack.Depth();
        const size_t masks = stack.MaskCount();
        const uint32_t deferred = stack.DeferredCount();
        const int inner = in.Byte() % 6;
        const uint32_t number = page.number;
        // The lowest depth inside, handed on to the enclosing scopes also
        // when an exception leaves this one.
        struct LowRestore {
            Page& page;
            uint32_t low;
            ~LowRestore() { page.low = std::min(low, page.low); }
        } restore{page, page.low};
        page.low = UINT32_MAX;
        try {
            ClipLevelScope scope(stack, ras);
            for (int i = 0; i < inner && !in.Done(); ++i) Step(stack, ras, page, in, nesting + 1);
            throw 1;
        } catch (int) {
        }
        // A reset or a pop below the scope's level inside ends it early.
        const bool early = page.number != number || page.low <= depth;
        if (!early) {
            // Resolving inside may have turned records of lower levels
            // into masks that stay; otherwise the scope's levels are gone.
            Check(stack.Depth() == depth);
            Check(stack.DeferredCount() <= deferred);
            Check(stack.MaskCount() <= masks + deferred);
        }
        break;
    }
    case 11: {
        // The next operation finds no memory for the stack's arrays.
        if (nesting > 4) break;
        g_fail_allocations = true;
        try {
            Operate(stack, ras, page, in, nesting + 1);
        } catch (const kzr::Common::Exception&) {
        }
        g_fail_allocations = false;
        break;
    }
    }
}

void Step(ClipStack& stack, AggRasterizer& ras, Page& page, Input& in, int nesting)
{
    Operate(stack, ras, page, in, nesting);
    page.low = std::min(page.low, stack.Depth());
    CheckStack(stack, ras, page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    kzr::SetAlignedBufferAllocator(&FuzzAllocate);
    {
        Input in(data, size);
        ClipStack stack;
        AggRasterizer ras;
        Page page;
        NewPage(stack, ras, page, in);
        CheckStack(stack, ras, page);
        while (!in.Done()) Step(stack, ras, page, in, 0);
    }
    kzr::SetAlignedBufferAllocator(nullptr);
    return 0;
}
