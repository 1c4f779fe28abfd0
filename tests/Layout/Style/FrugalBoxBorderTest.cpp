// Frugal box borders: reads share, writes detach into the edit buffer, and
// the previous open handle is interned when the next one opens.
#include "Layout/Style/FrugalBoxBorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kzr::Layout {
namespace {

TEST(FrugalBoxBorderTest, EqualBordersEndUpShared) {
    FrugalBoxBorderManager manager;
    FrugalBoxBorder a(manager), b(manager), c(manager);
    EXPECT_TRUE(a.SharesBorderWith(b));  // all start on the blank border
    a.SetSideThickness(1, 20);
    b.SetSideThickness(1, 20);  // interns a
    EXPECT_FALSE(a.SharesBorderWith(b));
    c.SetBackground(0xFF000000u);  // interns b: equal to a's stored border
    EXPECT_TRUE(a.SharesBorderWith(b));
    EXPECT_EQ(manager.InternedCount(), 1u);
    EXPECT_EQ(b.GetSideThickness(1), 20);
}

TEST(FrugalBoxBorderTest, ReadsDoNotDetach) {
    FrugalBoxBorderManager manager;
    FrugalBoxBorder a(manager), b(manager);
    EXPECT_EQ(a.GetSideThickness(0), 0);
    EXPECT_EQ(a.GetSide(2).GetStyle(), 0);
    EXPECT_EQ(manager.OpenHandle(), nullptr);
    EXPECT_TRUE(a.SharesBorderWith(b));
}

TEST(FrugalBoxBorderTest, AChangeLeavesTheSharersAlone) {
    FrugalBoxBorderManager manager;
    std::vector<FrugalBoxBorder> cells(3, FrugalBoxBorder(manager));
    for (FrugalBoxBorder& cell : cells) cell.SetAllThickness(4);
    cells[0].SetAllThickness(4);  // interns the last one
    cells[1].SetSideColor(2, 0xFFFF0000u);
    cells[2].GetSideThickness(0);
    EXPECT_EQ(cells[0].GetSideColor(2), 0u);
    EXPECT_EQ(cells[2].GetSideColor(2), 0u);
    EXPECT_EQ(cells[1].GetSideColor(2), 0xFFFF0000u);
    EXPECT_EQ(cells[1].GetSideThickness(0), 4);
}

TEST(FrugalBoxBorderTest, DestroyingTheOpenHandleInternsIt) {
    FrugalBoxBorderManager manager;
    {
        FrugalBoxBorder gone(manager);
        gone.SetSideOffset(3, 7);
        EXPECT_EQ(manager.OpenHandle(), &gone);
    }
    EXPECT_EQ(manager.OpenHandle(), nullptr);
    EXPECT_EQ(manager.InternedCount(), 1u);
    FrugalBoxBorder later(manager), other(manager);
    later.SetSideOffset(3, 7);
    other.SetBackground(1);
    EXPECT_EQ(manager.InternedCount(), 1u);  // later shared the stored one
    EXPECT_EQ(later.GetSideOffset(3), 7);
}

UInt32 FrugalBoxBorderTestOneHash(const iBoxBorder&) { return 7; }

TEST(FrugalBoxBorderTest, CollidingHashesShareOnlyEqualBorders) {
    // Box equality leaves offsets and one-sided gradients out; sharing must
    // not, or a cell whose hash collides with another's loses its values.
    FrugalBoxBorderManager manager(&FrugalBoxBorderTestOneHash);
    FrugalBoxBorder a(manager), b(manager), c(manager), d(manager), e(manager);
    GradientFill g;
    g.AddStop(0.0, 1);
    a.SetSideThickness(0, 5);
    b.SetSideThickness(0, 5).SetSideOffset(0, 3);        // interns a
    c.SetSideThickness(0, 5).SetSideGradient(0, &g);     // interns b
    e.SetSideThickness(0, 5).SetSideGradient(0, &g);     // interns c
    d.SetBackground(2);                                  // interns e
    EXPECT_FALSE(a.SharesBorderWith(b));
    EXPECT_FALSE(b.SharesBorderWith(c));
    EXPECT_EQ(a.GetSideOffset(0), 0);
    EXPECT_EQ(b.GetSideOffset(0), 3);
    EXPECT_EQ(b.GetSideGradient(0), nullptr);
    EXPECT_NE(c.GetSideGradient(0), nullptr);
    EXPECT_TRUE(e.SharesBorderWith(c));  // equal borders still share
}

TEST(FrugalBoxBorderTest, CopyOfTheOpenHandleIsNotTheEditBuffer) {
    FrugalBoxBorderManager manager;
    FrugalBoxBorder a(manager);
    a.SetSideThickness(1, 9);
    FrugalBoxBorder copy(a);  // closes a first
    EXPECT_EQ(manager.OpenHandle(), nullptr);
    FrugalBoxBorder b(manager);
    b.SetSideThickness(1, 1);  // reuses the edit buffer
    EXPECT_EQ(copy.GetSideThickness(1), 9);
    EXPECT_EQ(a.GetSideThickness(1), 9);
    b.CopyFrom(a);
    EXPECT_EQ(b.GetSideThickness(1), 9);
}

}  // namespace
}  // namespace kzr::Layout
