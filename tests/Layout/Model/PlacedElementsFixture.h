#pragma once
// The page the pagination tests of placed elements lay out on, and the run
// through the whole pagination into a handler.
#include "Layout/Paginate/PageSetupFixture.h"

namespace kzr::Layout {

// A 400 x 400 pt page with 20 pt margins; the text style of its paragraphs
// (11 pt Liberation Serif).
inline StyleHandle PlacedElementsPage(SimpleFlowDocument& document) {
    SetUpPage(document, 400, 400, 20);
    return SerifStyle(document);
}

inline bool PlacedElementsPaginate(SimpleFlowDocument& document, iContentHandler& out) {
    return PaginateWithBuiltInFonts(document, out);
}

}  // namespace kzr::Layout
