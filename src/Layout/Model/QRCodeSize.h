#pragma once
// The side length of the QR symbol that encodes a text, as an encoder that
// picks the smallest version and the densest single mode (numeric,
// alphanumeric or bytes) makes it; only the size is worked out, no symbol.
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

// Modules per side (21 for version 1 to 177 for version 40) of the text at
// the error-correction level (0 low, 1 medium, 2 quartile, 3 high; others
// are taken as 0); 0 when the text is too long for any version.
UInt32 QRCodeSymbolSize(StringRef text, int level) noexcept;

// The symbol itself, made the same way (one segment in the densest mode, the
// smallest version, the level as given, never raised): `modules` gets
// size x size bytes row by row, 1 for a dark module. Returns the size; 0
// (and no modules) for an empty text or one too long for any version.
UInt32 EncodeQRCode(StringRef text, int level, std::vector<UInt8>& modules);

}  // namespace kzr::Layout
