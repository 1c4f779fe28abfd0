#pragma once
// The punctuation test of text extraction: a fixed table of code points of
// the Basic Multilingual Plane. The table, not a Unicode property, decides:
// it has the soft hyphen and the Thai digits, and lacks many punctuation
// characters of later Unicode versions. Pure; no allocation, no lock.
#include "Common/Types.h"

namespace kzr::PDF::Fnt {

// True for the 450 code points of the table; false for everything else,
// every value above U+FFFF included.
bool IsPunctuation(UInt32 code_point) noexcept;

}  // namespace kzr::PDF::Fnt
