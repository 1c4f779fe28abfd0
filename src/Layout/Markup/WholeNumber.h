#pragma once
// Integers that template data and markup attributes give as text.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout::Template {

// `text` as one whole signed decimal number within 32 bits: an optional sign,
// then digits only (no spaces, no prefix). False, and `value` untouched,
// otherwise.
bool ReadWholeInt32(StringRef text, Int32& value) noexcept;

}  // namespace kzr::Layout::Template
