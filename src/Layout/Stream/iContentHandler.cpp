#include "Layout/Stream/iContentHandler.h"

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

}  // namespace kzr::Layout
