// Fuzz target for fields through pagination: one operation a line builds a
// document whose header and body hold fields, then the document is
// paginated into the shared null handler (a total-pages field makes that
// two paginations). "F" a field in the body, "H" a field in the header:
// the next byte is the kind (as a signed byte, '0' counting as 0), the one
// after it the number format code, the rest "argument|own text"; "T" a text
// run, "P" a new paragraph, "h" a new heading paragraph (outline level 0,
// named by the rest).
// Contract: returns or throws kzr::Common::Exception; no sanitizer report;
// time and memory in proportion to the input (capped at 8 KiB, 16 pages).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleField.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace {

using namespace kzr;

void FieldsFuzzAddField(Layout::SimpleFlowDocument& document, Layout::SimpleParagraph& para, StringRef line) {
    const Int32 kind = line.size() > 1 ? Int32(static_cast<signed char>(line[1])) - '0' : 0;
    const UInt8 format = line.size() > 2 ? static_cast<UInt8>(line[2]) : 0;
    const auto [argument, own] = line.SubStr(3).SplitAt('|');
    auto* field = para.AddChild<Layout::SimpleField>(Layout::ChildPosition::End(),
                                                     document.StyleManager().NewTextStyle(), kind);
    field->SetFormat(format);
    field->SetArgument(argument);
    field->SetOwnText(own);
}

void FieldsFuzzRun(StringRef input) {
    Layout::SimpleFlowDocument document;
    Layout::DocumentSection& section = document.CurrentSection();
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
    d.SetPageSize(200, 120);
    d.SetMargins(10, 30, 10, 10);
    Layout::DocumentSection* header = section.CreateHeaderFooter(Layout::eHeaderSection, Layout::eOddPages);
    section.SetHeaderFooterRef(Layout::eHeaderSection, Layout::eEvenPages,
                               section.GetHeaderFooterRef(Layout::eHeaderSection, Layout::eOddPages));
    Layout::SimpleParagraph* head = header->AddChild<Layout::SimpleParagraph>(Layout::ChildPosition::End());
    Layout::SimpleParagraph* body = section.AddChild<Layout::SimpleParagraph>(Layout::ChildPosition::End());
    StringRef rest = input;
    while (!rest.empty()) {
        auto [line, next] = rest.SplitAt('\n');
        rest = next;
        if (line.empty()) continue;
        switch (line[0]) {
        case 'F': FieldsFuzzAddField(document, *body, line); break;
        case 'H': FieldsFuzzAddField(document, *head, line); break;
        case 'T': body->InsertTextRun(line.SubStr(1), document.StyleManager().NewTextStyle(), Layout::ChildPosition::End()); break;
        case 'P': body = section.AddChild<Layout::SimpleParagraph>(Layout::ChildPosition::End()); break;
        case 'h': {
            body = section.AddChild<Layout::SimpleParagraph>(Layout::ChildPosition::End());
            Layout::StyleHandle style = document.StyleManager().NewParagraphStyle();
            style.ParagraphStyle()->SetName(line.SubStr(1));
            style.ParagraphStyle()->SetOutlineLevel(0);
            body->GetStyleHandle() = style;
            break;
        }
        default: break;
        }
    }
    Layout::PaginationSettings settings;
    settings.m_page_limit = 16;
    settings.m_limit_ends_quietly = true;
    Layout::PaginateAll(document, document.CurrentDescription(), Layout::SharedNullContentStream(), settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    try {
        FieldsFuzzRun(StringRef(reinterpret_cast<const char*>(data), static_cast<UInt32>(size)));
    } catch (const Common::Exception&) {
    }
    return 0;
}
