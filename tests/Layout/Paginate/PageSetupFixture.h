#pragma once
// The set-up most pagination tests start from: the page size and margins of
// the current section, a text style in Liberation Serif, and the run through
// the whole pagination with the built-in font packs.
#include <string>

#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

// Sizes in points; the section description, for what a test sets besides.
inline iSectionDescription& SetUpPage(SimpleFlowDocument& document, double width, double height, double left,
                                      double top, double right, double bottom) {
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(width, height);
    d.SetMargins(left, top, right, bottom);
    return d;
}

inline iSectionDescription& SetUpPage(SimpleFlowDocument& document, double width, double height, double margin) {
    return SetUpPage(document, width, height, margin, margin, margin, margin);
}

// A text style in `face`; a size of 0 keeps the style's default size.
inline StyleHandle FaceStyle(SimpleFlowDocument& document, const char* face, double size = 0) {
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace(face);
    if (size > 0) style.TextStyle()->SetFontSize(size);
    return style;
}

inline StyleHandle SerifStyle(SimpleFlowDocument& document, double size = 11) {
    return FaceStyle(document, "Liberation Serif", size);
}

// A paragraph of `text` in `face` (default size) at the document's end.
inline void AddTextInFace(SimpleFlowDocument& document, const char* face, const std::string& text) {
    document.AddParagraph().InsertTextRun(text, FaceStyle(document, face), ChildPosition::End());
}

// An obstructing float of w x h pt with a grey background at the end of
// `parent`: at `across` (a content alignment) and at the top of the
// content area of the page (or of what places it as its page).
inline SimpleFloatingBox* AddContentAreaFloat(iContentNode& parent, UInt8 across, double w, double h) {
    SimpleFloatingBox* box = parent.AddFloatingBox(ChildPosition::End());
    if (box == nullptr) return nullptr;
    box->SetSpaceFillingMode(2);
    box->SetHorizontalRange(ePageAreaContent);
    box->SetVerticalRange(ePageAreaContent);
    box->SetHorizontalAlignment(across);
    box->SetVerticalAlignment(eContentAlignmentBegin);
    SimpleBox* body = box->AddBox(ChildPosition::End());
    body->SetWidth(w);
    body->SetHeight(h);
    body->SetBackground(0xFF808080u);
    return box;
}

// PaginateAll with the built-in fonts; a page limit of 0 is the default.
inline bool PaginateWithBuiltInFonts(SimpleFlowDocument& document, iContentHandler& out, UInt32 page_limit = 0) {
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    settings.m_page_limit = page_limit;
    return PaginateAll(document, document.CurrentDescription(), out, settings);
}

}  // namespace kzr::Layout
