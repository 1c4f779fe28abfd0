#include "Common/FlexVector.h"

#include <stdexcept>

namespace kzr {

void ThrowFlexVectorOutOfBounds() { throw std::runtime_error("Out of bounds access in FlexVector"); }

}  // namespace kzr
