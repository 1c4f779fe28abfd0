#include "Layout/Stream/iContentHandler.h"

#include "Layout/Stream/ContentDispatch.h"

namespace kzr::Layout {

namespace {

// Two's complement negation: the most negative value is its own negation,
// so the steps of a rectangle still add up to nothing.
Int32 Negative(Int32 v) noexcept { return static_cast<Int32>(0u - static_cast<UInt32>(v)); }

}  // namespace

void iPathContentHandler::Rect(Int32 x, Int32 y, Int32 width, Int32 height) {
    MoveTo(x, y);
    LineTo(width, 0);
    LineTo(0, height);
    LineTo(Negative(width), 0);
    LineTo(0, Negative(height));
    ClosePath();
    MoveTo(Negative(x), Negative(y));
}

void iPathContentHandler::AddPathElements(ElementSpan els) { ReplayPathElements(*this, els); }

void iBasicContentHandler::AddBasicElements(ElementSpan els) { ReplayBasicElements(*this, els); }

void iContentHandler::AddElements(ElementSpan els) { ReplayElements(*this, els); }

void iContentHandler::Flush() {}

}  // namespace kzr::Layout
