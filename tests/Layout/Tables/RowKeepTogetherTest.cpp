// The row working copy's placement slot: rows kept with the next one or
// kept together go whole to the next area, rows whose cells continue go on
// there with what is left, the table's bottom border is kept free, and
// clones share the table's state.
#include "Layout/Tables/MutableTableRow.h"

#include <gtest/gtest.h>

#include <set>

#include "Layout/Model/MutableBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Tables/MutableTableCellWithFloats.h"
#include "Layout/Tables/RowPlacementFixture.h"

namespace kzr::Layout {
namespace {

using placement_test::AssertText;
using row_test::PlainTable;
using row_test::Records;
using row_test::RowPage;

// Row 0 of 400; row 1 of 300, kept with row 2; row 2 too tall for what
// is left of an area of 1000.
std::shared_ptr<PlainTable> RowKeepWithNextTable() {
    auto table = std::make_shared<PlainTable>(1, std::vector<Int32>{400, 300, 300});
    table->m_heights = {0, 0, 500};
    table->m_flags[1] = RowFlags::kKeepWithNext;
    return table;
}

TEST(RowKeepTogether, RowKeptWithTheNextMovesWithIt) {
    RowPage page(1000, 1000, RowKeepWithNextTable());
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    ResultBox& group = page.Place(*row);
    EXPECT_TRUE(group.Has(ResultBox::OverStack));
    EXPECT_EQ(group.m_overstack, row);
    EXPECT_EQ(row->CurrentRowIndex(), 1u);  // the group starts again with row 1
    EXPECT_EQ(row->RowsPlaced(), 1u);
    ASSERT_EQ(page.m_shared->m_row_records.size(), 1u);  // row 1's record is gone
    page.Keep(group);
    page.Finish();
    EXPECT_EQ(page.Cells(), (std::vector<std::string>{"r0c0@0,0"}));  // nothing of row 1 is drawn

    // In the next area both rows come, in order.
    RowPage next(1000, 1000, RowKeepWithNextTable());
    MutableTableRow* again = next.MakeRow();
    again->SetCurrentRowIndex(1);
    ResultBox& both = next.Place(*again);
    EXPECT_FALSE(both.Has(ResultBox::OverStack));
    EXPECT_EQ(again->CurrentRowIndex(), 3u);
    next.Keep(both);
    next.Finish();
    EXPECT_EQ(next.Cells(), (std::vector<std::string>{"r1c0@0,0", "r2c0@0,300"}));
}

TEST(RowKeepTogether, ForcedStartPlacesKeptRowsOneByOne) {
    RowPage page(1000, 1000, RowKeepWithNextTable());
    page.m_core.m_page_counter = 1;  // a new area that begins with eForceFirst
    page.m_context.m_flags[1] = PaginationContext::eForceFirst;
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    page.m_context.m_flags[1] = 0;
    ResultBox& single = page.Place(*row);
    EXPECT_FALSE(single.Has(ResultBox::OverStack));  // row 1 alone
    EXPECT_EQ(row->CurrentRowIndex(), 2u);
    page.Keep(single);
    ResultBox& last = page.Place(*row);
    EXPECT_TRUE(last.Has(ResultBox::OverStack));  // row 2 alone goes on
    page.Drop(last);
    page.Finish();
    EXPECT_EQ(page.Cells(), (std::vector<std::string>{"r0c0@0,0", "r1c0@0,400"}));
}

// Two columns; row 1's first cell holds two lines of 300, its second one
// line of 100; row 0 takes 500 of an area of 1000, so the first cell
// places one line and goes on, the second ends.
std::shared_ptr<PlainTable> RowSplittingTable(UInt32 row_flags) {
    auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{500});
    table->AddRow({300, 300}, 400, true);
    table->m_sources.push_back(std::make_unique<row_test::LineSource>("r1c1", 380, 100));
    table->m_content[{1, 1}] = table->m_sources.back().get();
    table->m_flags[1] = row_flags;
    return table;
}

TEST(RowKeepTogether, RowWhoseCellContinuesGoesOnWithWhatIsLeft) {
    RowPage page(1000, 1000, RowSplittingTable(0));
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    ResultBox& split = page.Place(*row);
    ASSERT_TRUE(split.Has(ResultBox::OverStack));
    EXPECT_EQ(split.m_overstack, row);
    EXPECT_EQ(row->CurrentRowIndex(), 1u);
    ASSERT_EQ(row->ContinuingCells().size(), 1u);  // only the first cell goes on
    EXPECT_EQ(row->ContinuingCells()[0].first, 0u);
    page.Keep(split);
    page.Finish();
    EXPECT_EQ(page.Cells(), (std::vector<std::string>{"r0c0@0,0", "r0c1@400,0", "r1c0.0@0,500", "r1c1@400,500"}));

    // The next area places only what was left of each cell.
    page.NextArea();
    RowPage next(1000, 1000, page.m_table);
    ResultBox rest(next.m_root);
    row->Place(next.m_context, rest);
    EXPECT_FALSE(rest.Has(ResultBox::OverStack));
    EXPECT_EQ(row->CurrentRowIndex(), 2u);
    next.Keep(rest);
    next.Finish();
    // The cell that ended is not drawn again.
    EXPECT_EQ(next.Cells(), (std::vector<std::string>{"r1c0.1@0,0"}));
}

TEST(RowKeepTogether, CellsGoOnAcrossSeveralAreasEachOnlyWhileItHasLinesLeft) {
    // Column 0 holds three lines of 300, column 1 two; areas of 400 take
    // one line of each.
    auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{});
    table->AddRow({300, 300, 300}, 400, true);
    table->m_sources.push_back(std::make_unique<row_test::LineSource>("r0c1.0", 380, 300));
    row_test::SizedSource* first = table->m_sources.back().get();
    table->m_sources.push_back(std::make_unique<row_test::LineSource>("r0c1.1", 380, 300, first));
    table->m_content[{1, 0}] = first;
    // One page per area; the first one's pools hold the row throughout.
    std::vector<std::unique_ptr<RowPage>> pages;
    std::vector<std::vector<std::string>> areas;
    MutableTableRow* row = nullptr;
    for (int area = 0; area < 4 && (row == nullptr || row->CurrentRowIndex() == 0); ++area) {
        pages.push_back(std::make_unique<RowPage>(1000, 400, table));
        RowPage& page = *pages.back();
        if (row == nullptr) row = page.MakeRow();
        ResultBox& box = page.Place(*row);
        page.Keep(box);
        page.Finish();
        areas.push_back(page.Cells());
    }
    const std::vector<std::vector<std::string>> expected = {
        {"r0c0.0@0,0", "r0c1.0@400,0"}, {"r0c0.1@0,0", "r0c1.1@400,0"}, {"r0c0.2@0,0"}};
    EXPECT_EQ(areas, expected);
}

TEST(RowKeepTogether, RowWhoseCellPlacedNoLineMovesWhole) {
    // Row 1's first cell holds two leaves of 300 that place no line: when
    // only the first fits, the whole row goes to the next area.
    auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{500});
    table->AddRow({300, 300});
    RowPage page(1000, 1000, table);
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    ResultBox& moved = page.Place(*row);
    EXPECT_TRUE(moved.Has(ResultBox::OverStack));
    EXPECT_TRUE(moved.Has(ResultBox::NoContent));
    EXPECT_EQ(moved.m_overstack, row);
    EXPECT_EQ(row->CurrentRowIndex(), 1u);
    EXPECT_TRUE(row->NeedsCellSetUp());
    EXPECT_EQ(page.m_shared->m_row_records.size(), 1u);
    page.Drop(moved);

    RowPage next(1000, 1000, table);
    ResultBox whole(next.m_root);
    row->Place(next.m_context, whole);
    EXPECT_FALSE(whole.Has(ResultBox::OverStack));
    next.Keep(whole);
    next.Finish();
    EXPECT_EQ(next.Cells(), (std::vector<std::string>{"r1c0.0@0,0", "r1c0.1@0,300", "r1c1.0@400,0", "r1c1.1@400,300"}));
}

TEST(RowKeepTogether, RowKeptTogetherIsNotSplit) {
    RowPage page(1000, 1000, RowSplittingTable(RowFlags::kKeepTogether));
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    ResultBox& whole = page.Place(*row);
    EXPECT_TRUE(whole.Has(ResultBox::OverStack));
    EXPECT_EQ(whole.m_overstack, row);
    EXPECT_EQ(row->CurrentRowIndex(), 1u);
    EXPECT_TRUE(row->ContinuingCells().empty());
    EXPECT_TRUE(row->NeedsCellSetUp());  // laid out afresh next time
    EXPECT_EQ(page.m_shared->m_row_records.size(), 1u);
    page.Keep(whole);
    page.Finish();
    EXPECT_EQ(page.Cells(), (std::vector<std::string>{"r0c0@0,0", "r0c1@400,0"}));
}

TEST(RowKeepTogether, TheTableBottomBorderIsKeptFree) {
    for (Int32 border : {0, 6}) {
        auto table = std::make_shared<PlainTable>(1, std::vector<Int32>{100});
        table->m_bottom_border = border;
        RowPage page(1000, 1000, table);
        MutableTableRow* row = page.MakeRow();
        page.Keep(page.Place(*row));
        const auto& seen = table->Leaf(0, 0)->m_seen;
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().m_extent[eDownDir], 1000 - border) << border;
    }
}

TEST(RowKeepTogether, ClonesShareTheTableState) {
    RowPage page(1000, 1000, std::make_shared<PlainTable>(1, std::vector<Int32>{100, 200}));
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    auto* clone = static_cast<MutableTableRow*>(row->Clone(page.m_context, nullptr));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Shared(), row->Shared());
    EXPECT_EQ(clone->CurrentRowIndex(), 1u);
    EXPECT_EQ(clone->UsedHeight(), 100);
    page.Keep(page.Place(*clone));
    // The clone's row is recorded where the original sees it; the original
    // itself did not move on.
    ASSERT_EQ(row->Shared()->m_row_records.size(), 2u);
    EXPECT_EQ(row->Shared()->m_row_records[1].m_bottom, 300);
    EXPECT_EQ(row->CurrentRowIndex(), 1u);
}

TEST(RowKeepTogether, LayoutModesOfTheDocument) {
    // Mode 2 lays every row out at its height setting, whatever its cells
    // hold; mode 1 keeps the group's merged-cell parts in a block of their
    // own, which joins the group's box.
    SimpleFlowDocument document;
    document.BeginLayoutMode2();
    {
        auto table = std::make_shared<PlainTable>(1, std::vector<Int32>{400, 400});
        table->m_heights = {250, 250};
        RowPage page(1000, 1000, table);
        page.m_core.m_document = &document;
        MutableTableRow* row = page.MakeRow();
        page.Keep(page.Place(*row));
        page.Keep(page.Place(*row));
        EXPECT_EQ(Records(*page.m_shared), (std::vector<std::pair<Int32, Int32>>{{0, 250}, {250, 500}}));
    }
    document.BeginLayoutMode1();
    {
        RowPage page(1000, 1000, RowKeepWithNextTable());
        page.m_core.m_document = &document;
        MutableTableRow* row = page.MakeRow();
        page.Keep(page.Place(*row));
        ResultBox& group = page.Place(*row);
        EXPECT_TRUE(group.Has(ResultBox::OverStack));
        EXPECT_EQ(row->CurrentRowIndex(), 1u);
        page.Keep(group);
        page.Finish();
        EXPECT_EQ(page.Cells(), (std::vector<std::string>{"r0c0@0,0"}));
    }
}

// A leaf that counts as a floating box for the content search.
class FloatLikeSource final : public row_test::SizedSource {
public:
    using SizedSource::SizedSource;
    ElementTypeId GetTypeId() const override { return TypeId::kFloatingBox; }
};

TEST(RowKeepTogether, CellsHoldingFloatsGetFloatsOfTheirOwnInLayoutModeOne) {
    // The row is set up, then deferred by its height: its cell boxes are
    // ready and not placed (placing the wrapper needs a paginating core).
    SimpleFlowDocument document;
    for (UInt32 mode : {0u, 1u}) {
        if (mode == 1) document.BeginLayoutMode1();
        auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{100});
        table->m_sources.push_back(std::make_unique<FloatLikeSource>("r0c1", 300, 100));
        table->m_content[{1, 0}] = table->m_sources.back().get();
        table->m_padding = PaddingX4(30, 5, 50, 5);
        table->m_heights = {2000};
        RowPage page(1000, 1000, table);
        page.m_core.m_document = &document;
        MutableTableRow* row = page.MakeRow();
        page.Drop(page.Place(*row));
        const iConstElement* floats = row->CellBox(1)->GetContentElement();
        ASSERT_NE(floats, nullptr);
        // Only the cell holding the float is wrapped, and only in mode 1;
        // the wrapper takes the side padding.
        EXPECT_NE(row->CellBox(0)->GetContentElement()->GetTypeId(), MutableTableCellWithFloats::kTypeId);
        if (mode == 1) {
            ASSERT_EQ(floats->GetTypeId(), MutableTableCellWithFloats::kTypeId);
            EXPECT_EQ(static_cast<const MutableTableCellWithFloats*>(floats)->Padding(), PaddingX4(30, 0, 50, 0));
            EXPECT_EQ(row->CellBox(1)->InnerPadding(), PaddingX4(0, 5, 0, 5));
        } else {
            EXPECT_NE(floats->GetTypeId(), MutableTableCellWithFloats::kTypeId);
            EXPECT_EQ(row->CellBox(1)->InnerPadding(), PaddingX4(30, 5, 50, 5));
        }
    }
}

TEST(RowKeepTogether, MergedCellPartsOfLayoutModeOne) {
    // Column 0 merges rows 0 to 2; row 1 is too tall for what is left, so
    // its merged parts are laid out on their own before the row moves on.
    SimpleFlowDocument document;
    document.BeginLayoutMode1();
    auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{300, 300, 300});
    using namespace TableCellFlags;
    table->m_grid[{0, 0}] = kPresent | kVMerged | kVStart;
    table->m_grid[{0, 1}] = kPresent | kVMerged;
    table->m_grid[{0, 2}] = kPresent | kVMerged | kVEnd;
    table->m_content[{0, 1}] = table->m_content[{0, 2}] = table->m_content[{0, 0}];
    table->m_heights = {0, 800, 0};
    RowPage page(1000, 1000, table);
    page.m_core.m_document = &document;
    MutableTableRow* row = page.MakeRow();
    ResultBox& first = page.Place(*row);
    EXPECT_FALSE(first.Has(ResultBox::OverStack));
    page.Keep(first);
    ResultBox& second = page.Place(*row);
    EXPECT_TRUE(second.Has(ResultBox::OverStack));
    EXPECT_EQ(second.m_overstack, row);
    EXPECT_EQ(row->CurrentRowIndex(), 1u);
    EXPECT_EQ(page.m_shared->m_row_records.size(), 1u);
    // The merged cell's part was all laid out here: only column 1 goes on.
    std::vector<UInt32> going_on;
    for (const auto& entry : row->ContinuingCells()) going_on.push_back(entry.first);
    EXPECT_EQ(going_on, std::vector<UInt32>{1});
    page.Keep(second);
    page.Finish();
    // The merged cell's part in this area is laid out from its top.
    EXPECT_EQ(page.Cells(), (std::vector<std::string>{"r0c1@400,0", "r0c0@0,0"}));
}

// Column 0 holds a cell merged over rows 0 and 1 (leaves "r0c0.0" and
// "r0c0.1"); row 0's other cell is 700 high, so row 1 does not fit in the
// area of 1000 and goes to the next one. The merged cell's part stays
// beside row 0, laid out from the merge's top; what did not fit goes on
// with row 1.
// Layout mode 1: the merge's last row, kept with the next one, splits (its
// other cell goes on). The merged cell was laid out whole with that row:
// it is not laid out once more as a part beside the rows that stay.
TEST(RowKeepTogether, MergedCellEndingInASplitKeptRowIsLaidOutOnce) {
    SimpleFlowDocument document;
    document.BeginLayoutMode1();
    auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{200});
    table->AddRow({600, 600});
    table->AddRow({100});
    using namespace TableCellFlags;
    table->m_grid[{0, 0}] = kPresent | kVMerged | kVStart;
    table->m_grid[{0, 1}] = kPresent | kVMerged | kVEnd;
    table->m_content[{0, 1}] = table->m_content[{0, 0}];
    table->m_flags[1] = RowFlags::kKeepWithNext;

    RowPage first(800, 1000, table);
    first.m_core.m_document = &document;
    first.m_core.m_page_counter = 1;
    MutableTableRow* row = first.MakeRow();
    first.Keep(first.Place(*row));
    ResultBox& split = first.Place(*row);
    EXPECT_TRUE(split.Has(ResultBox::OverStack));
    EXPECT_EQ(row->CurrentRowIndex(), 1u);
    first.Keep(split);
    first.Finish();
    EXPECT_EQ(first.Cells(), (std::vector<std::string>{"r0c1@400,0", "r0c0@0,0", "r1c1.0@400,200"}));
}

TEST(RowKeepTogether, MergedCellDividedByTheAreaEndLeavesItsFirstPartBesideItsFirstRow) {
    struct Case {
        const char* name;
        UInt32 layout_mode;
        bool kept;          // row 1 is kept together (else its height setting defers it)
        Int32 second_leaf;  // fits below the first leaf or not
        std::vector<std::string> first, second;
    };
    const std::vector<Case> cases = {
        {"deferred", 0, false, 300, {"r0c1@400,0", "r0c0.0@0,0", "r0c0.1@0,600"}, {"r1c1@400,0"}},
        {"deferred, rest goes on", 0, false, 600, {"r0c1@400,0", "r0c0.0@0,0"}, {"r0c0.1@0,0", "r1c1@400,0"}},
        {"kept together", 0, true, 300, {"r0c1@400,0", "r0c0.0@0,0", "r0c0.1@0,600"}, {"r1c1@400,0"}},
        {"kept, rest goes on", 0, true, 600, {"r0c1@400,0", "r0c0.0@0,0"}, {"r0c0.1@0,0", "r1c1@400,0"}},
        {"layout mode 1", 1, false, 600, {"r0c1@400,0", "r0c0.0@0,0"}, {"r0c0.1@0,0", "r1c1@400,0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SimpleFlowDocument document;
        if (k.layout_mode == 1) document.BeginLayoutMode1();
        auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{700, 400});
        using namespace TableCellFlags;
        table->m_grid[{0, 0}] = kPresent | kVMerged | kVStart;
        table->m_grid[{0, 1}] = kPresent | kVMerged | kVEnd;
        table->m_sources.push_back(std::make_unique<row_test::SizedSource>("r0c0.0", 380, 600));
        row_test::SizedSource* head = table->m_sources.back().get();
        table->m_sources.push_back(std::make_unique<row_test::SizedSource>("r0c0.1", 380, k.second_leaf, head));
        table->m_content[{0, 0}] = table->m_content[{0, 1}] = head;
        if (k.kept)
            table->m_flags[1] = RowFlags::kKeepTogether;
        else
            table->m_heights[1] = 400;

        RowPage first(800, 1000, table);
        first.m_core.m_document = &document;
        first.m_core.m_page_counter = 1;
        MutableTableRow* row = first.MakeRow();
        first.Keep(first.Place(*row));
        ResultBox& sent = first.Place(*row);
        EXPECT_TRUE(sent.Has(ResultBox::OverStack));
        EXPECT_EQ(row->CurrentRowIndex(), 1u);
        first.Keep(sent);
        first.Finish();
        EXPECT_EQ(first.Cells(), k.first);

        RowPage second(800, 1000, table);
        second.m_core.m_document = &document;
        second.m_core.m_page_counter = 2;
        ResultBox& last = second.Place(*row);
        EXPECT_FALSE(last.Has(ResultBox::OverStack));
        EXPECT_EQ(last.m_next, nullptr);
        second.Keep(last);
        second.Finish();
        EXPECT_EQ(second.Cells(), k.second);
    }
}

// The merge's first row itself splits (its other cell goes on): the merged
// cell's part is laid out beside it, and its last row places nothing more.
TEST(RowKeepTogether, MergedCellBesideASplitRowIsLaidOutThere) {
    auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{});
    table->AddRow({600, 600});
    table->AddRow({400});
    using namespace TableCellFlags;
    table->m_grid[{0, 0}] = kPresent | kVMerged | kVStart;
    table->m_grid[{0, 1}] = kPresent | kVMerged | kVEnd;
    table->m_sources.push_back(std::make_unique<row_test::SizedSource>("r0c0.0", 380, 600));
    row_test::SizedSource* head = table->m_sources.back().get();
    table->m_sources.push_back(std::make_unique<row_test::SizedSource>("r0c0.1", 380, 300, head));
    table->m_content[{0, 0}] = table->m_content[{0, 1}] = head;

    RowPage first(800, 1000, table);
    first.m_core.m_page_counter = 1;
    MutableTableRow* row = first.MakeRow();
    ResultBox& split = first.Place(*row);
    EXPECT_TRUE(split.Has(ResultBox::OverStack));
    first.Keep(split);
    first.Finish();
    EXPECT_EQ(first.Cells(), (std::vector<std::string>{"r0c1.0@400,0", "r0c0.0@0,0", "r0c0.1@0,600"}));

    RowPage second(800, 1000, table);
    second.m_core.m_page_counter = 2;
    second.Keep(second.Place(*row));
    ResultBox& last = second.Place(*row);
    EXPECT_EQ(last.m_next, nullptr);
    second.Keep(last);
    second.Finish();
    EXPECT_EQ(second.Cells(), (std::vector<std::string>{"r0c1.1@400,0", "r1c1@400,600"}));
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// Tables of random rows (flags, height settings, leaves or lines that
// split, a cell merged over two rows) paginated over areas of random
// height until done, each area
// starting with the table (eForceFirst): every body leaf is drawn exactly
// once, and the table ends within a bounded number of areas.
TEST(RowKeepTogether, RandomTablesPaginateEveryLineOnce) {
    UInt32 seed = 12345;
    auto next = [&seed](UInt32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 300; ++round) {
        const UInt32 columns = 1 + next(3);
        const UInt32 rows = 1 + next(8);
        auto table = std::make_shared<PlainTable>(columns, std::vector<Int32>{});
        for (UInt32 r = 0; r < rows; ++r) {
            std::vector<Int32> lines(1 + next(3));
            for (Int32& h : lines) h = 100 + Int32(next(4)) * 100;
            table->AddRow(lines, 400, next(2) == 0);
            table->m_heights[r] = next(4) == 0 ? Int32(next(6)) * 100 : 0;
        }
        const UInt32 headers = next(3) == 0 ? std::min<UInt32>(rows - 1, 1 + next(2)) : 0;
        for (UInt32 r = 0; r < rows; ++r) {
            const UInt32 pick = next(8);
            if (r < headers) table->m_flags[r] = RowFlags::kRepeatedHeader;
            else if (pick == 0) table->m_flags[r] = RowFlags::kKeepTogether;
            else if (pick == 1) table->m_flags[r] = RowFlags::kKeepWithNext;
            else if (pick == 2) table->m_flags[r] = RowFlags::kPageBreakBefore;
        }
        // Column 0 of two body rows merged: the first row's content, placed with the second.
        if (rows >= headers + 2 && next(2) == 0) {
            const UInt32 top = headers + next(rows - headers - 1);
            using namespace TableCellFlags;
            table->m_grid[{0, top}] = kPresent | kVMerged | kVStart;
            table->m_grid[{0, top + 1}] = kPresent | kVMerged | kVEnd;
            table->m_content[{0, top + 1}] = table->m_content[{0, top}];
        }
        const Int32 area_height = 600 + Int32(next(5)) * 200;
        std::vector<std::unique_ptr<RowPage>> pages;
        MutableTableRow* row = nullptr;
        std::map<std::string, int> drawn;
        int areas = 0;
        bool done = false;
        while (!done && areas < 60) {
            pages.push_back(std::make_unique<RowPage>(1400, area_height, table));
            RowPage& page = *pages.back();
            page.m_core.m_page_counter = static_cast<UInt32>(++areas);
            page.m_context.m_flags[1] = PaginationContext::eForceFirst;
            if (row == nullptr) row = page.MakeRow();
            for (int step = 0; step < 40; ++step) {
                ResultBox& box = page.Place(*row);
                page.m_context.m_flags[1] = 0;
                const bool goes_on = box.Has(ResultBox::OverStack);
                const bool last = box.m_next == nullptr && !goes_on;
                page.Keep(box);
                if (last) done = true;
                if (goes_on || last) break;
            }
            page.Finish();
            for (const std::string& cell : page.Cells()) ++drawn[cell.substr(0, cell.find('@'))];
        }
        ASSERT_TRUE(done) << "round " << round;
        for (const auto& [name, count] : drawn) {
            const UInt32 r = static_cast<UInt32>(std::stoul(name.substr(1)));
            if (r < headers) {
                EXPECT_GE(count, 1) << name << " round " << round;
            } else {
                EXPECT_EQ(count, 1) << name << " round " << round;
            }
        }
        size_t leaves = 0;
        std::set<const iConstElement*> cells;  // a merged cell's content stands at each of its rows
        for (UInt32 r = headers; r < rows; ++r)
            for (UInt32 c = 0; c < columns; ++c)
                if (cells.insert(table->CellContent(c, r)).second)
                    for (const iConstElement* e = table->CellContent(c, r); e != nullptr; e = e->Next()) ++leaves;
        size_t body = 0;
        for (const auto& [name, count] : drawn)
            if (static_cast<UInt32>(std::stoul(name.substr(1))) >= headers) ++body;
        EXPECT_EQ(body, leaves) << "round " << round;
    }
}

}  // namespace
}  // namespace kzr::Layout
