// A table cell whose content holds a float, through the whole pagination:
// the cell's text wraps around the cell's float, the float stays out of
// the page's float area, and a float reaching below the cell's text pushes
// what follows the cell down by its overhang.
//
// The cell is a box whose working copy is the cell with floats around the
// box's content: what the row's cell set-up makes of a cell holding floats.
#include <string>

#include <gtest/gtest.h>

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PageTextRecorder.h"
#include "Layout/Tables/MutableTableCellWithFloats.h"

namespace kzr::Layout {
namespace {

class CellWithFloatsNode : public SimpleBox {
public:
    using SimpleBox::SimpleBox;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override {
        MutableElementGroup* content = MutableElementGroup::MakeBlank(context, nullptr, FirstChild());
        MutableTableCellWithFloats* cell = MutableTableCellWithFloats::Make(context, content, m_padding);
        if (cell == nullptr) return nullptr;
        if (const iConstElement* next = Next()) cell->SetSibling(const_cast<iConstElement*>(next));
        if (previous != nullptr) previous->SetSibling(cell);
        return cell;
    }
    PaddingX4 m_padding;
};

std::string CellWords(int count) {
    static const char* const kWords[] = {"cell", "text", "wraps", "around", "its", "own", "float"};
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(i ? " " : "") + kWords[i % 7];
    return out;
}

std::string AfterWords(int count) {
    static const char* const kWords[] = {"after", "page", "floats", "stay"};
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(i ? " " : "") + kWords[i % 4];
    return out;
}

bool IsAfterLine(const std::string& text) {
    for (const char* w : {"after", "page", "floats", "stay"})
        if (text.compare(0, std::string(w).size(), w) == 0) return true;
    return false;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// On a 400 x 400 pt page with 20 pt margins: a float of the page at the
// right edge when asked for, a line before the cell, a group holding the
// cell (10 pt padding left and right), the cell holding a 100 x
// `float_height` pt float with `float_margin` pt kept free below it and a
// paragraph of `words` words, then the paragraph `after` the group.
struct CellPage {
    PageTextRecorder recorder;
    bool ok = false;
};
void PaginateCell(double float_height, double float_margin, int words, const std::string& after, bool page_float,
                  CellPage& out) {
    SimpleFlowDocument document;
    SetUpPage(document, 400, 400, 20);
    StyleHandle style = SerifStyle(document);
    if (page_float) {
        // A float of the page at the content area's right edge, down to its bottom.
        ASSERT_NE(AddContentAreaFloat(document.CurrentSection(), eContentAlignmentEnd, 100, 360), nullptr);
    }
    document.AddParagraph().InsertTextRun("before the cell", style, ChildPosition::End());
    SimpleGroup* holder = document.CurrentSection().AddGroup(ChildPosition::End());
    ASSERT_NE(holder, nullptr);
    auto* cell = holder->AddChild<CellWithFloatsNode>(ChildPosition::End());
    ASSERT_NE(cell, nullptr);
    cell->m_padding = PaddingX4(400, 0, 400, 0);
    SimpleFloatingBox* box = AddContentAreaFloat(*cell, eContentAlignmentBegin, 100, float_height);
    ASSERT_NE(box, nullptr);
    box->SetExtraOuterPadding(eDownDir, RoundHalfEvenSaturated(float_margin * 40));
    cell->AddParagraph(style, ChildPosition::End())->InsertTextRun(CellWords(words), style, ChildPosition::End());
    document.AddParagraph().InsertTextRun(after, style, ChildPosition::End());
    out.ok = PaginateWithBuiltInFonts(document, out.recorder);
}

TEST(TableCellFloats, CellTextWrapsAroundTheCellsFloat) {
    CellPage page;
    PaginateCell(60, 0, 120, AfterWords(40), true, page);
    ASSERT_TRUE(page.ok);
    ASSERT_FALSE(page.recorder.m_pages.empty());
    const Int64 cell_left = 800 + 400;
    // The cell's float at the cell's content corner (drawn with the cell),
    // the page's at the content area's right edge (drawn with the page).
    ASSERT_EQ(page.recorder.m_rects.size(), 2u);
    const LayoutRect& f = page.recorder.m_rects[0];
    const LayoutRect& side = page.recorder.m_rects[1];
    EXPECT_EQ(side.x, 15200 - 4000);
    EXPECT_EQ(f.x, cell_left);
    EXPECT_EQ(f.width, 4000);
    EXPECT_EQ(f.height, 2400);
    const Int64 float_bottom = Int64{f.y} + f.height;
    std::string cell_text, after_text;
    int beside = 0, below = 0;
    for (const auto& [baseline, line] : page.recorder.m_pages[0].lines) {
        const std::string text = Trimmed(line.text);
        if (text == "before the cell") continue;
        if (IsAfterLine(text)) {
            // The page's float is still there after the cell: the text
            // after the cell keeps clear of it.
            after_text += (after_text.empty() ? "" : " ") + text;
            EXPECT_EQ(line.x, 800);
            EXPECT_LE(line.ink_right, side.x) << text;
            continue;
        }
        // The cell's own float, which the page's floats never see.
        cell_text += (cell_text.empty() ? "" : " ") + text;
        if (baseline - 392 < float_bottom) {
            EXPECT_GE(line.x, cell_left + 4000) << text;
            ++beside;
        } else {
            EXPECT_EQ(line.x, cell_left) << text;
            ++below;
        }
    }
    EXPECT_GE(beside, 3);
    EXPECT_GE(below, 1);
    EXPECT_EQ(cell_text, CellWords(120));
    EXPECT_EQ(after_text, AfterWords(40));
}

TEST(TableCellFloats, AFloatBelowTheCellsTextPushesTheNextContentDown) {
    CellPage page;
    PaginateCell(120, 30, 3, "after the cell", false, page);
    ASSERT_TRUE(page.ok);
    ASSERT_FALSE(page.recorder.m_pages.empty());
    ASSERT_EQ(page.recorder.m_rects.size(), 1u);
    const LayoutRect& f = page.recorder.m_rects[0];
    const Int64 float_bottom = Int64{f.y} + f.height;
    bool after_seen = false;
    for (const auto& [baseline, line] : page.recorder.m_pages[0].lines) {
        if (Trimmed(line.text) != "after the cell") continue;
        after_seen = true;
        EXPECT_EQ(line.x, 800);
        // Its line box starts below the float's bottom and the float's
        // margin below it, not under the cell's single line of text.
        EXPECT_GE(baseline - 392, float_bottom + 1200);
    }
    EXPECT_TRUE(after_seen);
}

}  // namespace
}  // namespace kzr::Layout
