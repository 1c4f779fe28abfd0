#pragma once
// Shading objects for tests are written as PDF text into a small document
// opened from memory, like the function objects they refer to: the same
// fixture, so that references resolve and shadings register with the
// document as they would in a real file.
#include "../Function/FunctionTestUtil.h"

namespace kzr::PDF::testing {

// Objects 2, 3, ... of a document (1 is the catalog).
using ShadingDoc = FunctionDoc;

}  // namespace kzr::PDF::testing
