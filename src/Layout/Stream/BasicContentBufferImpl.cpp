/*
 * Records drawing calls as a flat stream of elements, replays them into other handlers and edits
 * the recorded coordinates in place. Path coordinates are steps from the current point, so the
 * opening move alone places the whole drawing, and Translate changes nothing else. Flips and
 * scales shift the axis to the origin, rewrite each step and shift back. A general matrix cannot
 * be rounded step by step without drift, so TransformAbout goes through absolute points and then
 * turns them back into steps. Results that leave the Int32 range are clamped rather than wrapped.
 */
#include "Layout/Stream/BasicContentBufferImpl.h"

#include <cmath>
#include <limits>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ContentDispatch.h"

namespace kzr::Layout {

namespace {

// Saturates instead of wrapping; callers do their sums in Int64 first, so the overflow is still
// visible here.
Int32 Held(Int64 value) noexcept {
    if (value > std::numeric_limits<Int32>::max()) return std::numeric_limits<Int32>::max();
    if (value < std::numeric_limits<Int32>::min()) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(value);
}

// Nearest, ties to even, held inside int32; NaN gives 0.
Int32 Round(double value) noexcept {
    // Only NaN differs from itself. It would slip past both range tests below and reach a cast
    // that is undefined for it.
    if (!(value == value)) return 0;
    const double rounded = std::nearbyint(value);
    if (rounded >= 2147483647.0) return std::numeric_limits<Int32>::max();
    if (rounded <= -2147483648.0) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(rounded);
}

// Widened before negating because -2147483648 has no positive Int32 counterpart; it becomes
// 2147483647.
Int32 Negated(Int32 v) noexcept { return Held(-Int64{v}); }

// A length scaled that keeps its own sign (0 stays 0).
Int32 ScaledLength(Int32 length, double factor) noexcept {
    // A negative factor changes only the magnitude: length 10 at factor -2 gives 20, and -10 gives
    // -20. A box therefore moves to the other side without turning inside out.
    const Int32 scaled = Round(length * factor);
    const Int64 magnitude = scaled < 0 ? -Int64{scaled} : Int64{scaled};
    return Held(length < 0 ? -magnitude : magnitude);
}

// The x (lo) or y (hi) half of a record holding a point.
Int32& Coordinate(uStreamContent& record, bool y) noexcept { return y ? record.m_pair.hi : record.m_pair.lo; }

bool IsGradient(UInt32 type) noexcept { return type == eFillGradient || type == eStrokeGradient; }

// Found in the low half of a gradient's el[3]. With this value mirroring and scaling treat el[1]
// and el[2] as two pairs of coordinates; otherwise they are the start and size of a box.
constexpr Int32 kPointGradient = 2;

// The arc flags of the mirrored arc: the sweep toggles.
Int32 MirroredArcFlags(Int32 flags) noexcept {
    // Swaps 1 with 2 and 3 with 4, so mirroring twice restores the flags; other values pass
    // through.
    switch (flags) {
        case 1: return 2;
        case 2: return 1;
        case 3: return 4;
        case 4: return 3;
        default: return flags;
    }
}

struct Point {
    double x;
    double y;
};

struct RoundedPoint {
    Int32 x;
    Int32 y;
};

RoundedPoint Mapped(const Common::Matrix2D& m, double x, double y) noexcept {
    // The point is a row vector: a and b say where the x axis goes, c and d the y axis. With a =
    // 0, b = 1, c = -1, d = 0 the point (10, 0) becomes (0, 10). The matrix's h and v are not
    // applied.
    return RoundedPoint{Round(m.a * x + m.c * y), Round(m.b * x + m.d * y)};
}

void Store(uStreamContent& record, RoundedPoint p) noexcept {
    record.m_pair.lo = p.x;
    record.m_pair.hi = p.y;
}

}  // namespace

// Every transform walks the recording element by element; the elements of
// the buffer's own recorder are whole, so a zero size means a damaged stream.
template <class F>
void TransformElement(ElementVector& records, F&& change) {
    // Size and element pointers are taken from the vector directly, so `change` may rewrite
    // records but must not add or remove any.
    const UInt32 size = records.size();
    UInt32 index = 0;
    while (index < size) {
        uStreamContent* el = records.data() + index;
        const UInt32 num_els = ElementSize(*el);
        // A zero size would keep index where it is and the loop would never end.
        KZR_LAYOUT_ASSERT(num_els > 0);
        // The element must end inside the recording, because `change` reads its payload by fixed
        // offsets from el. The subtraction cannot wrap, as index < size holds here.
        if (num_els > size - index) KZR_LAYOUT_ASSERT_FAIL("index == els.size()");
        change(el, num_els);
        index += num_els;
    }
}

// The zero move gives the recording the first element that Translate edits, so it has to come
// before anything else.
BasicContentBufferImpl::BasicContentBufferImpl() : m_impl(new ContentBufferSink()) { m_impl->MoveTo(0, 0); }

BasicContentBufferImpl::~BasicContentBufferImpl() = default;

void BasicContentBufferImpl::Clear() {
    // Emptying comes before the new move, so that the move is again the first element.
    m_impl->Resize(0);
    m_drawn_length = 0;
    m_impl->MoveTo(0, 0);
}

// The span points into the recorder's own storage; use it before recording more or clearing, as
// either may move or drop the records.
ElementSpan BasicContentBufferImpl::Elements() const noexcept {
    const ElementVector& records = m_impl->SavedStream(false);
    return ElementSpan{records.data(), records.size()};
}

// Notes the element count after a call that draws. Plain moves and state changes do not call it,
// so the length ends at the last drawn path element even when such records follow.
void BasicContentBufferImpl::Drawn() noexcept { m_drawn_length = m_impl->GetElementCount(); }

void BasicContentBufferImpl::MoveTo(Int32 dx, Int32 dy) { m_impl->MoveTo(dx, dy); }
void BasicContentBufferImpl::LineTo(Int32 dx, Int32 dy) {
    m_impl->LineTo(dx, dy);
    Drawn();
}
void BasicContentBufferImpl::CurveTo(const CurveSegment& curve) {
    m_impl->CurveTo(curve);
    Drawn();
}
void BasicContentBufferImpl::QuadTo(const QuadSegment& quad) {
    m_impl->QuadTo(quad);
    Drawn();
}
void BasicContentBufferImpl::ArcTo(const ArcSegment& arc) {
    m_impl->ArcTo(arc);
    Drawn();
}
void BasicContentBufferImpl::Rect(Int32 x, Int32 y, Int32 width, Int32 height) {
    m_impl->Rect(x, y, width, height);
    Drawn();
}
void BasicContentBufferImpl::ClosePath() {
    m_impl->ClosePath();
    Drawn();
}
// Replays onto this object, not straight into the recorder, so that drawing calls pass through the
// methods above and keep m_drawn_length current.
void BasicContentBufferImpl::AddPathElements(ElementSpan els) { ReplayPathElements(*this, els); }

void BasicContentBufferImpl::SetLineWidth(Int32 width) { m_impl->SetLineWidth(width); }
void BasicContentBufferImpl::SetStrokeGradient(const GradientFill& gradient) { m_impl->SetStrokeGradient(gradient); }
void BasicContentBufferImpl::SetStrokeColor(UInt32 color) { m_impl->SetStrokeColor(color); }
void BasicContentBufferImpl::SetFillColor(UInt32 color) { m_impl->SetFillColor(color); }
void BasicContentBufferImpl::SetFillGradient(const GradientFill& gradient) { m_impl->SetFillGradient(gradient); }
void BasicContentBufferImpl::SetLineStartCap(Int32 cap) { m_impl->SetLineStartCap(cap); }
void BasicContentBufferImpl::SetLineEndCap(Int32 cap) { m_impl->SetLineEndCap(cap); }
void BasicContentBufferImpl::SetLineJoin(Int32 join) { m_impl->SetLineJoin(join); }
void BasicContentBufferImpl::SetMiterLimit(double limit) { m_impl->SetMiterLimit(limit); }
void BasicContentBufferImpl::SetDash(const Int32* lengths, UInt32 count) { m_impl->SetDash(lengths, count); }
void BasicContentBufferImpl::SetFillRule(Int32 rule) { m_impl->SetFillRule(rule); }
void BasicContentBufferImpl::SetBlendMode(Int32 mode) { m_impl->SetBlendMode(mode); }

void BasicContentBufferImpl::Signal(const StringRef& text) { m_impl->Signal(text); }
void BasicContentBufferImpl::BeginTag(const StringRef& tag) { m_impl->BeginTag(tag); }
void BasicContentBufferImpl::EndTag(const StringRef& tag) { m_impl->EndTag(tag); }
void BasicContentBufferImpl::SetTextState(const TextState& state) { m_impl->SetTextState(state); }
void BasicContentBufferImpl::SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) {
    m_impl->SetFont(request, metrics, face);
}
void BasicContentBufferImpl::AddGlyphs(const PositionedGlyphSpan& glyphs) { m_impl->AddGlyphs(glyphs); }
void BasicContentBufferImpl::OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) {
    m_impl->OnBoundingBox(x, y, width, height, kind);
}
void BasicContentBufferImpl::OnImage(const ImageDescription& image) { m_impl->OnImage(image); }
void BasicContentBufferImpl::SetMarker(Int32 marker) { m_impl->SetMarker(marker); }
void BasicContentBufferImpl::AddBasicElements(ElementSpan els) { ReplayBasicElements(*this, els); }

// Worked out by a full replay on each call and not cached, so it follows every later edit, at a
// cost that grows with the recording.
LayoutRect BasicContentBufferImpl::GetBoundingBox() {
    BBoxFindingStream finder;
    SendTo(finder);
    return finder.BoundingBox();
}

void BasicContentBufferImpl::SendTo(iBasicContentHandler& handler) { handler.AddBasicElements(Elements()); }

void BasicContentBufferImpl::Translate(Int32 dx, Int32 dy) {
    ElementVector& records = m_impl->SavedStream(false);
    // Both the head and its coordinate pair must be there, and the head must be a move; otherwise
    // the sums below would alter some other element.
    if (records.size() < 2 || records[0].m_op_and_int.m_element_type != eMoveRelative) {
        KZR_LAYOUT_ASSERT_FAIL("m_impl->SavedStream()[0].m_op_and_int.m_element_type == eMoveRelative");
    }
    // With an opening move of (0, 0) and a line of (10, 0), a dx of 5 changes only the move, and
    // the line now ends at x = 15.
    records[1].m_pair.lo = Held(Int64{records[1].m_pair.lo} + dx);
    records[1].m_pair.hi = Held(Int64{records[1].m_pair.hi} + dy);
}

// Negating every step mirrors the drawing about the origin, so callers first bring their axis
// there. Pass exactly one flag as true: the arc flags are swapped once, which suits one mirroring,
// while two would cancel out.
void BasicContentBufferImpl::MirrorFields(bool mirror_x, bool mirror_y) {
    TransformElement(m_impl->SavedStream(false), [&](uStreamContent* el, UInt32) {
        const UInt32 type = el->m_op_and_int.m_element_type;
        auto negate = [&](uStreamContent& r) {
            if (mirror_x) r.m_pair.lo = Negated(r.m_pair.lo);
            if (mirror_y) r.m_pair.hi = Negated(r.m_pair.hi);
        };
        switch (type) {
            case eMoveRelative:
            case eLineRelative:
            case eBoundingBox: negate(el[1]); break;
            case eCurveRelative:
                negate(el[1]);
                negate(el[2]);
                negate(el[3]);
                break;
            case eQuadRelative:
                negate(el[1]);
                negate(el[2]);
                break;
            case eArcRelative:
                negate(el[2]);
                el->m_op_and_int.m_int = MirroredArcFlags(el->m_op_and_int.m_int);
                break;
            default:
                // Fields el[1] to el[3] are touched only when m_int is at least 4; other gradients
                // stay as recorded.
                if (IsGradient(type) && el->m_op_and_int.m_int >= 4) {
                    if (el[3].m_pair.lo == kPointGradient) {
                        negate(el[1]);
                        negate(el[2]);
                        break;
                    }
                    // A box: mirrored about its centre's image.
                    for (bool y : {false, true}) {
                        if (!(y ? mirror_y : mirror_x)) continue;
                        Int32& start = Coordinate(el[1], y);
                        const Int32 half = Coordinate(el[2], y) / 2;
                        // The box keeps its positive size, so its start must move to the far side.
                        // Start 10 and length 20 have their centre at 20; it goes to -20 and the
                        // new start is -30, covering -30 to -10.
                        start = Held(-(Int64{start} + half) - half);
                    }
                }
                break;
        }
    });
}

void BasicContentBufferImpl::FlipVertical(Int32 axis) {
    // The three steps give y' = 2 * axis - y. With axis 100, y = 130 becomes 30, then -30, then
    // 70.
    Translate(0, Negated(axis));
    MirrorFields(false, true);
    Translate(0, axis);
}

void BasicContentBufferImpl::FlipHorizontal(Int32 axis) {
    Translate(Negated(axis), 0);
    MirrorFields(true, false);
    Translate(axis, 0);
}

// Each step is rounded by itself: two steps of 3 at factor 0.5 become 2 and 2, where rounding
// their end point 6 would give 3. The flags leave the other axis untouched.
void BasicContentBufferImpl::ScaleFields(double sx, double sy, bool scale_x, bool scale_y) {
    TransformElement(m_impl->SavedStream(false), [&](uStreamContent* el, UInt32) {
        const UInt32 type = el->m_op_and_int.m_element_type;
        auto scale = [&](uStreamContent& r) {
            if (scale_x) r.m_pair.lo = Round(r.m_pair.lo * sx);
            if (scale_y) r.m_pair.hi = Round(r.m_pair.hi * sy);
        };
        switch (type) {
            case eMoveRelative:
            case eLineRelative:
            case eBoundingBox: scale(el[1]); break;
            case eCurveRelative:
                scale(el[1]);
                scale(el[2]);
                scale(el[3]);
                break;
            case eQuadRelative:
                scale(el[1]);
                scale(el[2]);
                break;
            case eArcRelative: scale(el[2]); break;
            default:
                if (IsGradient(type) && el->m_op_and_int.m_int >= 4) {
                    if (el[3].m_pair.lo == kPointGradient) {
                        scale(el[1]);
                        scale(el[2]);
                        break;
                    }
                    // A box: scaled about its centre.
                    for (bool y : {false, true}) {
                        if (!(y ? scale_y : scale_x)) continue;
                        const double factor = y ? sy : sx;
                        Int32& start = Coordinate(el[1], y);
                        Int32& length = Coordinate(el[2], y);
                        const Int32 scaled = ScaledLength(length, factor);
                        // Start is computed from the old length, so length may be replaced only
                        // afterwards. Start 10, length 20 and factor 2 put the centre at 40 and
                        // the new length at 40, so the box starts at 20.
                        start = Held(Int64{Round((Int64{start} + length / 2) * factor)} - scaled / 2);
                        length = scaled;
                    }
                }
                break;
        }
    });
}

void BasicContentBufferImpl::ScaleVertical(Int32 axis, double factor) {
    // Points on the line y = axis stay put: with axis 100 and factor 2, y = 130 becomes 160.
    Translate(0, Negated(axis));
    ScaleFields(1.0, factor, false, true);
    Translate(0, axis);
}

void BasicContentBufferImpl::ScaleHorizontal(Int32 axis, double factor) {
    Translate(Negated(axis), 0);
    ScaleFields(factor, 1.0, true, false);
    Translate(axis, 0);
}

void BasicContentBufferImpl::ScaleUniform(Int32 ox, Int32 oy, double factor) { Scale(ox, oy, factor, factor); }

void BasicContentBufferImpl::Scale(Int32 ox, Int32 oy, double sx, double sy) {
    // Makes (ox, oy) the origin, the one point that scaling leaves in place.
    Translate(Negated(ox), Negated(oy));
    ScaleFields(sx, sy, true, true);
    Translate(ox, oy);
}

void BasicContentBufferImpl::TransformAbout(Int32 cx, Int32 cy, const Common::Matrix2D& m) {
    // The direction in which the matrix turns the x axis, in radians; it is added to each arc's
    // own angle below.
    const double angle = std::atan2(m.b, m.a);
    // A negative determinant means the matrix reverses orientation, so arcs must sweep the other
    // way.
    const bool mirrored = m.a * m.d - m.b * m.c < 0;
    Common::Matrix2D scale, stretch, rotation, translation;
    m.Decompose(scale, stretch, rotation, translation);
    double sx = 1.0, sy = 1.0;
    // Sending (1, 1) through the scale part reads out its two factors, needed for gradient sizes,
    // which have no position to map.
    scale.Mult(sx, sy);
    // Only the 2 x 2 part acts on the points.
    const Common::Matrix2D linear(m.a, m.b, m.c, m.d, 0.0, 0.0);
    ElementVector& records = m_impl->SavedStream(false);

    // First pass: every point to its transformed absolute position.
    Translate(Negated(cx), Negated(cy));
    // The current point of the old recording, measured from the centre. It sums the unrounded
    // original steps, so each stored point is rounded once and errors do not build up along the
    // path.
    Point p{0.0, 0.0};
    TransformElement(records, [&](uStreamContent* el, UInt32) {
        const UInt32 type = el->m_op_and_int.m_element_type;
        auto at = [&](const uStreamContent& r) { return Mapped(linear, p.x + r.m_pair.lo, p.y + r.m_pair.hi); };
        auto advance = [&](const uStreamContent& r) {
            p.x += r.m_pair.lo;
            p.y += r.m_pair.hi;
        };
        switch (type) {
            case eMoveRelative:
            case eLineRelative:
                // Advance must read the old step before Store overwrites it with the absolute
                // point.
                advance(el[1]);
                Store(el[1], Mapped(linear, p.x, p.y));
                break;
            case eCurveRelative: {
                // Control points are relative to the start of the curve, so both are mapped before
                // p advances to its end.
                const RoundedPoint c1 = at(el[1]), c2 = at(el[2]);
                Store(el[1], c1);
                Store(el[2], c2);
                advance(el[3]);
                Store(el[3], Mapped(linear, p.x, p.y));
                break;
            }
            case eQuadRelative:
                Store(el[1], at(el[1]));
                advance(el[2]);
                Store(el[2], Mapped(linear, p.x, p.y));
                break;
            case eArcRelative:
                advance(el[2]);
                Store(el[2], Mapped(linear, p.x, p.y));
                el[3].m_double += angle;
                if (mirrored) el->m_op_and_int.m_int = MirroredArcFlags(el->m_op_and_int.m_int);
                break;
            case eBoundingBox: Store(el[1], at(el[1])); break;
            default:
                if (IsGradient(type) && el->m_op_and_int.m_int >= 4) {
                    if (el[3].m_pair.lo == kPointGradient) {
                        Store(el[1], at(el[1]));
                        el[2].m_pair.lo = Round(el[2].m_pair.lo * sx);
                        el[2].m_pair.hi = Round(el[2].m_pair.hi * sy);
                        break;
                    }
                    const Int32 w = el[2].m_pair.lo, h = el[2].m_pair.hi;
                    // A box holds only a start and a size and cannot turn, so its centre is mapped
                    // and the scaled box laid around it. A 20 by 10 box at (0, 0) under a quarter
                    // turn with b = 1 and c = -1 has its centre go from (10, 5) to (-5, 10); with
                    // its size unchanged it starts at (-15, 5).
                    const RoundedPoint centre =
                        Mapped(linear, p.x + el[1].m_pair.lo + w / 2, p.y + el[1].m_pair.hi + h / 2);
                    const Int32 nw = ScaledLength(w, sx), nh = ScaledLength(h, sy);
                    el[1].m_pair.lo = Held(Int64{centre.x} - nw / 2);
                    el[1].m_pair.hi = Held(Int64{centre.y} - nh / 2);
                    el[2].m_pair.lo = nw;
                    el[2].m_pair.hi = nh;
                }
                break;
        }
    });
    Translate(cx, cy);

    // Second pass: back to relative steps between the stored points.
    Translate(Negated(cx), Negated(cy));
    // The previous stored point, already rounded. Differences between rounded points add up to
    // exactly those points: stored (0, 10) and (0, 20) become two steps of (0, 10).
    RoundedPoint q{0, 0};
    TransformElement(records, [&](uStreamContent* el, UInt32) {
        const UInt32 type = el->m_op_and_int.m_element_type;
        auto relative = [&](uStreamContent& r) {
            r.m_pair.lo = Held(Int64{r.m_pair.lo} - q.x);
            r.m_pair.hi = Held(Int64{r.m_pair.hi} - q.y);
        };
        auto step = [&](uStreamContent& end) {
            // The absolute point is saved before relative() overwrites it, since the next element
            // is measured from it.
            const RoundedPoint stored{end.m_pair.lo, end.m_pair.hi};
            relative(end);
            q = stored;
        };
        switch (type) {
            case eMoveRelative:
            case eLineRelative: step(el[1]); break;
            case eArcRelative: step(el[2]); break;
            case eCurveRelative:
                // Both control points are taken relative to the curve's start, so they come before
                // step() moves q to its end.
                relative(el[1]);
                relative(el[2]);
                step(el[3]);
                break;
            case eQuadRelative:
                relative(el[1]);
                step(el[2]);
                break;
            case eBoundingBox: relative(el[1]); break;
            default:
                // Only el[1] holds an absolute point after the first pass; el[2] was scaled as a
                // size, and subtracting q would spoil it.
                if (IsGradient(type) && el->m_op_and_int.m_int >= 4) relative(el[1]);
                break;
        }
    });
    Translate(cx, cy);
}

void BasicContentBufferImpl::Rotate(Int32 cx, Int32 cy, double angle) { RotateAround(cx, cy, angle); }

void BasicContentBufferImpl::RotateAround(Int32 cx, Int32 cy, double angle) {
    // The rotation matrix of -angle: a = cos, b = sin, c = -sin, d = cos.
    const double c = std::cos(-angle), s = std::sin(-angle);
    // With an angle of pi / 2 the matrix is a = 0, b = -1, c = 1, d = 0, so (10, 0) relative to
    // the centre goes to (0, -10).
    TransformAbout(cx, cy, Common::Matrix2D(c, s, -s, c, 0.0, 0.0));
}

void BasicContentBufferImpl::Transform(const Common::Matrix2D& matrix) {
    TransformAbout(0, 0, matrix);
    // The offset comes last because TransformAbout leaves it out, and it must not be scaled or
    // turned: doubling with h = 5 takes x = 10 to 25.
    Translate(Round(matrix.h), Round(matrix.v));
}

}  // namespace kzr::Layout
