/*
 * Keeps the pen position while content passes to the next handler. MoveTo just stores its offset;
 * FlushPending sends the stored sum as one move and adds it to the pen. The other overrides here
 * flush before they forward, so content lands where the moves before it put the pen. Segments then
 * advance the pen by their end offset, while the remaining operations leave it. CurrentX and
 * CurrentY therefore lag behind the recorded moves until a flush.
 */
#include "Layout/Stream/PositionTrackingHandler.h"

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Stream/ContentDispatch.h"

namespace kzr::Layout {

namespace {

Int32 TrackingSum(Int32 a, Int32 b) noexcept { return SaturateToInt32(Int64{a} + Int64{b}); }

}  // namespace

void PositionTrackingHandler::MoveTo(Int32 dx, Int32 dy) {
    m_pending_dx = TrackingSum(m_pending_dx, dx);
    m_pending_dy = TrackingSum(m_pending_dy, dy);
    // Counted apart from the offsets, so that moves of 5 and -5 still go on as one MoveTo(0, 0).
    // The count stops at its maximum instead of overflowing.
    if (m_pending_moves < 0x7FFFFFFF) ++m_pending_moves;
}

void PositionTrackingHandler::FlushPending() {
    if (m_pending_moves == 0 && m_pending_dx == 0 && m_pending_dy == 0) return;
    m_pending_moves = 0;
    const Int32 dx = m_pending_dx;
    const Int32 dy = m_pending_dy;
    PassThroughContentHandler::MoveTo(dx, dy);
    // With the pen at 100, pending moves of 20 and 5 give one move of 25 and a pen at 125; the
    // offsets are then zeroed so that the next flush does not add them again.
    Advance(dx, dy);
    m_pending_dx = 0;
    m_pending_dy = 0;
}

void PositionTrackingHandler::Advance(Int32 dx, Int32 dy) noexcept {
    m_cur_x = TrackingSum(m_cur_x, dx);
    m_cur_y = TrackingSum(m_cur_y, dy);
}

// Since the move count is kept, a flush after this can still hand on a zero move.
void PositionTrackingHandler::ClearPosition() noexcept {
    m_cur_x = m_cur_y = 0;
    m_pending_dx = m_pending_dy = 0;
}

// Segment offsets are relative to the pen, so the pending move has to reach the target first or
// the line would start from the old position.
void PositionTrackingHandler::LineTo(Int32 dx, Int32 dy) {
    FlushPending();
    PassThroughContentHandler::LineTo(dx, dy);
    Advance(dx, dy);
}

void PositionTrackingHandler::CurveTo(const CurveSegment& curve) {
    FlushPending();
    PassThroughContentHandler::CurveTo(curve);
    // The third point is the curve's end, as an offset from where the curve began; the control
    // points do not move the pen.
    Advance(curve.m_x3, curve.m_y3);
}

void PositionTrackingHandler::QuadTo(const QuadSegment& quad) {
    FlushPending();
    PassThroughContentHandler::QuadTo(quad);
    Advance(quad.m_x2, quad.m_y2);
}

void PositionTrackingHandler::ArcTo(const ArcSegment& arc) {
    FlushPending();
    PassThroughContentHandler::ArcTo(arc);
    Advance(arc.m_dx, arc.m_dy);
}

// Handed on after the pending move; the pen stays.
#define KZR_TRACKED_FORWARD(call)    \
    FlushPending();                  \
    PassThroughContentHandler::call;

// The macro expands to two statements, so it has to stand in a braced body; under an unbraced if,
// the forward would run regardless.
void PositionTrackingHandler::Rect(Int32 x, Int32 y, Int32 width, Int32 height) {
    KZR_TRACKED_FORWARD(Rect(x, y, width, height))
}
void PositionTrackingHandler::ClosePath() { KZR_TRACKED_FORWARD(ClosePath()) }
void PositionTrackingHandler::SetStrokeGradient(const GradientFill& gradient) {
    KZR_TRACKED_FORWARD(SetStrokeGradient(gradient))
}
void PositionTrackingHandler::SetFillGradient(const GradientFill& gradient) {
    KZR_TRACKED_FORWARD(SetFillGradient(gradient))
}
void PositionTrackingHandler::Signal(const StringRef& text) { KZR_TRACKED_FORWARD(Signal(text)) }
void PositionTrackingHandler::AddGlyphs(const PositionedGlyphSpan& glyphs) { KZR_TRACKED_FORWARD(AddGlyphs(glyphs)) }
void PositionTrackingHandler::OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) {
    KZR_TRACKED_FORWARD(OnBoundingBox(x, y, width, height, kind))
}
void PositionTrackingHandler::OnImage(const ImageDescription& image) { KZR_TRACKED_FORWARD(OnImage(image)) }
void PositionTrackingHandler::SetMarker(Int32 marker) { KZR_TRACKED_FORWARD(SetMarker(marker)) }
// A move left pending goes out before the page ends. The pen is not reset, so tracking continues
// from the same position.
void PositionTrackingHandler::EndPage() { KZR_TRACKED_FORWARD(EndPage()) }
void PositionTrackingHandler::Link(const LinkDescription& link) { KZR_TRACKED_FORWARD(Link(link)) }
void PositionTrackingHandler::SetClip(ElementSpan path) { KZR_TRACKED_FORWARD(SetClip(path)) }
void PositionTrackingHandler::PushClip(const StringRef& name, ElementSpan path) {
    KZR_TRACKED_FORWARD(PushClip(name, path))
}
void PositionTrackingHandler::PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) {
    KZR_TRACKED_FORWARD(PushRegionClip(name, a, b, c, d))
}
void PositionTrackingHandler::PopClip(const StringRef& name) { KZR_TRACKED_FORWARD(PopClip(name)) }
// The flush keeps a move recorded before the matrix from being handed on after it.
void PositionTrackingHandler::PushTransform(const StringRef& name, const Common::Matrix2D& matrix) {
    KZR_TRACKED_FORWARD(PushTransform(name, matrix))
}
void PositionTrackingHandler::Comment(const StringRef& text) { KZR_TRACKED_FORWARD(Comment(text)) }
void PositionTrackingHandler::MarkPosition(Int32 kind, const Int32 rect[4]) {
    KZR_TRACKED_FORWARD(MarkPosition(kind, rect))
}
void PositionTrackingHandler::OnInternalData(const InternalStreamData& data) {
    KZR_TRACKED_FORWARD(OnInternalData(data))
}

#undef KZR_TRACKED_FORWARD

void PositionTrackingHandler::AddElements(ElementSpan els) {
    // The replay calls this handler's own virtual methods, so the pen follows each element and a
    // derived class's overrides take part. The flush after it hands on moves at the end of the
    // span that no later operation would have sent.
    ReplayElements(*this, els);
    FlushPending();
}

void PositionTrackingHandler::MarkFloatBox(Int32 x, Int32 y, Int32 width, Int32 height) {
    // The kinds a floating box stands for, then those of the text beside it.
    static constexpr Int32 kBoxKinds[] = {2, 16, 5, 3, 4, 7};
    static constexpr Int32 kClearedKinds[] = {11, 12, 13, 14, 9, 10};
    const Int32 box[4] = {x, y, width, height};
    const Int32 empty[4] = {0, 0, 0, 0};
    // The first mark flushes any pending move, so the whole set is placed from the same pen. The
    // two lists share no kind, so the clearing pass does not wipe a box just published.
    for (Int32 kind : kBoxKinds) MarkPosition(kind, box);
    for (Int32 kind : kClearedKinds) MarkPosition(kind, empty);
}

}  // namespace kzr::Layout
