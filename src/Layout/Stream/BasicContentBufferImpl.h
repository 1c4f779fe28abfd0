#pragma once
// kzr::Layout::BasicContentBufferImpl, reached through iBasicContentBuffer:
// a small drawing recorded once and used many times (a path outline, a
// symbol, the shape of a floating box). It takes the operations of the
// basic subset and records them; afterwards it measures, moves, mirrors,
// scales, rotates or transforms its content in place and replays it into
// any handler.
//
// The first element of the recording is always a move (MoveTo(0, 0) when
// the buffer is made or cleared): since every later element is relative,
// this one move places the whole drawing. The transforms work on the
// recorded elements in place and never allocate: moves, lines, curves,
// quads, arc end points, bounding-box corners and gradient geometry change;
// rectangles, images and every other element stay as they are. Points
// computed in floating point are rounded to the nearest unit (ties to even)
// and held inside the 32-bit range.
//
// (kzr::Layout::BasicContentBuffer is the appearance comparison's word
// recording in Common, which the annotation code below this module uses.)
#include <memory>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

class ContentBufferSink;

class iBasicContentBuffer : public iBasicContentHandler {
public:
    // The box the content marks, as the bounding-box finder measures it
    // (markers of kind 8 do not count).
    virtual LayoutRect GetBoundingBox() = 0;
    virtual void Translate(Int32 dx, Int32 dy) = 0;
    // Mirror about the line y = axis (x = axis).
    virtual void FlipVertical(Int32 axis) = 0;
    virtual void FlipHorizontal(Int32 axis) = 0;
    // About (cx, cy) by angle radians.
    virtual void Rotate(Int32 cx, Int32 cy, double angle) = 0;
    // Replays the content (its basic subset) into the handler.
    virtual void SendTo(iBasicContentHandler& handler) = 0;
    // Scale y (x) about the line y = axis (x = axis).
    virtual void ScaleVertical(Int32 axis, double factor) = 0;
    virtual void ScaleHorizontal(Int32 axis, double factor) = 0;
    // Scale about the point (ox, oy).
    virtual void ScaleUniform(Int32 ox, Int32 oy, double factor) = 0;
    virtual void Scale(Int32 ox, Int32 oy, double sx, double sy) = 0;
    // Applies the matrix (h, v in layout units) about the origin.
    virtual void Transform(const Common::Matrix2D& matrix) = 0;
};

class BasicContentBufferImpl : public iBasicContentBuffer {
public:
    BasicContentBufferImpl();
    BasicContentBufferImpl(const BasicContentBufferImpl&) = delete;
    BasicContentBufferImpl& operator=(const BasicContentBufferImpl&) = delete;
    ~BasicContentBufferImpl() override;

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const CurveSegment& curve) override;
    void QuadTo(const QuadSegment& quad) override;
    void ArcTo(const ArcSegment& arc) override;
    void Rect(Int32 x, Int32 y, Int32 width, Int32 height) override;
    void ClosePath() override;
    // Recorded element by element (the replay loop on this buffer).
    void AddPathElements(ElementSpan els) override;

    void SetLineWidth(Int32 width) override;
    void SetStrokeGradient(const GradientFill& gradient) override;
    void SetStrokeColor(UInt32 color) override;
    void SetFillColor(UInt32 color) override;
    void SetFillGradient(const GradientFill& gradient) override;
    void SetLineStartCap(Int32 cap) override;
    void SetLineEndCap(Int32 cap) override;
    void SetLineJoin(Int32 join) override;
    void SetMiterLimit(double limit) override;
    void SetDash(const Int32* lengths, UInt32 count) override;
    void SetFillRule(Int32 rule) override;
    void SetBlendMode(Int32 mode) override;

    void Signal(const StringRef& text) override;
    void BeginTag(const StringRef& tag) override;
    void EndTag(const StringRef& tag) override;
    void SetTextState(const TextState& state) override;
    void SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) override;
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override;
    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override;
    void OnImage(const ImageDescription& image) override;
    void SetMarker(Int32 marker) override;
    void AddBasicElements(ElementSpan els) override;

    LayoutRect GetBoundingBox() override;
    void Translate(Int32 dx, Int32 dy) override;
    void FlipVertical(Int32 axis) override;
    void FlipHorizontal(Int32 axis) override;
    void Rotate(Int32 cx, Int32 cy, double angle) override;
    void SendTo(iBasicContentHandler& handler) override;
    void ScaleVertical(Int32 axis, double factor) override;
    void ScaleHorizontal(Int32 axis, double factor) override;
    void ScaleUniform(Int32 ox, Int32 oy, double factor) override;
    void Scale(Int32 ox, Int32 oy, double sx, double sy) override;
    void Transform(const Common::Matrix2D& matrix) override;

    // The same as Rotate.
    void RotateAround(Int32 cx, Int32 cy, double angle);
    // Back to the single first move.
    void Clear();

    // The recording; valid until the next operation.
    ElementSpan Elements() const noexcept;
    // The record count right after the last drawing element (0: none).
    UInt32 DrawnLength() const noexcept { return m_drawn_length; }

private:
    void Drawn() noexcept;
    // Rotation and matrix in two passes: to absolute transformed points,
    // then back to relative ones, so rounding never adds up along a path.
    void TransformAbout(Int32 cx, Int32 cy, const Common::Matrix2D& m);
    // Multiplies the x (y) fields by sx (sy), gradient boxes about their
    // centres.
    void ScaleFields(double sx, double sy, bool scale_x, bool scale_y);
    void MirrorFields(bool mirror_x, bool mirror_y);

    std::unique_ptr<ContentBufferSink> m_impl;
    UInt32 m_drawn_length = 0;
};

}  // namespace kzr::Layout
