#pragma once
// kzr::Layout::LineBuilder: turns the chain of working elements of a paragraph being placed into lines;
// a pooled working element that a split paragraph's continuation clones.
//
// Only declared: the members come with the pagination code that uses it.

namespace kzr::Layout {

class LineBuilder;

}  // namespace kzr::Layout
