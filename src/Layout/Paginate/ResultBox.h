#pragma once
// kzr::Layout::ResultBox: what one placement of a working element reports: the content block holding
// what it drew, the element to continue with, the shortfall when it did not
// fit, the result flags and the acceptors of the final size; and the extent
// of a box in four directions with a margin per direction.
//
// Only declared: the members come with the pagination code that uses them.

namespace kzr::Layout {

class ResultBox;
class BoxExtent;

}  // namespace kzr::Layout
