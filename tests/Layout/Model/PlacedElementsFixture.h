#pragma once
// The page the pagination tests of placed elements lay out on, and the run
// through the whole pagination into a handler.
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

// A 400 x 400 pt page with 20 pt margins; the text style of its paragraphs
// (11 pt Liberation Serif).
inline StyleHandle PlacedElementsPage(SimpleFlowDocument& document) {
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(400, 400);
    d.SetMargins(20, 20, 20, 20);
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(11);
    return style;
}

inline bool PlacedElementsPaginate(SimpleFlowDocument& document, iContentHandler& out) {
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    return PaginateAll(document, document.CurrentDescription(), out, settings);
}

}  // namespace kzr::Layout
