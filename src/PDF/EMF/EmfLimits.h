#pragma once
// The caps of the EMF and WMF converter: every size, count and depth that
// untrusted picture bytes could make large is bounded by a constant here.
#include "Common/Types.h"

namespace kzr::PDF::EMF::Limits {

// -- record loop and device contexts --

// -- GDI objects --

// -- clip regions --

// -- WMF rewriting --
// The EMF written for one WMF: output stops (ending the picture early) at
// this size; growth doubles up to it.
constexpr UInt64 kMaxWmfOutputBytes = UInt64(64) << 20;
// Object slots one WMF may hold at once; a creation past it is dropped.
// EMF handles are slot + 1 and the header's handle count is 16-bit.
constexpr UInt32 kMaxWmfObjects = 0xFFFE;

// -- text and fonts --

// -- bitmaps --

}  // namespace kzr::PDF::EMF::Limits
