#pragma once
// Replaying a recorded element stream into a content handler: one call per
// element, arguments built on the stack, strings and spans pointing into
// the stream. Each level has its dispatcher; a lower level steps over the
// elements it does not understand.
//
// A damaged stream is refused with LayoutAssertException before anything
// past it is read: a type code outside the table, an element of zero
// records, an element running past the span, and inner lengths that do not
// fit the element's record count. Exceptions of the handler pass through
// unchanged; the elements after the failing one are not dispatched.
#include "Common/Types.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

class iPathContentHandler;
class iDrawingContentHandler;
class iBasicContentHandler;
class iContentHandler;

// Call the operation the element at the header stands for and return its
// record count. The caller makes sure the element's records are present
// (the replay loops below check it against the span).
UInt32 DispatchPathElement(iPathContentHandler& handler, const uStreamContent* element);
UInt32 DispatchBasicElement(iBasicContentHandler& handler, const uStreamContent* element);
UInt32 DispatchElement(iContentHandler& handler, const uStreamContent* element);

// The drawing-state setter of the sub-kind with its value record; sub-kind
// 6 and unknown sub-kinds call nothing.
void DispatchDrawingState(iDrawingContentHandler& handler, Int32 kind, const uStreamContent& value);
// Decodes the gradient element and calls SetFillGradient or
// SetStrokeGradient, by the element's type.
void DispatchGradient(iDrawingContentHandler& handler, const uStreamContent* element);

// The replay loops of the three levels (what AddPathElements,
// AddBasicElements and AddElements do unless a handler overrides them).
void ReplayPathElements(iPathContentHandler& handler, ElementSpan els);
void ReplayBasicElements(iBasicContentHandler& handler, ElementSpan els);
void ReplayElements(iContentHandler& handler, ElementSpan els);

}  // namespace kzr::Layout
