#pragma once
// The content handler: one virtual operation per drawing or structure event.
// Producers of layout output (borders, boxes, the line builder) call it;
// output handlers, measurers and recorders implement it. Lengths are int32
// layout units (1/40 pt) relative to the pen, y grows downward, colours are
// 0xAARRGGBB. The levels keep their operations in this order; implementers
// declare them in the same order.
#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

class GradientFill;
struct ImageDescription;

// Paths only.
class iPathContentHandler {
public:
    virtual ~iPathContentHandler() = default;

    virtual void MoveTo(Int32 dx, Int32 dy) = 0;
    virtual void LineTo(Int32 dx, Int32 dy) = 0;
    virtual void ArcTo(const ArcSegment& arc) = 0;
    // A closed rectangle at (x, y) from the pen; the pen stays where it was.
    virtual void Rect(Int32 x, Int32 y, Int32 width, Int32 height);
    virtual void ClosePath() = 0;
};

// Drawing state.
class iDrawingContentHandler : public iPathContentHandler {
public:
    virtual void SetLineWidth(Int32 width) = 0;
    virtual void SetStrokeGradient(const GradientFill& gradient) = 0;
    // Colour 0 strokes (fills) nothing.
    virtual void SetStrokeColor(UInt32 color) = 0;
    virtual void SetFillColor(UInt32 color) = 0;
    virtual void SetFillGradient(const GradientFill& gradient) = 0;
    // Caps: 1 round, 2 butt, 3 square; joins: 1 round, 2 miter, 3 bevel.
    virtual void SetLineStartCap(Int32 cap) = 0;
    virtual void SetLineEndCap(Int32 cap) = 0;
    virtual void SetLineJoin(Int32 join) = 0;
    // Alternating dash and gap lengths, starting with a dash; count 0 is a
    // solid line.
    virtual void SetDash(const Int32* lengths, UInt32 count) = 0;
};

// The basic drawing and text subset.
class iBasicContentHandler : public iDrawingContentHandler {
public:
    // Reports the area (x, y from the pen) of the given kind; kind 1 marks
    // the area of a floating obstruction.
    virtual void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) = 0;
    virtual void OnImage(const ImageDescription& image) = 0;
};

// Pages, clips, transformations and layers.
class iContentHandler : public iBasicContentHandler {
public:
    // Push and pop pair up by name and nest; the path is in record form.
    virtual void PushClip(const StringRef& name, ElementSpan path) = 0;
    virtual void PopClip(const StringRef& name) = 0;
    virtual void PushTransform(const StringRef& name, const Common::Matrix2D& matrix) = 0;
    virtual void PopTransform(const StringRef& name) = 0;
    // A layer of content at a depth; relative adds to the enclosing depth.
    virtual void PushOffset(bool relative, double depth) = 0;
    virtual void PopOffset(bool relative, double depth) = 0;
};

}  // namespace kzr::Layout
