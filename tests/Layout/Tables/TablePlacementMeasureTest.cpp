// A table placed in a measuring pass reports only its width (its columns,
// with half of each outer side border) and the table as placed; it places
// no row and records no tag or signal.
#include <gtest/gtest.h>

#include "Layout/Model/ContentNode.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PageTextRecorder.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Style/TableStyle.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

// Counts a call before forwarding it, so the base recorder still behaves as usual. Only signals
// and opened tags are counted; anything else that reaches the recorder leaves m_recorded
// unchanged.
class RecordingSink : public PageTextRecorder {
public:
    void Signal(const StringRef& text) override {
        ++m_recorded;
        PageTextRecorder::Signal(text);
    }
    void BeginTag(const StringRef& tag) override {
        ++m_recorded;
        PageTextRecorder::BeginTag(tag);
    }
    int m_recorded = 0;
};

TEST(TablePlacementMeasure, AMeasuringPassGivesTheWidthAndRecordsNothing) {
    SimpleFlowDocument document;
    auto* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    ASSERT_NE(table, nullptr);
    for (UInt32 r = 0; r < 2; ++r) {
        SimpleTableRow* row = table->AddRow(ChildPosition::End());
        ASSERT_NE(row, nullptr);
        for (UInt32 c = 0; c < 3; ++c) {
            auto* cell = row->AddChild<SimpleTableCell>(ChildPosition::End(), *table);
            ASSERT_NE(cell, nullptr);
            table->PlaceSingleCell(r, c, *cell, TableWidthSpec{TableWidthSpec::ePoints, 80});
        }
    }
    // The columns get the same 80 pt as their cells, so the expected total does not depend on
    // which of the two widths decides.
    for (UInt32 c = 0; c < 3; ++c) table->SetColumnWidth(c, TableWidthSpec::ePoints, 80);

    RecordingSink sink;
    PromiseStream stream{&sink, nullptr};
    PoolManagerSet pools;
    PaginationContextCore core;
    // The core is given only a pointer, so pools is declared before it and outlives it.
    core.m_pools = &pools;
    PaginationContext context{core};
    context.m_available.m_extent[eRightDir] = 20000;
    context.m_available.m_extent[eDownDir] = 20000;
    context.m_flags[0] = 0x400000;

    MutableTable* working = MutableTable::Make(context, nullptr, *table);
    ASSERT_NE(working, nullptr);
    ResultBox box;
    // The stream and the root box share one sink, so a record made through either is counted.
    box.InitRoot(stream, &sink);
    working->PlaceContent(context, box);
    EXPECT_EQ(box.m_placed, working);
    EXPECT_EQ(box.m_flags, 0u);
    // At 40 units to the point, 80 pt is 3200 units, and 3 x 3200 = 9600. Left and right are
    // summed, so the split around the box's origin does not matter.
    const BoxExtent extent = box.BlockExtent();
    // Three 80 pt columns, no outer borders.
    EXPECT_EQ(extent.m_extent[eLeftDir] + extent.m_extent[eRightDir], 9600);
    // The table has two rows, so a zero height shows that none was added to the box.
    EXPECT_EQ(extent.m_extent[eDownDir], 0);
    EXPECT_EQ(core.m_table_nesting, 0);
    box.SetPreMove();
    box.FinalizeContent(false);
    box.ReleaseContent();
    // Checked after the box is finalized and released, so that records made in those steps count
    // too.
    EXPECT_EQ(sink.m_recorded, 0);
}

}  // namespace
}  // namespace kzr::Layout
