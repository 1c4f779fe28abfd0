#pragma once
// Quarter-turn rotations between the page and a text direction's reading
// frame, as zones, tables and cells use them: a region given on the page is
// compared with text of direction d (d quarter turns counter-clockwise) after
// turning it by d, and a region adjusted in that frame is turned back.
//
// Every result is normalised (x1 <= x2, y1 <= y2). A turn count other than
// 0 to 3 copies the rectangle, as 0 does.
#include "PDF/Rect.h"
#include "PDF/Text/Block.h"

namespace kzr::PDF {

// Each corner (x, y) goes to (y, -x) for 1 turn, (-x, -y) for 2 and (-y, x)
// for 3.
Rect RotateRectByQuarterTurns(const Rect& rect, int turns) noexcept;
// The inverse: (x, y) goes to (-y, x) for 1 turn, (-x, -y) for 2 and (y, -x)
// for 3.
Rect RotateRectBackByQuarterTurns(const Rect& rect, int turns) noexcept;

// The same on a rectangle record; the companion value is copied unchanged.
// out may be in.
void RotateRectByQuarterTurns(RectRecord& out, const RectRecord& in, int turns) noexcept;
void RotateRectBackByQuarterTurns(RectRecord& out, const RectRecord& in, int turns) noexcept;

// The quarter turns (0 to 3) of a run's axis orientation code 0, 10, 20 or
// 30; -1 for any other code.
int QuarterTurnsOfOrientation(Int32 code) noexcept;

// Inner lies inside outer, edges included, both taken normalised.
bool RectContainsRect(const Rect& outer, const Rect& inner) noexcept;

}  // namespace kzr::PDF
