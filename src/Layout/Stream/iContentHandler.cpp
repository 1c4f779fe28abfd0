#include "Layout/Stream/iContentHandler.h"

#include "Layout/Stream/ContentDispatch.h"

namespace kzr::Layout {

void iPathContentHandler::Rect(Int32 x, Int32 y, Int32 width, Int32 height) {
    MoveTo(x, y);
    LineTo(width, 0);
    LineTo(0, height);
    LineTo(-width, 0);
    LineTo(0, -height);
    ClosePath();
    MoveTo(-x, -y);
}

void iPathContentHandler::AddPathElements(ElementSpan els) { ReplayPathElements(*this, els); }

void iBasicContentHandler::AddBasicElements(ElementSpan els) { ReplayBasicElements(*this, els); }

void iContentHandler::AddElements(ElementSpan els) { ReplayElements(*this, els); }

void iContentHandler::Flush() {}

}  // namespace kzr::Layout
