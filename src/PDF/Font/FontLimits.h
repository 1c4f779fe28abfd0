#pragma once
// Named limits of the font layer.
#include "Common/Types.h"

namespace kzr::PDF {

// Decoded embedded font programs larger than this are refused: the largest
// real programs (complete CJK fonts) stay under 40 MiB, and a program is
// decoded whole into memory.
constexpr UInt64 kMaxFontProgramBytes = 64ull << 20;

// Map entries a CMap may hold (single mappings plus two per range). The
// largest published CMap keeps well under 100,000; the bound only stops a
// program from growing the maps without end.
constexpr UInt32 kCMapMaxMappings = 1u << 22;

// Predefined CMaps (their programs and the parents they name through
// usecmap) nest at most this deep: the programs of the published character
// collections use one or two levels, and a chain that comes back to itself
// must end instead of exhausting the stack.
constexpr Int32 kCMapMaxUseDepth = 16;

// Glyph names of a /Differences array longer than this are left out: the
// font formats bound their names to 127 bytes, and every look-up of a name
// scans it.
constexpr UInt32 kGlyphNameMaxBytes = 255;

// Code points a substitution source keeps as the history of what it was
// asked for since its last look-up. Every width and outline question adds
// one, so without a bound a long document grows the list without end; a
// composite font has at most 65,536 distinct codes, and once the list is
// full it is folded to its distinct values (CodepointHistory.h).
constexpr UInt32 kMaxGatheredCodepoints = 1u << 16;

// CIDs a /CIDToGIDMap stream is read for. CIDs end at 65,535 and glyph
// indices are 16-bit, so later entries serve no real font; reading stops
// there instead of decoding the rest of a larger stream.
constexpr UInt32 kMaxCIDToGIDEntries = 1u << 16;

// Points and contours of one glyph outline taken from a font program. The
// most detailed glyphs of real fonts (complex ideographs, ornaments, traced
// artwork) stay at a few thousand points; FreeType itself stops at 32,767.
// Past these a glyph is refused rather than handed to the renderer, whose
// work grows with every segment; a real contour has at least two points.
constexpr UInt32 kGlyphOutlineMaxPoints = 1u << 14;
constexpr UInt32 kGlyphOutlineMaxContours = kGlyphOutlineMaxPoints / 2;

// UTF-16 units a ToUnicode CMap entry may map a code to: the CMap format
// allows destinations of at most 512 bytes.
constexpr Int32 kCMapMaxDestinationUnits = 256;

// CIDs are 16-bit values: a written code -> CID CMap numbers at most this
// many codes (CID 0 stays .notdef).
constexpr UInt32 kCMapMaxWrittenCIDs = 0xFFFF;

}  // namespace kzr::PDF
