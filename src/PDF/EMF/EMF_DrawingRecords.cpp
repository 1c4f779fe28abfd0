// The drawing records: lines, polygons, Bezier runs, PolyDraw, arcs, chords,
// pies, ellipses, rectangles, pixels, the current position and the path
// brackets. Every point goes through the device context's mapping; a record
// outside a bracket opens one of its own and paints it, a record inside an
// EMR_BEGINPATH bracket only adds its geometry.
//
// Counts are untrusted: a record whose counts claim more points (or
// polygons, or type bytes) than it holds is dropped whole, before anything
// is drawn ("Malformed EMR_X record: ..."), so nothing past it is read.
#include <cmath>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecordTypes.h"

namespace kzr::PDF::EMF {

namespace {

using Point = std::pair<double, double>;

constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void Malformed(const EmfRecord& record, const char* what) {
    KZR_THROW(Common::Exception, "record.Has(offset, size)", "Malformed %s record: %s", EmfRecordName(record.Type()),
              what);
}

UInt32 NeedU32(const EmfRecord& record, UInt64 offset) {
    UInt32 v = 0;
    if (!record.ReadU32(offset, v)) Malformed(record, "too short");
    return v;
}

Int32 NeedI32(const EmfRecord& record, UInt64 offset) {
    Int32 v = 0;
    if (!record.ReadI32(offset, v)) Malformed(record, "too short");
    return v;
}

// `count` logical points at `offset`: pairs of 32-bit or (small) signed
// 16-bit integers. The record drops when they are not all inside it.
void CheckPointArray(const EmfRecord& record, UInt64 offset, UInt64 count, bool small) {
    // The count is compared with the record's extent before it is multiplied, so a huge one is
    // turned away without forming its byte size.
    const UInt64 size = small ? 4 : 8;
    if (count > record.Extent() / size || !record.Has(offset, count * size))
        Malformed(record, "its point count claims more points than it holds");
}

std::vector<Point> ReadPoints(const EmfRecord& record, UInt64 offset, UInt64 count, bool small) {
    // Checked before the reserve, so an invented count allocates nothing and the reads below can
    // ignore their results.
    CheckPointArray(record, offset, count, small);
    std::vector<Point> points;
    points.reserve(count);
    for (UInt64 i = 0; i < count; ++i) {
        if (small) {
            Int16 x = 0, y = 0;
            record.ReadI16(offset + 4 * i, x);
            record.ReadI16(offset + 4 * i + 2, y);
            points.emplace_back(x, y);
        } else {
            Int32 x = 0, y = 0;
            record.ReadI32(offset + 8 * i, x);
            record.ReadI32(offset + 8 * i + 4, y);
            points.emplace_back(x, y);
        }
    }
    return points;
}

// The arc hook's point transform: logical to output units.
class LogicalToOutput final : public iArcPointTransform {
public:
    // Holds a reference, so it may not outlive the converter; AppendArc makes one for a single
    // call.
    explicit LogicalToOutput(const EMF_ConvertBase& conv) : m_conv(conv) {}
    void TransformPoint(double& x, double& y) const override {
        const Point p = m_conv.MapPoint(x, y);
        x = p.first;
        y = p.second;
    }

private:
    const EMF_ConvertBase& m_conv;
};

// The two _to kinds start at the current position and move it; the others start at their first
// point and leave it alone.
enum class PolyKind { e_polyline, e_polygon, e_polyline_to, e_bezier, e_bezier_to };

}  // namespace

// -- shared geometry --

EMF_ConvertBase::ArcShape EMF_ConvertBase::ArcGeometry(double left, double top, double right, double bottom,
                                                       double start_x, double start_y, double end_x,
                                                       double end_y) const {
    // The box may come with its corners in either order: centre and radii are the same. The start
    // and end points given need not lie on the ellipse. They fix an angle from the centre, and the
    // arc's own ends are computed from it.
    ArcShape a;
    a.cx = (left + right) / 2;
    a.cy = (top + bottom) / 2;
    a.rx = std::fabs(right - left) / 2;
    a.ry = std::fabs(bottom - top) / 2;
    a.corner_x = a.cx - a.rx;
    a.corner_y = a.cy - a.ry;
    a.start_angle = std::atan2(start_y - a.cy, start_x - a.cx);
    a.end_angle = std::atan2(end_y - a.cy, end_x - a.cx);
    a.start_x = a.cx + a.rx * std::cos(a.start_angle);
    a.start_y = a.cy + a.ry * std::sin(a.start_angle);
    a.end_x = a.cx + a.rx * std::cos(a.end_angle);
    a.end_y = a.cy + a.ry * std::sin(a.end_angle);
    // Both angles come from atan2 and lie within half a turn of 0, so adding or subtracting one
    // turn is enough to get the wanted sign. From 90 to 0 degrees the raw sweep is -90; direction
    // 2 makes it 270, and the other direction leaves it.
    a.sweep = a.end_angle - a.start_angle;
    // Angles grow clockwise on the page (y down).
    if (mp_currentDc->m_arcDirection == 2) {
        if (a.sweep < 0) a.sweep += 2 * kPi;
    } else if (a.sweep > 0) {
        a.sweep -= 2 * kPi;
    }
    return a;
}

void EMF_ConvertBase::AppendArc(const ArcShape& arc) {
    // Turns the stored radians into the degrees the other overload takes, and the radii into the
    // full size of the box.
    AppendArc(arc.corner_x, arc.corner_y, 2 * arc.rx, 2 * arc.ry, arc.start_angle * 180 / kPi,
              arc.sweep * 180 / kPi);
}

void EMF_ConvertBase::AppendArc(double x, double y, double width, double height, double start_degrees,
                                double sweep_degrees) {
    // The builder facade's arc, with its points mapped: any world transform
    // (rotation, shear) bends the curve as it bends the box.
    mp_builder->Arc(x, y, width, height, start_degrees, sweep_degrees, LogicalToOutput(*this));
}

// -- path brackets and the current position --

int EMF_ConvertBase::BeginPath(const EmfRecord&) {
    // A second EMR_BEGINPATH in an open bracket sets the flag and otherwise changes nothing, so
    // the figures gathered so far are kept.
    m_pathFlag = true;
    if (m_inPath) return 1;
    ElementBuilderImpl& builder = PathBuilder();
    BeginPathIfNeeded(builder);
    ++m_pathCount;
    // The current position is already in output units and goes in without MapPoint. It gives a
    // first line or curve in the bracket its starting point.
    builder.MoveTo(mp_currentDc->m_currentX, mp_currentDc->m_currentY);
    return 1;
}

int EMF_ConvertBase::Process_EMR_BEGINPATH(const EmfRecord& record) { return BeginPath(record); }

int EMF_ConvertBase::Process_EMR_ENDPATH(const EmfRecord&) {
    EndPathBracket();
    return 1;
}

int EMF_ConvertBase::Process_EMR_ABORTPATH(const EmfRecord&) {
    EndPathBracket();
    // Cleared after the bracket is closed, because closing it is what leaves a path in
    // m_currentPath.
    m_currentPath = EmfPathData();
    return 1;
}

int EMF_ConvertBase::Process_EMR_CLOSEFIGURE(const EmfRecord&) {
    // Outside a bracket there is no open figure, so the record has no effect.
    if (m_inPath) PathBuilder().h();
    return 1;
}

int EMF_ConvertBase::Process_EMR_MOVETOEX(const EmfRecord& record) {
    // The position is stored already mapped, so a later change of the mapping does not move it.
    const Point p = MapPoint(NeedI32(record, 8), NeedI32(record, 12));
    mp_currentDc->m_currentX = p.first;
    mp_currentDc->m_currentY = p.second;
    if (m_inPath) PathBuilder().MoveTo(p.first, p.second);
    return 1;
}

int EMF_ConvertBase::Process_EMR_FILLPATH(const EmfRecord&) { return PaintPathRecord(false, true); }

int EMF_ConvertBase::Process_EMR_STROKEPATH(const EmfRecord&) { return PaintPathRecord(true, false); }

int EMF_ConvertBase::Process_EMR_STROKEANDFILLPATH(const EmfRecord&) { return PaintPathRecord(true, true); }

// Paints the path left by the last bracket. It is replayed into the builder in a bracket of its
// own, that bracket is closed again, and the finished element gets its stroke and fill and is
// written.
int EMF_ConvertBase::PaintPathRecord(bool stroke, bool fill) {
    // A bracket still open (no EMR_ENDPATH came) is what the record paints,
    // not the path kept from before it.
    if (m_inPath) EndPathBracket();
    if (m_currentPath.coords.empty()) return 1;
    ElementBuilderImpl& builder = PathBuilder();
    BeginPathIfNeeded(builder);
    ElementBuilderImpl::ReplayPath(builder, m_currentPath.ops.data(), Int32(m_currentPath.ops.size()),
                                   m_currentPath.coords.data(), Int32(m_currentPath.coords.size()));
    EndPathBracket();
    // Both flags are set in either case, so neither depends on what the builder held before.
    if (stroke) ApplyPenAsStroke(builder);
    else builder.SetPathStroke(false);
    if (fill) ApplyBrushAsFill(builder);
    else builder.SetPathFill(false);
    mp_writer->WriteElement(builder);
    // Painting uses the path up: a second paint record without a new bracket finds it empty and
    // does nothing.
    m_currentPath = EmfPathData();
    return 1;
}

// Callers ask before they open a bracket or add geometry, so a refused record leaves the path as
// it was.
bool EMF_ConvertBase::PathHasRoomFor(UInt64 points) {
    // Two numbers make a point, hence the division. A record with a bracket of its own starts from
    // 0.
    const UInt64 held = m_inPath ? UInt64(PathBuilder().GetPathPointCount()) / 2 : 0;
    // Testing points first keeps the subtraction from wrapping below 0 in unsigned arithmetic.
    if (points <= Limits::kMaxPathPoints && held <= Limits::kMaxPathPoints - points) return true;
    ReportNotConverted("A figure with more points than a path may hold is not converted");
    return false;
}

// -- lines and polygons --

namespace {

// The record's own name decides the kind; the 32-bit and 16-bit forms
// differ in the size of their points only.
PolyKind KindOf(UInt32 type) {
    switch (type) {
        case EMR_POLYGON:
        case EMR_POLYGON16: return PolyKind::e_polygon;
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16: return PolyKind::e_polyline_to;
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16: return PolyKind::e_bezier;
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16: return PolyKind::e_bezier_to;
        default: return PolyKind::e_polyline;
    }
}

}  // namespace

// Handles the records with a single run of points. The bounds fill 16 bytes after the 8 of type
// and size, so the count is at 24 and the points begin at 28. Points are read and mapped before
// the path is touched; inside an open bracket the geometry is added and painting waits for a path
// record.
int EMF_ConvertBase::PolyRecord(const EmfRecord& record, bool small) {
    const PolyKind kind = KindOf(record.Type());
    const UInt64 count = NeedU32(record, 24);
    CheckPointArray(record, 28, count, small);
    // One extra point is asked for because a form that starts at the current position may add a
    // move. An empty record has to stop here, as points[0] and points.back() are used below.
    if (count == 0 || !PathHasRoomFor(count + 1)) return 1;
    const std::vector<Point> logical = ReadPoints(record, 28, count, small);
    std::vector<Point> points;
    points.reserve(logical.size());
    for (const Point& p : logical) points.push_back(MapPoint(p.first, p.second));

    ElementBuilderImpl& b = PathBuilder();
    const bool own = BeginPathIfNeeded(b);
    EMF_DeviceContext& dc = *mp_currentDc;
    // The "to" forms start at the current position; a bracket of their own
    // has no point yet to start from.
    const bool to_form = kind == PolyKind::e_polyline_to || kind == PolyKind::e_bezier_to;
    if (own && to_form) b.MoveTo(dc.m_currentX, dc.m_currentY);

    if (kind == PolyKind::e_bezier || kind == PolyKind::e_bezier_to) {
        std::size_t i = 0;
        if (kind == PolyKind::e_bezier) {
            // The first point is the start and the curves take three each: 7 points give two
            // curves, and with 9 the last two points are left over.
            b.MoveTo(points[0].first, points[0].second);
            i = 1;
        }
        // A tail short of a whole curve is left out.
        for (; i + 2 < points.size(); i += 3) {
            b.c(points[i].first, points[i].second, points[i + 1].first, points[i + 1].second, points[i + 2].first,
                points[i + 2].second);
            // Advances with whole curves, so points left over do not count toward the current
            // position.
            if (kind == PolyKind::e_bezier_to) {
                dc.m_currentX = points[i + 2].first;
                dc.m_currentY = points[i + 2].second;
            }
        }
        // Compared in logical units, as the record gave them. Equal ends close the figure, which
        // joins the outline there instead of leaving two line ends.
        if (kind == PolyKind::e_bezier && logical.size() > 1 && logical.back() == logical.front()) b.h();
    } else {
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The polyline_to form continues from the current position, so its first point is
            // already the end of a line.
            if (i == 0 && kind != PolyKind::e_polyline_to) b.MoveTo(points[i].first, points[i].second);
            else b.l(points[i].first, points[i].second);
        }
        if (kind == PolyKind::e_polygon) b.h();
        if (kind == PolyKind::e_polyline_to) {
            dc.m_currentX = points.back().first;
            dc.m_currentY = points.back().second;
        }
    }
    if (own) FinishPathAndPaint(kind == PolyKind::e_polygon);
    return 1;
}

int EMF_ConvertBase::Process_EMR_POLYGON(const EmfRecord& record) { return PolyRecord(record, false); }
int EMF_ConvertBase::Process_EMR_POLYLINE(const EmfRecord& record) { return PolyRecord(record, false); }
int EMF_ConvertBase::Process_EMR_POLYLINETO(const EmfRecord& record) { return PolyRecord(record, false); }
int EMF_ConvertBase::Process_EMR_POLYBEZIER(const EmfRecord& record) { return PolyRecord(record, false); }
int EMF_ConvertBase::Process_EMR_POLYBEZIERTO(const EmfRecord& record) { return PolyRecord(record, false); }
int EMF_ConvertBase::Process_EMR_POLYGON16(const EmfRecord& record) { return PolyRecord(record, true); }
int EMF_ConvertBase::Process_EMR_POLYLINE16(const EmfRecord& record) { return PolyRecord(record, true); }
int EMF_ConvertBase::Process_EMR_POLYLINETO16(const EmfRecord& record) { return PolyRecord(record, true); }
int EMF_ConvertBase::Process_EMR_POLYBEZIER16(const EmfRecord& record) { return PolyRecord(record, true); }
int EMF_ConvertBase::Process_EMR_POLYBEZIERTO16(const EmfRecord& record) { return PolyRecord(record, true); }

// Several figures share one point array: the number of figures is at 24, the total of points at
// 28, one count per figure from 32, then the points. With 2 figures the points begin at 32 + 4 * 2
// = 40.
int EMF_ConvertBase::PolyPolyRecord(const EmfRecord& record, bool small) {
    const bool polygon = record.Type() == EMR_POLYPOLYGON || record.Type() == EMR_POLYPOLYGON16;
    const UInt64 polygons = NeedU32(record, 24);
    const UInt64 total = NeedU32(record, 28);
    if (polygons > record.Extent() / 4 || !record.Has(32, polygons * 4))
        Malformed(record, "its polygon count claims more polygons than it holds");
    std::vector<UInt64> counts(polygons);
    UInt64 sum = 0;
    for (UInt64 i = 0; i < polygons; ++i) {
        counts[i] = NeedU32(record, 32 + 4 * i);
        // Added up in 64 bits, which that many 32-bit counts cannot overflow.
        sum += counts[i];
    }
    if (sum > total) Malformed(record, "its polygons claim more points than it counts");
    // The whole declared array has to fit, though just the points the figures use are read. Counts
    // of 3 and 4 with a total of 8 read 7 points and leave the last.
    CheckPointArray(record, 32 + 4 * polygons, total, small);
    if (sum == 0 || !PathHasRoomFor(sum)) return 1;
    const std::vector<Point> logical = ReadPoints(record, 32 + 4 * polygons, sum, small);

    ElementBuilderImpl& b = PathBuilder();
    const bool own = BeginPathIfNeeded(b);
    UInt64 at = 0;
    for (UInt64 n : counts) {
        // at runs on through the shared array while k starts again with each figure, so k == 0
        // marks the move that begins one. A count of 0 adds nothing.
        for (UInt64 k = 0; k < n; ++k, ++at) {
            const Point p = MapPoint(logical[at].first, logical[at].second);
            if (k == 0) b.MoveTo(p.first, p.second);
            else b.l(p.first, p.second);
        }
        // Closed one by one, as a single closing at the end would reach just the last figure.
        if (polygon && n > 0) b.h();
    }
    if (own) FinishPathAndPaint(polygon);
    return 1;
}

int EMF_ConvertBase::Process_EMR_POLYPOLYLINE(const EmfRecord& record) { return PolyPolyRecord(record, false); }
int EMF_ConvertBase::Process_EMR_POLYPOLYGON(const EmfRecord& record) { return PolyPolyRecord(record, false); }
int EMF_ConvertBase::Process_EMR_POLYPOLYLINE16(const EmfRecord& record) { return PolyPolyRecord(record, true); }
int EMF_ConvertBase::Process_EMR_POLYPOLYGON16(const EmfRecord& record) { return PolyPolyRecord(record, true); }

int EMF_ConvertBase::Process_EMR_LINETO(const EmfRecord& record) {
    const Point p = MapPoint(NeedI32(record, 8), NeedI32(record, 12));
    EMF_DeviceContext& dc = *mp_currentDc;
    ElementBuilderImpl& b = PathBuilder();
    // In a bracket the line goes on from the path's own last point; a move here would begin a new
    // figure and break the outline.
    if (m_inPath) {
        if (!PathHasRoomFor(1)) return 1;
        b.l(p.first, p.second);
    } else {
        BeginPathIfNeeded(b);
        b.MoveTo(dc.m_currentX, dc.m_currentY);
        b.l(p.first, p.second);
        FinishPathAndPaint(false);
    }
    // Updated after the drawing, which still needed the old position as the line's start.
    dc.m_currentX = p.first;
    dc.m_currentY = p.second;
    return 1;
}

// -- PolyDraw --

int EMF_ConvertBase::Process_EMR_PolyDraw(const EmfRecord& record, bool small) {
    const UInt64 count = NeedU32(record, 24);
    CheckPointArray(record, 28, count, small);
    // One type byte per point follows the point array: with 5 small points the bytes begin at 28 +
    // 5 * 4 = 48.
    const UInt64 types_at = 28 + count * (small ? 4 : 8);
    const UInt8* types = record.Bytes(types_at, count);
    if (!types && count > 0) Malformed(record, "its point count claims more type bytes than it holds");
    // The whole walk is checked first, so a record that fails leaves no
    // half-built figure behind.
    for (UInt64 i = 0; i < count;) {
        // A curve takes three entries, two control points and the end. With 5 entries a curve at
        // index 2 uses 2, 3 and 4; with 4 entries it would run past the end.
        if (types[i] == 4) {
            if (i + 2 >= count) {
                Common::Report<Common::Exception>(KZR_SITE("i + 2 < count", "Process_EMR_PolyDraw"),
                                                  "Not enough data provided to complete bezier curve");
            }
            i += 3;
        } else {
            ++i;
        }
    }
    if (count == 0 || !PathHasRoomFor(count + 1)) return 1;
    const std::vector<Point> logical = ReadPoints(record, 28, count, small);

    ElementBuilderImpl& b = PathBuilder();
    EMF_DeviceContext& dc = *mp_currentDc;
    const bool own = BeginPathIfNeeded(b);
    if (own) b.MoveTo(dc.m_currentX, dc.m_currentY);
    // Tells whether last holds a point, since entries of an unknown type place none.
    bool placed = false;
    Point last;
    auto at = [&](UInt64 i) { return MapPoint(logical[i].first, logical[i].second); };
    for (UInt64 i = 0; i < count;) {
        switch (types[i]) {
            // Types combine a kind with a closing bit: 2 is a line, 4 a curve, 6 a move, and 1
            // added to a line or curve closes the figure after it.
            case 2:
            case 3: {
                last = at(i);
                b.l(last.first, last.second);
                if (types[i] == 3) b.h();
                placed = true;
                break;
            }
            case 4: {
                const Point c1 = at(i), c2 = at(i + 1);
                last = at(i + 2);
                b.c(c1.first, c1.second, c2.first, c2.second, last.first, last.second);
                // The closing bit of a curve is read from the type of its end point. The index
                // then moves by three, and continue skips the single step below.
                if (types[i + 2] == 5) b.h();
                placed = true;
                i += 3;
                continue;
            }
            case 6: {
                last = at(i);
                b.MoveTo(last.first, last.second);
                placed = true;
                break;
            }
            default: break;
        }
        ++i;
    }
    // A figure is closed only where its type byte says so; the current
    // position stays where it was when nothing was placed.
    if (placed) {
        dc.m_currentX = last.first;
        dc.m_currentY = last.second;
    }
    if (own) FinishPathAndPaint(false);
    return 1;
}

int EMF_ConvertBase::Process_EMR_POLYDRAW(const EmfRecord& record) { return Process_EMR_PolyDraw(record, false); }
int EMF_ConvertBase::Process_EMR_POLYDRAW16(const EmfRecord& record) { return Process_EMR_PolyDraw(record, true); }

// -- arcs, chords, pies --

EMF_ConvertBase::ArcShape EMF_ConvertBase::ReadArc(const EmfRecord& record) const {
    // The box fills offsets 8 to 23, the start point is at 24 and the end point at 32.
    return ArcGeometry(NeedI32(record, 8), NeedI32(record, 12), NeedI32(record, 16), NeedI32(record, 20),
                       NeedI32(record, 24), NeedI32(record, 28), NeedI32(record, 32), NeedI32(record, 36));
}

// kind is 0 for an arc, 1 for a chord and 2 for a pie. The chord and the pie are closed. The
// current position stays where it was for all three, unlike in EMR_ARCTO.
int EMF_ConvertBase::ArcRecord(const EmfRecord& record, int kind) {
    const ArcShape arc = ReadArc(record);
    // The builder makes the arc's points later, so a fixed 16 is asked for in advance.
    if (!PathHasRoomFor(16)) return 1;
    ElementBuilderImpl& b = PathBuilder();
    const bool own = BeginPathIfNeeded(b);
    // A pie starts at the centre, which the arc's leading line joins to it.
    const Point first = kind == 2 ? MapPoint(arc.cx, arc.cy) : MapPoint(arc.start_x, arc.start_y);
    b.MoveTo(first.first, first.second);
    AppendArc(arc);
    if (kind == 2) b.l(first.first, first.second);
    if (kind != 0) b.h();
    if (own) FinishPathAndPaint(kind != 0);
    return 1;
}

int EMF_ConvertBase::Process_EMR_ARC(const EmfRecord& record) { return ArcRecord(record, 0); }
int EMF_ConvertBase::Process_EMR_CHORD(const EmfRecord& record) { return ArcRecord(record, 1); }
int EMF_ConvertBase::Process_EMR_PIE(const EmfRecord& record) { return ArcRecord(record, 2); }

int EMF_ConvertBase::Process_EMR_ARCTO(const EmfRecord& record) {
    const ArcShape arc = ReadArc(record);
    if (!PathHasRoomFor(16)) return 1;
    ElementBuilderImpl& b = PathBuilder();
    EMF_DeviceContext& dc = *mp_currentDc;
    const bool own = BeginPathIfNeeded(b);
    if (own) b.MoveTo(dc.m_currentX, dc.m_currentY);
    const Point start = MapPoint(arc.start_x, arc.start_y);
    const Point end = MapPoint(arc.end_x, arc.end_y);
    // Joins the arc to what came before: the current position, or the last point of the open path.
    b.l(start.first, start.second);
    AppendArc(arc);
    // Ends the path exactly at the point kept as the current position, whatever rounding the curve
    // has.
    b.l(end.first, end.second);
    dc.m_currentX = end.first;
    dc.m_currentY = end.second;
    if (own) FinishPathAndPaint(false);
    return 1;
}

int EMF_ConvertBase::Process_EMR_ANGLEARC(const EmfRecord& record) {
    const double cx = NeedI32(record, 8);
    const double cy = NeedI32(record, 12);
    const double r = NeedU32(record, 16);
    float start = 0, sweep = 0;
    if (!record.ReadF32(20, start) || !record.ReadF32(24, sweep)) Malformed(record, "too short");
    // Infinite or NaN angles would reach the sines and cosines below and spoil both end points.
    if (!std::isfinite(start) || !std::isfinite(sweep)) Malformed(record, "its angles are not finite");
    if (!PathHasRoomFor(16)) return 1;
    // Angles count counter-clockwise on the page, whatever the arc
    // direction: on the y-down logical plane they are negated.
    const double t0 = double(start) * kPi / 180;
    const double t1 = (double(start) + double(sweep)) * kPi / 180;
    // The sine is subtracted because y grows downwards: with centre (100, 100), radius 50 and 90
    // degrees the point is (100, 50), above the centre.
    const Point first = MapPoint(cx + r * std::cos(t0), cy - r * std::sin(t0));
    const Point end = MapPoint(cx + r * std::cos(t1), cy - r * std::sin(t1));
    ElementBuilderImpl& b = PathBuilder();
    EMF_DeviceContext& dc = *mp_currentDc;
    const bool own = BeginPathIfNeeded(b);
    if (own) b.MoveTo(dc.m_currentX, dc.m_currentY);
    b.l(first.first, first.second);
    // AppendArc counts clockwise on this plane, so both angles change sign, and the curve starts
    // at the point the line above led to.
    AppendArc(cx - r, cy - r, 2 * r, 2 * r, -double(start), -double(sweep));
    dc.m_currentX = end.first;
    dc.m_currentY = end.second;
    if (own) FinishPathAndPaint(false);
    return 1;
}

// -- ellipses and rectangles --

int EMF_ConvertBase::Process_EMR_ELLIPSE(const EmfRecord& record) {
    const double left = NeedI32(record, 8), top = NeedI32(record, 12);
    const double right = NeedI32(record, 16), bottom = NeedI32(record, 20);
    if (!PathHasRoomFor(16)) return 1;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    // Absolute radii accept a box given from any corner.
    const double rx = std::fabs(right - left) / 2, ry = std::fabs(bottom - top) / 2;
    // Built on the logical plane and mapped point by point, so a rotated or
    // sheared mapping gives the ellipse it makes of the box.
    ElementBuilderImpl& b = PathBuilder();
    const bool own = BeginPathIfNeeded(b);
    // Angle 0 is the point at cx + rx, where the full turn below starts and ends.
    const Point first = MapPoint(cx + rx, cy);
    b.MoveTo(first.first, first.second);
    AppendArc(cx - rx, cy - ry, 2 * rx, 2 * ry, 0, 360);
    b.h();
    if (own) FinishPathAndPaint(true);
    return 1;
}

int EMF_ConvertBase::Process_EMR_ROUNDRECT(const EmfRecord& record) {
    double left = NeedI32(record, 8), top = NeedI32(record, 12);
    double right = NeedI32(record, 16), bottom = NeedI32(record, 20);
    const double corner_w = std::fabs(double(NeedI32(record, 24)));
    const double corner_h = std::fabs(double(NeedI32(record, 28)));
    // Room for four corner arcs at the 16 points the single-arc records ask for.
    if (!PathHasRoomFor(64)) return 1;
    // The walk around the outline below assumes left <= right and top <= bottom.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    // A corner ellipse may not exceed the box: a width of 100 on a box 40 wide becomes 40, and the
    // corners then meet in the middle of the side.
    const double ew = std::fmin(corner_w, right - left);
    const double eh = std::fmin(corner_h, bottom - top);
    EMF_DeviceContext& dc = *mp_currentDc;
    const UInt32 direction = dc.m_arcDirection;
    // ArcGeometry reads the direction from the device context. The outline below runs clockwise,
    // so 2 is set for its corners and the level's own value comes back afterwards.
    dc.m_arcDirection = 2;
    ElementBuilderImpl& b = PathBuilder();
    const bool own = BeginPathIfNeeded(b);
    auto move = [&](double x, double y) {
        const Point p = MapPoint(x, y);
        b.MoveTo(p.first, p.second);
    };
    auto line = [&](double x, double y) {
        const Point p = MapPoint(x, y);
        b.l(p.first, p.second);
    };
    auto corner = [&](double x1, double y1, double x2, double y2, double sx, double sy, double ex, double ey) {
        AppendArc(ArcGeometry(x1, y1, x2, y2, sx, sy, ex, ey));
    };
    move(left, top + eh / 2);
    // The start and end points lie where the corner's ellipse touches the sides. Here the angles
    // are 180 and -90 degrees, a raw sweep of -270, which direction 2 turns into a quarter turn of
    // 90; the opposite direction would go around the other three quarters.
    corner(left, top, left + ew, top + eh, left, top + eh / 2, left + ew / 2, top);
    line(right - ew / 2, top);
    corner(right - ew, top, right, top + eh, right - ew / 2, top, right, top + eh / 2);
    line(right, bottom - eh / 2);
    corner(right - ew, bottom - eh, right, bottom, right, bottom - eh / 2, right - ew / 2, bottom);
    line(left + ew / 2, bottom);
    corner(left, bottom - eh, left + ew, bottom, left + ew / 2, bottom, left, bottom - eh / 2);
    b.h();
    // Put back before painting and before a later arc record reads it.
    dc.m_arcDirection = direction;
    if (own) FinishPathAndPaint(true);
    return 1;
}

int EMF_ConvertBase::Process_EMR_RECTANGLE(const EmfRecord& record) {
    const double left = NeedI32(record, 8), top = NeedI32(record, 12);
    const double right = NeedI32(record, 16), bottom = NeedI32(record, 20);
    if (!PathHasRoomFor(5)) return 1;
    // All four corners are mapped, as a rotation or shear turns the box into a parallelogram that
    // two corners cannot describe.
    const Point p0 = MapPoint(left, top), p1 = MapPoint(right, top);
    const Point p2 = MapPoint(right, bottom), p3 = MapPoint(left, bottom);
    ElementBuilderImpl& b = PathBuilder();
    if (m_inPath) {
        // Its figure joins the open path.
        b.MoveTo(p0.first, p0.second);
        b.l(p1.first, p1.second);
        b.l(p2.first, p2.second);
        b.l(p3.first, p3.second);
        b.h();
        return 1;
    }
    ElementBuilderImpl* quad =
        AddClosedQuad(b, p0.first, p0.second, p1.first, p1.second, p2.first, p2.second, p3.first, p3.second);
    // A null result leaves nothing to paint, and the record still returns 1.
    if (quad) PaintWithSources(false, *mp_writer, *quad, 1, 2);
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETPIXELV(const EmfRecord& record) {
    const double x = NeedI32(record, 8), y = NeedI32(record, 12);
    const UInt32 colorref = NeedU32(record, 16);
    if (!PathHasRoomFor(5)) return 1;
    // The pixel is a square of one logical unit, so its size on the page follows the mapping.
    const Point p0 = MapPoint(x, y), p1 = MapPoint(x + 1, y);
    const Point p2 = MapPoint(x + 1, y + 1), p3 = MapPoint(x, y + 1);
    ElementBuilderImpl* quad = AddClosedQuad(PathBuilder(), p0.first, p0.second, p1.first, p1.second, p2.first,
                                             p2.second, p3.first, p3.second);
    if (!quad) return 1;
    // The colour comes from the record, not from the selected brush, and the stroke is turned off
    // so that no outline widens the square.
    ApplyColourAsFill(*quad, true, ColorFromColorRef(colorref), nullptr, nullptr);
    quad->SetPathStroke(false);
    mp_writer->WriteElement(*quad);
    return 1;
}

}  // namespace kzr::PDF::EMF
