#pragma once
// Punctuation ranges of the Basic Multilingual Plane beyond the ones that
// IsPunctuation lists itself; sorted, inclusive, not overlapping.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::PDF::TextTables {

extern const UInt16 kGeneralPunctuation[][2];
extern const std::size_t kGeneralPunctuationCount;

}  // namespace kzr::PDF::TextTables
