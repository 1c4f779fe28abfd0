/*
 * Draws a QR symbol, the pen for hidden marks and a comment's area marker purely through calls on
 * the handler passed in. Sizes in points become layout units at 40 to the point, and ToUnits and
 * Clamp keep the results inside 32 bits before the handler gets them.
 */
#include "Layout/Stream/ContentDrawing.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// Rounds to the nearest layout unit, ties to even, held inside int32 (a NaN
// gives 0): sizes come from templates and may be anything.
Int32 ToUnits(double value) {
    if (!(value == value)) return 0;
    const double rounded = std::nearbyint(value);
    // The limits are tested before the cast, because converting a double outside the range of
    // int32 is undefined behaviour.
    if (rounded >= 2147483647.0) return std::numeric_limits<Int32>::max();
    if (rounded <= -2147483648.0) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(rounded);
}

Int32 Clamp(Int64 value) {
    if (value > std::numeric_limits<Int32>::max()) return std::numeric_limits<Int32>::max();
    if (value < std::numeric_limits<Int32>::min()) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(value);
}

constexpr Int32 kCommentBoxKind = 16;

}  // namespace

void DrawQrCode(iBasicContentHandler& handler, double size_points, const QrSymbol& symbol, UInt32 background,
                UInt32 foreground, Int32 orientation, Int32 quiet_zone) {
    const Int32 side = ToUnits(size_points * 40.0);
    handler.SetFillColor(background);
    handler.SetLineWidth(0);
    handler.SetStrokeColor(0);
    handler.Rect(0, 0, side, side);

    const UInt32 n = symbol.m_modules ? symbol.m_size : 0;
    const double modules_across = double(n) + 2.0 * double(quiet_zone);
    // For 58 points, 21 modules and a quiet zone of 4, the square is 29 modules across: a module
    // is 80 units and the inset 320.
    const Int32 module = ToUnits(size_points / modules_across * 40.0);
    const Int32 inset = Clamp(Int64{quiet_zone} * module);
    handler.MoveTo(inset, inset);
    handler.SetFillColor(foreground);
    if (orientation < 0 || orientation > 3) orientation = 0;
    for (UInt32 y = 0; y < n; ++y) {
        for (UInt32 x = 0; x < n; ++x) {
            UInt32 mx = x, my = y;
            // Maps the drawn cell to the module it shows. With n of 21, cell (0, 0) shows module
            // (20, 0) for orientation 1, (20, 20) for 2 and (0, 20) for 3.
            switch (orientation) {
                case 1: mx = n - 1 - y, my = x; break;
                case 2: mx = n - 1 - x, my = n - 1 - y; break;
                case 3: mx = y, my = n - 1 - x; break;
                default: break;
            }
            if (symbol.IsDark(mx, my)) {
                handler.Rect(Clamp(Int64{x} * module), Clamp(Int64{y} * module), module, module);
            }
        }
    }
    handler.SetFillColor(0);
}

double SetHiddenMarkPen(iBasicContentHandler& handler, const iTextStyle& style) {
    const double unit = 0.035 * style.GetFontSize();
    // A font size of 12 gives a unit of 0.42 points and a line width of 17; the unit is returned
    // unrounded.
    handler.SetLineWidth(ToUnits(unit * 40.0));
    handler.SetStrokeColor(0xFF000000u);
    handler.SetLineJoin(eJoinRound);
    handler.SetLineEndCap(eCapRound);
    handler.SetLineStartCap(eCapRound);
    handler.SetFillColor(0xFF000000u);
    return unit;
}

void MarkCommentBox(iBasicContentHandler& handler, Int32 comment, const Int32 rect[4]) {
    char text[32];
    // The prefix has 14 characters and the number at most 11, so with the terminator 26 of the 32
    // bytes are used and the text is not cut short.
    const int length = std::snprintf(text, sizeof text, "{{comment_bb}}%d", static_cast<int>(comment));
    handler.Signal(StringRef(text, static_cast<UInt32>(length)));
    handler.OnBoundingBox(rect[0], rect[1], rect[2], rect[3], kCommentBoxKind);
}

}  // namespace kzr::Layout
