#pragma once
// The comparison of the raster fallback's two renders: rows of w x h pixels
// of 4 bytes (blue, green, red, alpha) that differ at a pixel whose first
// three bytes differ. Every pixel within kOverlayMargin (in x and in y) of
// one that differs is copied from the first render into the overlay as red,
// green, blue with alpha 255; the other overlay pixels stay 0.
#include "Common/Types.h"
#include "Tesselink/RenderBuffer.h"

namespace kzr::tesselink {

constexpr Int64 kOverlayMargin = 2;

// The pixels copied into an overlay and their bounding box (inclusive;
// max_x and max_y are -1 when none was copied).
struct OverlayBox {
    UInt64 copied = 0;
    Int64 min_x = 0, min_y = 0, max_x = -1, max_y = -1;
};

// The overlay is all zero on entry and made (zero) on the first difference
// when it is smaller than a render; only the returned box is written, so
// ClearOverlayBox gives it back all zero.
OverlayBox CompareRenders(const UInt8* first, const UInt8* second, UInt32 w, UInt32 h, RenderBuffer& overlay);
// The same by the square around each differing pixel: the reference of
// CompareRenders.
OverlayBox CompareRendersBySquares(const UInt8* first, const UInt8* second, UInt32 w, UInt32 h,
                                   RenderBuffer& overlay);
void ClearOverlayBox(RenderBuffer& overlay, const OverlayBox& box, UInt32 w);

}  // namespace kzr::tesselink
