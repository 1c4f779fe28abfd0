#include "Layout/Model/NullContentStream.h"

namespace kzr::Layout {

NullContentStream& SharedNullContentStream() noexcept {
    static NullContentStream shared;
    return shared;
}

// Each operation counts itself and goes to the target the subclass names now.
#define KZR_PASS_THROUGH(call) \
    ++m_count;                 \
    Target()->call

void PassThroughContentHandler::MoveTo(Int32 dx, Int32 dy) { KZR_PASS_THROUGH(MoveTo(dx, dy)); }
void PassThroughContentHandler::LineTo(Int32 dx, Int32 dy) { KZR_PASS_THROUGH(LineTo(dx, dy)); }
void PassThroughContentHandler::ArcTo(const ArcSegment& arc) { KZR_PASS_THROUGH(ArcTo(arc)); }
void PassThroughContentHandler::Rect(Int32 x, Int32 y, Int32 width, Int32 height) {
    KZR_PASS_THROUGH(Rect(x, y, width, height));
}
void PassThroughContentHandler::ClosePath() { KZR_PASS_THROUGH(ClosePath()); }

void PassThroughContentHandler::SetLineWidth(Int32 width) { KZR_PASS_THROUGH(SetLineWidth(width)); }
void PassThroughContentHandler::SetStrokeGradient(const GradientFill& gradient) {
    KZR_PASS_THROUGH(SetStrokeGradient(gradient));
}
void PassThroughContentHandler::SetStrokeColor(UInt32 color) { KZR_PASS_THROUGH(SetStrokeColor(color)); }
void PassThroughContentHandler::SetFillColor(UInt32 color) { KZR_PASS_THROUGH(SetFillColor(color)); }
void PassThroughContentHandler::SetFillGradient(const GradientFill& gradient) {
    KZR_PASS_THROUGH(SetFillGradient(gradient));
}
void PassThroughContentHandler::SetLineStartCap(Int32 cap) { KZR_PASS_THROUGH(SetLineStartCap(cap)); }
void PassThroughContentHandler::SetLineEndCap(Int32 cap) { KZR_PASS_THROUGH(SetLineEndCap(cap)); }
void PassThroughContentHandler::SetLineJoin(Int32 join) { KZR_PASS_THROUGH(SetLineJoin(join)); }
void PassThroughContentHandler::SetDash(const Int32* lengths, UInt32 count) {
    KZR_PASS_THROUGH(SetDash(lengths, count));
}

void PassThroughContentHandler::OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) {
    KZR_PASS_THROUGH(OnBoundingBox(x, y, width, height, kind));
}
void PassThroughContentHandler::OnImage(const ImageDescription& image) { KZR_PASS_THROUGH(OnImage(image)); }

void PassThroughContentHandler::PushClip(const StringRef& name, ElementSpan path) {
    KZR_PASS_THROUGH(PushClip(name, path));
}
void PassThroughContentHandler::PopClip(const StringRef& name) { KZR_PASS_THROUGH(PopClip(name)); }
void PassThroughContentHandler::PushTransform(const StringRef& name, const Common::Matrix2D& matrix) {
    KZR_PASS_THROUGH(PushTransform(name, matrix));
}
void PassThroughContentHandler::PopTransform(const StringRef& name) { KZR_PASS_THROUGH(PopTransform(name)); }
void PassThroughContentHandler::PushOffset(bool relative, double depth) {
    KZR_PASS_THROUGH(PushOffset(relative, depth));
}
void PassThroughContentHandler::PopOffset(bool relative, double depth) {
    KZR_PASS_THROUGH(PopOffset(relative, depth));
}

#undef KZR_PASS_THROUGH

}  // namespace kzr::Layout
