#pragma once
// Geometry shared by the layout stages: growing a block's quad to enclose
// another one along their common text direction, the rectangle a block
// covers, whether joining two blocks would overlap a third, the geometry a
// line or paragraph starts from, and a page box that can be divided by.
//
// Pure functions of their arguments; nothing here allocates or throws.
#include <cstddef>
#include <list>

#include "PDF/Quad.h"
#include "PDF/Text/Block.h"

namespace kzr::PDF {

class Page;

// Parallel within 2 degrees: the least absolute dot product of two unit
// edges that the strict mode of UniteQuads accepts.
constexpr double kUniteQuadsParallel = 0.9993908270204878;

// quad becomes the quad enclosing itself and the count quads at others,
// aligned with their mean orientation (edge order: p1 to p2 along the text,
// p2 to p3 across it). strict turns on the orientation and extent checks
// (tolerance applies only there); a failed check answers false and leaves
// quad unchanged. Lenient mode always answers true; degenerate input gives a
// degenerate quad.
bool UniteQuads(Quad& quad, const Quad* others, std::size_t count, bool strict, double tolerance) noexcept;

// True when some block of others other than a and b overlaps the union of
// the rectangles of a and b strictly (an edge shared does not count).
bool UnionTouchesOtherBlock(const Block& a, const Block& b, const std::list<Block*>& others) noexcept;

// block, holding nothing before, takes the geometry of first, its first
// member: rectangle and tag, size, quad and content indices; it stays
// axis-aligned only when first is.
void TakeFirstMemberGeometry(Block& block, const Block& first) noexcept;

// The page's media box as stored when its width and height are both
// non-zero; otherwise normalised, with a zero width or height widened by
// 0.0001 (x2 or y2 moved). Tag 0.
RectRecord GetNonEmptyMediaBox(const Page& page);

}  // namespace kzr::PDF
