#pragma once
// kzr::FT::FreeTypeException: a FreeType call that failed. Its message is
// "FreeType error: " and FreeType's own name of the error code; the code is
// kept as the exception's code.
#include <string>

#include "Common/Exception.h"

namespace kzr::FT {

KZR_DECLARE_EXCEPTION(FreeTypeException, "FreeTypeException");

// Throws FreeTypeException for `error` (a FreeType error code) from `site`.
[[noreturn]] void ReportFreeTypeError(const Common::ReportSite& site, int error);

// FreeType's name of an error code ("invalid argument"), or "error N" when
// the library was built without error texts.
std::string FreeTypeErrorName(int error);

}  // namespace kzr::FT
