#pragma once
// The content handler: one virtual operation per drawing or structure event.
// Producers of layout output (borders, boxes, the line builder) call it;
// output handlers, measurers and recorders implement it. Lengths are int32
// layout units (1/40 pt) relative to the pen, y grows downward, colours are
// 0xAARRGGBB (alpha 0 paints nothing). The levels keep their operations in
// this order; implementers declare them in the same order.
//
// A consumer that only understands paths, or only the basic drawing and
// text subset, takes recorded content through its level's replay loop,
// which steps over the elements of the higher levels.
#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr {
class FontRequest;
namespace FT {
class FreeTypeFace;
}
// The face of the layout's font library that font elements carry.
using FT::FreeTypeFace;
}  // namespace kzr

namespace kzr::Layout {

class iContentNode;
class iFloatingContentInserter;

// Paths only.
class iPathContentHandler {
public:
    virtual ~iPathContentHandler() = default;

    virtual void MoveTo(Int32 dx, Int32 dy) = 0;
    virtual void LineTo(Int32 dx, Int32 dy) = 0;
    virtual void CurveTo(const CurveSegment& curve) = 0;
    virtual void QuadTo(const QuadSegment& quad) = 0;
    virtual void ArcTo(const ArcSegment& arc) = 0;
    // A closed rectangle at (x, y) from the pen; the pen stays where it was.
    virtual void Rect(Int32 x, Int32 y, Int32 width, Int32 height);
    virtual void ClosePath() = 0;
    // Replays the path elements (types 1 to 7) of a stream; the others are
    // stepped over.
    virtual void AddPathElements(ElementSpan els);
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
    virtual void SetMiterLimit(double limit) = 0;
    // Alternating dash and gap lengths, starting with a dash; count 0 is a
    // solid line.
    virtual void SetDash(const Int32* lengths, UInt32 count) = 0;
    // 1 non-zero winding, 2 even-odd.
    virtual void SetFillRule(Int32 rule) = 0;
    // Codes defined by the output handlers.
    virtual void SetBlendMode(Int32 mode) = 0;
};

// The basic drawing and text subset.
class iBasicContentHandler : public iDrawingContentHandler {
public:
    virtual void Signal(const StringRef& text) = 0;
    virtual void BeginTag(const StringRef& tag) = 0;
    virtual void EndTag(const StringRef& tag) = 0;
    virtual void SetTextState(const TextState& state) = 0;
    // metrics: three int32 font metrics in 1/40 pt (ascent and descent
    // first); face: the face of the layout's font library (borrowed).
    virtual void SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) = 0;
    virtual void AddGlyphs(const PositionedGlyphSpan& glyphs) = 0;
    // Reports the area (x, y from the pen) of the given kind; kind 1 marks
    // the area of a floating obstruction.
    virtual void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) = 0;
    virtual void OnImage(const ImageDescription& image) = 0;
    virtual void SetMarker(Int32 marker) = 0;
    // Replays the basic subset of a stream (element types 1 to 14, 17, 21,
    // 23, 24, 28, 29); the others are stepped over.
    virtual void AddBasicElements(ElementSpan els);
};

// Pages, links, clips, transformations, layers and the engine's markers.
class iContentHandler : public iBasicContentHandler {
public:
    virtual void BeginPage(Int32 width, Int32 height) = 0;
    virtual void EndPage() = 0;
    virtual void BeginDocument() = 0;
    virtual void EndDocument() = 0;
    virtual void Link(const LinkDescription& link) = 0;
    // The clip of a path in record form; an empty span removes the clip an
    // earlier SetClip set.
    virtual void SetClip(ElementSpan path) = 0;
    // Push and pop pair up by name and nest; the path is in record form.
    virtual void PushClip(const StringRef& name, ElementSpan path) = 0;
    // Clips to rectangles reported earlier by MarkPosition, by their kinds.
    virtual void PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) = 0;
    virtual void PopClip(const StringRef& name) = 0;
    virtual void PushTransform(const StringRef& name, const Common::Matrix2D& matrix) = 0;
    virtual void PopTransform(const StringRef& name) = 0;
    virtual void NamedSpan(const StringRef& name, const StringRef& text) = 0;
    // Replays every element of a stream; nested buffers must have been
    // resolved before.
    virtual void AddElements(ElementSpan els);
    virtual void Comment(const StringRef& text) = 0;
    virtual void MarkPosition(Int32 kind, const Int32 rect[4]) = 0;
    virtual void OnInternalData(const InternalStreamData& data) = 0;
    // A floating box or section inserting its recorded content.
    virtual void AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) = 0;
    virtual void AddReference(iContentNode* object, Int32 value) = 0;
    // A layer of content at a depth; relative adds to the enclosing depth.
    virtual void PushOffset(bool relative, double depth) = 0;
    virtual void PopOffset(bool relative, double depth) = 0;
    // Nothing by default; pass-through handlers hand it on.
    virtual void Flush();
};

}  // namespace kzr::Layout
