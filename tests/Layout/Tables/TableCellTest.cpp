// Table cells: their defaults and written form, the sizes they read from the
// table, neighbours, merges through the cell and through the span
// properties, structure tags and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Style/StyleInheritance.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

std::string CellJson(const iConstElement& element, UInt32 flags = 0) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    element.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

bool SetNumber(iSettableProperties& target, UInt16 id, double number) {
    return target.SetProperty(id, PropertyValue::Number(number), 0);
}

class TableCellTest : public ::testing::Test {
protected:
    void SetUp() override { table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End()); }

    // rows x columns of one-position cells.
    void Fill(UInt32 rows, UInt32 columns) {
        for (UInt32 y = 0; y < rows; ++y) {
            SimpleTableRow* row = table->AddRow(ChildPosition::End());
            for (UInt32 x = 0; x < columns; ++x) row->AddCell(0, 0.0);
        }
    }
    SimpleTableCell* At(UInt32 x, UInt32 y) { return table->GetCell(x, y); }
    UInt32 Status(UInt32 x, UInt32 y) const { return table->CellArray().At(x, y).m_status; }

    SimpleFlowDocument document;
    SimpleTable* table = nullptr;
};

TEST_F(TableCellTest, FreshCellDefaultsAndCompactForm) {
    Fill(1, 2);
    SimpleTableCell* cell = At(1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetNodeTypeId(), TypeId::kTableCell);
    EXPECT_EQ(cell->HorizontalSpan(), 1u);
    EXPECT_EQ(cell->VerticalSpan(), 1u);
    EXPECT_TRUE(cell->Clipping());
    EXPECT_FALSE(cell->IsSpacer());
    EXPECT_FALSE(cell->NoWrap());
    EXPECT_EQ(cell->TextDirection(), 2);
    EXPECT_EQ(cell->GetVerticalScalability(), 9);
    EXPECT_EQ(cell->GetHorizontalGravity(), 3);
    // Only the origin and the one box value that differs from a plain box.
    EXPECT_EQ(CellJson(*cell), R"({"156":0,"157":1,"77":9})");

    cell->SetSpacer(true);
    cell->SetClipping(false);
    cell->SetNoWrap(true);
    cell->SetTextDirection(0);
    cell->SetBorderHidden(eUpDir, true);
    EXPECT_EQ(CellJson(*cell), R"({"156":0,"157":1,"148":true,"107":false,"149":true,"150":0,)"
                               R"("151":{"11":false,"12":true,"13":false,"14":false},"77":9})");
}

TEST_F(TableCellTest, SizesComeFromTheTable) {
    Fill(2, 2);
    table->SetDefaultRowHeight(12);
    table->GetRow(0)->SetHeight(10);
    SimpleTableCell* cell = At(0, 0);
    ASSERT_NE(cell->MergeWithRange(TableRange2D(0, 1, 0, 2), 0, 0.0), nullptr);
    // 10 pt and a row at the default height.
    EXPECT_DOUBLE_EQ(cell->GetHeight(), 22);

    table->SetDefaultColumnWidth(30);
    EXPECT_DOUBLE_EQ(At(1, 0)->GetWidth(), 30);
    At(1, 0)->SetWidth(72.01);
    EXPECT_EQ(table->ColumnWidth(1).m_kind, TableWidthSpec::ePoints);
    EXPECT_DOUBLE_EQ(table->ColumnWidth(1).m_value, 72.0);  // whole 1/40 points
    EXPECT_DOUBLE_EQ(At(1, 0)->GetWidth(), 72.0);
    // A cell's height goes to its row.
    At(1, 1)->SetHeight(5);
    EXPECT_EQ(table->RowSizes()[1], 200);

    // The default cell keeps its own size, which it never reads back.
    SimpleTableCell* blank = table->DefaultCell();
    blank->SetWidth(99);
    EXPECT_DOUBLE_EQ(blank->GetWidth(), 30);
    EXPECT_DOUBLE_EQ(blank->GetSize(eRightDir), 99);
    EXPECT_EQ(blank->HorizontalSpan(), 1u);
    EXPECT_THROW(blank->GetRange2D(), LayoutAssertException);
}

TEST_F(TableCellTest, NeighboursInTheFourDirections) {
    // Row 0: a b c; row 1: d spans columns 1 and 2 after e.
    SimpleTableRow* top = table->AddRow(ChildPosition::End());
    SimpleTableCell* a = top->AddCell(0, 0.0);
    SimpleTableCell* b = top->AddCell(0, 0.0);
    SimpleTableCell* c = top->AddCell(0, 0.0);
    SimpleTableRow* bottom = table->AddRow(ChildPosition::End());
    SimpleTableCell* e = bottom->AddCell(0, 0.0);
    SimpleTableCell* d = bottom->AddHMergedCell(2, 0, 0.0);

    EXPECT_EQ(c->GetNeighbour(eRightDir), nullptr);
    EXPECT_EQ(b->GetNeighbour(eRightDir), c);
    EXPECT_EQ(a->GetNeighbour(eLeftDir), nullptr);
    EXPECT_EQ(a->GetNeighbour(eUpDir), nullptr);
    EXPECT_EQ(a->GetNeighbour(eDownDir), e);
    // The wide cell covers b's column, so it is b's neighbour below; b covers
    // only one of its two columns, so b is not its neighbour above.
    EXPECT_EQ(b->GetNeighbour(eDownDir), d);
    EXPECT_EQ(c->GetNeighbour(eDownDir), d);
    EXPECT_EQ(d->GetNeighbour(eUpDir), nullptr);
    EXPECT_EQ(d->GetNeighbours(eUpDir), (std::vector<SimpleTableCell*>{b, c}));
    EXPECT_EQ(b->GetNeighbours(eDownDir), (std::vector<SimpleTableCell*>{d}));
    EXPECT_EQ(e->GetNeighbour(eRightDir), d);
    EXPECT_TRUE(e->GetNeighbours(eLeftDir).empty());

    // Right to left: left looks past the cell, right one column before it.
    table->SetRightToLeft(true);
    EXPECT_EQ(b->GetNeighbour(eLeftDir), c);
    EXPECT_EQ(b->GetNeighbour(eRightDir), a);
    EXPECT_EQ(c->GetNeighbour(eLeftDir), nullptr);
}

TEST_F(TableCellTest, MergeWithNeighbourAlwaysRefuses) {
    SimpleTableRow* top = table->AddRow(ChildPosition::End());
    SimpleTableCell* a = top->AddCell(0, 0.0);
    SimpleTableCell* wide = top->AddHMergedCell(2, 0, 0.0);
    SimpleTableRow* bottom = table->AddRow(ChildPosition::End());
    bottom->AddCell(0, 0.0);
    bottom->AddCell(0, 0.0);
    struct Case {
        SimpleTableCell* cell;
        UInt8 direction;
        const char* message;
    };
    const Case cases[] = {
        {a, eLeftDir, "Invalid cell merge: target is outside the table"},
        {a, eUpDir, "Invalid cell merge: target is outside the table"},
        {wide, eDownDir, "Invalid cell merge: target has a different size"},
        {a, eDownDir, "!\"Not implemented! Control flow should not come here\""},
    };
    for (const Case& c : cases) {
        try {
            c.cell->MergeWithNeighbour(c.direction);
            ADD_FAILURE() << "no refusal for direction " << int(c.direction);
        } catch (const LayoutAssertException& e) {
            EXPECT_STREQ(e.GetMessage(), c.message);
        }
    }
    EXPECT_EQ(table->NumColumns(), 3u);
    EXPECT_EQ(a->HorizontalSpan(), 1u);
}

TEST_F(TableCellTest, StructureTags) {
    Fill(2, 3);
    ASSERT_NE(At(1, 1)->MergeWithRange(TableRange2D(1, 2, 1, 1), 0, 0.0), nullptr);
    table->GetRow(0)->SetRowFlag(RowFlag::kHeaderRow);
    EXPECT_EQ(At(0, 0)->StructureTag("*"), "<<*TH::[0,0]>>");
    EXPECT_EQ(At(2, 0)->StructureTag(), "<<TH::[2,0]>>");
    EXPECT_EQ(At(0, 1)->StructureTag(), "<<TD::[0,1]>>");
    EXPECT_EQ(At(1, 1)->StructureTag(), "<<TD::[1,1]>>{cs:2,rs:1}");
    // The table flag makes column 0 a header column.
    table->SetTableFlag(true);
    EXPECT_EQ(At(0, 1)->StructureTag(), "<<TH::[0,1]>>");
}

TEST_F(TableCellTest, MergeWithRangeChecksTheRange) {
    Fill(3, 3);
    SimpleTableCell* source = At(1, 1);
    EXPECT_EQ(source->MergeWithRange(TableRange2D(1, 2, 1, 2), 0, 0.0), source);
    EXPECT_EQ(Status(1, 1), 0x4Fu);
    EXPECT_EQ(Status(2, 1), 0x8Fu);
    EXPECT_EQ(Status(1, 2), 0x57u);
    EXPECT_EQ(Status(2, 2), 0x97u);
    EXPECT_EQ(table->FindCell(2, 2), source);
    // The cells that were there are gone from their rows.
    EXPECT_EQ(table->GetRow(1)->CountChildren(true, nullptr), 2u);
    EXPECT_EQ(table->GetRow(2)->CountChildren(true, nullptr), 1u);
    // A range whose top row cuts through the merged cell merges nothing.
    SimpleTableCell* low = At(0, 2);
    EXPECT_EQ(low->MergeWithRange(TableRange2D(0, 3, 2, 1), 0, 0.0), nullptr);
    EXPECT_EQ(low->HorizontalSpan(), 1u);
    // One that ends inside it is refused by the range checks.
    try {
        At(0, 1)->MergeWithRange(TableRange2D(0, 2, 1, 1), 0, 0.0);
        ADD_FAILURE() << "a range ending inside a cell was accepted";
    } catch (const LayoutAssertException& e) {
        EXPECT_STREQ(e.GetMessage(), "Merge range must end at the far limit of an existing cell");
    }
    EXPECT_EQ(source->GetRange2D(), TableRange2D(1, 2, 1, 2));
}

// A merge toward the row above gives the cell an origin in that row; the
// cell moves there, so removing its former row frees nothing the grid holds.
TEST_F(TableCellTest, MergeUpwardMovesTheCellToItsOriginRow) {
    Fill(2, 2);
    SimpleTableCell* lower = At(0, 1);
    SimpleTableCell* upper = At(0, 0);
    ASSERT_EQ(lower->MergeWith(*upper, 0, 0.0), lower);
    EXPECT_EQ(lower->Row(), 0u);
    EXPECT_EQ(lower->GetParent(), static_cast<iContentNodeBase*>(table->GetRow(0)));
    EXPECT_EQ(lower->VerticalSpan(), 2u);

    table->RemoveChild(table->GetRow(1));
    ASSERT_EQ(table->NumRows(), 1u);
    const SimpleTableCell* held = table->FindCell(0, 0);
    ASSERT_EQ(held, lower);
    EXPECT_EQ(held->GetParent(), static_cast<iContentNodeBase*>(table->GetRow(0)));
    EXPECT_EQ(held->HorizontalSpan(), 1u);
}

// The span properties: merge, split, and the checked forms of both.
TEST_F(TableCellTest, SpanPropertiesMergeAndSplit) {
    Fill(2, 3);
    SimpleTableCell* a = At(0, 0);
    ASSERT_TRUE(SetNumber(*a, Prop::HorizontalSpan, 2));
    EXPECT_EQ(a->GetRange2D(), TableRange2D(0, 2, 0, 1));
    EXPECT_EQ(table->GetRow(0)->NumColumns(), 3u);

    // Back to one column: the freed position gets a new cell with one empty group.
    ASSERT_TRUE(SetNumber(*a, Prop::HorizontalSpan, 1));
    EXPECT_EQ(a->HorizontalSpan(), 1u);
    SimpleTableCell* made = At(1, 0);
    ASSERT_NE(made, a);
    ASSERT_NE(made->FirstChild(), nullptr);
    EXPECT_TRUE(made->FirstChild()->IsKind(TypeId::kGroup));

    // The span a one-position cell has leaves it alone.
    ASSERT_TRUE(SetNumber(*a, Prop::HorizontalSpan, 1));
    EXPECT_EQ(At(0, 0), a);

    // Spans beyond the table are clipped to it.
    ASSERT_TRUE(SetNumber(*a, Prop::HorizontalSpan, 4e9));
    EXPECT_EQ(a->HorizontalSpan(), 3u);
    ASSERT_TRUE(SetNumber(*a, Prop::VerticalSpan, 1e12));
    EXPECT_EQ(a->GetRange2D(), TableRange2D(0, 3, 0, 2));
}

// A cell asked to merge smaller is split first: no former position keeps it
// outside the new range.
TEST_F(TableCellTest, SpanPropertySmallerThanTheCellSplitsFirst) {
    Fill(1, 3);
    SimpleTableCell* a = At(0, 0);
    ASSERT_TRUE(SetNumber(*a, Prop::HorizontalSpan, 3));
    ASSERT_TRUE(SetNumber(*a, Prop::HorizontalSpan, 2));
    EXPECT_EQ(a->GetRange2D(), TableRange2D(0, 2, 0, 1));
    const SimpleTableCell* third = table->FindCell(2, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, a);
    EXPECT_EQ(Status(2, 0), 0x1u);
    EXPECT_EQ(third->GetParent(), static_cast<iContentNodeBase*>(table->GetRow(0)));
}

// A span that another cell's merge would cross is refused: that cell stays whole.
TEST_F(TableCellTest, SpanPropertyCrossingAnotherCellIsRefused) {
    Fill(2, 2);
    SimpleTableCell* tall = At(1, 0);
    ASSERT_TRUE(SetNumber(*tall, Prop::VerticalSpan, 2));
    ASSERT_EQ(tall->GetRange2D(), TableRange2D(1, 1, 0, 2));
    SimpleTableCell* a = At(0, 0);
    ASSERT_TRUE(SetNumber(*a, Prop::HorizontalSpan, 2));
    EXPECT_EQ(a->HorizontalSpan(), 1u);
    EXPECT_EQ(table->FindCell(1, 1), tall);
    EXPECT_EQ(tall->GetRange2D(), TableRange2D(1, 1, 0, 2));
    // A span of 0 is no range.
    ASSERT_TRUE(SetNumber(*a, Prop::VerticalSpan, 0));
    EXPECT_EQ(a->VerticalSpan(), 1u);
}

TEST_F(TableCellTest, OriginPropertiesOnlyPlaceCellsOutsideTheGrid) {
    Fill(1, 2);
    SimpleTableCell* a = At(0, 0);
    ASSERT_TRUE(SetNumber(*a, Prop::Column, 1));
    ASSERT_TRUE(SetNumber(*a, Prop::Row, 5));
    EXPECT_EQ(a->Column(), 0u);
    EXPECT_EQ(a->Row(), 0u);
    ASSERT_TRUE(a->SetProperty(Prop::IsSpacer, PropertyValue::Bool(true), 0));
    ASSERT_TRUE(SetNumber(*a, Prop::TextDirection, 1));
    EXPECT_TRUE(a->IsSpacer());
    EXPECT_EQ(a->TextDirection(), 1);
    iSettableProperties* hidden = a->GetPropertyTarget(Prop::BorderHidden);
    ASSERT_NE(hidden, nullptr);
    hidden->SetProperty(Prop::Down, PropertyValue::Bool(true), 0);
    EXPECT_TRUE(a->BorderHidden(eDownDir));
    EXPECT_EQ(a->GetPropertyTarget(Prop::Transformation), nullptr);
}

TEST_F(TableCellTest, BordersLiveInTheTablesStore) {
    Fill(1, 2);
    SimpleTableCell* a = At(0, 0);
    SimpleTableCell* b = At(1, 0);
    a->GetMutableBorders()->SetSideThickness(eLeftDir, 40);
    b->GetMutableBorders()->SetSideThickness(eLeftDir, 40);
    a->SetBackground(0xFF00FF00);
    EXPECT_EQ(a->GetBackground(), 0xFF00FF00u);
    EXPECT_EQ(b->GetBackground(), 0u);
    EXPECT_EQ(b->GetBorders()->GetSideThickness(eLeftDir), 40);
    EXPECT_NE(CellJson(*a).find("\"81\""), std::string::npos);
    // Written once, also when every property is written.
    const std::string all = CellJson(*b, WriteFlags::kWriteAll);
    const std::size_t first = all.find("\"81\"");
    ASSERT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find("\"81\"", first + 1), std::string::npos) << all;
    // Box flags are the cell's own word; an empty mask always tests true.
    EXPECT_TRUE(a->HasBoxFlags(0));
    a->SetBoxFlags(0x4);
    EXPECT_TRUE(a->HasBoxFlags(0));
    EXPECT_TRUE(a->HasBoxFlags(0x4));
    EXPECT_FALSE(a->HasBoxFlags(0x6));
}

TEST_F(TableCellTest, TreeFormNamesTheRange) {
    Fill(1, 3);
    SimpleTableCell* a = At(0, 0);
    ASSERT_NE(a->MergeWithRange(TableRange2D(0, 2, 0, 1), 0, 0.0), nullptr);
    JsonSerializer json(false, false, true);
    a->WriteTree("ignored", json);
    EXPECT_EQ(json.GetJsonText().ToString(), R"({"Type":"TableCell","CellRange":[0,0,2,1],"Children":[]})");
}

TEST_F(TableCellTest, CloneCopiesTheCellSettingsNotItsSize) {
    Fill(1, 1);
    SimpleTableCell* a = At(0, 0);
    a->SetSpacer(true);
    a->SetTextDirection(1);
    a->SetBorderHidden(eRightDir, true);
    a->SetHorizontalJustification(3);
    a->SetInnerPadding(eLeftDir, 2);
    a->SetSize(eRightDir, 50);
    a->SetHorizontalScalability(4);
    a->AddChild<SimpleGroup>(ChildPosition::End());
    const StyleHandle own = document.StyleManager().NewTextStyle();
    a->SetTextStyleHandle(own);

    SimpleTable* other = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    SimpleTableRow* row = other->AddRow(ChildPosition::End());
    auto* copy = static_cast<SimpleTableCell*>(a->CloneInto(*row, 0, ChildPosition::End()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Table(), other);
    EXPECT_TRUE(copy->IsSpacer());
    EXPECT_EQ(copy->TextDirection(), 1);
    EXPECT_TRUE(copy->BorderHidden(eRightDir));
    EXPECT_EQ(copy->GetHorizontalJustification(), 3);
    EXPECT_DOUBLE_EQ(copy->GetInnerPadding(eLeftDir), 2);
    EXPECT_DOUBLE_EQ(copy->GetSize(eRightDir), 0);
    EXPECT_EQ(copy->GetHorizontalScalability(), 1);
    EXPECT_EQ(copy->GetVerticalScalability(), 9);
    ASSERT_NE(copy->FirstChild(), nullptr);
    ASSERT_TRUE(copy->GetTextStyleHandle());
    EXPECT_NE(copy->GetTextStyleHandle(), own);
    auto* bare = static_cast<SimpleTableCell*>(a->CloneInto(*row, CloneFlags::kNoChildren, ChildPosition::End()));
    EXPECT_EQ(bare->FirstChild(), nullptr);
    // Cells are copied into rows only.
    EXPECT_THROW(a->CloneInto(document.CurrentSection(), 0, ChildPosition::End()), LayoutAssertException);
}

// A copied cell's text style is its own: the copy's text follows it, the
// source cell and its text keep theirs. Run styles that only inherit from
// the cell's style are rebound along with it; unrelated ones are left.
TEST_F(TableCellTest, CopiedCellTextFollowsACopyOfTheCellStyle) {
    Fill(1, 1);
    SimpleTableCell* a = At(0, 0);
    const StyleHandle own = document.StyleManager().NewTextStyle();
    own.TextStyle()->SetBold(true);
    a->SetTextStyleHandle(own);
    auto* paragraph = a->AddChild<SimpleParagraph>(ChildPosition::End());
    SimpleTextRun* shared = paragraph->AddText("shared");
    ASSERT_EQ(shared->GetStyleHolder(), own);
    // Runs inheriting from the cell's style: as an added parent, as the
    // primary one beside another parent, and through a style in between.
    auto new_style = [&] {
        const StyleHandle made = document.StyleManager().NewTextStyle();
        made.TextStyle()->SetItalic(true);
        return made;
    };
    const StyleHandle other_parent = document.StyleManager().NewTextStyle();
    other_parent.TextStyle()->SetUnderlineStyle(2);
    const StyleHandle added = new_style(), primary = new_style(), middle = new_style(), below = new_style();
    added.TextStyle()->AddParentStyle(*own.TextStyle(), kSecondaryParent, 0);
    primary.TextStyle()->AddParentStyle(*other_parent.TextStyle(), kSecondaryParent, 0);
    primary.TextStyle()->AddParentStyle(*own.TextStyle(), kPrimaryParent, 1);
    middle.TextStyle()->AddParentStyle(*own.TextStyle(), kSecondaryParent, 0);
    below.TextStyle()->AddParentStyle(*middle.TextStyle(), kSecondaryParent, 0);
    const StyleHandle derived[] = {added, primary, below};
    for (const StyleHandle& style : derived) paragraph->InsertTextRun("derived", style, ChildPosition::End());
    const StyleHandle apart = document.StyleManager().NewTextStyle();
    apart.TextStyle()->SetFontSize(9);
    paragraph->InsertTextRun("apart", apart, ChildPosition::End());

    SimpleTable* other = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    auto* copy = static_cast<SimpleTableCell*>(a->CloneInto(*other->AddRow(ChildPosition::End()), 0,
                                                            ChildPosition::End()));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetTextStyleHandle(), own);
    EXPECT_TRUE(copy->GetTextStyle()->GetBold());
    const double size = own.TextStyle()->GetFontSize();
    copy->GetOrCreateTextStyle()->SetFontSize(size + 10);
    EXPECT_DOUBLE_EQ(a->GetTextStyle()->GetFontSize(), size);

    const auto* copied = static_cast<const SimpleParagraph*>(copy->FirstChild());
    ASSERT_TRUE(copied && copied->IsKind(TypeId::kParagraph));
    EXPECT_EQ(copied->GetTextStyleHandle(), copy->GetTextStyleHandle());
    std::vector<const SimpleTextRun*> runs;
    for (const iContentElement* e = copied->FirstChild(); e; e = e->NextElement())
        runs.push_back(static_cast<const SimpleTextRun*>(e));
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0]->GetStyleHolder(), copy->GetTextStyleHandle());
    for (UInt32 i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const iTextStyle* style = runs[i]->GetTextStyle();
        EXPECT_DOUBLE_EQ(style->GetFontSize(), size + 10);
        EXPECT_TRUE(style->GetItalic());
        EXPECT_TRUE(style->GetBold());
    }
    const iInheritableStyle* rebound = runs[2]->GetTextStyle()->AsInheritable();
    ASSERT_NE(rebound, nullptr);
    EXPECT_EQ(rebound->GetParents().count, 2u);
    EXPECT_EQ(rebound->GetParent(kPrimaryParent), copy->GetTextStyle()->AsInheritable());
    EXPECT_EQ(runs[2]->GetTextStyle()->GetUnderlineStyle(), 2);
    EXPECT_DOUBLE_EQ(runs[4]->GetTextStyle()->GetFontSize(), 9);
    // The source's text is untouched.
    EXPECT_DOUBLE_EQ(shared->GetTextStyle()->GetFontSize(), size);
    for (const StyleHandle& style : derived) EXPECT_DOUBLE_EQ(style.TextStyle()->GetFontSize(), size);
    EXPECT_DOUBLE_EQ(middle.TextStyle()->GetFontSize(), size);

    // Shared on request.
    auto* same = static_cast<SimpleTableCell*>(
        a->CloneInto(*other->AddRow(ChildPosition::End()), CloneFlags::kSameStyle, ChildPosition::End()));
    EXPECT_EQ(same->GetTextStyleHandle(), own);
}

// A table copy's merged cells still resolve to one copied cell over their
// whole range, each with a text style apart from the source cell's.
TEST_F(TableCellTest, CopiedTableKeepsMergedRangesWithStylesOfTheirOwn) {
    Fill(2, 3);
    const StyleHandle own = document.StyleManager().NewTextStyle();
    At(0, 0)->SetTextStyleHandle(own);
    ASSERT_NE(At(0, 0)->MergeWithRange(TableRange2D(0, 2, 0, 2), 0, 0.0), nullptr);
    auto* copy = static_cast<SimpleTable*>(table->CloneInto(document.CurrentSection(), 0, ChildPosition::End()));
    ASSERT_NE(copy, nullptr);
    const SimpleTable& read = *copy;
    const SimpleTableCell* merged = read.GetCell(0, 0);
    ASSERT_NE(merged, nullptr);
    EXPECT_NE(merged, At(0, 0));
    for (const auto& at : {std::pair<UInt32, UInt32>{1, 0}, {0, 1}, {1, 1}}) EXPECT_EQ(read.GetCell(at.first, at.second), merged);
    EXPECT_EQ(merged->GetRange2D(), TableRange2D(0, 2, 0, 2));
    EXPECT_NE(read.GetCell(2, 1), merged);
    EXPECT_NE(merged->GetTextStyleHandle(), own);
    const_cast<SimpleTableCell*>(merged)->GetOrCreateTextStyle()->SetItalic(true);
    EXPECT_FALSE(At(0, 0)->GetTextStyle()->GetItalic());
}

// Pagination lays a cell out as a plain box marked as a table cell.
TEST_F(TableCellTest, WorkingCopyIsABoxMarkedAsCell) {
    Fill(1, 1);
    SimpleTableCell* cell = At(0, 0);
    cell->SetInnerPadding(eLeftDir, 3);
    cell->AddChild<SimpleGroup>(ChildPosition::End());
    PoolManagerSet pools;
    PaginationContextCore core;
    core.m_pools = &pools;
    PaginationContext context(core);
    iMutableElement* made = cell->AsMutable(nullptr, context);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKind(TypeId::kMutableBox));
    auto* box = static_cast<MutableBox*>(made);
    EXPECT_NE(box->BoxFlags() & 0x20u, 0u);
    EXPECT_EQ(box->FirstChild(), static_cast<iConstElement*>(cell->FirstChild()));
    made->DestroySelf();
}

}  // namespace
}  // namespace kzr::Layout
