#pragma once
// QR symbols of a text: one segment in the densest single mode (numeric,
// alphanumeric or bytes) at the smallest version that holds it. The size
// and the symbol come from the same choice of segments and version, so a
// box sized for a text fits the symbol drawn for it.
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

// Modules per side (21 for version 1 to 177 for version 40) of the text at
// the error-correction level (0 low, 1 medium, 2 quartile, 3 high; others
// are taken as 0); 0 when the text is too long for any version. Only the
// size is worked out: no symbol is drawn.
UInt32 QRCodeSymbolSize(StringRef text, int level) noexcept;

// The symbol itself, at the version QRCodeSymbolSize gives and the level as
// given (never raised): `modules` gets size x size bytes row by row, 1 for
// a dark module. Returns the size; 0 (and no modules) for a text too long
// for any version. The empty text is a version 1 symbol without data.
UInt32 EncodeQRCode(StringRef text, int level, std::vector<UInt8>& modules);

}  // namespace kzr::Layout
