#pragma once
// What a package takes from the PDF document rather than from page content:
// the outline of the document structure (from the bookmarks), the targets
// of hyperlinks (from the actions of bookmarks and links) and the core
// properties (from the document information).
#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class Action;
}  // namespace kzr::PDF

namespace kzr::xps {
class CoreProperties;
struct DocumentStructureData;
class URI;
class XPSContext;
}  // namespace kzr::xps

namespace kzr::tesselink {

// page_map[i]: fixed-page number of PDF page i, 0 when not converted; may be null.
using PageNumberMap = std::vector<Int32>;

// True when the action gives a target (URI, GoTo with a page, or a script
// that only sets the page number).
bool ResolveLinkTarget(const PDF::Action& action, xps::URI& target, std::string& name, UInt32& page,
                       double (&area)[4], const PageNumberMap* page_map);
// False when the document has no valid first bookmark.
bool BuildOutline(xps::DocumentStructureData& record, SDF::SDFDoc& doc, const PageNumberMap* page_map,
                  const xps::XPSContext& context);
// Exceptions are left to the caller.
void FillCoreProperties(xps::CoreProperties& record, SDF::SDFDoc& doc);

}  // namespace kzr::tesselink
