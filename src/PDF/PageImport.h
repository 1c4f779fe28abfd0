#pragma once
// Copying pages of one document into another, outside the page tree: each
// page dictionary, with everything it refers to, becomes a new object of
// the destination. The /Parent link is not followed (it would bring the
// source's whole page tree); the attributes a page inherits (Resources,
// MediaBox, CropBox, Rotate) are put on the copy instead. Objects shared by
// the pages are copied once. The copies are not inserted into any page
// tree. Failures are kzr::Common::Exception reports of the object layer
// (pages of different documents, objects that fail to load).
#include <vector>

#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// One new page dictionary of dest per page given, in order.
std::vector<SDF::Obj*> IMPL_KZR_PDFDocImportPages(SDF::SDFDoc& dest, const std::vector<SDF::Obj*>& pages);

}  // namespace kzr::PDF
