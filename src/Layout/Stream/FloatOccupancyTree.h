#pragma once
// kzr::Layout::FloatOccupancyTree: a quadtree of the parts of a page area taken by placed content, floats and
// related regions, so that a rectangle is tested quickly against everything
// marked so far.
//
// Only declared: the members come with the layout code that uses it.

namespace kzr::Layout {

class FloatOccupancyTree;

}  // namespace kzr::Layout
