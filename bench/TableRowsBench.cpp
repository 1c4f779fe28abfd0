// Table rows whose one cell spans every column, paginated whole: the row
// set-up reads each cell once, so the time grows with columns x rows, not
// with the square of the columns. Arguments: columns, rows. Target: the
// widest grid (4096 columns) at 64 rows within 1 s on a sanitizer build.
#include <benchmark/benchmark.h>

#include <chrono>

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace {

using namespace kzr;

// The table with its working copy made directly.
class BenchTable final : public Layout::SimpleTable {
public:
    using SimpleTable::SimpleTable;
    Layout::iMutableElement* AsMutable(Layout::iMutableElement* previous, Layout::PaginationContext& context) override {
        return Layout::MutableTable::Make(context, previous, *this);
    }
};

void BuildWideRows(Layout::SimpleFlowDocument& document, UInt32 columns, UInt32 rows) {
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(600, 800);
    d.SetMargins(10, 10, 10, 10);
    Layout::StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(10);
    auto* table = document.CurrentSection().AddChild<BenchTable>(Layout::ChildPosition::End());
    for (UInt32 r = 0; r < rows; ++r) {
        Layout::SimpleTableRow* row = table->AddRow(Layout::ChildPosition::End());
        for (UInt32 c = 0; c < columns; ++c) {
            auto* cell = row->AddChild<Layout::SimpleTableCell>(Layout::ChildPosition::End(), *table);
            table->PlaceSingleCell(r, c, *cell, Layout::TableWidthSpec{0, 10.0});
            if (c == 0)
                cell->AddParagraph(style, Layout::ChildPosition::End())
                    ->InsertTextRun("merged", style, Layout::ChildPosition::End());
        }
    }
    for (UInt32 c = 0; c < columns; ++c) table->SetColumnWidth(c, Layout::TableWidthSpec::ePoints, 0.25);
    for (UInt32 r = 0; r < rows; ++r)
        table->GetCell(0, r)->MergeWithRange(Layout::TableRange2D(0, columns, r, 1), 0, 0.0);
}

// Only the pagination is timed: the table's set-up is not the row code's.
void BM_TableRowsSpanningEveryColumn(benchmark::State& state) {
    const UInt32 columns = static_cast<UInt32>(state.range(0));
    const UInt32 rows = static_cast<UInt32>(state.range(1));
    for (auto _ : state) {
        Layout::SimpleFlowDocument document;
        BuildWideRows(document, columns, rows);
        Layout::NullContentStream out;
        Layout::PaginationSettings settings;
        settings.SetFontData(Layout::BuiltInFontData());
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Layout::PaginateAll(document, document.CurrentDescription(), out, settings));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_TableRowsSpanningEveryColumn)
    ->Args({1024, 8})
    ->Args({2048, 8})
    ->Args({4096, 8})
    ->Args({4096, 64})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
