#pragma once
// The number maker of integer attributes read from XML (the XFDF reader's
// custom appearances): the text as a base-10 integer, as std::stoi reads it
// (leading white space and a sign allowed, trailing characters ignored).
#include <string>

#include "SDF/Obj.h"

namespace kzr::SDF {

// A new Number holding the value, for the caller to own (ReleaseObj).
// Throws std::invalid_argument when no digits were read and
// std::out_of_range when the value does not fit in 32 bits (both "stoi").
Obj* MakeNumberFromText(const std::string& text);

}  // namespace kzr::SDF
