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

// Object slots of a table: the header's handle count is 16-bit, so no real
// picture asks for more; callers passing wider counts are cut here.
constexpr UInt32 kMaxObjectHandles = 65535;
// Style entries of an extended pen (GDI itself takes at most 16).
constexpr UInt64 kMaxPenStyleEntries = 4096;
// Pixels of the bitmap of a pattern brush.
constexpr UInt64 kMaxPatternBrushPixels = UInt64(1) << 24;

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
// The EMF written for one WMF: output stops (ending the picture early) at
// this size; growth doubles up to it.
constexpr UInt64 kMaxWmfOutputBytes = UInt64(64) << 20;
// Object slots one WMF may hold at once; a creation past it is dropped.
// EMF handles are slot + 1 and the header's handle count is 16-bit.
constexpr UInt32 kMaxWmfObjects = 0xFFFE;

// -- text and fonts --

// Characters plus advances one text record may decode (all strings of an
// EMR_POLYTEXTOUT together: its entries may all point at one string).
inline constexpr UInt64 kMaxTextUnitsPerRecord = UInt64(1) << 22;
// Strings of one EMR_POLYTEXTOUT.
inline constexpr UInt64 kMaxPolyTextStrings = 65536;
// Fonts of one font manager (distinct logical fonts and glyph modes).
inline constexpr UInt64 kMaxFonts = 4096;
// Glyphs of one string placed one text object each; a longer string is one
// run (each object costs about a hundred bytes of content and its
// building: 100,000 of them take 2 s and 300 MiB under the sanitizers).
inline constexpr UInt64 kMaxPlacedGlyphsPerString = 16384;

// -- drawing --

// Points the path of one figure or path bracket may collect (each point is
// two doubles in the builder and in the kept path); a record that would
// take it past is dropped with a warning.
inline constexpr UInt64 kMaxPathPoints = UInt64(1) << 22;

// -- bitmaps --

// Pixels of one bitmap of a raster record or brush (width x rows). The
// decoding holds it at 4 bytes a pixel several times over (the expanded
// rows, the decoded image, its samples), so the cap keeps one bitmap under
// about 200 MiB; 4096 x 4096 fits. The one-bit masks are expanded to 4
// bytes a pixel from width and rows, never from a size the header states.
constexpr UInt64 kMaxBitmapPixels = UInt64(1) << 24;

}  // namespace kzr::PDF::EMF::Limits
