// Merged cells beside rows kept with the next one or kept together: rows
// that go on as a group place every part of a merged cell once, in both
// layout modes, whether the group splits, moves whole or fits.
#include "Layout/Tables/MutableTableRow.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Tables/RowPlacementFixture.h"

namespace kzr::Layout {
namespace {

using row_test::PlainTable;
using row_test::RowPage;

// Two columns, four rows; column 0 merges rows 0 to 2 and holds two leaves
// of 600 ("r0c0.0", "r0c0.1"), so that in an area of 1000 the merge's last
// row splits; column 1 holds a leaf of `side` per row.
std::shared_ptr<PlainTable> MergedOverThreeRows(Int32 side) {
    auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{side, side, side, side});
    using namespace TableCellFlags;
    table->m_grid[{0, 0}] = kPresent | kVMerged | kVStart;
    table->m_grid[{0, 1}] = kPresent | kVMerged;
    table->m_grid[{0, 2}] = kPresent | kVMerged | kVEnd;
    table->m_sources.push_back(std::make_unique<row_test::SizedSource>("r0c0.0", 380, 600));
    row_test::SizedSource* head = table->m_sources.back().get();
    table->m_sources.push_back(std::make_unique<row_test::SizedSource>("r0c0.1", 380, 600, head));
    table->m_content[{0, 0}] = table->m_content[{0, 1}] = table->m_content[{0, 2}] = head;
    return table;
}

// Places the table's rows over areas of 800 x 1000 until it ends; the
// cells drawn in each area.
std::vector<std::vector<std::string>> PlaceOverAreas(const std::shared_ptr<PlainTable>& table, bool layout_mode_1) {
    SimpleFlowDocument document;
    if (layout_mode_1) document.BeginLayoutMode1();
    std::vector<std::unique_ptr<RowPage>> pages;
    std::vector<std::vector<std::string>> drawn;
    MutableTableRow* row = nullptr;
    bool done = false;
    for (UInt32 area = 1; !done && area <= 8; ++area) {
        pages.push_back(std::make_unique<RowPage>(800, 1000, table));
        RowPage& page = *pages.back();
        page.m_core.m_document = &document;
        page.m_core.m_page_counter = area;
        // The table follows other content in the first area and starts
        // each later one.
        if (area > 1) page.m_context.m_flags[1] = PaginationContext::eForceFirst;
        if (row == nullptr) row = page.MakeRow();
        for (int placement = 0; placement < 16; ++placement) {
            ResultBox& box = page.Place(*row);
            page.m_context.m_flags[1] = 0;
            const bool goes_on = box.Has(ResultBox::OverStack);
            done = box.m_next == nullptr && !goes_on;
            page.Keep(box);
            if (goes_on || done) break;
        }
        page.Finish();
        drawn.push_back(page.Cells());
    }
    EXPECT_TRUE(done);
    return drawn;
}

std::map<std::string, int> Counts(const std::vector<std::vector<std::string>>& areas) {
    std::map<std::string, int> counts;
    for (const auto& area : areas)
        for (const std::string& cell : area) ++counts[cell.substr(0, cell.find('@'))];
    return counts;
}

// The merge's last row keeps with the next and its merged cell runs over
// the area end: the group's first row splits, and what the row laid out of
// the merged cell is not laid out once more beside it.
TEST(RowMergedKeep, MergedCellRunningOverTheAreaEndInAKeptRowIsDrawnOnce) {
    for (const bool mode_1 : {false, true}) {
        SCOPED_TRACE(mode_1 ? "layout mode 1" : "layout mode 0");
        auto table = MergedOverThreeRows(100);
        table->m_flags[2] = RowFlags::kKeepWithNext;
        const auto areas = PlaceOverAreas(table, mode_1);
        ASSERT_EQ(areas.size(), 2u);
        EXPECT_EQ(areas[0], (std::vector<std::string>{"r0c1@400,0", "r1c1@400,100", "r0c0.0@0,0", "r2c1@400,200"}));
        EXPECT_EQ(areas[1], (std::vector<std::string>{"r0c0.1@0,0", "r3c0@0,600", "r3c1@400,600"}));
    }
}

// Keep flags around the merge, in both layout modes: every leaf is drawn
// once and the table ends.
TEST(RowMergedKeep, KeptRowsBesideAMergedCellDrawEveryLeafOnce) {
    struct Case {
        const char* name;
        UInt32 row;
        UInt32 flags;
        Int32 side;  // height of column 1's leaves
    };
    const std::vector<Case> cases = {
        {"last merged row keeps with the next", 2, RowFlags::kKeepWithNext, 100},
        {"last merged row kept together", 2, RowFlags::kKeepTogether, 100},
        {"last merged row kept together and with the next", 2, RowFlags::kKeepTogether | RowFlags::kKeepWithNext, 100},
        {"middle merged row keeps with the next", 1, RowFlags::kKeepWithNext, 100},
        {"first merged row keeps with the next", 0, RowFlags::kKeepWithNext, 100},
        {"first merged row kept together and with the next", 0, RowFlags::kKeepTogether | RowFlags::kKeepWithNext,
         100},
        {"group fits, merged cell runs over", 2, RowFlags::kKeepWithNext, 50},
        {"side rows reach the area end", 2, RowFlags::kKeepWithNext, 400},
    };
    for (const bool mode_1 : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (mode_1 ? ", layout mode 1" : ", layout mode 0"));
            auto table = MergedOverThreeRows(k.side);
            table->m_flags[k.row] = k.flags;
            const auto counts = Counts(PlaceOverAreas(table, mode_1));
            const std::map<std::string, int> once = {{"r0c0.0", 1}, {"r0c0.1", 1}, {"r0c1", 1}, {"r1c1", 1},
                                                     {"r2c1", 1},   {"r3c0", 1},   {"r3c1", 1}};
            EXPECT_EQ(counts, once);
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
