#pragma once
// The report of a failing ICU call: condition "U_FAILURE(error_code) == 0",
// the ICU error name as the message, code 0.
#include "Common/Exception.h"

namespace kzr::ICU {
KZR_DECLARE_EXCEPTION(ICUException, "ICUException");
}
