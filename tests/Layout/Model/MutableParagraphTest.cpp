// Working paragraphs: made from the pools after their predecessor, sharing
// what follows the source, cloned with their line builder (and refused
// without one, the slot given back), structure properties and chain tests.
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/SimpleSignal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Common/Exception.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/ParagraphBlock.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/StreamTestLog.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

// A line-builder stand-in: a working element whose marks the test can see.
class ParagraphTestLine : public iMutableElement {
public:
    ParagraphTestLine(PaginationContext& context, iConstElement* prev, bool marker = false)
        : iMutableElement(nullptr, context, prev), m_marker(marker) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        m_copies.push_back(std::make_unique<ParagraphTestLine>(context, prev, m_marker));
        return m_copies.back().get();
    }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    bool IsMarker() const override { return m_marker; }
    bool IsPageBreak() const override { return m_page_break; }

    bool m_marker;
    bool m_page_break = false;
    std::vector<std::unique_ptr<ParagraphTestLine>> m_copies;
};

class MutableParagraphTest : public ::testing::Test {
protected:
    MutableParagraphTest() { m_core.m_pools = &m_pools; }

    SimpleFlowDocument m_document;
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
};

TEST_F(MutableParagraphTest, WorkingCopiesComeFromThePools) {
    SimpleGroup& root = m_document.RootNode();
    SimpleParagraph* first = root.AddChild<SimpleParagraph>(ChildPosition::End());
    SimpleParagraph* second = root.AddChild<SimpleParagraph>(ChildPosition::End());
    first->AddStructureProps().m_alias = "P";

    iMutableElement* copy = first->AsMutable(nullptr, m_context);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeId(), TypeId::kMutableParagraph);
    EXPECT_EQ(static_cast<MutableParagraph*>(copy)->GetSource(), first);
    // The source's next sibling stays shared; making it mutable links it.
    EXPECT_EQ(copy->NextElement(), static_cast<iConstElement*>(second));
    iMutableElement* next = copy->MutableNext(m_context);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->ConstPrev(), copy);
    // Each paragraph with its line builder (both paragraphs are empty).
    EXPECT_EQ(m_pools.LiveCount(), 4u);
    EXPECT_NE(static_cast<MutableParagraph*>(copy)->Builder(), nullptr);
    EXPECT_TRUE(static_cast<MutableParagraph*>(copy)->IsEmpty());
    // The second one's structure properties differ from the first one's.
    EXPECT_FALSE(static_cast<MutableParagraph*>(copy)->SameStructureProps(next));
    EXPECT_FALSE(static_cast<MutableParagraph*>(copy)->SameStructureProps(nullptr));
    EXPECT_TRUE(static_cast<MutableParagraph*>(next)->SameStructureProps(nullptr));
    second->AddStructureProps().m_alias = "P";
    EXPECT_TRUE(static_cast<MutableParagraph*>(copy)->SameStructureProps(second));
    EXPECT_FALSE(static_cast<MutableParagraph*>(next)->StructureProps().size() ==
                 static_cast<MutableParagraph*>(copy)->StructureProps().size());

    // Without pools there is no working copy.
    PaginationContextCore bare;
    PaginationContext bare_context(bare);
    EXPECT_EQ(first->AsMutable(nullptr, bare_context), nullptr);
}

TEST_F(MutableParagraphTest, ClonesNeedTheirLineBuilder) {
    SimpleParagraph* source = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
    auto* working = static_cast<MutableParagraph*>(source->AsMutable(nullptr, m_context));
    ASSERT_NE(working, nullptr);
    working->SetLineBuilder(nullptr);
    const UInt64 live = m_pools.LiveCount();
    try {
        working->Clone(m_context, nullptr);
        FAIL() << "no exception";
    } catch (const LayoutAssertException& e) {
        EXPECT_EQ(std::string(e.GetConditionalExpression()), "(m_line_builder)");
    }
    // The refused clone gave its slot back.
    EXPECT_EQ(m_pools.LiveCount(), live);

    ParagraphTestLine line1(m_context, nullptr);
    ParagraphTestLine line2(m_context, &line1);
    working->SetLineBuilder(&line1);
    iMutableElement* clone = working->Clone(m_context, nullptr);
    ASSERT_NE(clone, nullptr);
    auto* copy = static_cast<MutableParagraph*>(clone);
    ASSERT_NE(copy->GetLineBuilder(), nullptr);
    EXPECT_NE(copy->GetLineBuilder(), &line1);
    EXPECT_NE(copy->GetLineBuilder()->NextElement(), nullptr);
    EXPECT_EQ(copy->GetSource(), source);

    working->KeepChildrenAlive();
    EXPECT_TRUE(line1.IsMarkedAlive());
    EXPECT_TRUE(line2.IsMarkedAlive());
    working->SetLineBuilder(nullptr);
    copy->SetLineBuilder(nullptr);
    // Without a line builder there is nothing to place: the box comes back as it was.
    ResultBox untouched;
    untouched.m_flags = ResultBox::BreakSequence;
    EXPECT_EQ(&copy->PlaceContent(m_context, untouched), &untouched);
    EXPECT_EQ(untouched.m_flags, UInt32(ResultBox::BreakSequence));
}

TEST_F(MutableParagraphTest, ChainsOfMarkersAndBreaks) {
    ParagraphTestLine a(m_context, nullptr, true);
    ParagraphTestLine b(m_context, &a, true);
    EXPECT_TRUE(AllElementsAreMarkers(&a));
    EXPECT_TRUE(AllElementsAreMarkers(nullptr));
    EXPECT_FALSE(ChainStartsWithBreak(&a));
    b.m_page_break = true;
    EXPECT_TRUE(ChainStartsWithBreak(&a));
    ParagraphTestLine c(m_context, nullptr, false);
    ParagraphTestLine d(m_context, &c, true);
    d.m_page_break = true;
    // The walk stops at the first element that is not a marker.
    EXPECT_FALSE(ChainStartsWithBreak(&c));
    EXPECT_FALSE(AllElementsAreMarkers(&c));
}

TEST(ParagraphDirections, PositionsCountFromTheStartingEdges) {
    struct DirectionCase {
        UInt8 first, second;
        PaddingX4 sides;
        Int32 tx, ty;
    };
    // Sides 10, 20, 90, 180: a placement area 100 wide and 200 high.
    const DirectionCase cases[] = {
        {2, 3, PaddingX4(0, 0, 100, 200), -10, -20},
        {0, 3, PaddingX4(100, 0, 0, 200), 90, -20},   // right-to-left: from the right edge
        {3, 0, PaddingX4(100, 0, 0, 200), 90, -20},   // the axis decides, not the order
        {2, 1, PaddingX4(0, 200, 100, 0), -10, 180},  // upward: from the bottom
        {7, 9, PaddingX4(0, 0, 100, 200), -10, -20},  // no direction: right and down
    };
    for (const DirectionCase& c : cases) {
        PaddingX4 sides(10, 20, 90, 180);
        Int32 totals[2] = {0, 0};
        ApplyParagraphDirections(sides, totals, c.first, c.second);
        EXPECT_EQ(sides, c.sides) << int(c.first) << " " << int(c.second);
        EXPECT_EQ(totals[0], c.tx);
        EXPECT_EQ(totals[1], c.ty);
    }
    PaddingX4 huge(INT_MIN, 0, INT_MIN, 0);
    Int32 totals[2] = {INT_MAX, 0};
    ApplyParagraphDirections(huge, totals, 0, 3);
    EXPECT_EQ(totals[0], INT_MAX);
}

struct ParagraphSlantCase {
    Int32 angle;
    Int32 lengthening, first_shift, second_shift;
};

TEST(ParagraphLineSlant, AnglesLengthenAndShiftTheLine) {
    // g = 10000, m = 1000 above, u = 500 below; cos 30 = 0.8660254,
    // tan 60 = 1.7320508, tan 30 = 0.5773503.
    const ParagraphSlantCase cases[] = {
        {0, 0, 0, 0},
        {30, 1547, 577, 289},
        {-30, 1547, 577, 289},
        {60, 10000, 1732, 866},
        {45, 4142, 1000, 500},
    };
    for (const ParagraphSlantCase& c : cases) {
        const LineSlant slant = ComputeLineSlant(c.angle, 10000, 1000, 500);
        EXPECT_EQ(slant.m_lengthening, c.lengthening) << c.angle;
        EXPECT_EQ(slant.m_first_shift, c.first_shift) << c.angle;
        EXPECT_EQ(slant.m_second_shift, c.second_shift) << c.angle;
    }
    EXPECT_NEAR(ComputeLineSlant(-30, 10000, 0, 0).m_phi, -0.5235987756, 1e-9);
    // An unbounded line is not lengthened.
    EXPECT_EQ(ComputeLineSlant(30, INT_MAX, 0, 0).m_lengthening, 0);
}

TEST(ParagraphLineSlant, UprightLinesStayWithin32Bits) {
    // At -90 degrees the tangent is exactly 0 and at 90 the cosine nearly
    // so: the quotients saturate instead of overflowing the conversion.
    const LineSlant down = ComputeLineSlant(-90, 10000, 1000, -500);
    EXPECT_EQ(down.m_first_shift, INT_MAX);
    EXPECT_EQ(down.m_second_shift, INT_MIN);
    EXPECT_EQ(ComputeLineSlant(90, 10000, 0, 0).m_lengthening, INT_MAX);
    EXPECT_EQ(ComputeLineSlant(90, -10000, 0, 0).m_lengthening, INT_MIN);
    for (Int32 angle = -128; angle <= 127; ++angle) {
        const LineSlant slant = ComputeLineSlant(angle, INT_MAX - 1, INT_MAX, INT_MIN);
        EXPECT_GE(slant.m_phi, -3.1415926536) << angle;
        EXPECT_LT(slant.m_phi, 3.1415926536) << angle;
    }
}


// A paragraph block finished after one placement: the context offers a line
// room 20000 units long (line direction right, stacking down).
class ParagraphBlockTest : public MutableParagraphTest {
protected:
    ParagraphBlockTest() {
        m_context.m_cross_side = eRightDir;
        m_context.m_flow_side = eDownDir;
        m_context.m_available.m_extent[eRightDir] = 20000;
        m_context.m_available.m_extent[eDownDir] = 100000;
        m_box.InitRoot(m_stream, &m_down);
    }
    // A paragraph with its own style, placed after `prev`.
    MutableParagraph* Paragraph(MutableParagraph* prev = nullptr) {
        SimpleParagraph* source = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        source->GetStyleHandle() = m_document.StyleManager().NewParagraphStyle();
        m_sources.push_back(source);
        return MutableParagraph::Make(m_context, prev, source);
    }
    static iParagraphStyle& StyleOf(MutableParagraph* p) { return *p->GetSource()->GetStyleHandle().ParagraphStyle(); }

    NullContentStream m_down;
    PromiseStream m_stream{&m_down, nullptr};
    ResultBox m_box{&m_stream};
    std::vector<SimpleParagraph*> m_sources;
};

TEST_F(ParagraphBlockTest, NothingPlacedGivesExactlyOneFlag) {
    MutableParagraph* p = Paragraph();
    m_box.m_flags = ResultBox::HasWrappedText | ResultBox::OverStack;
    FinishParagraphBlock(*p, m_context, m_box);
    EXPECT_EQ(m_box.m_flags, UInt32(ResultBox::NoContent));
    EXPECT_EQ(m_box.m_drawable, nullptr);

    // A continued paragraph that may not be placed here.
    p->SetContinued(true);
    m_context.m_flags[1] = 0x100;
    m_box.m_flags = ResultBox::HasWrappedText;
    FinishParagraphBlock(*p, m_context, m_box);
    EXPECT_EQ(m_box.m_flags, UInt32(ResultBox::CouldNotPlace));

    // A paragraph carried over in a context that keeps what it has.
    m_context.m_flags[1] = 0x4;
    m_box.m_overstack = p;
    m_box.m_flags = ResultBox::OverStack;
    FinishParagraphBlock(*p, m_context, m_box);
    EXPECT_EQ(m_box.m_flags, UInt32(ResultBox::OverStack));
    m_box.m_overstack = nullptr;
}

TEST_F(ParagraphBlockTest, IndentsShapeTheDrawnBox) {
    MutableParagraph* p = Paragraph();
    iParagraphStyle& style = StyleOf(p);
    style.SetStartIndent(10).SetEndIndent(20).SetTextIndent(-5);
    p->LineValues().m_lines_placed = 1;
    BoxExtent line;
    line.m_extent[eRightDir] = 5000;
    line.m_extent[eUpDir] = 300;
    line.m_extent[eDownDir] = 100;
    m_box.SetBlockExtent(line);
    FinishParagraphBlock(*p, m_context, m_box);
    EXPECT_TRUE(m_box.Has(ResultBox::PlacedLine));
    EXPECT_EQ(m_box.m_drawable, &p->DrawnBox());
    const PaddingX4& rect = p->DrawnBox().Rectangle();
    // 400 units in from the start, 200 of them given back to the hanging
    // first line; 800 in from the end.
    EXPECT_EQ(rect[eLeftDir], -200);
    EXPECT_EQ(rect[eRightDir], 19200);
    EXPECT_EQ(rect[eUpDir], 300);
    EXPECT_EQ(rect[eDownDir], 100);
    // The block keeps its own extents; its line extent became margin, and
    // the end indent follows it.
    const BoxExtent after = m_box.BlockExtent();
    EXPECT_EQ(after.m_extent[eRightDir], 0);
    EXPECT_EQ(after.m_extent[eLeftDir], 0);
    EXPECT_EQ(after.m_margin[eRightDir], 5000 + 800);
    EXPECT_EQ(after.m_extent[eUpDir], 300);
}

TEST_F(ParagraphBlockTest, AutomaticSpaceAfterNeedsAFollower) {
    for (bool followed : {false, true}) {
        MutableParagraph* p = Paragraph();
        if (followed) Paragraph(p);
        iParagraphStyle& style = StyleOf(p);
        style.SetSpaceAfterAuto(true);
        style.GetBordersForWrite().SetSideOffset(eDownDir, 40);
        p->LineValues().m_lines_placed = 1;
        m_box.ClearBlockExtent();
        FinishParagraphBlock(*p, m_context, m_box);
        EXPECT_EQ(m_box.BlockExtent().m_margin[eDownDir], followed ? 40 + 560 : 40) << followed;
    }
}

TEST_F(ParagraphBlockTest, SpaceAfterIsCutToTheRoomLeft) {
    struct Case {
        const char* name;
        UInt32 block_flags;
        bool followed;
        Int32 margin;
    };
    // A line 200 high with 300 units of room below the cursor: 100 are
    // left for the space after of 400.
    const Case cases[] = {
        {"last paragraph", 0, false, 100},
        {"followed", 0, true, 100},
        {"followed, the block may grow", 0x1, true, 400},
        {"last, the block may grow", 0x1, false, 100},
    };
    for (const Case& c : cases) {
        MutableParagraph* p = Paragraph();
        if (c.followed) Paragraph(p);
        StyleOf(p).SetSpaceAfter(10);
        p->LineValues().m_lines_placed = 1;
        PaginationContext context = m_context;
        context.m_available.m_extent[eDownDir] = 300;
        context.m_flags[1] = c.block_flags;
        BoxExtent line;
        line.m_extent[eUpDir] = 100;
        line.m_extent[eDownDir] = 100;
        m_box.SetBlockExtent(line);
        FinishParagraphBlock(*p, context, m_box);
        EXPECT_EQ(m_box.BlockExtent().m_margin[eDownDir], c.margin) << c.name;
    }
}

TEST_F(ParagraphBlockTest, BordersOfNeighboursJoin) {
    MutableParagraph* first = Paragraph();
    MutableParagraph* second = Paragraph(first);
    for (MutableParagraph* p : {first, second}) {
        iBoxBorder& borders = StyleOf(p).GetBordersForWrite();
        borders.SetSideThickness(eLeftDir, 20);
        borders.SetSideThickness(eRightDir, 20);
        StyleOf(p).SetSpaceAfter(10);
        StyleOf(p).SetLineHeightMode(2);
        p->LineValues().m_lines_placed = 1;
    }
    BoxExtent line;
    line.m_extent[eUpDir] = 300;
    line.m_extent[eDownDir] = 100;
    m_box.SetBlockExtent(line);
    FinishParagraphBlock(*first, m_context, m_box);
    // The first one's box reaches down over its space after.
    EXPECT_EQ(first->DrawnBox().Rectangle()[eDownDir], 100 + 400);
    // The second one continues the same sides: its top stays its block's.
    EXPECT_EQ(second->PrecedingStyle(), &StyleOf(first));
    m_box.SetBlockExtent(line);
    FinishParagraphBlock(*second, m_context, m_box);
    EXPECT_EQ(second->DrawnBox().Rectangle()[eUpDir], 300);
    EXPECT_EQ(second->DrawnBox().Rectangle()[eDownDir], 100);
}

TEST_F(ParagraphBlockTest, PrecedingParagraphAndCopies) {
    MutableParagraph* first = Paragraph();
    first->DrawnBox().SetSideOffset(eDownDir, 100);
    first->DrawnBox().SetSideThickness(eDownDir, 10);
    // A double line covers five times its thickness.
    first->DrawnBox().SetSideStyle(eDownDir, 2);
    MutableParagraph* second = Paragraph(first);
    EXPECT_EQ(second->PrecedingOffset(), 100 + 25);
    EXPECT_EQ(second->PrecedingStyle(), &StyleOf(first));

    // A copy carries the values kept with the line builder, the line height
    // and the drawn box with its rectangle.
    ParagraphTestLine line(m_context, nullptr);
    second->SetLineBuilder(&line);
    second->LineValues() = {1, 2, 3, 4, 5, 6, 7, 8};
    second->SetLineHeight(17.5);
    second->DrawnBox().Rectangle()[eRightDir] = 999;
    auto* copy = static_cast<MutableParagraph*>(second->Clone(m_context, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LineValues().m_last_page, 8);
    EXPECT_EQ(copy->LineValues().m_first_line_page, 7);
    EXPECT_EQ(copy->LineValues().m_block_shift, 1);
    EXPECT_EQ(copy->LineHeight(), 17.5);
    EXPECT_EQ(copy->DrawnBox().Rectangle()[eRightDir], 999);
    EXPECT_EQ(copy->PrecedingOffset(), 125);
    second->SetLineBuilder(nullptr);
    copy->SetLineBuilder(nullptr);
}

TEST(ParagraphLineSlantContext, SlantMovesTheLineRoom) {
    PaginationContextCore core;
    PaginationContext context(core);
    context.m_cross_side = eRightDir;
    context.m_available.m_extent[eRightDir] = 10000;
    context.m_available.m_margin[eLeftDir] = 30;
    LineSlantRecord record;
    record.m_value[0] = 5;
    // No angle: nothing moves, the record is cleared.
    ApplyLineSlant(context, ComputeLineSlant(0, 10000, 300, 100), 10000, record);
    EXPECT_EQ(record.m_value[0], 0);
    EXPECT_EQ(context.m_available.m_extent[eRightDir], 10000);

    const LineSlant up = ComputeLineSlant(30, 10000, 300, 100);
    ApplyLineSlant(context, up, 10000, record);
    EXPECT_EQ(context.m_available.m_extent[eRightDir], 10000 + up.m_lengthening - up.m_second_shift);
    EXPECT_EQ(context.m_available.m_extent[eLeftDir], -up.m_first_shift);
    EXPECT_EQ(context.m_available.m_margin[eLeftDir], 0) << "the inset does not go below 0";
    EXPECT_EQ(record.m_value[2], up.m_first_shift);
    EXPECT_EQ(record.m_value[3], up.m_second_shift);
    // The slanted extent: the room left along the line with both shifts given back.
    const Int32 slanted = 10000 + up.m_lengthening;
    EXPECT_EQ(record.m_value[0], slanted);
    EXPECT_EQ(record.m_value[1], slanted - 10000);
}

TEST_F(MutableParagraphTest, ListLabelKeepsItsNumberPart) {
    StyleHandle list = m_document.StyleManager().NewListStyle();
    iListStyle::iLevel& level = list.ListStyle()->GetOrCreateLevel(0);
    level.AddFormatPart(-1, "(");
    level.AddFormatPart(0, "");
    level.AddFormatPart(-1, ").");
    SimpleListItemInfo info(nullptr);
    info.SetListStyleOverride(list);
    info.SetLabel("(3).");
    EXPECT_EQ(MutableParagraph::ListLabelText(info), "3");
    // A label shorter than its literal parts leaves nothing, never more.
    info.SetLabel("(");
    EXPECT_EQ(MutableParagraph::ListLabelText(info), "");
    level.ClearFormatParts();
    info.SetLabel("iv");
    EXPECT_EQ(MutableParagraph::ListLabelText(info), "iv");
}

// Whole placements of a paragraph with its line builder, on a page 500
// points wide.
class ParagraphPlacementTest : public ::testing::Test {
protected:
    ParagraphPlacementTest() {
        m_context.m_available.m_extent[eRightDir] = 500 * 40;
        m_context.m_available.m_extent[eDownDir] = 700 * 40;
        m_box.InitRoot(*m_core.Promise(), nullptr);
    }
    MutableParagraph* Working(SimpleParagraph& node) {
        node.GetStyleHandle() = m_document.StyleManager().NewParagraphStyle();
        return static_cast<MutableParagraph*>(node.AsMutable(nullptr, m_context));
    }

    SimpleFlowDocument m_document;
    PaginationSettings m_settings;
    PaginationContextCore m_core{&m_document, &m_document.CurrentDescription(), nullptr, nullptr, m_settings};
    PaginationContext m_context{m_core};
    ResultBox m_box;
};

TEST_F(ParagraphPlacementTest, PageBreakBeforeWaitsForAnEmptyPage) {
    SimpleParagraph& node = m_document.AddParagraph();
    MutableParagraph* p = Working(node);
    ASSERT_NE(p, nullptr);
    node.GetStyleHandle().ParagraphStyle()->SetPageBreakBefore(true);
    // Something is on the page already.
    m_core.m_pagination_state.m_directions.resize(2);
    m_core.m_pagination_state.m_directions[1].m_count = 1;
    p->PlaceContent(m_context, m_box);
    EXPECT_EQ(m_box.m_flags,
              UInt32(ResultBox::HasWrappedText | ResultBox::HasTrailingPageBreak | ResultBox::OverStack));
    EXPECT_EQ(m_box.m_overstack, p);
    EXPECT_EQ(p->LineValues().m_lines_placed, 0);

    // On the next, empty page it goes to its lines.
    m_core.m_pagination_state.m_directions[1].m_count = 0;
    ResultBox next_page;
    next_page.InitRoot(*m_core.Promise(), nullptr);
    p->PlaceContent(m_context, next_page);
    EXPECT_FALSE(next_page.Has(ResultBox::HasTrailingPageBreak));
    EXPECT_EQ(next_page.m_placed, p);
}

TEST_F(ParagraphPlacementTest, AnEmptyParagraphPlacesOneMarkLine) {
    SimpleParagraph& node = m_document.AddParagraph();
    MutableParagraph* p = Working(node);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->IsEmpty());
    // The U+FEFF run in the paragraph's style; as the last paragraph of its
    // parent it carries the end flag.
    const MutableTextRun* mark = p->MakeParagraphMarkRun(m_context);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->Text(), "\xEF\xBB\xBF");
    EXPECT_EQ(mark->GetParagraphStyle(), node.GetStyleHandle().ParagraphStyle());
    EXPECT_NE(mark->GetState() & kParagraphMarkRunFlag, 0u);
    // With marks suppressed by the core it is made without the flag.
    m_core.m_suppress_marks = true;
    const MutableTextRun* plain = p->MakeParagraphMarkRun(m_context);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetState() & kParagraphMarkRunFlag, 0u);
    m_core.m_suppress_marks = false;

    p->PlaceContent(m_context, m_box);
    EXPECT_EQ(p->LineValues().m_lines_placed, 1);
    EXPECT_TRUE(m_box.Has(ResultBox::PlacedLine));
    EXPECT_FALSE(m_box.Has(ResultBox::OverStack));
    EXPECT_FALSE(p->Builder()->HasContentLeft());
    EXPECT_EQ(p->LineValues().m_first_line_page, Int32(m_core.m_page_counter));
}

// A copy of a paragraph (as a rewind to a cached page makes) builds its own
// lines: they count for the copy, which reports them placed, and the
// paragraph copied from is left as it was.
TEST_F(ParagraphPlacementTest, ACopyPlacesAndCountsItsOwnLines) {
    SimpleParagraph& node = m_document.AddParagraph();
    node.AddText("Words of a paragraph.");
    MutableParagraph* original = Working(node);
    ASSERT_NE(original, nullptr);
    auto* copy = static_cast<MutableParagraph*>(CloneMutablePart(original, m_context));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->Builder(), nullptr);
    EXPECT_NE(copy->Builder(), original->Builder());
    EXPECT_EQ(copy->Builder()->Paragraph(), copy);
    EXPECT_EQ(original->Builder()->Paragraph(), original);
    m_context.m_available.m_extent[eDownDir] = 700 * 40;
    ResultBox box;
    box.InitRoot(*m_core.Promise(), nullptr);
    copy->PlaceContent(m_context, box);
    EXPECT_TRUE(box.Has(ResultBox::PlacedLine));
    EXPECT_FALSE(box.Has(ResultBox::NoContent));
    EXPECT_EQ(copy->LineValues().m_lines_placed, 1);
    EXPECT_EQ(original->LineValues().m_lines_placed, 0);
}

TEST_F(ParagraphPlacementTest, ALineWithoutRoomWaitsForTheNextPage) {
    for (Int32 room : {700 * 40, 10}) {
        SimpleParagraph& node = m_document.AddParagraph();
        node.AddText("Words of a paragraph.");
        MutableParagraph* p = Working(node);
        ASSERT_NE(p, nullptr);
        m_context.m_available.m_extent[eDownDir] = room;
        // A margin still pending from above takes the little room left.
        m_context.m_available.m_margin[eUpDir] = 400;
        ResultBox box;
        box.InitRoot(*m_core.Promise(), nullptr);
        p->PlaceContent(m_context, box);
        if (room > 10) {
            EXPECT_TRUE(box.Has(ResultBox::PlacedLine)) << room;
            EXPECT_EQ(p->LineValues().m_lines_placed, 1) << room;
            EXPECT_FALSE(p->Builder()->HasContentLeft()) << room;
        } else {
            // The margin before the first line does not fit: the line is
            // given back and the paragraph is its own continuation.
            EXPECT_EQ(box.m_flags, UInt32(ResultBox::NoContent)) << room;
            EXPECT_EQ(box.m_overstack, p) << room;
            EXPECT_EQ(p->LineValues().m_lines_placed, 0) << room;
            EXPECT_TRUE(p->Builder()->HasContentLeft()) << room;
        }
    }
}

// A structure tag that the lines leave open where a placement stops is closed
// with that placement and opened again by the next: each page's tags balance.
TEST_F(ParagraphPlacementTest, AStructureTagOpenWhereThePlacementStopsGoesOnInTheNext) {
    SimpleParagraph& node = m_document.AddParagraph();
    SimpleSignal* begin = node.InsertSignal(SignalBeginStructureTag, ChildPosition::End());
    ASSERT_NE(begin, nullptr);
    ElementStructureProps* props = begin->CreateStructureProps();
    props->m_id = 9;
    props->m_alias = "Span";
    node.AddText("First.");
    node.InsertSignal(SignalNewLine, ChildPosition::End());
    node.AddText("Second.");
    node.InsertSignal(SignalEndStructureTag, ChildPosition::End());
    MutableParagraph* p = Working(node);
    ASSERT_NE(p, nullptr);
    for (int placement = 0; placement < 2; ++placement) {
        SCOPED_TRACE(placement);
        p->LineValues().m_line_limit = placement == 0 ? 1 : -1;
        stream_test::CallLog log;
        {
            PaginationContext context = m_context;
            ResultBox box;
            box.InitRoot(*m_core.Promise(), &log);
            p->PlaceContent(context, box);
            if (placement == 0) EXPECT_EQ(box.m_overstack, p);
            box.SetPreMove();
            box.FinalizeContent();
            box.ReleaseContent();
        }
        std::vector<std::string> tags;
        for (const std::string& call : log.calls)
            if (call.find("NonStruct::9>>Span") != std::string::npos) tags.push_back(call);
        const std::vector<std::string> expected = {"BeginTag '<<NonStruct::9>>Span'", "EndTag '<<NonStruct::9>>Span'"};
        EXPECT_EQ(tags, expected);
    }
}

// A paragraph with structure properties closes the tag it opened, whatever
// the next paragraph carries: the tags of the stream stay balanced.
TEST_F(ParagraphPlacementTest, TheStructurePropertyTagClosesAfterItsParagraph) {
    const struct {
        const char* name;
        const char* next_alias;  // nullptr: no properties; "": no next paragraph
    } cases[] = {{"next differs", "Other"}, {"next equal", "Quote"}, {"next without", nullptr}, {"no next", ""}};
    // One document: each case's paragraphs follow the last case's ("no next" comes last).
    SimpleFlowDocument& document = m_document;
    for (const auto& c : cases) {
        SimpleParagraph& node = document.AddParagraph();
        node.AddText("Words.");
        ElementStructureProps& props = node.AddStructureProps();
        props.m_id = 5;
        props.m_alias = "Quote";
        if (!c.next_alias || *c.next_alias) {
            SimpleParagraph& next = document.AddParagraph();
            next.AddText("More.");
            if (c.next_alias) next.AddStructureProps().m_alias = c.next_alias;
        }
        MutableParagraph* p = Working(node);
        ASSERT_NE(p, nullptr) << c.name;
        stream_test::CallLog log;
        {
            PaginationContext context = m_context;
            ResultBox box;
            box.InitRoot(*m_core.Promise(), &log);
            p->PlaceContent(context, box);
            box.SetPreMove();
            box.FinalizeContent();
            box.ReleaseContent();
        }
        std::vector<std::string> tags;
        for (const std::string& call : log.calls)
            if (call.rfind("BeginTag", 0) == 0 || call.rfind("EndTag", 0) == 0) tags.push_back(call);
        ASSERT_EQ(tags.size(), 4u) << c.name;
        EXPECT_EQ(tags[0].substr(9), tags[3].substr(7)) << c.name;
        EXPECT_NE(tags[0].find("Quote"), std::string::npos) << c.name;
        EXPECT_EQ(tags[3].rfind("EndTag", 0), 0u) << c.name;
    }
}

// The stream of one placed paragraph: its structure tag around its line,
// the paragraph mark at the end of the last line, the line's area and the
// accepted-line signal (not in contexts that keep no line signals).
TEST_F(ParagraphPlacementTest, ThePlacedLineInTheStream) {
    for (UInt32 flags : {0u, 0x800u}) {
        SimpleParagraph& node = m_document.AddParagraph();
        node.AddText("Words.");
        MutableParagraph* p = Working(node);
        ASSERT_NE(p, nullptr);
        stream_test::CallLog log;
        {
            PaginationContext context = m_context;
            context.m_flags[0] = flags;
            ResultBox box;
            box.InitRoot(*m_core.Promise(), &log);
            p->PlaceContent(context, box);
            ASSERT_TRUE(box.Has(ResultBox::PlacedLine));
            box.SetPreMove();
            box.FinalizeContent();
            box.ReleaseContent();
        }
        std::vector<std::string> kept;
        for (const std::string& call : log.calls)
            if (call.rfind("BeginTag", 0) == 0 || call.rfind("EndTag", 0) == 0 || call.rfind("Signal", 0) == 0 ||
                call.rfind("MarkPosition 8", 0) == 0 || (call.rfind("OnBoundingBox", 0) == 0 && call.back() == '8'))
                kept.push_back(call);
        // The line's area is an area of kind 8, at least 18 pt along the line; no reference position.
        std::vector<std::string> expected = {"BeginTag '<<P::0>>'", "Signal '{{ParagraphMark}}'",
                                             "OnBoundingBox 0 0 720 0 8"};
        if (flags == 0) expected.push_back("Signal '{{NextLine}}'");
        expected.push_back("EndTag '<<P::0>>'");
        EXPECT_EQ(kept, expected) << flags;
    }
}

TEST_F(ParagraphPlacementTest, OlderDocumentsWidenVisibleSidesAndRefuseTallHeaderParagraphs) {
    m_document.BeginLayoutMode1();
    SimpleParagraph& node = m_document.AddParagraph();
    MutableParagraph* p = Working(node);
    ASSERT_NE(p, nullptr);
    iParagraphStyle& style = *node.GetStyleHandle().ParagraphStyle();
    style.SetBackground(0xFF336699u);
    p->LineValues().m_lines_placed = 1;
    m_context.m_cross_side = eRightDir;
    m_context.m_flow_side = eDownDir;
    FinishParagraphBlock(*p, m_context, m_box);
    EXPECT_EQ(p->DrawnBox().GetSideOffset(eLeftDir), style.GetBorders().GetSideOffset(eLeftDir) + 60);
    EXPECT_EQ(p->DrawnBox().GetSideOffset(eRightDir), style.GetBorders().GetSideOffset(eRightDir) + 60);

    // The last paragraph of a header taller than the page.
    m_core.m_page_height = 1000;
    PaginationContext header = m_context;
    header.m_flags[0] = 0x400;
    ResultBox tall;
    tall.InitRoot(*m_core.Promise(), nullptr);
    BoxExtent line;
    line.m_extent[eUpDir] = 400;
    line.m_extent[eDownDir] = 200;
    tall.SetBlockExtent(line);
    FinishParagraphBlock(*p, header, tall);
    EXPECT_EQ(tall.m_flags, UInt32(ResultBox::CouldNotPlace));
    EXPECT_EQ(tall.m_shortfall, (IntVec2{0, 2 * 600 - 1000}));
    m_document.EndLayoutMode1();
}
}  // namespace
}  // namespace kzr::Layout
