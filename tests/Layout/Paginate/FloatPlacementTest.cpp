/*
 * Checks how FloatingBoxShape turns a float's outline into drawing elements, and how a float
 * manager records, rasterises and indexes those elements once they are placed. The elements go
 * from the outline through a ContentBufferSink into a span. The shape tests replay that span into
 * a log or a bounds finder, while the placement tests pass it with a position to AddPlacedFloat
 * and read back the record, the raster rows, the trees and the flags. Floats placed on one
 * PlacementPage share its manager, so earlier floats can move later ones and the order of placing
 * matters; table-driven placement tests build a new page for every case.
 */
#include "Layout/Paginate/FloatPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Stream/BinaryShapeStorage.h"
#include "Layout/Stream/BoundingPolyFinder.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ContentDispatch.h"

namespace kzr::Layout {
namespace {

std::vector<Int32> PlacementRect(const LayoutRect& r) { return {r.x, r.y, r.width, r.height}; }

// The operations a shape's elements replay as, in order.
struct PlacementLog : NullContentStream {
    std::vector<std::string> ops;
    void MoveTo(Int32 dx, Int32 dy) override { ops.push_back("move " + Pair(dx, dy)); }
    void LineTo(Int32 dx, Int32 dy) override { ops.push_back("line " + Pair(dx, dy)); }
    void ClosePath() override { ops.push_back("close"); }
    void SetFillColor(UInt32 c) override { ops.push_back("fill " + std::to_string(c >> 24)); }
    void SetStrokeColor(UInt32 c) override { ops.push_back("stroke " + std::to_string(c >> 24)); }
    void SetLineWidth(Int32 w) override { ops.push_back("width " + std::to_string(w)); }
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
        ops.push_back("box " + Pair(x, y) + " " + Pair(w, h) + " " + std::to_string(kind));
    }
    static std::string Pair(Int32 a, Int32 b) { return std::to_string(a) + "," + std::to_string(b); }
};

std::vector<std::string> PlacementReplay(ElementSpan span) {
    PlacementLog log;
    ReplayElements(log, span);
    return log.ops;
}

// The rectangle the shape's first finished outline takes.
std::vector<Int32> PlacementShapeRect(ElementSpan span) {
    // The finder takes the span at construction and then also serves as the sink of its replay.
    // FinishShape has to come before the read, and the index is unchecked, so the span must yield
    // at least one outline.
    BoundingPolyFinder finder(span);
    ReplayElements(finder, span);
    finder.FinishShape();
    const BoundingPolyFinder::Shape& s = finder.Shapes()[0];
    return {s.m_x, s.m_y, s.m_width, s.m_height};
}

TEST(FloatingBoxShape, OutlinesMarkersAndDefaults) {
    // The four outlines differ in what closing them takes. The triangle needs a last step of
    // -100,-80 back to its start, while the second outline repeats its first point and must not
    // get another. The last two enclose no area, so a fill alone would have nothing to paint, and
    // a stroke of width 1 is expected too.
    const PolygonPoint tri[] = {{0, 0}, {200, 0}, {100, 80}};
    const PolygonPoint closed[] = {{10, 10}, {50, 10}, {50, 40}, {10, 10}};
    const PolygonPoint line[] = {{0, 0}, {300, 0}};
    const PolygonPoint dots[] = {{0, 0}, {100, 0}, {250, 0}};
    struct Case {
        const char* name;
        PolygonPointView points;
        bool report_box;
        std::vector<std::string> ops;
    };
    const Case cases[] = {
        {"triangle: filled, closed back to the start",
         {tri, 3},
         false,
         {"move 0,0", "fill 255", "move 0,0", "line 200,0", "line -100,80", "line -100,-80", "close"}},
        {"already closed: no extra step", {closed, 4}, false,
         {"move 0,0", "fill 255", "move 10,10", "line 40,0", "line 0,30", "line -40,-30", "close"}},
        {"two points: stroked one unit wide as well",
         {line, 2},
         false,
         {"move 0,0", "fill 255", "stroke 255", "width 1", "move 0,0", "line 300,0", "line -300,0", "close"}},
        {"collinear points: stroked as well",
         {dots, 3},
         false,
         {"move 0,0", "fill 255", "stroke 255", "width 1", "move 0,0", "line 100,0", "line 150,0", "line -250,0",
          "close"}},
        {"no outline, reported by its box", {nullptr, 0}, true, {"box 5,6 70,80 1"}},
    };
    for (const Case& c : cases) {
        ContentBufferSink recorder;
        FloatShapeOutline box;
        box.points = c.points;
        box.report_box = c.report_box;
        // The same rectangle is passed in every case, but its numbers show up only in the log of
        // the case that reports a box; the outlined cases are drawn from their points alone.
        const ElementSpan span = FloatingBoxShape(box, ElementSpan{}, LayoutRect{5, 6, 70, 80}, recorder);
        EXPECT_EQ(c.ops, PlacementReplay(span)) << c.name;
    }
    // A rectangular box that asks for nothing keeps the default elements.
    ContentBufferSink recorder;
    // The dummy element is never replayed. Comparing data pointers shows that the very same
    // default span comes back, and the recorder's zero count that nothing was written on the way.
    const uStreamContent dummy[1] = {};
    const ElementSpan fallback{dummy, 1};
    const ElementSpan got = FloatingBoxShape(FloatShapeOutline{}, fallback, LayoutRect{0, 0, 10, 10}, recorder);
    EXPECT_EQ(fallback.m_data, got.m_data);
    EXPECT_EQ(0u, recorder.GetElementCount());
}

TEST(FloatingBoxShape, RotationTurnsAboutTheCentreInWholeTurns) {
    const PolygonPoint rect[] = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
    auto shape = [&rect](double degrees) {
        ContentBufferSink recorder;
        FloatShapeOutline box;
        box.points = PolygonPointView{rect, 4};
        box.rotation = degrees;
        return PlacementShapeRect(FloatingBoxShape(box, ElementSpan{}, LayoutRect{}, recorder));
    };
    // The rectangle's centre is 100,50. A quarter turn swaps the sides to 100 by 200 around that
    // point, so the left edge is 100 - 50 = 50 and the top is 50 - 100 = -50. Bounds are equal for
    // a quarter turn either way, so these checks pin the centre and the wrap at 360 degrees, not
    // the direction of turning.
    EXPECT_EQ((std::vector<Int32>{0, 0, 200, 100}), shape(0));
    EXPECT_EQ(shape(0), shape(360));
    EXPECT_EQ((std::vector<Int32>{50, -50, 100, 200}), shape(90));
    EXPECT_EQ(shape(-90), shape(270));
    EXPECT_EQ(shape(90), shape(-270));
}

// A page of 1000 x 1000 layout units: 100 x 100 raster pixels.
struct PlacementPage {
    // The core must stay declared ahead of the reference below, because members are initialised in
    // declaration order and the reference is bound from the core.
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    PlacementPage() {
        const IntVec2 page{1000, 1000};
        floats.StartPage(&page);
    }
    // Builds the outline at the origin and passes the position separately, so r.x and r.y reach
    // the manager only as the offset. The group key sits in the upper 32 bits of its argument,
    // which is why GroupKey() later gives 0xAB; the closing 5 comes back as the registration
    // value.
    PlacedFloatRecord& Place(UInt32 id, const LayoutRect& r, FloatMargins margins = {}, UInt32 flags = 0) {
        const PolygonPoint pts[] = {{0, 0}, {r.width, 0}, {r.width, r.height}, {0, r.height}};
        ContentBufferSink recorder;
        FloatShapeOutline box;
        box.points = PolygonPointView{pts, 4};
        const ElementSpan span = FloatingBoxShape(box, ElementSpan{}, LayoutRect{0, 0, r.width, r.height}, recorder);
        return floats.AddPlacedFloat(id, span, IntVec2{r.x, r.y}, UInt64{0xAB} << 32, margins, flags, 5);
    }
    // Rows of the float raster: y, then {x, length} pairs.
    std::vector<std::vector<Int32>> Rows() const {
        std::vector<std::vector<Int32>> out;
        const BinaryShapeStorage& area = floats.FloatArea();
        for (UInt32 i = 0; i < area.NumRows(); ++i) {
            const BinaryShapeStorage::Row& row = area.GetRow(i);
            std::vector<Int32> r{row.y};
            for (UInt32 k = 0; k < row.span_count; ++k) {
                // The index is widened to 64 bits before k is added, so the sum cannot wrap at 32
                // bits.
                const CoverageSpan& s = area.GetSpan(UInt64{row.first_span} + k);
                r.push_back(s.x);
                r.push_back(static_cast<Int32>(s.Count()));
            }
            out.push_back(r);
        }
        return out;
    }
};

// Expected rows for a plain block, in the form Rows() gives. Both ends count: 40 to 49 makes ten
// rows, and y1 below y0 makes none.
std::vector<std::vector<Int32>> PlacementRows(Int32 y0, Int32 y1, std::vector<Int32> spans) {
    std::vector<std::vector<Int32>> out;
    for (Int32 y = y0; y <= y1; ++y) {
        std::vector<Int32> r{y};
        r.insert(r.end(), spans.begin(), spans.end());
        out.push_back(r);
    }
    return out;
}

TEST(FloatPlacement, APlacedFloatIsRecordedRasterisedAndMarked) {
    PlacementPage page;
    PlacedFloatRecord& a = page.Place(7, {300, 400, 200, 100});
    EXPECT_EQ(0u, a.m_index);
    EXPECT_EQ(0u, a.m_first_element);
    EXPECT_GT(a.m_element_count, 0u);
    EXPECT_EQ(PlacedFloatRecord::eActive, a.m_flags);
    EXPECT_EQ(UInt64{5}, a.m_registration_value);
    EXPECT_EQ(0xABu, a.GroupKey());
    EXPECT_EQ((std::vector<Int32>{300, 400, 200, 100}), PlacementRect(a.m_rect));
    EXPECT_EQ(100, a.m_rect_height);
    EXPECT_EQ(0, a.m_moved);
    // Ten layout units make one pixel: x 300 to 500 becomes 20 pixels from column 30, and y 400 to
    // 500 becomes rows 40 to 49.
    EXPECT_EQ(PlacementRows(40, 49, {30, 20}), page.Rows());
    for (UInt32 tree : {1u, 2u}) EXPECT_TRUE(page.floats.Tree(tree).IsCovered({300, 400, 200, 100})) << tree;
    for (UInt32 tree : {0u, 3u, 4u, 5u}) EXPECT_FALSE(page.floats.Tree(tree).Overlaps({0, 0, 1000, 1000})) << tree;
    EXPECT_TRUE(page.floats.Flags() & FloatManager::eShapesPresent);
    EXPECT_FALSE(page.floats.Flags() & FloatManager::eExtentsUnsorted);

    // The same id again: the new record is found by the id; the extents
    // come out sorted without repeats.
    const UInt32 first_count = a.m_element_count;
    // The first record's element count was copied before this call, and that record is fetched
    // again from StoredFloats() further down, so the test does not rely on the earlier reference
    // outliving a second placement.
    PlacedFloatRecord& b = page.Place(7, {600, 100, 100, 350});
    EXPECT_EQ(1u, b.m_index);
    EXPECT_EQ(first_count, b.m_first_element);
    ASSERT_NE(nullptr, page.floats.FloatIds().Find(7));
    EXPECT_EQ(1u, *page.floats.FloatIds().Find(7));
    // These are the tops and bottoms of both floats: 400 and 500 from the first, 100 and 100 + 350
    // = 450 from the second.
    EXPECT_EQ((std::vector<Int32>{100, 400, 450, 500}), page.floats.ExtentList(1));
    EXPECT_EQ((std::vector<Int32>{100, 400, 450, 500}), page.floats.ExtentList(2));
    EXPECT_EQ(2u, page.floats.StoredFloats().size());
    // Both floats' elements stay in the store, one after the other.
    const PlacedFloatRecord& first = page.floats.StoredFloats()[0];
    EXPECT_EQ(page.floats.FloatElements(first).m_data + first_count, page.floats.FloatElements(b).m_data);
    const auto rows = page.Rows();
    ASSERT_EQ(40u, rows.size());  // rows 10 .. 49
    // Rows start at 10, so index 32 is row 42, which both floats cross: 20 pixels from column 30
    // and 10 from column 60.
    EXPECT_EQ((std::vector<Int32>{42, 30, 20, 60, 10}), rows[32]);
}

// Wrap margins: sides widen the raster rows and the rectangle, top and bottom
// make the float block its extended box; the inner tree keeps the float
// without its margins unless it is of the fifth class.
TEST(FloatPlacement, MarginsWidenTheRasterAndTheRectangle) {
    struct Case {
        const char* name;
        LayoutRect body;
        // The order is left, top, right, bottom: {50, 0, 30, 0} on x 300, width 200 gives x 250,
        // width 280.
        FloatMargins margins;
        UInt32 flags;
        std::vector<Int32> rect;
        std::vector<std::vector<Int32>> rows;
        std::vector<Int32> inner;  // what tree 2 holds
    };
    // The inner box is the page-clipped rectangle less the margins. In the clipped case 100 x 50
    // less 60 and 30 leaves 40 x 20, while the raster keeps 10 pixels on the page plus 6 of
    // margin, hence length 16, past the page's 100 columns. In the last case 1000 - 3000 gives a
    // width of -2000, which stands for nothing held in tree 2.
    const Case cases[] = {
        {"sides", {300, 400, 200, 100}, {50, 0, 30, 0}, 0, {250, 400, 280, 100}, PlacementRows(40, 49, {25, 28}),
         {300, 400, 200, 100}},
        {"sides below one pixel", {300, 400, 200, 100}, {5, 0, 9, 0}, 0, {295, 400, 214, 100},
         PlacementRows(40, 49, {30, 20}), {300, 400, 200, 100}},
        {"top and bottom", {300, 400, 200, 100}, {0, 20, 0, 40}, 0, {300, 380, 200, 160},
         PlacementRows(38, 53, {30, 20}), {300, 400, 200, 100}},
        {"clipped by the page (the raster rows keep their widening)", {900, 950, 200, 100}, {0, 0, 60, 30}, 0,
         {900, 950, 100, 50}, PlacementRows(95, 99, {90, 16}), {900, 950, 40, 20}},
        {"fifth class keeps its margins inside", {300, 400, 200, 100}, {10, 0, 10, 0},
         PlacedFloatRecord::eClass5, {290, 400, 220, 100}, PlacementRows(40, 49, {29, 22}), {290, 400, 220, 100}},
        {"wider than the page on both sides: whole rows", {300, 400, 200, 100}, {1500, 0, 1500, 0}, 0,
         {0, 400, 1000, 100}, PlacementRows(40, 49, {0, 100}), {1500, 400, -2000, 100}},
    };
    for (const Case& c : cases) {
        PlacementPage page;
        PlacedFloatRecord& r = page.Place(1, c.body, c.margins, c.flags);
        EXPECT_EQ(c.rect, PlacementRect(r.m_rect)) << c.name;
        EXPECT_EQ(c.rows, page.Rows()) << c.name;
        const LayoutRect inner{c.inner[0], c.inner[1], c.inner[2], c.inner[3]};
        if (inner.width > 0) {
            EXPECT_TRUE(page.floats.Tree(2).IsCovered(inner)) << c.name;
            // Nothing of the margins: the unit left of the inner box is free.
            EXPECT_FALSE(page.floats.Tree(2).Overlaps({inner.x - 1, inner.y, 1, 1})) << c.name;
        } else {
            EXPECT_FALSE(page.floats.Tree(2).Overlaps({0, 0, 1000, 1000})) << c.name;
        }
        EXPECT_TRUE(page.floats.Tree(1).IsCovered(r.m_rect)) << c.name;
        EXPECT_EQ((c.flags & PlacedFloatRecord::eClass5) != 0, page.floats.Tree(5).Overlaps(r.m_rect)) << c.name;
    }
}

TEST(FloatPlacement, FlagsChooseTheClassTrees) {
    struct Case {
        UInt32 flags;
        bool tree3, tree4;
    };
    // The second and third rows belong together: eAlone puts a float into tree 3, but not when
    // eObstructionA is set as well.
    const Case cases[] = {{0, false, false},
                          {PlacedFloatRecord::eAlone, true, false},
                          {PlacedFloatRecord::eAlone | PlacedFloatRecord::eObstructionA, false, false},
                          {PlacedFloatRecord::eClass4, false, true}};
    for (const Case& c : cases) {
        PlacementPage page;
        page.Place(3, {100, 100, 300, 300}, {}, c.flags);
        EXPECT_EQ(c.tree3, page.floats.Tree(3).Overlaps({200, 200, 1, 1})) << c.flags;
        EXPECT_EQ(c.tree4, page.floats.Tree(4).Overlaps({200, 200, 1, 1})) << c.flags;
        EXPECT_EQ(c.flags | PlacedFloatRecord::eActive, page.floats.StoredFloats()[0].m_flags);
    }
}

TEST(FloatPlacement, FloatsArePushedBelowOccupiedSpace) {
    {
        // Below a full-width float, past a second one under it, to the
        // first free extent.
        PlacementPage page;
        // Moving below the first float alone would put the third at 300, on top of the second, so
        // the search has to go on to 500.
        page.Place(1, {0, 0, 1000, 300});
        page.Place(2, {0, 300, 1000, 200});
        PlacedFloatRecord& b = page.Place(3, {100, 100, 200, 100});
        EXPECT_EQ((std::vector<Int32>{100, 500, 200, 100}), PlacementRect(b.m_rect));
        EXPECT_EQ(1, b.m_moved);
        EXPECT_EQ(500, b.m_y);
        EXPECT_TRUE(page.floats.Tree(2).IsCovered({100, 500, 200, 100}));
        // The area holds it where it went, and nothing beside it there.
        EXPECT_TRUE(page.floats.OverlapsFloatArea({100, 550, 10, 10}));
        EXPECT_FALSE(page.floats.OverlapsFloatArea({400, 550, 10, 10}));
    }
    {
        // Beside the first float: nothing moves.
        PlacementPage page;
        page.Place(1, {0, 0, 400, 300});
        PlacedFloatRecord& b = page.Place(2, {500, 100, 200, 100});
        EXPECT_EQ(100, b.m_rect.y);
        EXPECT_EQ(0, b.m_moved);
    }
    {
        // Page-spanning floats keep their own tree: an obstruction float is
        // moved by it but keeps its recorded place.
        PlacementPage page;
        // The two positions part here: the rectangle drops to 300, while m_y stays at the
        // requested 100 and m_moved at 0. In the first block both moved together.
        page.Place(1, {0, 0, 1000, 300}, {}, PlacedFloatRecord::eAlone);
        PlacedFloatRecord& b = page.Place(2, {100, 100, 200, 100}, {}, PlacedFloatRecord::eObstructionA);
        EXPECT_EQ(300, b.m_rect.y);
        EXPECT_EQ(0, b.m_moved);
        EXPECT_EQ(100, b.m_y);
    }
    {
        // The operation itself: no extents, or none below the rectangle.
        PlacementPage page;
        // The rectangle is changed in place. With the float at 600 to 900, a box at 950 is already
        // clear and stays, while one at 700 goes to the float's bottom edge, 900.
        LayoutRect r{0, 700, 100, 100};
        page.floats.PushBelowOccupied(r, 0);
        EXPECT_EQ(700, r.y);
        page.Place(1, {0, 600, 1000, 300});
        LayoutRect below{0, 950, 100, 40};
        page.floats.PushBelowOccupied(below, 0);
        EXPECT_EQ(950, below.y);
        LayoutRect inside{0, 700, 100, 40};
        page.floats.PushBelowOccupied(inside, 0);
        EXPECT_EQ(900, inside.y);
    }
}

TEST(FloatPlacement, ContentBoxesReachThePlacedContentTreeWhenAFloatMeetsThem) {
    PlacementPage page;
    // The boxes' union spans x 100 to 150 and y 100 to 720. The second float, at x 80 to 180 and y
    // 300 to 350, meets the union but neither box, and that is enough to enter both.
    page.floats.AddBoundingBox({100, 100, 50, 20});
    page.floats.AddBoundingBox({100, 700, 50, 20});
    // A float far from the boxes' union leaves them pending.
    page.Place(1, {600, 0, 100, 50});
    EXPECT_EQ(0, page.floats.Tree(0).InsertCount());
    // One inside the union flushes them.
    page.Place(2, {80, 300, 100, 50});
    EXPECT_EQ(2, page.floats.Tree(0).InsertCount());
    EXPECT_TRUE(page.floats.Tree(0).IsCovered({100, 700, 50, 20}));
    // Nothing is pending any more, so a repeated flush must not enter the same boxes twice.
    page.floats.FlushPendingBoxes();
    EXPECT_EQ(2, page.floats.Tree(0).InsertCount());
    page.floats.AddBoundingBox({300, 300, 10, 10});
    page.floats.FlushPendingBoxes();
    EXPECT_EQ(3, page.floats.Tree(0).InsertCount());
}

TEST(FloatPlacement, AnOutlineWithoutAreaStillCoversPixels) {
    PlacementPage page;
    const PolygonPoint line[] = {{0, 0}, {300, 0}};
    ContentBufferSink recorder;
    FloatShapeOutline box;
    box.points = PolygonPointView{line, 2};
    const ElementSpan span = FloatingBoxShape(box, ElementSpan{}, LayoutRect{}, recorder);
    PlacedFloatRecord& r = page.floats.AddPlacedFloat(4, span, IntVec2{100, 505}, 0, FloatMargins{}, 0, 0);
    EXPECT_EQ(100, r.m_rect.x);
    EXPECT_EQ(300, r.m_rect.width);
    const auto rows = page.Rows();
    ASSERT_FALSE(rows.empty());
    // The line lies at y 505, which falls in pixel row 50. Only the first row's position is
    // checked, not how many rows there are.
    EXPECT_EQ(50, rows[0][0]);
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// Content placed earlier in the attempt that the new float's raster meets
// asks for the page again; content beside the float (inside the boxes'
// union, but not under the float) does not.
TEST(FloatPlacement, ContentUnderANewFloatAsksForTheAttemptAgain) {
    struct Case {
        LayoutRect body;
        bool conflict;
    };
    const Case cases[] = {{{150, 150, 200, 50}, true}, {{300, 400, 100, 100}, false}};
    for (const Case& c : cases) {
        PlacementPage page;
        page.floats.SetTracking(true);
        // Cleared beforehand so that the flag read after placing can only come from what follows.
        page.floats.ClearFlags(FloatManager::eRelayout);
        page.floats.AddBoundingBox({100, 100, 100, 100});
        page.floats.AddBoundingBox({500, 600, 100, 100});
        page.Place(1, c.body);
        EXPECT_EQ(c.conflict, (page.floats.Flags() & FloatManager::eRelayout) != 0) << c.body.x;
        // Both cases enter the two boxes, so the float without a conflict did reach the union and
        // was still told apart from one lying on a box.
        EXPECT_EQ(2, page.floats.Tree(0).InsertCount());
    }
}

// An outline reaching across the whole 32-bit range is drawn only where the
// page is: its raster rows stay on the page's pixels.
TEST(FloatPlacement, OutlinesFarBeyondThePageAreCutToIt) {
    PlacementPage page;
    // Elements hold relative steps, and the longest here, 2000000000 across on the first edge and
    // as much upward on the closing one, still fit a signed 32-bit value. Points much further
    // apart would overflow the step itself.
    const PolygonPoint huge[] = {{-1000000000, -1000000000}, {1000000000, -900000000}, {0, 1000000000}};
    ContentBufferSink recorder;
    FloatShapeOutline box;
    box.points = PolygonPointView{huge, 3};
    const ElementSpan span = FloatingBoxShape(box, ElementSpan{}, LayoutRect{}, recorder);
    PlacedFloatRecord& r = page.floats.AddPlacedFloat(9, span, IntVec2{0, 0}, 0, FloatMargins{}, 0, 0);
    EXPECT_EQ((std::vector<Int32>{0, 0, 1000, 1000}), PlacementRect(r.m_rect));
    const auto rows = page.Rows();
    EXPECT_EQ(100u, rows.size());
    for (const auto& row : rows) {
        // Three entries mean a single span per row. With no side margins to widen it, the span
        // must end within the page's 100 columns.
        ASSERT_EQ(3u, row.size());
        EXPECT_GE(row[1], 0);
        EXPECT_LE(row[1] + row[2], 100);
    }
}

}  // namespace
}  // namespace kzr::Layout
