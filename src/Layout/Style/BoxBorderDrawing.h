#pragma once
// The steps of drawing a box border into the two content handlers: the
// background, rounded outlines, the side and diagonal lines, clip
// rectangles. SimpleBoxBorder::Draw is built from them; text styles and
// sections use the same steps through temporary box borders.
//
// Rectangles are four distances from the pen (left, top, right, bottom): the
// edges lie at x = -L, y = -T, x = R, y = B.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

class iBorder;
class iBoxBorder;
class iContentHandler;
class PaddingX4;

// The fill under the content: colour or gradient in the (rounded) rectangle,
// then the image, stretched or repeated in tiles.
void DrawBackground(const iBoxBorder& box, const PaddingX4& rect, iContentHandler& handler);
// A closed rectangle, with corner arcs when the box has a relative arc size;
// the pen ends where it started.
void DrawRoundedRect(const iBoxBorder& box, const PaddingX4& rect, iContentHandler& handler);
// Four equal solid sides as one closed, mitred outline.
void DrawUniformOutline(const iBoxBorder& box, const PaddingX4& rect, iContentHandler& handler,
                        const iBorder& border, Int32 line);
// One line of each side; corners are painted once.
void DrawEdgesForLine(const iBoxBorder& box, const PaddingX4& rect, iContentHandler& handler,
                      Int32 line);
void DrawDiagonalsForLine(const iBoxBorder& box, const PaddingX4& rect, iContentHandler& handler,
                          Int32 line);
Int32 GetMaxSideLineCount(const iBoxBorder& box);
Int32 GetMaxDiagonalLineCount(const iBoxBorder& box);
void PushClipRect(const PaddingX4& rect, iContentHandler& handler, const StringRef& name);

// The whole drawing of a box border around the area.
void DrawBoxBorder(const iBoxBorder& box, const PaddingX4& area, iContentHandler& over,
                   iContentHandler& under);

}  // namespace kzr::Layout
