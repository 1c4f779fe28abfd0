#pragma once
// Canonical composition of one base character with one combining mark over
// ICU's NFC data, for text whose accents were drawn apart from their
// letters.
#include "Common/Types.h"

namespace kzr {

// The precomposed character of base followed by mark (U+0065 with U+0301
// gives U+00E9); 0 when Unicode has none, or when ICU cannot load its data.
UInt32 ComposeCanonicalPair(UInt32 base, UInt32 mark) noexcept;

}  // namespace kzr
