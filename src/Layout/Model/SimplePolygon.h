#pragma once
// kzr::Layout::SimplePolygon: the outline that text wraps around a floating
// box, as points in layout units (1/40 pt). The point array is made on first
// use, so a floating box without an outline costs one null pointer.
#include <memory>

#include "Common/FlexVector.h"
#include "Common/Types.h"

namespace kzr {
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::Layout {

struct PolygonPoint {
    Int32 x = 0;
    Int32 y = 0;
    bool operator==(const PolygonPoint& o) const noexcept { return x == o.x && y == o.y; }
};

// x, y of the corner with the smallest coordinates, then the extents.
struct PolygonBounds {
    Int32 x = 0;
    Int32 y = 0;
    Int32 width = 0;
    Int32 height = 0;
    bool operator==(const PolygonBounds& o) const noexcept {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

struct PolygonPointView {
    const PolygonPoint* points = nullptr;
    UInt32 count = 0;
};

class iPolygon2D {
public:
    virtual ~iPolygon2D() = default;
    virtual PolygonBounds GetBounds() const = 0;
    // The new number of points.
    virtual UInt32 AddVertex(PolygonPoint point) = 0;
    virtual void CopyFrom(const iPolygon2D& other);
    // "Type" = "Polygon2D", then "Vertices": one (x, y) pair per point.
    virtual void WriteDebugTree(KeyValueSerializerBase& out) const;
    // None and 0 when there are no points.
    virtual PolygonPointView GetVertices() const = 0;
    virtual void SetVertices(PolygonPointView points) = 0;
};

class SimplePolygon final : public iPolygon2D {
public:
    SimplePolygon() = default;
    SimplePolygon(const SimplePolygon& other) { CopyFrom(other); }
    SimplePolygon& operator=(const SimplePolygon& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }

    PolygonBounds GetBounds() const override;
    UInt32 AddVertex(PolygonPoint point) override;
    PolygonPointView GetVertices() const override;
    void SetVertices(PolygonPointView points) override;

    bool HasPointArray() const noexcept { return m_points != nullptr; }

private:
    std::unique_ptr<FlexVector<PolygonPoint>> m_points;
};

}  // namespace kzr::Layout
