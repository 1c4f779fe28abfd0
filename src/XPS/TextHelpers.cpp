#include "XPS/TextHelpers.h"

#include "Filters/FilterWriter.h"

namespace kzr::xps {

void WriteXMLDeclaration(Filters::FilterWriter& out) {
    out.WriteStringRef("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

const char* ReadUnsigned(const char* text, UInt32& result) noexcept {
    result = 0;
    while (*text >= '0' && *text <= '9') {
        // Wraps like the unsigned arithmetic it is; callers bound what they use.
        result = result * 10u + static_cast<UInt32>(*text - '0');
        ++text;
    }
    return text;
}

}  // namespace kzr::xps
