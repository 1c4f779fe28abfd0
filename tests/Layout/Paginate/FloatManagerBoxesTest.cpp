// What the float manager keeps for floating boxes: rectangles of floats that
// do not push text, the frame floats inside a float are registered in,
// page-spanning floats while their page is laid out, the first continuing
// float and the list of kept positions.
#include <gtest/gtest.h>

#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "FloatManagerFixture.h"

namespace kzr::Layout {
namespace {

TEST(FloatNonObstructing, RectanglesAreKeptForQueriesButLeaveTheAreaFree) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    floats.AddNonObstructingRect(7, LayoutRect{1000, 1000, 500, 400});
    floats.AddNonObstructingRect(8, LayoutRect{3000, 0, 0, 400});  // no area: never met
    ASSERT_EQ(2u, floats.NonObstructingRects().size());
    EXPECT_EQ(7u, floats.NonObstructingRects()[0].id);
    struct Case {
        LayoutRect probe;
        bool hits;
    };
    for (const Case& c : {Case{{1200, 1200, 10, 10}, true}, Case{{1499, 1399, 5, 5}, true},
                          Case{{1500, 1000, 10, 10}, false}, Case{{900, 1000, 100, 100}, false},
                          Case{{3000, 100, 10, 10}, false}, Case{{1200, 1200, 0, 10}, false},
                          Case{{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, false},
                          Case{{0, 0, 2147483647, 2147483647}, true}})
        EXPECT_EQ(c.hits, floats.HitsNonObstructingRect(c.probe)) << c.probe.x << "," << c.probe.y;
    // Text still flows through it: it is not in the float area.
    EXPECT_FALSE(floats.HasFloatRasterIntersection({0, 1100, 6000, 100}));
    EXPECT_FALSE(floats.OverlapsFloatArea({1200, 1200, 10, 10}));
    // Each attempt inserts its floats again; a page start forgets them.
    floats.RetryPage(kFloatsPage);
    EXPECT_TRUE(floats.NonObstructingRects().empty());
    floats.AddNonObstructingRect(7, LayoutRect{1000, 1000, 500, 400});
    floats.StartPage(&kFloatsPage);
    EXPECT_FALSE(floats.HitsNonObstructingRect({1200, 1200, 10, 10}));
}

TEST(FloatPositionFrame, FloatsInsideAFloatAreRegisteredFromItsPosition) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    floats.RecordReferencePosition(2, LayoutRect{0, 0, 6000, 6000});
    const FloatPositionTracking saved = floats.SavePositionTracking();
    floats.ResetPositionTracking(IntVec2{2000, 3000});
    // The references reported outside the outer float do not apply inside it.
    EXPECT_EQ(0, floats.PageAreaRect(1, 1).width);
    floats.RecordReferencePosition(2, LayoutRect{0, 0, 800, 600});
    EXPECT_EQ(800, floats.PageAreaRect(1, 1).width);
    // Registered at (100, 200) inside: stored at (2100, 3200) on the page,
    // answered in the outer float's frame.
    const IntVec2 kept = floats.RegisterFloat(FloatsRect(4, 100, 200, 300, 300));
    EXPECT_EQ(100, kept.x);
    EXPECT_EQ(200, kept.y);
    ASSERT_NE(nullptr, floats.FindStoredFloat(4));
    EXPECT_EQ(2100, floats.FindStoredFloat(4)->m_x);
    EXPECT_EQ(3200, floats.FindStoredFloat(4)->m_y);
    EXPECT_TRUE(floats.OverlapsFloatArea({2150, 3250, 10, 10}));
    EXPECT_FALSE(floats.OverlapsFloatArea({150, 250, 10, 10}));
    floats.RestorePositionTracking(saved);
    EXPECT_EQ(0, floats.PositionOrigin().x);
    EXPECT_EQ(6000, floats.PageAreaRect(1, 1).width);
    // An origin near the end of the range saturates instead of wrapping.
    floats.ResetPositionTracking(IntVec2{2147483000, 0});
    floats.RegisterFloat(FloatsRect(5, 2000, 0, 10, 10));
    ASSERT_NE(nullptr, floats.FindStoredFloat(5));
    EXPECT_EQ(2147483647, floats.FindStoredFloat(5)->m_x);
}

// An entry keeps the size a page-spanning float had on its page while the
// page is laid out again (retries, restarts that keep the floats); the next
// page starts without it, so that the float's next piece gets its whole area.
// Content asks HasFloats before checking itself against floats: a float
// registered keeps it set through attempts at the same area that keep the
// floats, and an area begun afresh has none.
TEST(FloatHasFloats, SetByARegistrationUntilTheAreaBeginsAfresh) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    EXPECT_FALSE(floats.HasFloats());
    floats.SetFlags(FloatManager::eRelayout);
    EXPECT_FALSE(floats.HasFloats());
    floats.RegisterFloat(FloatsRect(3, 100, 500, 2000, 1000));
    EXPECT_TRUE(floats.HasFloats());
    const struct {
        const char* name;
        void (*again)(FloatManager&);
        bool kept;
    } steps[] = {
        {"retry", [](FloatManager& f) { f.RetryPage(kFloatsPage); }, true},
        {"restart keeping the floats", [](FloatManager& f) { f.RestartPageKeepingFloats(f.PlacedFloatIds()); }, true},
        {"header or footer done", [](FloatManager& f) { f.RestartPage(); }, false},
        {"next page", [](FloatManager& f) { f.StartPage(&kFloatsPage); }, false},
        {"area cleared", [](FloatManager& f) { f.ClearFlags(~UInt32(0)); }, false},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.name);
        floats.RegisterFloat(FloatsRect(4, 3000, 500, 2000, 1000));
        c.again(floats);
        EXPECT_EQ(c.kept, floats.HasFloats());
    }
}

TEST(FloatPageSpanning, EntriesLastWhileTheirPageIsLaidOutAgain) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    floats.RegisterFloat(FloatsRect(3, 100, 500, 2000, 5500, PlacedFloatRecord::eAlone));
    floats.RegisterFloat(FloatsRect(4, 3000, 500, 2000, 1000));  // not page spanning
    floats.RegisterFloat(FloatsRect(OpenHashTable::kEmptyKey, 0, 0, 10, 10, PlacedFloatRecord::eAlone));
    ASSERT_EQ(1u, floats.PageSpanningFloats().size());
    EXPECT_EQ(nullptr, floats.FindPageSpanningFloat(4));
    const struct {
        const char* name;
        void (*again)(FloatManager&);
    } same_page[] = {
        {"retry", [](FloatManager& f) { f.RetryPage(kFloatsPage); }},
        {"restart keeping the floats", [](FloatManager& f) { f.RestartPageKeepingFloats(f.PlacedFloatIds()); }},
        {"floats carried over a restart", [](FloatManager& f) { f.CarryOverPlacedFloats(); }},
        {"header or footer done", [](FloatManager& f) { f.RestartPage(); }},
    };
    for (const auto& c : same_page) {
        SCOPED_TRACE(c.name);
        c.again(floats);
        const PageSpanningEntry* entry = floats.FindPageSpanningFloat(3);
        ASSERT_NE(nullptr, entry);
        EXPECT_TRUE(entry->active);
        EXPECT_EQ(2000, entry->size.x);
        EXPECT_EQ(5500, entry->size.y);
        EXPECT_EQ(500, entry->y);
    }
    // A later registration on the page refreshes the entry rather than adding one.
    floats.RegisterFloat(FloatsRect(3, 100, 0, 2000, 1200, PlacedFloatRecord::eAlone));
    ASSERT_EQ(1u, floats.PageSpanningFloats().size());
    EXPECT_EQ(1200, floats.FindPageSpanningFloat(3)->size.y);
    EXPECT_EQ(0, floats.FindPageSpanningFloat(3)->y);
    floats.EndPageSpanningFloat(3);
    EXPECT_FALSE(floats.FindPageSpanningFloat(3)->active);
    // The next page.
    floats.RegisterFloat(FloatsRect(5, 0, 0, 10, 10, PlacedFloatRecord::eAlone));
    floats.CommitPage();
    floats.StartPage(&kFloatsPage);
    EXPECT_EQ(nullptr, floats.FindPageSpanningFloat(3));
    EXPECT_EQ(nullptr, floats.FindPageSpanningFloat(5));
    EXPECT_TRUE(floats.PageSpanningFloats().empty());
}

TEST(FloatPageSpanning, ManyFloatsKeepABoundedRegistryThatDropsEndedOnesFirst) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    const UInt32 n = UInt32(FloatManager::kMaxPageSpanningFloats);
    for (UInt32 id = 0; id < n; ++id) floats.RegisterFloat(FloatsRect(id, 0, 0, 10, 10, PlacedFloatRecord::eAlone));
    floats.EndPageSpanningFloat(5);
    floats.RegisterFloat(FloatsRect(n, 0, 0, 10, 10, PlacedFloatRecord::eAlone));
    EXPECT_EQ(size_t(n), floats.PageSpanningFloats().size());
    EXPECT_EQ(nullptr, floats.FindPageSpanningFloat(5));  // the ended one made room
    EXPECT_NE(nullptr, floats.FindPageSpanningFloat(0));
    floats.RegisterFloat(FloatsRect(n + 1, 0, 0, 10, 10, PlacedFloatRecord::eAlone));
    EXPECT_EQ(size_t(n), floats.PageSpanningFloats().size());
    EXPECT_EQ(nullptr, floats.FindPageSpanningFloat(0));  // then the oldest
    EXPECT_NE(nullptr, floats.FindPageSpanningFloat(n + 1));
}

TEST(FloatContinuing, TheFirstContinuingFloatWaitsForTheNextPage) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    // Any two distinct addresses stand for working floats: the manager
    // only hands them on.
    int first_box = 0, second_box = 0;
    auto* first = reinterpret_cast<iMutableElement*>(&first_box);
    auto* second = reinterpret_cast<iMutableElement*>(&second_box);
    EXPECT_FALSE(floats.SetFirstContinuingFloat(nullptr));
    EXPECT_TRUE(floats.SetFirstContinuingFloat(first));
    EXPECT_FALSE(floats.SetFirstContinuingFloat(second));
    EXPECT_EQ(first, floats.FirstContinuingFloat());
    // The attempt is repeated: it sets the float again.
    floats.RetryPage(kFloatsPage);
    EXPECT_EQ(nullptr, floats.FirstContinuingFloat());
    EXPECT_TRUE(floats.SetFirstContinuingFloat(second));
    floats.RestartPage(nullptr, false);
    EXPECT_EQ(nullptr, floats.FirstContinuingFloat());
    EXPECT_TRUE(floats.SetFirstContinuingFloat(second));
    // Accepted: the next page takes it.
    floats.CommitPage();
    floats.StartPage(&kFloatsPage);
    EXPECT_EQ(second, floats.TakeFirstContinuingFloat());
    EXPECT_EQ(nullptr, floats.FirstContinuingFloat());
}

TEST(FloatPositions, ARetryOrACommitFreesEveryKeptPosition) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    EXPECT_EQ(0u, floats.AddPosition({10, 20}));
    EXPECT_EQ(1u, floats.AddPosition({30, 40}));
    const auto freed = [&floats] {
        EXPECT_EQ(0u, floats.PositionsUsed());
        for (const IntVec2& p : floats.Positions()) EXPECT_TRUE(p.x == -1 && p.y == 0);
    };
    floats.RetryPage(kFloatsPage);
    freed();
    ASSERT_EQ(2u, floats.Positions().size());
    // Freed entries are used again before the list grows.
    EXPECT_EQ(0u, floats.AddPosition({50, 60}));
    EXPECT_EQ(2u, floats.Positions().size());
    EXPECT_EQ(50, floats.Positions()[0].x);
    floats.CommitPage();
    freed();
}

}  // namespace
}  // namespace kzr::Layout
