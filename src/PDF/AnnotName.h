#pragma once
// Names for annotations without /NM: "%08x%08x-%08x%08x", derived from the
// document's first /ID string and the annotation's object number, so that
// one annotation of one document always gets the same name.
#include <string>

#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Modes of GenerateName.
enum : int { kAnnotNameFromDocId = 0, kAnnotNameDefaultSeed = 1 };

// The name of the annotation dictionary annot. mode kAnnotNameFromDocId
// seeds it from the trailer's /ID (the default seed without one),
// kAnnotNameDefaultSeed always from the default seed. Fails with "Corrupt
// annotation" without annot, its document or the document's trailer.
std::string GenerateName(SDF::Obj* annot, int mode);

// The first character in [begin, end) that is a hexadecimal digit (either
// case) or '-'; end when there is none.
const char* FindHexDigitOrHyphen(const char* begin, const char* end) noexcept;

}  // namespace kzr::PDF
