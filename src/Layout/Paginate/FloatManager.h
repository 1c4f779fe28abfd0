#pragma once
// kzr::Layout::FloatManager: the float context of one page or of one table cell that holds floats: the
// occupancy trees, the coverage shapes and the layers of floated content.
//
// Only declared: the members come with the pagination code that uses it.

namespace kzr::Layout {

class FloatManager;

}  // namespace kzr::Layout
