#pragma once
// Small drawings made through the content-handler interface on behalf of
// other parts of the engine: the QR symbol of template images, the pen of
// the hidden-marks display and the area marker of comments. They work on
// any handler and keep no state.
#include "Common/Types.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

class iTextStyle;

// A QR symbol as the painter reads it: m_size modules per side, row by row,
// a non-zero byte a dark module. The modules are the caller's.
struct QrSymbol {
    UInt32 m_size = 0;
    const UInt8* m_modules = nullptr;

    bool IsDark(UInt32 x, UInt32 y) const noexcept { return m_modules[UInt64{y} * m_size + x] != 0; }
};

// Paints the symbol at the pen: a background square of size points, then
// one filled square per dark module inside a quiet zone of that many
// modules. Orientation 0 to 3 turns the symbol by quarter turns (other
// values: 0). The pen is left at the corner of the area inside the quiet
// zone; the fill colour ends as 0 (nothing). Sizes past the 32-bit layout
// range are held at its ends.
void DrawQrCode(iBasicContentHandler& handler, double size_points, const QrSymbol& symbol, UInt32 background,
                UInt32 foreground, Int32 orientation, Int32 quiet_zone);

// Sets the pen hidden marks are drawn with (black, round joins and caps, a
// line width of 0.035 x the style's font size) and returns that unit in
// points.
double SetHiddenMarkPen(iBasicContentHandler& handler, const iTextStyle& style);

// Marks the area of comment number `comment`: the signal "{{comment_bb}}"
// followed by the number in decimal, then a bounding box of kind 16.
void MarkCommentBox(iBasicContentHandler& handler, Int32 comment, const Int32 rect[4]);

}  // namespace kzr::Layout
