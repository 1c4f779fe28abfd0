#pragma once
// Limits of the text shaper. Texts come from documents and flow layouts, and
// font programs from anywhere, so what a run may ask for stays bounded.
#include <cstdint>

namespace kzr {

// Glyph records a ShapingBuffers has room for when it is made: a paragraph's
// run rarely needs more.
inline constexpr std::uint32_t kInitialGlyphRecords = 1024;

// The most records reserved ahead of shaping a run (one per text byte up to
// this). Longer runs grow their records as glyphs come, so a huge text does
// not reserve a record per byte before the engine has shaped anything.
inline constexpr std::uint32_t kMaxReservedGlyphRecords = 65536;

// The longest text shaped in one run: the engine's buffer holds at most this
// many characters, and its text length is a signed int.
inline constexpr std::uint32_t kMaxShapedTextBytes = 0x3FFFFFFF;

}  // namespace kzr
