// Fuzz target for template fills: the input is JSON data (an object: each
// template node takes the value under its tag; any other value fills the
// first node). The document holds a paragraph with two inline template
// nodes ("name", "lines"), a block node with a paragraph placeholder ("img")
// and one without children ("bare"). After the fill it is written and
// paginated into the shared null handler, so image boxes, QR symbols of any
// text and hidden nodes are laid out. A second document holds a 3 x 3 table
// whose cells (0, 0) and (0, 1) hold the nodes "cells" and "rows": they take
// the "table_cells" and "insert_rows" directives of the data, and the table
// is written and its grid checked after them.
// Contract: returns or throws kzr::Common::Exception; no sanitizer report;
// nothing is read from files or the network; time and memory in proportion
// to the input (capped at 16 KiB, 8 pages).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Common/WorkerVar.h"
#include "Layout/Markup/SimpleTemplateNode.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace {

using namespace kzr;

Layout::SimpleTemplateNode* TemplateFuzzNode(Layout::iContentNode& parent, const char* tag) {
    Layout::TemplateTag record;
    record.m_name = tag;
    return parent.AddChild<Layout::SimpleTemplateNode>(Layout::ChildPosition::End(), record);
}

void TemplateFuzzRun(StringRef input) {
    Layout::SimpleFlowDocument document;
    Layout::DocumentSection& section = document.CurrentSection();
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
    d.SetPageSize(300, 200);
    d.SetMargins(10, 10, 10, 10);
    Layout::SimpleParagraph& letter = document.AddParagraph();
    letter.AddText(StringRef("Dear "));
    Layout::SimpleTemplateNode* nodes[4];
    nodes[0] = TemplateFuzzNode(letter, "name");
    nodes[0]->AddChild<Layout::SimpleTextRun>(Layout::ChildPosition::End(), document.StyleManager().NewTextStyle(),
                                              StringRef("NAME"));
    nodes[1] = TemplateFuzzNode(letter, "lines");
    nodes[1]->AddChild<Layout::SimpleTextRun>(Layout::ChildPosition::End(), document.StyleManager().NewTextStyle(),
                                              StringRef("LINES"));
    nodes[2] = TemplateFuzzNode(section, "img");
    nodes[2]->AddParagraph(Layout::ChildPosition::End())->AddText(StringRef("image"));
    nodes[3] = TemplateFuzzNode(section, "bare");

    const WorkerVar data = WorkerVar::FromJson(input);
    Layout::TemplateFillContext context;
    for (Layout::SimpleTemplateNode* node : nodes) {
        const std::string& tag = node->GetTag().m_name;
        const WorkerVar value = data.IsDict() ? data.GetByKey(tag) : node == nodes[0] ? data : WorkerVar();
        if (value.IsUndefined()) continue;
        context.m_path = Layout::TemplatePathTo(*node);
        try {
            node->Fill(value, context);
        } catch (const Layout::TemplateException&) {
            // What was made before the error stays, and is laid out below.
        }
    }
    (void)Layout::WriteFlowDocument(document, 0);
    Layout::PaginationSettings settings;
    settings.m_page_limit = 8;
    settings.m_limit_ends_quietly = true;
    Layout::PaginateAll(document, document.CurrentDescription(), Layout::SharedNullContentStream(), settings);
}

// Every grid entry of a table row names a cell of the table (the table
// starts with a cell in every entry; a fill must not leave a hole), and
// every cell of the row list's rows has its place in the grid.
void TemplateFuzzCheckGrid(Layout::SimpleTable& table) {
    const Layout::TableCellGrid& grid = table.CellArray();
    for (UInt32 y = 0; y < table.NumRows() && y < grid.NumRows(); ++y) {
        for (UInt32 x = 0; x < grid.NumColumns(); ++x) {
            const Layout::SimpleTableCell* cell = grid.At(x, y).m_cell;
            if (!cell || (!table.IsDefaultCell(cell) && cell->Table() != &table)) __builtin_trap();
        }
        Layout::iContentNode* row = table.GetRow(y);
        for (Layout::iContentElement* child = row ? row->FirstChild() : nullptr; child; child = child->Next()) {
            if (!child->IsKind(Layout::TypeId::kTableCell)) continue;
            if (!static_cast<const Layout::SimpleTableCell*>(child->AsContentNode())->InGrid()) __builtin_trap();
        }
    }
}

void TemplateFuzzTable(const WorkerVar& data) {
    if (!data.IsDict()) return;
    Layout::SimpleFlowDocument document;
    Layout::SimpleTable* table = document.CurrentSection().AddTable(Layout::ChildPosition::End());
    table->SetNumColumns(3);
    table->SetNumRows(3);
    Layout::SimpleTemplateNode* nodes[2] = {nullptr, nullptr};
    for (UInt32 y = 0; y < 3; ++y) {
        for (UInt32 x = 0; x < 3; ++x) {
            Layout::SimpleTableCell* cell = table->GetRow(y)->AddChild<Layout::SimpleTableCell>(Layout::ChildPosition::End());
            table->ReplaceCell(cell, x, y);
            Layout::SimpleParagraph* paragraph = cell->AddParagraph(Layout::ChildPosition::End());
            if (x == 0 && y < 2) {
                nodes[y] = TemplateFuzzNode(*paragraph, y == 0 ? "cells" : "rows");
                nodes[y]->AddChild<Layout::SimpleTextRun>(Layout::ChildPosition::End(),
                                                          document.StyleManager().NewTextStyle(), StringRef("cell"));
            }
        }
    }
    for (Layout::SimpleTemplateNode* node : nodes) {
        const WorkerVar value = data.GetByKey(node->GetTag().m_name);
        if (value.IsUndefined()) continue;
        Layout::TemplateFillContext context;
        context.m_path = Layout::TemplatePathTo(*node);
        try {
            node->Fill(value, context);
        } catch (const Layout::TemplateException&) {
        }
        TemplateFuzzCheckGrid(*table);
    }
    (void)Layout::WriteFlowDocument(document, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16384) return 0;
    try {
        const StringRef input(reinterpret_cast<const char*>(data), static_cast<UInt32>(size));
        try {
            TemplateFuzzTable(WorkerVar::FromJson(input));
        } catch (const Common::Exception&) {
        }
        TemplateFuzzRun(input);
    } catch (const Common::Exception&) {
    }
    return 0;
}
