#pragma once
// The text of a string object for the XML, serializer and worker-value
// forms.
#include <string>

#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// The string's text as a PDF text string (GetAsPDFText) in UTF-8. A lone
// surrogate in the decoded text becomes U+FFFD, so a malformed string in a
// file converts instead of failing the whole export.
std::string StrTextUtf8(const Obj& str);

}  // namespace kzr::SDF
