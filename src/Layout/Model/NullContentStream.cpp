/*
 * Gives every handler a non-null default destination and implements forwarding that can be
 * redirected between any two operations. A forwarding method asks the virtual Target for a handler
 * at the moment of the call, so a subclass can switch destinations without touching the methods
 * here. Arguments go through unchanged, and no path, clip or transform state is kept on the way.
 * The only state the forwarding itself changes is the counter, which content operations raise and
 * engine markers leave alone. Target's answer is dereferenced without a check, so an override must
 * never return null.
 */
#include "Layout/Model/NullContentStream.h"

namespace kzr::Layout {

NullContentStream& SharedNullContentStream() noexcept {
    // Built on the first call, so a handler constructed during static initialization elsewhere
    // still gets a live object; C++ also makes this first construction thread-safe.
    static NullContentStream shared;
    return shared;
}

// Each operation counts itself and goes to the target the subclass names now.
#define KZR_PASS_THROUGH(call) \
    ++m_count;                 \
    Target()->call

// The macro expands to two statements, so it needs the braces of a full method body; under an
// unbraced if, only the increment would be conditional. The count rises before Target runs, so an
// override that reads ForwardedCount already sees the current operation included.
void PassThroughContentHandler::MoveTo(Int32 dx, Int32 dy) { KZR_PASS_THROUGH(MoveTo(dx, dy)); }
void PassThroughContentHandler::LineTo(Int32 dx, Int32 dy) { KZR_PASS_THROUGH(LineTo(dx, dy)); }
void PassThroughContentHandler::CurveTo(const CurveSegment& curve) { KZR_PASS_THROUGH(CurveTo(curve)); }
void PassThroughContentHandler::QuadTo(const QuadSegment& quad) { KZR_PASS_THROUGH(QuadTo(quad)); }
void PassThroughContentHandler::ArcTo(const ArcSegment& arc) { KZR_PASS_THROUGH(ArcTo(arc)); }
// Adds one to the count. Left to the interface's form, a rectangle would come through as a move,
// lines and a close, each counted separately, and the target would lose the chance to handle it
// whole.
void PassThroughContentHandler::Rect(Int32 x, Int32 y, Int32 width, Int32 height) { KZR_PASS_THROUGH(Rect(x, y, width, height)); }
void PassThroughContentHandler::ClosePath() { KZR_PASS_THROUGH(ClosePath()); }
void PassThroughContentHandler::SetLineWidth(Int32 width) { KZR_PASS_THROUGH(SetLineWidth(width)); }
void PassThroughContentHandler::SetStrokeGradient(const GradientFill& gradient) { KZR_PASS_THROUGH(SetStrokeGradient(gradient)); }
void PassThroughContentHandler::SetStrokeColor(UInt32 color) { KZR_PASS_THROUGH(SetStrokeColor(color)); }
void PassThroughContentHandler::SetFillColor(UInt32 color) { KZR_PASS_THROUGH(SetFillColor(color)); }
void PassThroughContentHandler::SetFillGradient(const GradientFill& gradient) { KZR_PASS_THROUGH(SetFillGradient(gradient)); }
void PassThroughContentHandler::SetLineStartCap(Int32 cap) { KZR_PASS_THROUGH(SetLineStartCap(cap)); }
void PassThroughContentHandler::SetLineEndCap(Int32 cap) { KZR_PASS_THROUGH(SetLineEndCap(cap)); }
void PassThroughContentHandler::SetLineJoin(Int32 join) { KZR_PASS_THROUGH(SetLineJoin(join)); }
void PassThroughContentHandler::SetMiterLimit(double limit) { KZR_PASS_THROUGH(SetMiterLimit(limit)); }
// Only the pointer is passed on, so the lengths must stay valid until the target returns.
void PassThroughContentHandler::SetDash(const Int32* lengths, UInt32 count) { KZR_PASS_THROUGH(SetDash(lengths, count)); }
void PassThroughContentHandler::SetFillRule(Int32 rule) { KZR_PASS_THROUGH(SetFillRule(rule)); }
void PassThroughContentHandler::SetBlendMode(Int32 mode) { KZR_PASS_THROUGH(SetBlendMode(mode)); }
void PassThroughContentHandler::Signal(const StringRef& text) { KZR_PASS_THROUGH(Signal(text)); }
void PassThroughContentHandler::BeginTag(const StringRef& tag) { KZR_PASS_THROUGH(BeginTag(tag)); }
void PassThroughContentHandler::EndTag(const StringRef& tag) { KZR_PASS_THROUGH(EndTag(tag)); }
void PassThroughContentHandler::SetTextState(const TextState& state) { KZR_PASS_THROUGH(SetTextState(state)); }
// The request is a non-const reference, so changes made by the target reach the caller's object.
void PassThroughContentHandler::SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) { KZR_PASS_THROUGH(SetFont(request, metrics, face)); }
void PassThroughContentHandler::AddGlyphs(const PositionedGlyphSpan& glyphs) { KZR_PASS_THROUGH(AddGlyphs(glyphs)); }
void PassThroughContentHandler::OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) { KZR_PASS_THROUGH(OnBoundingBox(x, y, width, height, kind)); }
void PassThroughContentHandler::OnImage(const ImageDescription& image) { KZR_PASS_THROUGH(OnImage(image)); }
void PassThroughContentHandler::SetMarker(Int32 marker) { KZR_PASS_THROUGH(SetMarker(marker)); }
void PassThroughContentHandler::BeginPage(Int32 width, Int32 height) { KZR_PASS_THROUGH(BeginPage(width, height)); }
void PassThroughContentHandler::EndPage() { KZR_PASS_THROUGH(EndPage()); }
void PassThroughContentHandler::BeginDocument() { KZR_PASS_THROUGH(BeginDocument()); }
void PassThroughContentHandler::EndDocument() { KZR_PASS_THROUGH(EndDocument()); }
void PassThroughContentHandler::Link(const LinkDescription& link) { KZR_PASS_THROUGH(Link(link)); }
void PassThroughContentHandler::SetClip(ElementSpan path) { KZR_PASS_THROUGH(SetClip(path)); }
// No stack is kept here: if Target changes between a push and its pop, the two reach different
// handlers and neither is balanced.
void PassThroughContentHandler::PushClip(const StringRef& name, ElementSpan path) { KZR_PASS_THROUGH(PushClip(name, path)); }
void PassThroughContentHandler::PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) { KZR_PASS_THROUGH(PushRegionClip(name, a, b, c, d)); }
void PassThroughContentHandler::PopClip(const StringRef& name) { KZR_PASS_THROUGH(PopClip(name)); }
void PassThroughContentHandler::PushTransform(const StringRef& name, const Common::Matrix2D& matrix) { KZR_PASS_THROUGH(PushTransform(name, matrix)); }
void PassThroughContentHandler::PopTransform(const StringRef& name) { KZR_PASS_THROUGH(PopTransform(name)); }
void PassThroughContentHandler::NamedSpan(const StringRef& name, const StringRef& text) { KZR_PASS_THROUGH(NamedSpan(name, text)); }
void PassThroughContentHandler::Comment(const StringRef& text) { KZR_PASS_THROUGH(Comment(text)); }
// Bypasses the macro to leave the count alone: MoveTo, MarkPosition, LineTo ends at 2, not 3.
// Equal counts before and after a stretch of work therefore mean no content was forwarded, though
// markers may have been.
void PassThroughContentHandler::MarkPosition(Int32 kind, const Int32 rect[4]) { Target()->MarkPosition(kind, rect); }
void PassThroughContentHandler::OnInternalData(const InternalStreamData& data) { Target()->OnInternalData(data); }
void PassThroughContentHandler::AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) { Target()->AddAttachedElements(inserter, els); }
void PassThroughContentHandler::AddReference(iContentNode* object, Int32 value) { Target()->AddReference(object, value); }
// Offsets count as content again, unlike the four markers above.
void PassThroughContentHandler::PushOffset(bool relative, double depth) { KZR_PASS_THROUGH(PushOffset(relative, depth)); }
void PassThroughContentHandler::PopOffset(bool relative, double depth) { KZR_PASS_THROUGH(PopOffset(relative, depth)); }
// Nothing is buffered at this level, so flushing is entirely the target's work.
void PassThroughContentHandler::Flush() { Target()->Flush(); }

#undef KZR_PASS_THROUGH

}  // namespace kzr::Layout
