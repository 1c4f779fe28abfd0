#include "XPS/CoreProperties.h"

namespace kzr::xps {

// Placeholder writers: the markup comes next.
void WriteCoreProperties(const CoreProperties&, const XPSContext&, Filters::FilterWriter&) {}
void WriteDocumentStructure(const DocumentStructureData&, const XPSContext&, Filters::FilterWriter&) {}

}  // namespace kzr::xps
