#pragma once
// A document of one paragraph in Liberation Serif 11 pt, paginated with the
// built-in font packs: what the tests of text styles lay out whole.
#include <functional>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::Layout::test {

struct SerifDocument {
    // `shape` changes the paragraph's style before the document takes it.
    explicit SerifDocument(const std::function<void(SimpleParagraphStyle&)>& shape = {})
        : paragraph(Start(document, style, shape)), text(document.StyleManager().NewTextStyle()) {
        text.TextStyle()->SetFontFace("Liberation Serif");
        text.TextStyle()->SetFontSize(11);
    }
    // A text style of the document in the same face at `size`.
    StyleHandle Sized(double size) {
        StyleHandle made = document.StyleManager().NewTextStyle();
        made.TextStyle()->SetFontFace("Liberation Serif");
        made.TextStyle()->SetFontSize(size);
        return made;
    }
    bool Paginate(iContentHandler& handler) {
        PaginationSettings settings;
        settings.SetFontData(BuiltInFontData());
        return PaginateAll(document, document.CurrentDescription(), handler, settings);
    }
    static bool HaveFonts() { return BuiltInFontData().m_packed_data != nullptr; }

    SimpleFlowDocument document;
    SimpleParagraphStyle style;
    SimpleParagraph& paragraph;
    StyleHandle text;

private:
    static SimpleParagraph& Start(SimpleFlowDocument& document, SimpleParagraphStyle& style,
                                  const std::function<void(SimpleParagraphStyle&)>& shape) {
        style.SetFontFace("Liberation Serif");
        style.SetFontSize(11);
        if (shape) shape(style);
        return document.AddParagraph(&style);
    }
};

}  // namespace kzr::Layout::test
