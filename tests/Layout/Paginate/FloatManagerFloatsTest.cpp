// The float manager with floats: the id table, the float area against a
// pixel model, the choice of floats a retry places, commits and restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/OpenHashTable.h"
#include "Layout/Paginate/PaginationContext.h"
#include "FloatManagerFixture.h"

namespace kzr::Layout {
namespace {


std::vector<std::pair<Int32, Int32>> FloatsRuns(const std::vector<FloatRun>& runs) {
    std::vector<std::pair<Int32, Int32>> out;
    for (const FloatRun& r : runs) out.emplace_back(r.x, r.length);
    return out;
}


TEST(FloatIdTable, ProbesGrowsAndOverwrites) {
    OpenHashTable table;
    // Keys 16 apart share their first slot: each further one probes on.
    for (UInt32 k = 0; k < 7; ++k) table.Insert(k * 16 + 3, k);
    EXPECT_EQ(16u, table.SlotCount());
    EXPECT_EQ(7u, table.Size());
    // 7 entries in 16 slots: the next insertion grows the table first.
    table.Insert(1000, 99);
    EXPECT_EQ(32u, table.SlotCount());
    for (UInt32 k = 0; k < 7; ++k) {
        ASSERT_NE(nullptr, table.Find(k * 16 + 3)) << k;
        EXPECT_EQ(k, *table.Find(k * 16 + 3));
    }
    table.Insert(19, 500);  // present: value replaced, not counted
    EXPECT_EQ(500u, *table.Find(19));
    EXPECT_EQ(8u, table.Size());
    table.Insert(OpenHashTable::kEmptyKey, 1);  // the empty key is never stored
    EXPECT_EQ(8u, table.Size());
    EXPECT_FALSE(table.Contains(OpenHashTable::kEmptyKey));
    EXPECT_FALSE(table.Contains(4));
    table.Clear();
    EXPECT_EQ(0u, table.Size());
    EXPECT_EQ(32u, table.SlotCount());
    EXPECT_FALSE(table.Contains(19));
    // Room asked for up front: the smallest power of two not below 2n - 1.
    EXPECT_EQ(2048u, OpenHashTable(1024).SlotCount());
    EXPECT_EQ(16u, OpenHashTable(3).SlotCount());
}

// Floats on cells of 10 units, queries anywhere: the free runs and the
// intersection test agree with a model of the raster's cells.
TEST(FloatArea, FreeRunsAndIntersectionsMatchACellModel) {
    std::mt19937 random(0xF10A7);
    const Int32 cells = kFloatsPage.x / 10;
    for (int round = 0; round < 40; ++round) {
        FloatsPage page;
        std::vector<std::vector<bool>> covered(size_t(cells), std::vector<bool>(size_t(cells), false));
        const int count = 1 + int(random() % 4);
        for (int f = 0; f < count; ++f) {
            const Int32 x = Int32(random() % 500) * 10, y = Int32(random() % 500) * 10;
            const Int32 w = Int32(1 + random() % 80) * 10, h = Int32(1 + random() % 80) * 10;
            // A float pushed below the ones before it is where the registration says.
            const IntVec2 at = page.floats.RegisterFloat(FloatsRect(UInt32(f + 1), x, y, w, h));
            ASSERT_EQ(x, at.x);
            ASSERT_GE(at.y, y);
            for (Int32 cy = at.y / 10; cy < std::min(cells, (at.y + h) / 10); ++cy)
                for (Int32 cx = x / 10; cx < std::min(cells, (x + w) / 10); ++cx) covered[size_t(cy)][size_t(cx)] = true;
        }
        for (int q = 0; q < 60; ++q) {
            const LayoutRect rect{Int32(random() % 5800), Int32(random() % 5800), Int32(1 + random() % 1500),
                                  Int32(1 + random() % 300)};
            const Int32 cx0 = rect.x / 10, cx1 = std::min(cells, (rect.x + rect.width + 9) / 10);
            const Int32 cy0 = rect.y / 10, cy1 = std::min(cells, (rect.y + rect.height + 9) / 10);
            std::vector<std::pair<Int32, Int32>> expected;
            bool hit = false;
            Int32 run_start = -1;
            const Int32 right = rect.x + rect.width;
            for (Int32 cx = cx0; cx <= cx1; ++cx) {
                bool blocked = false;
                for (Int32 cy = cy0; cx < cx1 && cy < cy1; ++cy) blocked = blocked || covered[size_t(cy)][size_t(cx)];
                hit = hit || blocked;
                if (cx < cx1 && !blocked) {
                    if (run_start < 0) run_start = std::max(rect.x, cx * 10);
                } else if (run_start >= 0) {
                    const Int32 end = cx < cx1 ? cx * 10 : right;
                    expected.emplace_back(run_start, std::min(end, right) - run_start);
                    run_start = -1;
                }
            }
            std::vector<FloatRun> runs;
            page.floats.FreeRunsOfRect(rect, runs);
            ASSERT_EQ(expected, FloatsRuns(runs)) << "round " << round << " rect " << rect.x << "," << rect.y << " "
                                                   << rect.width << "x" << rect.height;
            EXPECT_EQ(hit, page.floats.HasFloatRasterIntersection(rect)) << round << "/" << q;
        }
    }
}

TEST(FloatArea, QueriesAtTheEdgesOfAFloat) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    floats.RegisterFloat(FloatsRect(1, 1000, 2000, 1500, 800));  // x 1000..2500, y 2000..2800
    struct Case {
        LayoutRect rect;
        bool hit;
        std::vector<std::pair<Int32, Int32>> runs;
    };
    const Case cases[] = {
        // A band without float rows is free over its whole width.
        {{0, 0, 1000, 200}, false, {{0, 1000}}},
        // A line ending where the float starts, and one starting where it ends.
        {{0, 1800, 6000, 200}, false, {{0, 6000}}},
        {{0, 2800, 6000, 200}, false, {{0, 6000}}},
        // Beside it, touching its left edge.
        {{0, 2100, 1000, 200}, false, {{0, 1000}}},
        // Across it: the runs left and right of the float.
        {{0, 2100, 6000, 200}, true, {{0, 1000}, {2500, 3500}}},
        // Over its whole width: no run at all.
        {{1200, 2100, 500, 100}, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<FloatRun> runs;
        floats.FreeRunsOfRect(c.rect, runs);
        EXPECT_EQ(c.runs, FloatsRuns(runs)) << c.rect.x << "," << c.rect.y << " " << c.rect.width;
        EXPECT_EQ(c.hit, floats.HasFloatRasterIntersection(c.rect)) << c.rect.x << "," << c.rect.y;
        EXPECT_EQ(c.hit, floats.OverlapsFloatArea(c.rect)) << c.rect.x << "," << c.rect.y;
    }
    EXPECT_TRUE(floats.FreeIntervals({0, 2100, 0, 200}).empty());
    // Only floats of the blocking wrap kind are what stored-float hits see.
    EXPECT_FALSE(floats.HitsStoredFloats({1200, 2100, 500, 100}));
    FloatRegistration blocking = FloatsRect(2, 4000, 4000, 500, 500);
    blocking.flags = PlacedFloatRecord::eClass4;
    floats.RegisterFloat(blocking);
    EXPECT_TRUE(floats.HitsStoredFloats({4100, 4100, 10, 10}));
    EXPECT_FALSE(floats.HitsStoredFloats({1200, 2100, 500, 100}));

    // With tracking off every rectangle is free.
    floats.SetTracking(false);
    EXPECT_FALSE(floats.HasFloatRasterIntersection({1200, 2100, 500, 100}));
    std::vector<FloatRun> runs;
    floats.FreeRunsOfRect({1200, 2100, 500, 100}, runs);
    EXPECT_EQ((std::vector<std::pair<Int32, Int32>>{{1200, 500}}), FloatsRuns(runs));
}

TEST(FloatArea, FreeRunsInBandGivesTheMarkerRunThenTheFreeSpans) {
    FloatsPage page;
    page.floats.RegisterFloat(FloatsRect(1, 1000, 2000, 1500, 800));  // raster x 100..250, y 200..280
    std::vector<FloatRun> runs;
    // Below every row: one run over the band, converted by the factor.
    page.floats.FreeRunsInBand(page.floats.FloatArea(), FloatBand{0, -300, 600, 310}, 10.0, runs);
    EXPECT_EQ((std::vector<std::pair<Int32, Int32>>{{0, 6000}}), FloatsRuns(runs));
    // Across the float: the left edge as given, then each free span.
    page.floats.FreeRunsInBand(page.floats.FloatArea(), FloatBand{-50, -210, 600, 220}, 10.0, runs);
    EXPECT_EQ((std::vector<std::pair<Int32, Int32>>{{50, 0}, {500, 500}, {2500, 3500}}), FloatsRuns(runs));
}

TEST(FloatArea, BoundingBoxesGrowAUnionThatKeepsTheOrigin) {
    FloatsPage page;
    page.floats.AddBoundingBox({10, 10, 5, 5});
    const LayoutRect& u = page.floats.BoundingBoxUnion();
    EXPECT_EQ((std::vector<Int32>{0, 0, 15, 15}), (std::vector<Int32>{u.x, u.y, u.width, u.height}));
    page.floats.AddBoundingBox({-20, 40, 5, 5});
    EXPECT_EQ((std::vector<Int32>{-20, 0, 35, 45}), (std::vector<Int32>{u.x, u.y, u.width, u.height}));
    EXPECT_EQ(2u, page.floats.BoundingBoxes().size());
    // A new page empties the boxes but keeps the union.
    page.floats.StartPage();
    EXPECT_TRUE(page.floats.BoundingBoxes().empty());
    EXPECT_EQ(-20, u.x);
}

// ---- registration and retries -----------------------------------------------------------------

UInt32 FloatsFlags(FloatManager& floats, UInt32 id) {
    const PlacedFloatRecord* f = floats.FindStoredFloat(id);
    return f ? f->m_flags : 0xDEADu;
}

FloatRegistration FloatsMovable(UInt32 id, UInt32 group, Int32 y, UInt32 flags = 0) {
    FloatRegistration reg = FloatsRect(id, 100 * Int32(id), y, 200, 200);
    reg.follow_vertical = true;
    reg.placement_key = UInt64{group} << 32;
    reg.flags = flags;
    return reg;
}

TEST(FloatRetry, KnownFloatsMoveOnlyWhenTheyFollowTheirAnchor) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    FloatRegistration fixed = FloatsRect(1, 100, 100, 200, 200);
    EXPECT_EQ((IntVec2{100, 100}), floats.RegisterFloat(fixed));
    EXPECT_EQ(1u, floats.FloatChangeCount());
    // New and fixed: selected at once, registered, active.
    EXPECT_EQ(PlacedFloatRecord::eActive | PlacedFloatRecord::eRegistered | PlacedFloatRecord::eSelected,
              FloatsFlags(floats, 1));
    EXPECT_FALSE(floats.NeedsPageRetry());  // nothing asked yet: no retry
    // A selected float keeps its place whatever its anchor says.
    fixed.position = IntVec2{900, 900};
    EXPECT_EQ((IntVec2{100, 100}), floats.RegisterFloat(fixed));
    EXPECT_EQ(0u, floats.Flags() & FloatManager::eRelayout);

    // A float that follows its anchor and is not selected moves, and the
    // page must be placed again with the float at its new place.
    FloatRegistration follower = FloatsMovable(2, 0, 1000);
    floats.RegisterFloat(follower);
    EXPECT_EQ(PlacedFloatRecord::eMayMove, FloatsFlags(floats, 2) & PlacedFloatRecord::eMayMove);
    follower.position.y = 1500;
    EXPECT_EQ((IntVec2{200, 1500}), floats.RegisterFloat(follower));
    EXPECT_EQ(FloatManager::eFloatChanged, floats.Flags() & FloatManager::eFloatChanged);
    EXPECT_EQ(3u, floats.FloatChangeCount());
    EXPECT_TRUE(floats.NeedsPageRetry());
    // The area follows the float on the next query.
    EXPECT_TRUE(floats.OverlapsFloatArea({200, 1600, 10, 10}));
    EXPECT_FALSE(floats.OverlapsFloatArea({200, 1100, 10, 10}));

    // Invalid ids are stored but never found.
    floats.RegisterFloat(FloatsRect(OpenHashTable::kEmptyKey, 0, 0, 10, 10));
    EXPECT_EQ(3u, floats.StoredFloats().size());
    EXPECT_EQ(nullptr, floats.FindStoredFloat(OpenHashTable::kEmptyKey));
}

std::vector<UInt32> FloatsSelected(const FloatManager& floats) {
    std::vector<UInt32> ids;
    for (const PlacedFloatRecord& f : floats.StoredFloats())
        if ((f.m_flags & PlacedFloatRecord::eSelected) != 0) ids.push_back(f.m_id);
    return ids;
}

TEST(FloatRetry, AFloatRegisteredTwiceWhileUntrackedIsRetriedWithoutFault) {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    floats.StartPage(&kFloatsPage);
    floats.RegisterFloat(FloatsRect(1, 100, 100, 200, 200));
    floats.RegisterFloat(FloatsRect(1, 100, 900, 200, 200));
    ASSERT_EQ(2u, floats.StoredFloats().size());
    EXPECT_EQ(1u, floats.FindStoredFloat(1)->m_index);  // the newer record
    floats.SetTracking(true);
    EXPECT_TRUE(floats.NeedsPageRetry());
    EXPECT_NO_THROW(floats.RetryPage(kFloatsPage));
    EXPECT_TRUE(floats.OverlapsFloatArea({150, 950, 10, 10}));
}

// A turned box covers its outline turned about the outline's centre.
TEST(FloatArea, ARotatedOutlineCoversItsTurnedShape) {
    for (const double rotation : {0.0, 90.0, -270.0, 360.0}) {
        FloatsPage page;
        FloatRegistration reg = FloatsRect(1, 2000, 2000, 1000, 100);
        reg.outline = {IntVec2{0, 0}, IntVec2{1000, 0}, IntVec2{1000, 100}, IntVec2{0, 100}};
        reg.rotation = rotation;
        page.floats.RegisterFloat(reg);
        const bool turned = rotation == 90.0 || rotation == -270.0;
        EXPECT_EQ(turned, page.floats.OverlapsFloatArea({2480, 2300, 20, 20})) << rotation;  // below the flat box
        EXPECT_EQ(!turned, page.floats.OverlapsFloatArea({2800, 2040, 20, 20})) << rotation;  // its right end
    }
}

TEST(FloatRetry, ASelectedFloatTheAttemptMissedIsARetryFloat) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    floats.RegisterFloat(FloatsMovable(1, 7, 100));
    floats.RetryPage(kFloatsPage);
    EXPECT_FALSE(floats.IsRetryFloat(1));
    floats.RetryPage(kFloatsPage);  // selected, then not met again
    EXPECT_TRUE(floats.IsRetryFloat(1));
    EXPECT_FALSE(floats.IsRetryFloat(2));  // never registered
}

TEST(FloatRetry, EachRetryPlacesOneGroupAndAPageSpanningFloatAlone) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    const auto attempt = [&](UInt32 last) {
        floats.RegisterFloat(FloatsMovable(1, 7, 100));
        floats.RegisterFloat(FloatsMovable(2, 7, 300));
        floats.RegisterFloat(FloatsMovable(3, 8, 500));
        floats.RegisterFloat(FloatsMovable(4, 8, 700, PlacedFloatRecord::eAlone));
        if (last >= 5) floats.RegisterFloat(FloatsMovable(5, 8, 900));
    };
    attempt(5);
    EXPECT_TRUE(FloatsSelected(floats).empty());  // movable floats wait for a retry
    floats.RetryPage(kFloatsPage);
    EXPECT_EQ((std::vector<UInt32>{1, 2}), FloatsSelected(floats));  // the first group only
    // Unselected floats leave the float area until registered again.
    EXPECT_TRUE(floats.OverlapsFloatArea({100, 150, 10, 10}));
    EXPECT_FALSE(floats.OverlapsFloatArea({300, 550, 10, 10}));
    attempt(5);
    floats.RetryPage(kFloatsPage);
    // The next group up to its page-spanning float, which never joins others.
    EXPECT_EQ((std::vector<UInt32>{1, 2, 3}), FloatsSelected(floats));
    EXPECT_TRUE(floats.OverlapsFloatArea({300, 550, 10, 10}));
    attempt(5);
    floats.RetryPage(kFloatsPage);
    EXPECT_EQ((std::vector<UInt32>{1, 2, 3, 4}), FloatsSelected(floats));
    EXPECT_EQ(PlacedFloatRecord::eFirstAlone, FloatsFlags(floats, 4) & PlacedFloatRecord::eFirstAlone);
    attempt(5);
    floats.RetryPage(kFloatsPage);
    EXPECT_EQ((std::vector<UInt32>{1, 2, 3, 4, 5}), FloatsSelected(floats));

    // Commit after an attempt that met every float but 5: the registered
    // ones are committed, the selected one it missed deferred.
    attempt(4);
    floats.CommitPage();
    const UInt32 state = PlacedFloatRecord::eCommitted | PlacedFloatRecord::eActive | PlacedFloatRecord::eSelected |
                         PlacedFloatRecord::eRegistered | PlacedFloatRecord::eDeferred;
    for (UInt32 id : {1u, 2u, 3u, 4u})
        EXPECT_EQ(PlacedFloatRecord::eCommitted | PlacedFloatRecord::eActive, FloatsFlags(floats, id) & state) << id;
    EXPECT_EQ(PlacedFloatRecord::eDeferred, FloatsFlags(floats, 5) & state);

    // The deferred mark does not outlive the page: the next page starts
    // without stored floats, and float 5 met there is a new float again.
    floats.StartPage(&kFloatsPage);
    EXPECT_EQ(floats.FindStoredFloat(5), nullptr);
    floats.RegisterFloat(FloatsRect(5, 100, 100, 200, 200));
    EXPECT_EQ(PlacedFloatRecord::eActive | PlacedFloatRecord::eSelected | PlacedFloatRecord::eRegistered,
              FloatsFlags(floats, 5) & state);
}

TEST(FloatRetry, NothingIsSelectedRightAfterFloatsAlreadySelected) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    floats.RegisterFloat(FloatsRect(1, 100, 100, 200, 200));  // fixed: selected when registered
    floats.RegisterFloat(FloatsMovable(2, 0, 300));
    floats.RetryPage(kFloatsPage);
    EXPECT_EQ((std::vector<UInt32>{1}), FloatsSelected(floats));
    floats.RegisterFloat(FloatsRect(1, 100, 100, 200, 200));
    floats.RegisterFloat(FloatsMovable(2, 0, 300));
    floats.RetryPage(kFloatsPage);
    EXPECT_EQ((std::vector<UInt32>{1, 2}), FloatsSelected(floats));
}

// A page-spanning float selected for the page but missed by the attempt
// becomes a retry float placed alone; every movable float selected before
// the cursor (the missed one too) gives up its place, and the choice starts
// again from the first float.
TEST(FloatRetry, ASelectedPageSpanningFloatTheAttemptMissedIsRetriedAlone) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    const auto attempt = [&](bool with_spanning) {
        floats.RegisterFloat(FloatsMovable(1, 7, 100));
        floats.RegisterFloat(FloatsMovable(2, 7, 300));
        if (with_spanning) floats.RegisterFloat(FloatsMovable(4, 8, 700, PlacedFloatRecord::eAlone));
    };
    attempt(true);
    floats.RetryPage(kFloatsPage);
    attempt(true);
    floats.RetryPage(kFloatsPage);
    ASSERT_EQ((std::vector<UInt32>{1, 2, 4}), FloatsSelected(floats));
    EXPECT_FALSE(floats.IsRetryFloat(4));

    attempt(false);
    floats.ClearFlags(FloatManager::eFloatChanged);
    floats.RetryPage(kFloatsPage);
    EXPECT_TRUE(floats.IsRetryFloat(4));
    EXPECT_FALSE(floats.IsRetryFloat(1));
    EXPECT_EQ(PlacedFloatRecord::ePlacedAlone, FloatsFlags(floats, 4) & PlacedFloatRecord::ePlacedAlone);
    EXPECT_EQ(FloatManager::eRelayout, floats.Flags() & FloatManager::eRelayout);
    EXPECT_TRUE(FloatsSelected(floats).empty());
    for (UInt32 id : {1u, 2u, 4u}) EXPECT_EQ(0u, FloatsFlags(floats, id) & PlacedFloatRecord::eActive) << id;
    EXPECT_NE(nullptr, floats.FindStoredFloat(1));
    // The choice starts again at the first float.
    attempt(false);
    floats.RetryPage(kFloatsPage);
    EXPECT_EQ((std::vector<UInt32>{1, 2}), FloatsSelected(floats));
    EXPECT_TRUE(floats.IsRetryFloat(4));
}

TEST(FloatRetry, SelectedFloatsTheAttemptDidNotMeetStartThePageOver) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    floats.RegisterFloat(FloatsMovable(1, 7, 100));
    floats.RegisterFloat(FloatsMovable(2, 7, 300));
    floats.RetryPage(kFloatsPage);  // both selected
    // Their anchors moved to the next page: neither is registered again.
    floats.RetryPage(kFloatsPage);
    EXPECT_TRUE(floats.StoredFloats().empty());
    EXPECT_EQ(nullptr, floats.FindStoredFloat(1));
    EXPECT_TRUE(floats.NeedsPageRetry());
    EXPECT_FALSE(floats.OverlapsFloatArea({100, 150, 10, 10}));
    // Registered afresh, they are new floats again.
    floats.RegisterFloat(FloatsMovable(1, 7, 100));
    EXPECT_NE(nullptr, floats.FindStoredFloat(1));
}

TEST(FloatRetry, AttemptsStopAtTheCapWhateverTheFloatsDo) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    UInt32 attempts = 1;
    for (UInt32 id = 1; id < 200; ++id) {
        // Every attempt meets another float: the page never settles.
        FloatRegistration reg = FloatsMovable(id, 0, Int32(id) * 10);
        floats.RegisterFloat(reg);
        floats.SetFlags(FloatManager::eRelayout);
        if (!floats.NeedsPageRetry()) break;
        floats.RetryPage(kFloatsPage);
        ++attempts;
    }
    EXPECT_EQ(FloatManager::kMaxPageRetries + 1, floats.RetryCount());
    EXPECT_EQ(FloatManager::kMaxPageRetries + 2, attempts);
    // A new page starts counting again.
    floats.StartPage(&kFloatsPage);
    floats.SetFlags(FloatManager::eRelayout);
    EXPECT_TRUE(floats.NeedsPageRetry());
}

TEST(FloatRestart, CarriedOverFloatsKeepTheirAreaAndPlacedIds) {
    FloatsPage page;
    FloatManager& floats = page.floats;
    floats.RegisterFloat(FloatsRect(1, 1000, 2000, 1500, 800));
    floats.AddPendingPlaced(1);
    floats.CloseFilterLevel();  // moves the pending id into the placed table
    EXPECT_TRUE(floats.IsPlacedOnPage(1));
    floats.CarryOverPlacedFloats();
    // The stored floats are gone, their area stays for the next attempt.
    EXPECT_TRUE(floats.StoredFloats().empty());
    EXPECT_TRUE(floats.IsPlacedOnPage(1));
    EXPECT_TRUE(floats.HasFloatRasterIntersection({0, 2100, 6000, 200}));
    EXPECT_TRUE(floats.OverlapsFloatArea({1100, 2100, 10, 10}));
    // Stale area: rebuilt from the stored shapes.
    floats.SetFlags(FloatManager::eRasterStale);
    EXPECT_TRUE(floats.OverlapsFloatArea({1100, 2100, 10, 10}));
    EXPECT_TRUE(floats.HasFloatRasterIntersection({0, 2100, 6000, 200}));
    // A restart keeping floats keeps them too; a page start does not.
    floats.RestartPageKeepingFloats({1, 5});
    EXPECT_TRUE(floats.IsPlacedOnPage(5));
    EXPECT_TRUE(floats.OverlapsFloatArea({1100, 2100, 10, 10}));
    floats.StartPage(&kFloatsPage);
    EXPECT_FALSE(floats.OverlapsFloatArea({1100, 2100, 10, 10}));
    EXPECT_FALSE(floats.HasFloatRasterIntersection({0, 2100, 6000, 200}));
}

TEST(FloatRestart, HeaderAndFooterFloatsJoinTheBodysFloatArea) {
    // The header and footer are placed with float managers of their own.
    FloatsPage header_page, footer_page, body;
    header_page.floats.RegisterFloat(FloatsRect(1, 0, 0, 1000, 500));
    footer_page.floats.RegisterFloat(FloatsRect(2, 5000, 5500, 1000, 500));
    FloatShapeRecord header, footer;
    header_page.floats.CollectFloatShapes(header);
    footer_page.floats.CollectFloatShapes(footer);
    EXPECT_FALSE(body.floats.AddHeaderFooterAreas(nullptr, nullptr));
    struct Case {
        bool with_header, with_footer;
    };
    for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        FloatsPage page;
        EXPECT_TRUE(page.floats.AddHeaderFooterAreas(c.with_header ? &header : nullptr,
                                                     c.with_footer ? &footer : nullptr));
        page.floats.RebuildStoredShapes();
        EXPECT_EQ(c.with_header, page.floats.HasFloatRasterIntersection({0, 100, 6000, 100}));
        EXPECT_EQ(c.with_footer, page.floats.HasFloatRasterIntersection({0, 5600, 6000, 100}));
        EXPECT_EQ(c.with_header, page.floats.OverlapsFloatArea({500, 100, 10, 10}));
        EXPECT_EQ(c.with_footer, page.floats.OverlapsFloatArea({5500, 5600, 10, 10}));
        // They stay through a rebuild of the body's own floats.
        page.floats.RegisterFloat(FloatsRect(3, 2000, 2000, 100, 100));
        page.floats.SetFlags(FloatManager::eRasterStale);
        EXPECT_EQ(c.with_footer, page.floats.OverlapsFloatArea({5500, 5600, 10, 10}));
        EXPECT_TRUE(page.floats.OverlapsFloatArea({2050, 2050, 10, 10}));
    }
}

TEST(FloatRestart, StoredShapesGiveSortedUniqueVerticalExtents) {
    FloatShapeRecord header;
    header.m_class_rects[0] = {{0, 40, 100, 0}, {0, 10, 100, 30}, {200, 40, 100, 0}, {0, 20, 100, 20}};
    header.m_class_rects[1] = {{0, 500, 10, 10}};
    FloatsPage page;
    page.floats.AddHeaderFooterAreas(&header, nullptr);
    page.floats.RebuildStoredShapes();
    // Edges 40, 40, 10, 40, 40, 40, 20, 40 of list 1.
    EXPECT_EQ((std::vector<Int32>{10, 20, 40}), page.floats.ExtentList(1));
    EXPECT_EQ((std::vector<Int32>{500, 510}), page.floats.ExtentList(2));
    EXPECT_EQ(FloatManager::eShapesPresent, page.floats.Flags() & FloatManager::eShapesPresent);
}

TEST(FloatRestart, ShapesHandedOnAgainAndAgainDoNotPileUp) {
    FloatsPage header_page;
    // 300 floats apart from each other: 300 rectangles that cannot merge.
    for (UInt32 i = 0; i < 300; ++i)
        header_page.floats.RegisterFloat(FloatsRect(i + 1, Int32(i % 20) * 300, Int32(i / 20) * 300, 100, 100));
    FloatShapeRecord header;
    header_page.floats.CollectFloatShapes(header);
    const size_t pieces = header.m_class_rects[0].size();
    ASSERT_GE(pieces, 300u);
    FloatsPage page;
    for (int restart = 0; restart < 12; ++restart) {
        page.floats.AddHeaderFooterAreas(&header, nullptr);
        page.floats.RestartPage(nullptr, true);
    }
    EXPECT_LE(page.floats.StoredRectCount(0), 2 * pieces);
    EXPECT_TRUE(page.floats.OverlapsFloatArea({5750, 4250, 10, 10}));  // the last float
    EXPECT_FALSE(page.floats.OverlapsFloatArea({5850, 4250, 10, 10}));
}

// Restarts, header shapes and rebuilds in any order keep exactly the area
// of every header shape and carried-over float, and of the floats since
// the last restart: each lies in a slot of its own, so that none pushes
// another down and a list of them is the model.
TEST(FloatRestart, RestartsAndHeaderShapesKeepTheAreaOfAModel) {
    struct Piece {
        LayoutRect rect;
        bool class4;
        bool kept;  // in the shapes a restart keeps
    };
    const auto meets = [](const LayoutRect& a, const LayoutRect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    std::mt19937 random(91);
    for (int round = 0; round < 12; ++round) {
        FloatsPage page;
        FloatManager& floats = page.floats;
        std::vector<Int32> slots(100);
        for (Int32 i = 0; i < 100; ++i) slots[size_t(i)] = i;
        std::shuffle(slots.begin(), slots.end(), random);
        std::vector<Piece> model;
        UInt32 next_id = 1;
        for (Int32 slot : slots) {
            const LayoutRect cell{(slot % 10) * 600, (slot / 10) * 600, 600, 600};
            const Int32 w = 40 + Int32(random() % 500), h = 40 + Int32(random() % 500);
            const LayoutRect rect{cell.x + Int32(random() % UInt32(600 - w)), cell.y + Int32(random() % UInt32(600 - h)),
                                  w, h};
            switch (random() % 6) {
            case 0: {
                // A header float, handed over as the header's shapes.
                FloatsPage header;
                header.floats.RegisterFloat(FloatsRect(1, rect.x, rect.y, rect.width, rect.height));
                FloatShapeRecord shapes;
                header.floats.CollectFloatShapes(shapes);
                floats.AddHeaderFooterAreas(&shapes, nullptr);
                floats.RebuildStoredShapes();
                model.push_back({rect, false, true});
                break;
            }
            case 1:
                floats.CarryOverPlacedFloats();
                for (Piece& p : model) p.kept = true;
                [[fallthrough]];
            case 2: {
                FloatRegistration reg = FloatsRect(next_id++, rect.x, rect.y, rect.width, rect.height);
                const bool class4 = random() % 2 == 0;
                if (class4) reg.flags = PlacedFloatRecord::eClass4;
                floats.RegisterFloat(reg);
                model.push_back({rect, class4, false});
                break;
            }
            case 3:
                floats.RestartPage(nullptr, true);
                model.erase(std::remove_if(model.begin(), model.end(), [](const Piece& p) { return !p.kept; }),
                            model.end());
                break;
            case 4: floats.SetFlags(FloatManager::eRasterStale); break;
            default:
                floats.CarryOverPlacedFloats();
                for (Piece& p : model) p.kept = true;
                break;
            }
            for (int q = 0; q < 20; ++q) {
                const LayoutRect probe{Int32(random() % 6000), Int32(random() % 6000), 1 + Int32(random() % 60),
                                       1 + Int32(random() % 60)};
                bool any = false, any4 = false;
                for (const Piece& p : model) {
                    any = any || meets(p.rect, probe);
                    any4 = any4 || (p.class4 && meets(p.rect, probe));
                }
                ASSERT_EQ(any, floats.OverlapsFloatArea(probe)) << "round " << round << " slot " << slot;
                ASSERT_EQ(any4, floats.HitsStoredFloats(probe)) << "round " << round << " slot " << slot;
            }
        }
    }
}

TEST(FloatArea, ExtremeFloatsAndQueriesStayInsideTheirRanges) {
    const Int32 big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
    const LayoutRect floats_cases[] = {
        {small, small, big, big}, {big, big, big, big}, {-500, -500, 1000, 1000},
        {0, 0, -100, -100},       {100, 100, 0, 0},     {0, 0, big, 10},
    };
    const LayoutRect queries[] = {{small, small, big, big}, {big - 1, big - 1, 1, 1}, {0, 0, big, big},
                                  {-10, -10, 20, 20},       {0, 0, 0, 5},           {5, 5, 5, 0}};
    for (const LayoutRect& f : floats_cases) {
        FloatsPage page;
        FloatRegistration reg = FloatsRect(1, f.x, f.y, f.width, f.height);
        reg.margins = FloatMargins{big, big, big, big};
        page.floats.RegisterFloat(reg);
        page.floats.RegisterFloat(FloatsRect(2, f.x, f.y, f.width, f.height));
        for (const LayoutRect& q : queries) {
            std::vector<FloatRun> runs;
            page.floats.FreeRunsOfRect(q, runs);
            for (const FloatRun& run : runs) {
                EXPECT_GE(Int64{run.x}, Int64{q.x});
                EXPECT_LE(Int64{run.x} + run.length, Int64{q.x} + q.width);
            }
            page.floats.HasFloatRasterIntersection(q);
            page.floats.OverlapsFloatArea(q);
            page.floats.HitsStoredFloats(q);
        }
        page.floats.RetryPage(kFloatsPage);
        page.floats.CarryOverPlacedFloats();
    }
}

}  // namespace
}  // namespace kzr::Layout
