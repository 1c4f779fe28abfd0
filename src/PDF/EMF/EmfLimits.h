#pragma once
// The caps of the EMF and WMF converter: every size, count and depth that
// untrusted picture bytes could make large is bounded by a constant here.
#include "Common/Types.h"

namespace kzr::PDF::EMF::Limits {

// -- record loop and device contexts --

// -- GDI objects --

// -- clip regions --

// -- WMF rewriting --

// -- text and fonts --

// -- bitmaps --

}  // namespace kzr::PDF::EMF::Limits
