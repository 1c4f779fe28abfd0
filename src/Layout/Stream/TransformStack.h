#pragma once
// kzr::Layout::TransformStack: the stack of named, cumulative transforms (and clips, which copy the
// current matrix) that the handlers tracking transforms keep: the PDF output
// handler, the bounding-box finder and the float filtering buffer.
//
// Only declared: the members come with the layout code that uses it.

namespace kzr::Layout {

class TransformStack;

}  // namespace kzr::Layout
