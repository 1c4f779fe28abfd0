#pragma once
// The side length of the QR symbol that encodes a text, as an encoder that
// picks the smallest version and the densest single mode (numeric,
// alphanumeric or bytes) makes it; only the size is worked out, no symbol.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

// Modules per side (21 for version 1 to 177 for version 40) of the text at
// the error-correction level (0 low, 1 medium, 2 quartile, 3 high; others
// are taken as 0); 0 when the text is too long for any version.
UInt32 QRCodeSymbolSize(StringRef text, int level) noexcept;

}  // namespace kzr::Layout
