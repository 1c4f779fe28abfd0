#pragma once
// Small text operations shared by the markup writers and readers.
#include "Common/Types.h"

namespace kzr::Filters {
class FilterWriter;
}

namespace kzr::xps {

// <?xml version="1.0" encoding="UTF-8"?> and a line feed.
void WriteXMLDeclaration(Filters::FilterWriter& out);

// Reads the decimal digits at text into result (0 when there is none, no
// overflow check) and returns the position of the first non-digit.
const char* ReadUnsigned(const char* text, UInt32& result) noexcept;

}  // namespace kzr::xps
