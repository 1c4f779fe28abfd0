/*
 * Stores a polygon as a point array made on first use, and gives out its bounds, a view of its
 * points and a debug listing. Copying passes the other polygon's view to SetVertices, which
 * duplicates the points, so the two share no storage. A view from GetVertices points into the live
 * array, so adding or setting points can leave it dangling.
 */
#include "Layout/Model/SimplePolygon.h"

#include <algorithm>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

void iPolygon2D::CopyFrom(const iPolygon2D& other) {
    if (&other == this) return;
    SetVertices(other.GetVertices());
}

void iPolygon2D::WriteDebugTree(KeyValueSerializerBase& out) const {
    out.PutString("Type", "Polygon2D");
    KeyValueSerializerBase& items = out.StartArray("Vertices");
    const PolygonPointView view = GetVertices();
    for (UInt32 i = 0; i < view.count; ++i) {
        // x fills the low half and y the high half. Going through UInt32 first keeps a negative x
        // from spreading its sign bits over y: (-1, 2) packs to 0x00000002FFFFFFFF.
        const UInt64 packed = static_cast<UInt64>(static_cast<UInt32>(view.points[i].x)) |
                              (static_cast<UInt64>(static_cast<UInt32>(view.points[i].y)) << 32);
        items.PutInt64AsPair(StringRef(), static_cast<Int64>(packed));
    }
    out.EndArray();
}

PolygonBounds SimplePolygon::GetBounds() const {
    if (!m_points || m_points->empty()) return {};
    // Int64 keeps the extent subtraction from overflowing: from -2000000000 to 2000000000 the
    // width is 4000000000, which no longer fits an Int32.
    Int64 min_x = (*m_points)[0].x, max_x = min_x;
    Int64 min_y = (*m_points)[0].y, max_y = min_y;
    for (const PolygonPoint& p : *m_points) {
        min_x = std::min<Int64>(min_x, p.x);
        max_x = std::max<Int64>(max_x, p.x);
        min_y = std::min<Int64>(min_y, p.y);
        max_y = std::max<Int64>(max_y, p.y);
    }
    return {static_cast<Int32>(min_x), static_cast<Int32>(min_y), SaturateToInt32(max_x - min_x),
            SaturateToInt32(max_y - min_y)};
}

UInt32 SimplePolygon::AddVertex(PolygonPoint point) {
    if (!m_points) m_points = std::make_unique<FlexVector<PolygonPoint>>();
    if (m_points->capacity() == 0) m_points->Reserve(16);
    m_points->PushBack(point);
    return m_points->size();
}

PolygonPointView SimplePolygon::GetVertices() const {
    if (!m_points || m_points->empty()) return {};
    return {m_points->data(), m_points->size()};
}

void SimplePolygon::SetVertices(PolygonPointView points) {
    if (!m_points) {
        if (points.count == 0) return;
        m_points = std::make_unique<FlexVector<PolygonPoint>>();
    }
    // The view may point into this polygon's own array.
    FlexVector<PolygonPoint> copy;
    // An empty view leaves the copy empty, so the swap clears the points while the array object
    // stays and HasPointArray remains true.
    if (points.count) {
        copy.Reserve(std::max<UInt32>(points.count, 16));
        copy.AppendRange(points.points, points.points + points.count);
    }
    m_points->Swap(copy);
}

}  // namespace kzr::Layout
