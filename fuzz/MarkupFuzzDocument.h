#pragma once
// The document the markup fuzz targets write into: a paragraph holding an
// empty prototype run, as a template fill leaves it, and a check that the
// tree the writer left is whole (every child names its parent, the
// document writes out and is laid out on at most 8 small pages).
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Markup/MarkupWriter.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"

namespace kzr::MarkupFuzz {

inline void CheckTree(const Layout::iContentNodeBase& node, unsigned depth) {
    if (depth > Layout::Limits::kMaxNesting + 8) __builtin_trap();
    for (const Layout::iContentElement* child = node.FirstChild(); child; child = child->NextElement()) {
        if (child->GetParent() != &node) __builtin_trap();
        if (const Layout::iContentNode* sub = child->AsContentNode()) CheckTree(*sub, depth + 1);
    }
}

class CheckingDiagnostics final : public Layout::Template::iTemplateDiagnostics {
public:
    void Report(StringRef, StringRef message) override {
        if (message.empty()) __builtin_trap();
    }
};

// Writes the markup; the fill's own errors are expected.
inline void WriteMarkup(const std::string& text, Int32 kind, bool diagnostics) {
    Layout::SimpleFlowDocument document;
    Layout::SimpleParagraph& paragraph = document.AddParagraph();
    Layout::SimpleTextRun* prototype = paragraph.AddText(StringRef());
    prototype->SetFlags(Layout::Template::TemplateFlags::kTemplateInserted);
    Layout::Template::TemplateElementPath path = Layout::Template::TemplateElementPathOf(*prototype);
    Layout::Template::MarkupDocumentContext context;
    CheckingDiagnostics sink;
    try {
        Layout::Template::InsertMarkup(StringRef(text.data(), static_cast<UInt32>(text.size())), kind, context, path,
                                       diagnostics ? &sink : nullptr);
    } catch (const Layout::TemplateException&) {
    }
    CheckTree(static_cast<const Layout::iContentNode&>(document.RootNode()), 0);
    // What was written before an error stays, and must write out and lay
    // out: styles and lists the markup set reach the line builder.
    (void)Layout::WriteFlowDocument(document, 0);
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(300, 200);
    d.SetMargins(10, 10, 10, 10);
    Layout::PaginationSettings settings;
    settings.m_page_limit = 8;
    settings.m_limit_ends_quietly = true;
    Layout::PaginateAll(document, document.CurrentDescription(), Layout::SharedNullContentStream(), settings);
}

}  // namespace kzr::MarkupFuzz
