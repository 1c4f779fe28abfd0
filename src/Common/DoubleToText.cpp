#include "Common/DoubleToText.h"

#include "Common/Exception.h"

namespace kzr::Common {

std::string DoubleToText(Int32, double) { KZR_FAIL("DoubleToText is not built yet"); }

}  // namespace kzr::Common
