// Fuzz target for the page recorder of the float context: a stream of
// recorder operations taken from the input (moves and segments, depth layers
// pushed and popped in any order and at any depth, NaN included, position
// marks of any kind, region clips of any references, transforms, table tags,
// bounding boxes with tracking on and off, floating content inserting itself
// at nested levels, resets), then the recording cut by its depth layers and
// every layer replayed on its own into the pen tracker, the break collector
// and the float shape finder; the first layers are then placed as floats
// (positions, wrap margins and flags of any value), and floats made from
// outline polygons of any points and rotation, on a letter page.
// Contract: returns; no sanitizer report; time and memory linear in the
// input. Layer starts never decrease, the layers cover the recording exactly
// and each replays as whole elements; placed floats keep sizes of at least
// 0, the float raster's rows increase in y and their spans in x, and every
// rectangle a class tree covers it also overlaps; anything else traps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Layout/Model/iFloatingContentInserter.h"
#include "Layout/Paginate/FloatFilteringBuffer.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/FloatPlacement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Stream/BinaryShapeStorage.h"
#include "Layout/Stream/BoundingPolyFinder.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Stream/ParaBreakPositionsCollector.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

class FloatBufferReader {
public:
    FloatBufferReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    Int32 Int() {
        // Small values mostly, any value sometimes.
        const std::uint8_t tag = Byte();
        if ((tag & 0xC0) != 0xC0) return static_cast<Int32>(tag) - 64;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return static_cast<Int32>(v);
    }
    double Real() {
        const std::uint8_t tag = Byte();
        if (tag != 0xFF) return (static_cast<int>(tag) - 128) / 4.0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Floating content that draws a line into the buffer of its level.
struct FloatBufferFuzzInserter : iFloatingContentInserter {
    UInt32 m_id = 0;
    void InsertFloat(FloatManager& floats, ContentBlock&) override {
        floats.CreateFilterBuffer().LineTo(1, 1);
        floats.CreateFilterBuffer().PushOffset(false, 1.0);
    }
    UInt32 FloatId() const override { return m_id; }
};

// Floats placed on one page, each rasterised into the float raster.
constexpr int kFloatBufferMaxFloats = 64;

void FloatBufferCheckFloats(FloatManager& floats) {
    for (const PlacedFloatRecord& r : floats.StoredFloats())
        if (r.m_rect.width < 0 || r.m_rect.height < 0) __builtin_trap();
    const BinaryShapeStorage& area = floats.FloatArea();
    Int64 last_y = INT64_MIN;
    for (UInt32 i = 0; i < area.NumRows(); ++i) {
        const BinaryShapeStorage::Row& row = area.GetRow(i);
        if (row.y <= last_y || row.span_count == 0) __builtin_trap();
        last_y = row.y;
        Int64 end = INT64_MIN;
        for (UInt32 k = 0; k < row.span_count; ++k) {
            const CoverageSpan& span = area.GetSpan(UInt64{row.first_span} + k);
            if (span.len <= 0 || span.x <= end) __builtin_trap();
            end = span.Last();
        }
    }
    for (UInt32 t = 0; t < FloatManager::kTreeCount; ++t)
        for (const PlacedFloatRecord& r : floats.StoredFloats()) {
            const FloatOccupancyTree& tree = floats.Tree(t);
            if (tree.IsCovered(r.m_rect) && !tree.Overlaps(r.m_rect)) __builtin_trap();
        }
}

FloatMargins FloatBufferMargins(FloatBufferReader& in) {
    FloatMargins m;
    m.left = in.Int();
    m.top = in.Int();
    m.right = in.Int();
    m.bottom = in.Int();
    return m;
}

void FloatBufferPlace(FloatManager& floats, FloatBufferReader& in, ElementSpan span) {
    if (floats.StoredFloats().size() >= kFloatBufferMaxFloats) return;
    const UInt32 id = in.Byte();
    const IntVec2 at{in.Int(), in.Int()};
    const FloatMargins margins = FloatBufferMargins(in);
    const UInt32 flags = (UInt32{in.Byte()} << 8 | in.Byte()) & PlacedFloatRecord::kBoxFlagMask;
    floats.AddPlacedFloat(id, span, at, 0, margins, flags, 0);
}

// A float of an outline polygon taken from the input.
void FloatBufferPlaceOutline(FloatManager& floats, FloatBufferReader& in) {
    std::vector<PolygonPoint> points(in.Byte() % 17);
    for (PolygonPoint& p : points) p = PolygonPoint{in.Int(), in.Int()};
    FloatShapeOutline box;
    box.points = PolygonPointView{points.data(), static_cast<UInt32>(points.size())};
    box.rotation = in.Real();
    box.report_box = in.Byte() & 1;
    const LayoutRect rect{in.Int(), in.Int(), in.Int(), in.Int()};
    ContentBufferSink recorder;
    FloatBufferPlace(floats, in, FloatingBoxShape(box, ElementSpan{}, rect, recorder));
}

void FloatBufferCheckPieces(FloatFilteringBuffer& buffer, FloatManager* floats = nullptr,
                            FloatBufferReader* in = nullptr) {
    UInt32 last = 0;
    for (const auto& record : buffer.LayerRecords()) {
        if (record.m_start < last) __builtin_trap();
        last = record.m_start;
    }
    std::vector<FloatLayerPiece> pieces;
    buffer.CollectLayerPieces(pieces);
    if (pieces.size() != buffer.LayerRecords().size()) __builtin_trap();
    UInt64 covered = 0;
    std::vector<Int32> breaks;
    for (const FloatLayerPiece& piece : pieces) {
        covered += piece.m_length;
        const ElementSpan span{piece.m_records, piece.m_length};
        PositionTrackingHandler tracker;
        tracker.AddElements(span);
        ParaBreakPositionsCollector collector(&breaks);
        collector.AddElements(span);
        BoundingPolyFinder shapes(span);
        shapes.AddElements(span);
        shapes.FinishShape();
    }
    if (covered != buffer.Recorder().GetElementCount()) __builtin_trap();
    if (floats == nullptr || in == nullptr) return;
    // The first layers as floats (copied: placing records nothing into the
    // buffer, but the copy does not depend on that).
    for (size_t i = 0; i < pieces.size() && i < 4; ++i) {
        const std::vector<uStreamContent> copy(pieces[i].m_records, pieces[i].m_records + pieces[i].m_length);
        FloatBufferPlace(*floats, *in, ElementSpan{copy.data(), static_cast<UInt32>(copy.size())});
    }
    FloatBufferCheckFloats(*floats);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FloatBufferReader in(data, size);
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    const IntVec2 letter{24480, 31680};
    floats.StartPage(&letter);
    FloatBufferFuzzInserter inserter;
    int checks = 0;
    // A bounded number of operations keeps the time linear in the input.
    for (int op = 0; op < 4096 && !in.Empty(); ++op) {
        FloatFilteringBuffer& buffer = floats.CreateFilterBuffer();
        switch (in.Byte() % 20) {
        case 0: buffer.MoveTo(in.Int(), in.Int()); break;
        case 1: buffer.LineTo(in.Int(), in.Int()); break;
        case 2: {
            const bool relative = in.Byte() & 1;
            buffer.PushOffset(relative, in.Real());
            break;
        }
        case 3: {
            const bool relative = in.Byte() & 1;
            buffer.PopOffset(relative, in.Real());
            break;
        }
        case 4: {
            const Int32 kind = in.Int();
            const Int32 rect[4] = {in.Int(), in.Int(), in.Int(), in.Int()};
            buffer.MarkPosition(kind, rect);
            break;
        }
        case 5: {
            const Int32 a = in.Int(), b = in.Int(), c = in.Int(), d = in.Int();
            buffer.PushRegionClip("r", a, b, c, d);
            break;
        }
        case 6: {
            const double m[6] = {in.Real(), in.Real(), in.Real(), in.Real(), in.Real(), in.Real()};
            buffer.PushTransform("t", Common::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]));
            break;
        }
        case 7: buffer.PopTransform("t"); break;
        case 8: buffer.BeginTag(in.Byte() & 1 ? "<<Table::row" : "<<Tab"); break;
        case 9: buffer.EndTag(in.Byte() & 1 ? "<<Table::row" : "p"); break;
        case 10: {
            const Int32 x = in.Int(), y = in.Int(), w = in.Int(), h = in.Int();
            buffer.OnBoundingBox(x, y, w, h, in.Byte() % 4);
            break;
        }
        case 11: floats.SetTracking(in.Byte() & 1); break;
        case 12: buffer.Reset(); break;
        case 13:
            if (checks++ < 32) FloatBufferCheckPieces(buffer, &floats, &in);
            break;
        case 14: {
            const Int32 x = in.Int(), y = in.Int(), w = in.Int(), h = in.Int();
            buffer.MarkFloatBox(x, y, w, h);
            break;
        }
        case 15: floats.SetNestingLevel(in.Byte() % 4); break;
        case 16:
            inserter.m_id = in.Byte() & 1 ? 0xFFFFFFFFu : in.Byte();
            if (floats.NestingLevel() < 3) buffer.AddAttachedElements(&inserter, ElementSpan{});
            break;
        case 17:
            if (in.Byte() & 1)
                buffer.Signal(in.Byte() & 1 ? "{{PotentialParaBreak}}" : "{{PopPotentialParaBreak}}");
            else
                FloatBufferPlaceOutline(floats, in);
            break;
        case 18: {
            const CurveSegment curve{in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), in.Int()};
            buffer.CurveTo(curve);
            break;
        }
        default: {
            ArcSegment arc;
            arc.m_rx = in.Int();
            arc.m_ry = in.Int();
            arc.m_dx = in.Int();
            arc.m_dy = in.Int();
            arc.m_rotation = in.Real();
            arc.m_flags = in.Byte() % 6;
            buffer.ArcTo(arc);
            break;
        }
        }
    }
    floats.SetNestingLevel(0);
    FloatBufferCheckPieces(floats.CreateFilterBuffer());
    return 0;
}
