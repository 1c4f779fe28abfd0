#pragma once
// Bounds of the XPS reader: markup and packages are untrusted, and each value
// keeps a hostile part from exhausting the stack, memory or time.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::xps {

// Elements open at once in one part: real pages nest a few dozen canvases;
// the walkers of the element tree recurse per level.
constexpr int kMaxXmlDepth = 256;
// Canvases and visual brushes nested inside each other while a page is read.
constexpr int kMaxReadNesting = 64;
// Numbers of one path-data or geometry text (a full page of real paths has a
// few hundred thousand).
constexpr UInt64 kMaxPathDataNumbers = UInt64(1) << 24;
// Entries of one Indices attribute: one glyph run of a whole page stays far below.
constexpr UInt64 kMaxGlyphIndexEntries = UInt64(1) << 20;
// Bytes of one markup part: Expat takes a part whole, and a deflated part
// can claim far more than the archive holds.
constexpr UInt64 kMaxPartBytes = UInt64(256) << 20;
// Parts read while one package is read (pages, dictionaries, relationships).
constexpr UInt32 kMaxPackageParts = 1u << 20;
// Links followed along a chain of remote resource dictionaries.
constexpr int kMaxRemoteChain = 64;

}  // namespace kzr::xps

namespace kzr::xps {
// Relationships of one part: a page lists its fonts and images, a few hundred at most.
constexpr std::size_t kMaxPackageRelationships = 1u << 16;
}  // namespace kzr::xps

namespace kzr::xps {
// Stops of one gradient: more than a few hundred add nothing visible.
constexpr std::size_t kMaxGradientStops = 1u << 16;
// Bytes of one path-data text (Data, Clip, Figures): each number takes at least one.
constexpr std::size_t kMaxPathDataBytes = std::size_t(1) << 24;
}  // namespace kzr::xps
