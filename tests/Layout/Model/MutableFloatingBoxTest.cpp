// Floating boxes placed apart from the flow: when they wait for the next
// page and when they are placed at once, how their recorded content reaches
// the page, and where insertion puts them against their reference areas.
#include "Layout/Model/MutableFloatingBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Paginate/ChildPlacement.h"
#include "Layout/Paginate/FloatFilteringBuffer.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PlacementFixture.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ContentDispatch.h"

namespace kzr::Layout {
namespace {

using NodeFixture::TestNode;
using NodeFixture::TestProvider;
using placement_test::SizedLeaf;

// Keeps the attached content and the structure tags that reach the page.
class FloatBoxRecorder final : public NullContentStream {
public:
    void AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) override {
        m_inserters.push_back(inserter);
        m_attached.assign(els.m_data, els.m_data + els.m_count);
    }
    void BeginTag(const StringRef& tag) override { m_tags.push_back(std::string(tag.data(), tag.size())); }
    void MoveTo(Int32 dx, Int32 dy) override {
        m_x += dx;
        m_y += dy;
    }
    void Signal(const StringRef& text) override {
        m_signals.push_back(std::string(text.data(), text.size()) + "@" + std::to_string(m_x) + "," +
                            std::to_string(m_y));
    }

    std::vector<iFloatingContentInserter*> m_inserters;
    std::vector<uStreamContent> m_attached;
    std::vector<std::string> m_tags;
    std::vector<std::string> m_signals;
    long long m_x = 0;
    long long m_y = 0;
};

// Content that fills the room it is given and leaves the rest of its
// height as a new element (the overstack), as a long paragraph does.
class FloatSplitLeaf final : public iMutableElement {
public:
    FloatSplitLeaf(PaginationContext& context, Int32 w, Int32 h, std::vector<std::unique_ptr<FloatSplitLeaf>>& made)
        : iMutableElement(nullptr, context, nullptr), m_w(w), m_h(h), m_made(made) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        m_room_seen = context.m_available;
        const Int32 room = std::max(0, context.m_available.m_extent[eDownDir]);
        const Int32 placed = std::min(m_h, room);
        BoxExtent shape;
        shape.m_extent[eRightDir] = m_w;
        shape.m_extent[eDownDir] = placed;
        if (!CheckFit(*this, shape, context, kFitBothAxes, result)) return result;
        result.m_placed = this;
        result.m_next = NextElement();
        result.Block().Signal(StringRef(std::to_string(placed)));
        result.m_flags |= ResultBox::PlacedLine;
        if (placed < m_h) {
            m_made.push_back(std::make_unique<FloatSplitLeaf>(context, m_w, m_h - placed, m_made));
            result.m_overstack = m_made.back().get();
        }
        return result;
    }
    Int32 m_w;
    Int32 m_h;
    BoxExtent m_room_seen;
    std::vector<std::unique_ptr<FloatSplitLeaf>>& m_made;
};

// Inserted as a float's content: notes the origin the float manager takes
// nested floats' positions from.
class FloatOriginProbe final : public iFloatingContentInserter {
public:
    void InsertFloat(FloatManager& floats, ContentBlock&) override { m_origins.push_back(floats.PositionOrigin()); }
    UInt32 FloatId() const override { return 0xFFFFFFFFu; }
    bool IsObstruction() const override { return true; }
    std::vector<IntVec2> m_origins;
};

// Keeps the clips a float's layer pushes.
class FloatClipRecorder final : public NullContentStream {
public:
    void PushClip(const StringRef& name, ElementSpan path) override {
        BBoxFindingStream box;
        ReplayElements(box, path);
        m_clips.push_back(std::string(name.data(), name.size()));
        m_rects.push_back(box.Started() ? box.BoundingBox() : LayoutRect{});
        m_rects.back().x = SaturateToInt32(m_x + m_rects.back().x);
        m_rects.back().y = SaturateToInt32(m_y + m_rects.back().y);
    }
    void PopClip(const StringRef& name) override { m_pops.push_back(std::string(name.data(), name.size())); }
    void MoveTo(Int32 dx, Int32 dy) override {
        m_x += dx;
        m_y += dy;
    }
    std::vector<std::string> m_clips;
    std::vector<LayoutRect> m_rects;
    std::vector<std::string> m_pops;
    long long m_x = 0;
    long long m_y = 0;
};

class MutableFloatingBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = NewRootNode<TestNode>(provider);
        node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
        core.m_pools = &pools;
        // A page of 1000 x 1000 units (the float's default reference and size limit).
        StartFloatPage();
        page.InitRoot(stream, &recorder);
    }
    // A 1000 x 1000 page whose content marks its page box and its content
    // area (100, 100, 800, 800), as every page's content does again.
    void StartFloatPage() {
        const IntVec2 size{1000, 1000};
        core.Floats().StartPage(&size);
        core.Floats().RecordReferencePosition(2, LayoutRect{0, 0, 1000, 1000});
        core.Floats().RecordReferencePosition(3, LayoutRect{100, 100, 800, 800});
    }
    void TearDown() override { DestroyRootNode(root); }

    // A float of mode `mode` holding one w x h leaf, in a context with
    // `room` left below the cursor.
    MutableFloatingBox& MakeFloat(Int32 w, Int32 h, Int32 mode) {
        node->SetSpaceFillingMode(mode);
        leaf = MakeWorkingElement<SizedLeaf>(context, nullptr, nullptr, [](SizedLeaf&) {}, "body", w, h, nullptr);
        MutableFloatingBox* made = MakeWorkingElement<MutableFloatingBox>(
            context, nullptr, nullptr, [&](MutableFloatingBox& f) { f.TakeSettingsFrom(*node, leaf, 0, {0, 0}); });
        return *made;
    }
    // A float node of its own id on a fresh 1000 x 1000 page whose content
    // area is (100, 100, 800, 800).
    void FreshFloatOnFreshPage() {
        node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
        StartFloatPage();
    }
    void SetRoom(Int32 room) {
        context.m_available.m_extent[eRightDir] = 1000;
        context.m_available.m_extent[eDownDir] = room;
    }

    TestProvider provider;
    TestNode* root = nullptr;
    SimpleFloatingBox* node = nullptr;
    FloatBoxRecorder recorder;
    PromiseStream stream{&recorder, nullptr};
    PoolManagerSet pools;
    PaginationContextCore core;
    PaginationContext context{core};
    ResultBox page;
    SizedLeaf* leaf = nullptr;
};

TEST_F(MutableFloatingBoxTest, WaitsOnlyWhenALaterPageCanHoldIt) {
    struct Case {
        const char* name;
        Int32 height;
        Int32 room;
        Int32 mode;
        UInt32 vertical_flags;
        bool deferred;
    };
    const Case cases[] = {
        {"fits below the cursor", 500, 600, 2, 0, false},
        {"taller than the room: next page", 800, 600, 2, 0, true},
        // Taller than any page: waiting would never end.
        {"taller than the page: placed now", 2000, 600, 2, 0, false},
        {"at the top of a page already", 800, 1000, 2, 0, false},
        {"the context forces placement", 800, 600, 2, PaginationContext::eForceFirst, false},
        {"no obstruction: never waits", 800, 600, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRoom(c.room);
        context.m_flags[1] = c.vertical_flags;
        MutableFloatingBox& f = MakeFloat(300, c.height, c.mode);
        ResultBox result(page);
        f.PlaceContent(context, result);
        EXPECT_EQ(result.m_placed, &f);
        EXPECT_EQ(result.m_overstack == &f, c.deferred);
        EXPECT_EQ(result.Has(ResultBox::OverStack), c.deferred);
        if (!c.deferred) {
            EXPECT_TRUE(result.Has(ResultBox::ZeroSizeContent));  // takes no room in the flow
            EXPECT_EQ(f.PlacedSize(), (IntVec2{300, c.height}));
        }
        result.DiscardContentBlock();
    }
}

TEST_F(MutableFloatingBoxTest, WorkingCopiesKeepEachAxisRange) {
    struct Case {
        Int32 horizontal, vertical;
        bool last_element;
    };
    const Case cases[] = {
        {ePageAreaColumn, ePageAreaParagraph, false},
        {ePageAreaLastElement, ePageAreaLine, true},
        {ePageAreaContent, ePageAreaLastElement, true},
    };
    for (const Case& c : cases) {
        node->SetHorizontalRange(c.horizontal);
        node->SetVerticalRange(c.vertical);
        MutableFloatingBox& from_node = MakeFloat(10, 10, 2);
        MutableFloatingBox* from_copy = MakeWorkingElement<MutableFloatingBox>(
            context, nullptr, nullptr, [&](MutableFloatingBox& f) { f.TakeSettingsFrom(from_node); });
        for (const MutableFloatingBox* f : {&from_node, from_copy}) {
            EXPECT_EQ(f->HorizontalRange(), c.horizontal) << c.horizontal << "/" << c.vertical;
            EXPECT_EQ(f->VerticalRange(), c.vertical) << c.horizontal << "/" << c.vertical;
            EXPECT_EQ(f->AnchorsToLastElement(), c.last_element) << c.horizontal << "/" << c.vertical;
        }
    }
}

TEST_F(MutableFloatingBoxTest, RecordsItsContentForInsertionInsideItsTags) {
    SetRoom(1000);
    node->SetHorizontalRange(ePageAreaContent);
    node->SetVerticalRange(ePageAreaContent);
    node->SetXPosition(40);
    MutableFloatingBox& f = MakeFloat(300, 200, 2);
    {
        ResultBox result(page);
        f.PlaceContent(context, result);
        result.SetPreMove();
        page.AcceptChild(result);
    }
    page.FinalizeContent(false);
    ASSERT_EQ(recorder.m_inserters.size(), 1u);
    EXPECT_EQ(recorder.m_inserters[0], static_cast<iFloatingContentInserter*>(&f));
    const std::string id = std::to_string(node->GetFloatId());
    EXPECT_EQ(recorder.m_tags, (std::vector<std::string>{"<<&Float::" + id + ">>"}));
    // The leaf drew inside the recorded content, not in the flow.
    EXPECT_TRUE(recorder.m_signals.empty());
    FloatBoxRecorder inside;
    ReplayElements(inside, ElementSpan{recorder.m_attached.data(), UInt32(recorder.m_attached.size())});
    EXPECT_EQ(inside.m_tags, (std::vector<std::string>{"<<*Float::" + id + ">>"}));
    EXPECT_EQ(inside.m_signals, (std::vector<std::string>{"body@0,0"}));
    // The outline is built from the placed size when the node has none.
    EXPECT_EQ(f.Polygon().GetBounds(), (PolygonBounds{0, 0, 300, 200}));

    // Inserted, the content lands at the float's position on the page: the
    // content area's corner plus its x position.
    FloatBoxRecorder page_out;
    ContentBlock unused;
    f.InsertFloatElements(core.Floats(), unused, ElementSpan{recorder.m_attached.data(), UInt32(recorder.m_attached.size())});
    core.Floats().WriteLayers(page_out);
    EXPECT_EQ(page_out.m_signals, (std::vector<std::string>{"body@140,100"}));
    EXPECT_EQ(f.InsertedPosition(), (IntVec2{140, 100}));
}

// In layout mode 1 the first float met starts the tracking of the page's
// floats and asks for the page again; other modes do not.
TEST_F(MutableFloatingBoxTest, LayoutMode1TracksFloatsFromTheFirstOne) {
    for (const UInt32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        SimpleFlowDocument document;
        if (mode == 1) document.BeginLayoutMode1();
        core.m_document = &document;
        const IntVec2 size{1000, 1000};
        core.Floats().SetTracking(false);
        core.Floats().StartPage(&size);
        SetRoom(1000);
        MutableFloatingBox& f = MakeFloat(300, 200, 2);
        ResultBox result(page);
        f.PlaceContent(context, result);
        EXPECT_EQ(core.Floats().IsTracking(), mode == 1);
        EXPECT_EQ((core.Floats().Flags() & FloatManager::eRelayout) != 0, mode == 1);
        result.DiscardContentBlock();
        core.m_document = nullptr;
        if (mode == 1) document.EndLayoutMode1();
    }
}

// Every element of the float's content is recorded, none dropped.
TEST_F(MutableFloatingBoxTest, EveryContentElementIsRecorded) {
    SetRoom(1000);
    MutableFloatingBox& f = MakeFloat(300, 200, 2);
    MakeWorkingElement<SizedLeaf>(context, leaf, nullptr, [](SizedLeaf&) {}, "second", 100, 50, nullptr);
    {
        ResultBox result(page);
        f.PlaceContent(context, result);
        result.SetPreMove();
        page.AcceptChild(result);
    }
    page.FinalizeContent(false);
    EXPECT_EQ(recorder.m_inserters.size(), 2u);
    FloatBoxRecorder inside;
    ReplayElements(inside, ElementSpan{recorder.m_attached.data(), UInt32(recorder.m_attached.size())});
    EXPECT_EQ(inside.m_signals, (std::vector<std::string>{"second@0,0"}));
}

// Settings from a document are untrusted: extreme positions, offsets and
// paddings saturate and keep the float on the page; nothing overflows.
TEST_F(MutableFloatingBoxTest, ExtremeSettingsStayOnThePage) {
    const struct {
        Int32 x, y;
        double rx, ry;
        Int32 padding;
    } cases[] = {
        {0x7FFFFFFF, 0x7FFFFFFF, 0.0, 0.0, 0x7FFFFFFF},
        {Int32(0x80000000u), Int32(0x80000000u), -1e300, 1e300, Int32(0x80000000u)},
        {5, 5, std::nan(""), std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.rx);
        node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());  // a float of its own id
        const IntVec2 size{1000, 1000};
        core.Floats().StartPage(&size);  // on a page of its own
        node->SetXPosition(c.x);
        node->SetYPosition(c.y);
        node->SetXRelativeOffset(c.rx);
        node->SetYRelativeOffset(c.ry);
        for (UInt8 d = 0; d < 4; ++d) node->SetExtraOuterPadding(d, c.padding);
        SetRoom(1000);
        MutableFloatingBox& f = MakeFloat(300, 200, 2);
        ResultBox result(page);
        f.PlaceContent(context, result);
        ContentBlock unused;
        f.InsertFloat(core.Floats(), unused);
        // Kept inside the 1000 x 1000 page on both axes.
        EXPECT_GE(f.InsertedPosition().x, 0);
        EXPECT_LE(f.InsertedPosition().x, 700);
        EXPECT_GE(f.InsertedPosition().y, 0);
        EXPECT_LE(f.InsertedPosition().y, 800);
        result.DiscardContentBlock();
    }
}

// A float anchored in its paragraph that may be pushed is brought back into
// the content area (100..900 here) instead of being kept on the page; the
// other floats keep the position their settings give.
TEST_F(MutableFloatingBoxTest, PushDownBringsAParagraphFloatBackIntoTheContentArea) {
    struct Case {
        const char* name;
        bool push;
        Int32 mode;
        Int32 range;
        Int32 y;
        Int32 height;
        double version;
        bool spanning;
        Int32 expected_y;
    };
    const Case cases[] = {
        {"runs past the bottom: moved up", true, 2, ePageAreaParagraph, 750, 200, 15.0, false, 700},
        {"starts above the top: moved to it", true, 4, ePageAreaParagraph, 50, 200, 15.0, false, 100},
        {"inside the area: stays", true, 6, ePageAreaParagraph, 300, 200, 15.0, false, 300},
        {"covers the whole area: stays", true, 5, ePageAreaParagraph, 50, 900, 15.0, false, 50},
        {"not allowed to be pushed", false, 2, ePageAreaParagraph, 750, 200, 15.0, false, 750},
        {"wraps by mode 3: never pushed", true, 3, ePageAreaParagraph, 750, 200, 15.0, false, 750},
        {"anchored to the content area", true, 2, ePageAreaContent, 750, 200, 15.0, false, 850},
        {"older layout version", true, 2, ePageAreaParagraph, 750, 200, 14.0, false, 750},
        {"page spanning", true, 2, ePageAreaParagraph, 750, 200, 15.0, true, 750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFloatOnFreshPage();
        core.m_layout_version = c.version;
        node->SetLastExtraFlag(c.push);
        node->SetVerticalRange(c.range);
        node->SetYPosition(c.y);
        node->SetIsPageSpanning(c.spanning);
        node->SetShouldConstrainToPage(AxisFlags{false, false});
        SetRoom(1000);
        MutableFloatingBox& f = MakeFloat(300, c.height, c.mode);
        ResultBox result(page);
        f.PlaceContent(context, result);
        ContentBlock unused;
        f.InsertFloat(core.Floats(), unused);
        EXPECT_EQ(f.InsertedPosition().y, c.expected_y);
        result.DiscardContentBlock();
    }
    core.m_layout_version = 15.0;
}

// The line state's widest float: raised by every obstructing float placed,
// not by one that takes no part in the flow.
TEST_F(MutableFloatingBoxTest, TheWidestObstructingFloatIsKept) {
    SetRoom(1000);
    core.m_widest_float = 0;
    const struct {
        Int32 width;
        Int32 mode;
        Int32 widest;
    } steps[] = {{300, 2, 300}, {500, 4, 500}, {200, 2, 500}, {900, 1, 500}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        MutableFloatingBox& f = MakeFloat(step.width, 100, step.mode);
        ResultBox result(page);
        f.PlaceContent(context, result);
        EXPECT_EQ(core.m_widest_float, step.widest);
        result.DiscardContentBlock();
    }
}

// A wrap-through box (mode 5) that starts on the page and reaches past its
// bottom (1000) hangs below the flow by the excess and 250 more.
TEST_F(MutableFloatingBoxTest, AWrapThroughBoxPastThePageBottomHangsBelowIt) {
    struct Case {
        const char* name;
        Int32 mode;
        UInt32 flags;
        Int32 y;
        Int32 height;
        Int32 overhang;
    };
    const Case cases[] = {
        {"reaches 300 past the bottom", 5, 0x80000000u, 700, 600, 550},
        {"ends on the page", 5, 0x80000000u, 100, 600, 0},
        {"another mode", 2, 0x80000000u, 700, 600, 0},
        {"the context does not ask for it", 5, 0, 700, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRoom(1000);
        node->SetSpaceFillingMode(c.mode);
        node->SetYPosition(c.y);
        MutableBox* box = MakeWorkingElement<MutableBox>(context, nullptr, nullptr, [](MutableBox&) {});
        box->CurrentSize().m_down = c.height;
        MutableFloatingBox* f = MakeWorkingElement<MutableFloatingBox>(
            context, nullptr, nullptr, [&](MutableFloatingBox& made) { made.TakeSettingsFrom(*node, box, 0, {0, 0}); });
        context.m_flags[1] = c.flags;
        ResultBox result(page);
        f->PlaceContent(context, result);
        EXPECT_EQ(result.m_aux[eDownDir], c.overhang);
        // A box of no width is not widened to its area (text is).
        EXPECT_EQ(f->PlacedSize().x, 0);
        EXPECT_GT(f->PlacedSize().y, 0);
        result.DiscardContentBlock();
        context.m_flags[1] = 0;
    }
}

// A page-spanning float whose content does not fit goes on: the rest
// becomes its content and waits for the next page, where it is laid out at
// the size it was registered with; when the last piece is placed the
// registry entry ends. An ordinary float is cut at its area instead.
TEST_F(MutableFloatingBoxTest, APageSpanningFloatCarriesItsRestToTheNextPages) {
    std::vector<std::unique_ptr<FloatSplitLeaf>> made;
    node->SetIsPageSpanning(true);
    node->SetSpaceFillingMode(2);
    made.push_back(std::make_unique<FloatSplitLeaf>(context, 300, 2500, made));
    MutableFloatingBox* f = MakeWorkingElement<MutableFloatingBox>(
        context, nullptr, nullptr,
        [&](MutableFloatingBox& b) { b.TakeSettingsFrom(*node, made.back().get(), 0, {0, 0}); });
    FloatManager& floats = core.Floats();
    const UInt32 id = node->GetFloatId();
    const Int32 pieces[] = {1000, 1000, 500};
    for (size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        StartFloatPage();
        // The float takes itself off the waiting record when it goes on.
        SetRoom(1000);
        FloatSplitLeaf* content = static_cast<FloatSplitLeaf*>(f->ContainedElement());
        ResultBox result(page);
        f->PlaceContent(context, result);
        EXPECT_EQ(content->m_room_seen.m_extent[eDownDir], 1000);
        EXPECT_EQ(f->PlacedSize(), (IntVec2{300, pieces[p]}));
        // The outline built from the size is this piece's.
        EXPECT_EQ(f->Polygon().GetBounds(), (PolygonBounds{0, 0, 300, pieces[p]}));
        const bool goes_on = p < 2;
        EXPECT_EQ(f->ContinuesOnNextPage(), goes_on);
        EXPECT_EQ(result.m_overstack == f, goes_on);
        EXPECT_EQ(result.Has(ResultBox::OverStack), goes_on);
        // A piece that goes on reports its placed line to the flow.
        EXPECT_EQ(result.Has(ResultBox::PlacedLine), goes_on);
        EXPECT_EQ(floats.FirstContinuingFloat() == f, goes_on);
        if (goes_on) EXPECT_EQ(static_cast<FloatSplitLeaf*>(f->ContainedElement())->m_h, 2500 - 1000 * Int32(p + 1));
        ContentBlock unused;
        f->InsertFloat(floats, unused);
        const PageSpanningEntry* entry = floats.FindPageSpanningFloat(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->active, goes_on);
        if (goes_on) EXPECT_EQ(entry->size, (IntVec2{300, 1000}));
        result.DiscardContentBlock();
    }

    // Not page spanning: cut where the area ends, nothing carried.
    StartFloatPage();
    floats.TakeFirstContinuingFloat();
    node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
    node->SetSpaceFillingMode(2);
    made.push_back(std::make_unique<FloatSplitLeaf>(context, 300, 2500, made));
    MutableFloatingBox* cut = MakeWorkingElement<MutableFloatingBox>(
        context, nullptr, nullptr,
        [&](MutableFloatingBox& b) { b.TakeSettingsFrom(*node, made.back().get(), 0, {0, 0}); });
    SetRoom(1000);
    ResultBox result(page);
    cut->PlaceContent(context, result);
    EXPECT_EQ(result.m_overstack, nullptr);
    EXPECT_FALSE(cut->ContinuesOnNextPage());
    EXPECT_EQ(floats.FirstContinuingFloat(), nullptr);
    result.DiscardContentBlock();
}

// Floats that push no text (mode 1, or far beside the text area) are kept
// as rectangles; an obstructing one is registered instead.
TEST_F(MutableFloatingBoxTest, FloatsThatPushNoTextAreKeptAsRectangles) {
    struct Case {
        const char* name;
        Int32 mode;
        Int32 x;
        bool kept_as_rect;
    };
    const Case cases[] = {
        {"takes no part in the flow", 1, 200, true},
        {"beside the text area by more than 8 pt", 2, 1300, true},
        {"over the text", 2, 200, false},
        // The content area ends at 900: a float starting up to 320 units
        // past it still pushes text.
        {"320 units past the text area", 2, 1220, false},
        {"321 units past the text area", 2, 1221, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFloatOnFreshPage();
        node->SetXPosition(c.x);
        node->SetYPosition(300);
        node->SetShouldConstrainToPage(AxisFlags{false, false});
        SetRoom(1000);
        MutableFloatingBox& f = MakeFloat(40, 200, c.mode);
        ResultBox result(page);
        f.PlaceContent(context, result);
        ContentBlock unused;
        f.InsertFloat(core.Floats(), unused);
        const auto& rects = core.Floats().NonObstructingRects();
        EXPECT_EQ(rects.size(), c.kept_as_rect ? 1u : 0u);
        EXPECT_EQ(core.Floats().FindStoredFloat(node->GetFloatId()) != nullptr, !c.kept_as_rect);
        if (c.kept_as_rect && !rects.empty()) {
            EXPECT_EQ(rects[0].id, node->GetFloatId());
            const LayoutRect& r = rects[0].rect;
            EXPECT_EQ((std::vector<Int32>{r.x, r.y, r.width, r.height}), (std::vector<Int32>{c.x, 300, 40, 200}));
        }
        result.DiscardContentBlock();
    }
}

// A float that inserted itself through the page's buffer is on the page once
// the page's level closes: met again (a page placed again), its content is
// dropped, unless it goes on over pages or the placement keeps what it
// places.
TEST_F(MutableFloatingBoxTest, AFloatInsertedOnThePageIsNotPlacedThereAgain) {
    struct Case {
        const char* name;
        bool page_spanning;
        UInt32 context_flags;
        bool content_kept;
    };
    const Case cases[] = {
        {"placed again", false, 0, false},
        {"page spanning", true, 0, true},
        {"placement keeps what it places", false, 0x4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFloatOnFreshPage();
        node->SetIsPageSpanning(c.page_spanning);
        SetRoom(1000);
        MutableFloatingBox& first = MakeFloat(40, 200, 2);
        ResultBox placed(page);
        first.PlaceContent(context, placed);
        FloatManager& floats = core.Floats();
        floats.CreateFilterBuffer().AddAttachedElements(&first, ElementSpan{});
        EXPECT_FALSE(floats.IsPlacedOnPage(node->GetFloatId()));
        floats.CloseFilterLevel();
        ASSERT_TRUE(floats.IsPlacedOnPage(node->GetFloatId()));
        placed.DiscardContentBlock();

        MutableFloatingBox& again = MakeFloat(40, 200, 2);
        context.m_flags[0] |= c.context_flags;
        ResultBox result(page);
        again.PlaceContent(context, result);
        context.m_flags[0] &= ~c.context_flags;
        EXPECT_EQ(again.ContainedElement() != nullptr, c.content_kept);
        result.DiscardContentBlock();
        floats.SetPlacedFloats({});
    }
}

// While a float that positions its floats locally inserts its content, the
// float manager takes positions from the float's corner; afterwards (and
// for other floats) from the page's.
TEST_F(MutableFloatingBoxTest, NestedFloatsArePositionedFromTheirFloatWhenItAsks) {
    for (const bool locally : {true, false}) {
        SCOPED_TRACE(locally);
        node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
        const IntVec2 size{1000, 1000};
        core.Floats().StartPage(&size);
        node->SetPositionNestedFloatsLocally(locally);
        node->SetXPosition(250);
        node->SetYPosition(400);
        SetRoom(1000);
        MutableFloatingBox& f = MakeFloat(300, 200, 2);
        FloatOriginProbe probe;
        ContentBufferSink inner;
        inner.AddAttachedElements(&probe, ElementSpan{});
        const ElementSpan recorded = std::as_const(inner).SavedStream(false);
        ContentBlock unused;
        f.InsertFloatElements(core.Floats(), unused, recorded);
        ASSERT_EQ(probe.m_origins.size(), 1u);
        EXPECT_EQ(probe.m_origins[0], locally ? f.InsertedPosition() : (IntVec2{0, 0}));
        EXPECT_EQ(f.InsertedPosition(), (IntVec2{250, 400}));
        EXPECT_EQ(core.Floats().PositionOrigin(), (IntVec2{0, 0}));
    }
}

// A float behind the text is written before the page's other layers even
// when its own z height is higher and it was inserted last.
TEST_F(MutableFloatingBoxTest, AFloatBehindTextIsWrittenFirstWhateverItsHeight) {
    FloatManager& floats = core.Floats();
    const auto insert = [&](const char* name, bool behind, Int32 z, Int32 x) {
        node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
        node->SetIsBehindText(behind);
        node->SetZHeight(z);
        node->SetXPosition(x);
        node->SetYPosition(100);
        SetRoom(1000);
        MutableFloatingBox& f = MakeFloat(100, 100, 2);
        ResultBox result(page);
        f.PlaceContent(context, result);
        ContentBufferSink content;
        content.Signal(name);
        ContentBlock unused;
        f.InsertFloatElements(floats, unused, std::as_const(content).SavedStream(false));
        result.DiscardContentBlock();
    };
    insert("low", false, 0, 100);
    insert("high", false, 20, 300);
    insert("behind", true, 30, 500);
    floats.CloseFilterLevel();
    FloatBoxRecorder out;
    floats.WriteLayers(out);
    EXPECT_EQ(out.m_signals, (std::vector<std::string>{"behind@500,100", "low@100,100", "high@300,100"}));
}

// A table cell's floats are clipped to the cell in layout mode 1 (in older
// layout versions only vertically to 36 pt around the float); floats
// that push no text and other layout modes are not clipped.
TEST_F(MutableFloatingBoxTest, ACellsFloatsAreClippedToTheCellInLayoutMode1) {
    struct Case {
        const char* name;
        bool mode1;
        Int32 mode;
        double version;
        bool clipped;
        LayoutRect rect;
    };
    const Case cases[] = {
        {"obstructing, mode 1", true, 2, 15.0, true, LayoutRect{0, 0, 600, 500}},
        {"older version: 36 pt around the float", true, 2, 14.0, true, LayoutRect{0, 100 - 1440, 600, 200 + 2880}},
        {"no obstruction", true, 1, 15.0, false, LayoutRect{}},
        {"another layout mode", false, 2, 15.0, false, LayoutRect{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        if (c.mode1) document.BeginLayoutMode1();
        core.m_document = &document;
        core.m_layout_version = c.version;
        FloatManager cell(core, true);
        const IntVec2 size{600, 500};
        cell.StartPage(&size);
        node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
        node->SetXPosition(50);
        node->SetYPosition(100);
        SetRoom(500);
        MutableFloatingBox& f = MakeFloat(100, 200, c.mode);
        {
            ResultBox placed(page);
            f.PlaceContent(context, placed);
            placed.DiscardContentBlock();
        }
        ContentBufferSink inner;
        inner.Signal(StringRef("body"));
        ContentBlock unused;
        f.InsertFloatElements(cell, unused, std::as_const(inner).SavedStream(false));
        FloatClipRecorder out;
        cell.WriteLayers(out);
        if (c.clipped) {
            EXPECT_EQ(out.m_clips, (std::vector<std::string>{"cell_float_clipping"}));
            EXPECT_EQ(out.m_pops, (std::vector<std::string>{"cell_float_clipping"}));
            if (!out.m_rects.empty()) {
                const LayoutRect& r = out.m_rects[0];
                EXPECT_EQ((std::vector<Int32>{r.x, r.y, r.width, r.height}),
                          (std::vector<Int32>{c.rect.x, c.rect.y, c.rect.width, c.rect.height}));
            }
        } else {
            EXPECT_TRUE(out.m_clips.empty());
        }
        core.m_document = nullptr;
        core.m_layout_version = 15.0;
        if (c.mode1) document.EndLayoutMode1();
    }
}

// A float that the page's last attempt could not place is made into a
// bad-float signal followed by its working copy; any other float into its
// working copy alone, after the previous element either way.
TEST_F(MutableFloatingBoxTest, AFloatThatCouldNotBePlacedComesAfterABadFloatSignal) {
    FloatManager& floats = core.Floats();
    floats.SetTracking(true);
    const IntVec2 size{1000, 1000};
    floats.StartPage(&size);
    FloatRegistration reg;
    reg.id = node->GetFloatId();
    reg.position = IntVec2{100, 100};
    reg.placed_size = IntVec2{200, 200};
    reg.follow_vertical = true;
    floats.RegisterFloat(reg);
    floats.RetryPage(size);
    floats.RetryPage(size);  // selected, then not met again
    ASSERT_TRUE(floats.IsRetryFloat(node->GetFloatId()));
    SimpleFloatingBox* other = root->AddChild<SimpleFloatingBox>(ChildPosition::End());

    for (SimpleFloatingBox* n : {node, other}) {
        const bool bad = n == node;
        SCOPED_TRACE(bad);
        SizedLeaf* before = MakeWorkingElement<SizedLeaf>(context, nullptr, nullptr, [](SizedLeaf&) {}, "x", 1, 1, nullptr);
        iMutableElement* made = n->AsMutable(before, context);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(before->Next(), made);
        const iConstElement* copy = made;
        if (bad) {
            ASSERT_EQ(made->GetTypeId(), MutableSignal::kTypeId);
            EXPECT_EQ(static_cast<MutableSignal*>(made)->GetKind(), SignalBadFloat);
            copy = made->Next();
        }
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->GetTypeId(), MutableFloatingBox::kTypeId);
        EXPECT_EQ(static_cast<const MutableFloatingBox*>(copy)->FloatId(), n->GetFloatId());
    }
}

TEST(FloatAlignment, OffsetsByAlignmentAndPageParity) {
    struct Case {
        UInt8 alignment;
        Int32 reference, start, size;
        bool odd, allow_negative;
        Int32 offset;
    };
    const Case cases[] = {
        {eContentAlignmentMiddle, 1000, 0, 200, true, false, 400},
        {eContentAlignmentBegin, 1000, 30, 200, true, false, 0},   // -30 refused
        {eContentAlignmentBegin, 1000, 30, 200, true, true, -30},
        {eContentAlignmentEnd, 1000, 0, 200, true, false, 800},
        {eContentAlignmentEnd, 100, 0, 200, true, false, 0},      // negative, refused
        {eContentAlignmentEnd, 100, 0, 200, true, true, -100},
        {eContentAlignmentInside, 1000, 0, 200, true, false, 0},
        {eContentAlignmentInside, 1000, 0, 200, false, false, 800},
        {eContentAlignmentOutside, 1000, 0, 200, true, false, 800},
        {eContentAlignmentOutside, 1000, 0, 200, false, false, 0},
        {eContentAlignmentNone, 1000, 0, 200, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.alignment) << " odd " << c.odd << " neg " << c.allow_negative);
        EXPECT_EQ(FloatAlignmentOffset(c.alignment, c.reference, c.start, c.size, c.odd, c.allow_negative), c.offset);
    }
}

}  // namespace
}  // namespace kzr::Layout
