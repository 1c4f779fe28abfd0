#pragma once
// kzr::Layout::BinaryScanline: bi-level coverage shapes: the area covered by floats of any drawn shape as
// horizontal pixel runs per raster row, which text flows around. A scanline
// is one row's runs (widened by the float's side margins); the storage holds
// a whole shape and combines a new one into it.
//
// Only declared: the members come with the layout code that uses them.

namespace kzr::Layout {

class BinaryScanline;
class BinaryShapeStorage;

}  // namespace kzr::Layout
