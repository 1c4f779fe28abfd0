#include "SDF/NumberFromText.h"

#include "SDF/Number.h"

namespace kzr::SDF {

Obj* MakeNumberFromText(const std::string& text) { return new Number(static_cast<double>(std::stoi(text))); }

}  // namespace kzr::SDF
