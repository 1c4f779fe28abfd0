// Completing table rows of the structure tree: spacer cells from the row's
// "spacer_cols" list, then the cells in column order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/LayoutLimits.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/Layout/TableRowStructure.h"

namespace kzr::Layout {
namespace {

// "name(second)" per child, with a "*" on the children made by the test.
std::string RowCellsText(const StructElement& row) {
    std::string out;
    for (UInt32 i = 0; i < row.GetNumChildren(); ++i) {
        const StructElement& child = row.GetChild(i);
        if (i) out += " ";
        out += child.GetName().ToString() + child.GetSecondPart().ToString();
        // Only a child with a non-empty first part gets the star. Cells added with an empty
        // StringRef() therefore print exactly like spacers, and the table below compares just
        // qualifiers and order.
        if (!child.GetFirstPart().empty()) out += "*" + child.GetFirstPart().ToString();
    }
    return out;
}

struct RowCase {
    const char* what;
    const char* row;        // qualifier of the row
    const char* trailer;
    std::vector<const char*> cells;  // qualifiers of the cells given
    const char* expected;
};

TEST(TableRowStructureTest, AddsSpacerCellsAndSortsByColumn) {
    // In the first case the list "0;2;" yields columns 0 and 2. Each is paired with the row
    // qualifier 5 to make "[0,5]" and "[2,5]", which then sort in between the given columns 1 and
    // 3. In the last case the sort keys are 2, 0, 0, 1, so "x" and "[,0]" come first, in the order
    // given.
    const RowCase cases[] = {
        {"spacers fill the gaps", "5", "{spacer_cols:[0;2;]}", {"[1,5]", "[3,5]"},
         "TD[0,5] TD[1,5] TD[2,5] TD[3,5]"},
        {"no list: only sorted", "2", "", {"[3,2]", "[1,2]", "[2,2]"}, "TD[1,2] TD[2,2] TD[3,2]"},
        {"other keys around the list", "1", "{x:1,spacer_cols:[1;],y:2}", {"[0,1]"}, "TD[0,1] TD[1,1]"},
        {"an empty list adds nothing", "1", "{spacer_cols:}", {"[1,1]", "[0,1]"}, "TD[0,1] TD[1,1]"},
        {"a bad row number gives row 0", "x7", "{spacer_cols:[4;]}", {}, "TD[4,0]"},
        {"a row beyond 32 bits gives row 0", "4294967296", "{spacer_cols:[0;]}", {}, "TD[0,0]"},
        {"a list without ';' is one cell", "3", "{spacer_cols:[12}", {}, "TD[12,3]"},
        {"a list of two bytes adds nothing", "3", "{spacer_cols:[]}", {"[1,3]"}, "TD[1,3]"},
        // Positions that do not read as "[n," sort as column 0.
        {"unreadable positions count as column 0", "0", "", {"[2,0]", "x", "[,0]", "[1,0]"},
         "TDx TD[,0] TD[1,0] TD[2,0]"},
    };
    for (const RowCase& c : cases) {
        StructElement row(StringRef("TR"), StringRef(), StringRef(c.row));
        row.SetTrailer(StringRef(c.trailer));
        for (const char* cell : c.cells) row.AddChild(StringRef("TD"), StringRef(), StringRef(cell));
        CompleteTableRowStructure(row);
        EXPECT_EQ(RowCellsText(row), c.expected) << c.what;
    }
}

TEST(TableRowStructureTest, EqualColumnsKeepTheirOrderAndChildrenAreMovedNotCopied) {
    // The column keys in insertion order are 1, 0, 1. A stable sort gives b, a, c, while an
    // unstable one could swap a and c.
    StructElement row(StringRef("TR"), StringRef(), StringRef("0"));
    StructElement& late = row.AddChild(StringRef("TD"), StringRef("a"), StringRef("[1,0]"));
    StructElement& first = row.AddChild(StringRef("TD"), StringRef("b"), StringRef("[0,0]"));
    StructElement& same = row.AddChild(StringRef("TD"), StringRef("c"), StringRef("[1,0]"));
    // The nested paragraph shows that a cell keeps its subtree when it changes place.
    first.AddChild(StringRef("P"), StringRef(), StringRef("9"));
    CompleteTableRowStructure(row);
    EXPECT_EQ(RowCellsText(row), "TD[0,0]*b TD[1,0]*a TD[1,0]*c");
    // The addresses match only if the sort moves the owning pointers and leaves the StructElement
    // objects where they are.
    EXPECT_EQ(&row.GetChild(0), &first);
    EXPECT_EQ(&row.GetChild(1), &late);
    EXPECT_EQ(&row.GetChild(2), &same);
    EXPECT_EQ(row.GetChild(0).GetNumChildren(), 1u);
}

TEST(TableRowStructureTest, OtherElementsAreLeftAlone) {
    // Each element has both a spacer list and cells out of order, so adding spacers or sorting
    // would each change the text.
    for (const char* name : {"TD", "Table", "P"}) {
        StructElement element(StringRef(name), StringRef(), StringRef("[0,0]"));
        element.SetTrailer(StringRef("{spacer_cols:[0;1;]}"));
        element.AddChild(StringRef("TD"), StringRef(), StringRef("[2,0]"));
        element.AddChild(StringRef("TD"), StringRef(), StringRef("[1,0]"));
        CompleteTableRowStructure(element);
        EXPECT_EQ(RowCellsText(element), "TD[2,0] TD[1,0]") << name;
    }
}

TEST(TableRowStructureTest, AHugeListAddsAtMostAGridWidthOfCells) {
    std::string list = "{spacer_cols:[";
    // Every ';' ends one empty entry, which makes 100 entries more than the limit. The row starts
    // without cells, so its final child count is the number of spacers.
    for (UInt32 i = 0; i < Limits::kMaxGridColumns + 100; ++i) list += ";";
    list += "]}";
    StructElement row(StringRef("TR"), StringRef(), StringRef("0"));
    row.SetTrailer(StringRef(list));
    CompleteTableRowStructure(row);
    EXPECT_EQ(row.GetNumChildren(), Limits::kMaxGridColumns);
}

TEST(TableRowStructureTest, ReorderRefusesWhatIsNotAPermutation) {
    StructElement row(StringRef("TR"), StringRef(), StringRef("0"));
    for (const char* at : {"[0,0]", "[1,0]", "[2,0]"}) row.AddChild(StringRef("TD"), StringRef(), StringRef(at));
    // Three children need each of 0, 1 and 2 once. The first list is too short, the second repeats
    // 0, and the third names index 3, one past the last child.
    EXPECT_FALSE(row.ReorderChildren({0, 1}));
    EXPECT_FALSE(row.ReorderChildren({0, 0, 1}));
    EXPECT_FALSE(row.ReorderChildren({0, 1, 3}));
    // A refused order must leave the children as they were, so the range and duplicate checks have
    // to come before the first move.
    EXPECT_EQ(RowCellsText(row), "TD[0,0] TD[1,0] TD[2,0]");
    // Entry k names the old index of the child that goes to place k. Read the other way round, {2,
    // 0, 1} would give columns 1, 2, 0.
    EXPECT_TRUE(row.ReorderChildren({2, 0, 1}));
    EXPECT_EQ(RowCellsText(row), "TD[2,0] TD[0,0] TD[1,0]");
}

}  // namespace
}  // namespace kzr::Layout
