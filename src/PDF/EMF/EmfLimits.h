#pragma once
// The caps of the EMF and WMF converter: every size, count and depth that
// untrusted picture bytes could make large is bounded by a constant here.
#include "Common/Types.h"

namespace kzr::PDF::EMF::Limits {

// -- record loop and device contexts --

// Saved device contexts above the first one: a picture that saves in a
// loop without restoring must not grow the stack without end.
constexpr UInt32 kMaxSavedDeviceContexts = 1024;
// Palette entries read at the header: a logical palette holds at most
// 65,536, and the EMR_EOF record's own size bounds the read before that.
constexpr UInt64 kMaxPaletteEntries = 65536;
// Records a handler may look ahead over for a record that belongs to it.
constexpr UInt32 kMaxLookAheadRecords = 64;
// The largest coefficient or offset of a mapping matrix (output units per
// logical unit). A 32-bit coordinate then maps below 1e25, far from
// infinity, and a mapping record that would pass it is refused.
constexpr double kMaxMappingCoefficient = 1e15;

// -- GDI objects --

// -- clip regions --

// -- WMF rewriting --

// -- text and fonts --

// -- bitmaps --

}  // namespace kzr::PDF::EMF::Limits
