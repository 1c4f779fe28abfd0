#pragma once
// The caps of the EMF and WMF converter: every size, count and depth that
// untrusted picture bytes could make large is bounded by a constant here.
#include "Common/Types.h"

namespace kzr::PDF::EMF::Limits {

// -- record loop and device contexts --

// -- GDI objects --

// -- clip regions --

// The clip algebra's integer grid: the picture's frame spans this many
// steps along its larger side (a picture drawn into the unit square keeps
// 1/16 million of its size as detail)...
constexpr double kClipGridSide = 16777216.0;  // 2^24
// ...and coordinates beyond 64 frames from its corner are clamped, keeping
// Clipper on its 64-bit arithmetic (its small range is 2^30 - 1).
constexpr Int64 kClipGridClamp = 0x3FFFFFFF;
// Rectangles of one region record (16 bytes each in it): a banded region
// at the cap is united and combined in under 1 s and 200 MiB even under
// the sanitizers (four times as many take 2 s and 500 MiB).
constexpr UInt32 kMaxRegionRects = 32768;
// Vertices of one clip path after curves are flattened (a curve gives up
// to 65,536): the figures past it are dropped. A path at the cap is read
// by the even-odd rule in about a second under the sanitizers.
constexpr UInt64 kMaxClipPathVertices = 1u << 18;

// -- WMF rewriting --

// -- text and fonts --

// -- bitmaps --

}  // namespace kzr::PDF::EMF::Limits
