// The line builder's turned lines, the line band it reports before a line is filled, the next
// section's break, and the integer lists and chain values it keeps.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/LineSignals.h"
#include "Layout/Paginate/LineValueLists.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/StreamTestLog.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

// A working element that answers a value of its own.
class TurnTestValue : public iMutableElement {
public:
    TurnTestValue(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, Int64 value)
        : iMutableElement(pool, context, prev), m_value(value) {}
    iConstElement* FirstChild() override { return nullptr; }
    Int64 ValueQuery() const override { return m_value; }
    // The copy goes into a free pool of the same manager that owns this element's pool. It keeps
    // the value and is constructed with `prev` as its predecessor; the sibling link of the
    // original is not carried over here.
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        MutableObjectPool& pool = GetPool()->Manager().FindFreePool();
        return ::new (static_cast<void*>(pool.Allocate())) TurnTestValue(&pool, context, prev, m_value);
    }
    // Hands the result back untouched, so these elements serve for chain and value tests and put
    // nothing on a line.
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    Int64 m_value;
};

// Shared setup for the tests that need a page: lines run to the right with 10000 units of room and
// stack downward with 100000. Drawing goes through `m_stream` and is checked afterwards as the
// strings logged in `m_page`.
class LineTurnTest : public ::testing::Test {
protected:
    LineTurnTest() {
        m_core.m_pools = &m_pools;
        m_context.m_available.m_extent[eRightDir] = 10000;
        m_context.m_available.m_extent[eDownDir] = 100000;
        m_context.m_cross_side = eRightDir;
        m_context.m_flow_side = eDownDir;
        m_root.InitRoot(m_stream, &m_page);
    }
    MutableParagraph* Paragraph(Int8 angle) {
        SimpleParagraphStyle style;
        style.SetLineAngle(angle);
        SimpleParagraph& source = m_document.AddParagraph(&style);
        return MutableParagraph::Make(m_context, nullptr, &source);
    }
    // What the page receives of a line box 1000 wide, 300 above and 100 below the pen, turned by
    // `angle` with rotation metrics {m1, m2, m3, m4}.
    std::vector<std::string> Turned(Int8 angle, std::vector<Int32> metrics, Int32* extent = nullptr) {
        // A test may call this several times; without clearing, the calls of an earlier turn would
        // be counted with the new ones.
        m_page.calls.clear();
        MutableParagraph* paragraph = Paragraph(angle);
        // `metrics` must hold at least four entries, since indices 0 to 3 are read without a size
        // check.
        for (int i = 0; i < 4; ++i) paragraph->Slant().m_value[i] = metrics[i];
        LineBuilder* builder = LineBuilder::Make(m_context, paragraph, nullptr);
        // Each call uses a root of its own, because it is finalized and released below while
        // `m_root` has to stay usable for the test.
        ResultBox root;
        root.InitRoot(m_stream, &m_page);
        ResultBox line(root);
        ContentBlock& block = line.Block();
        block.m_padding = PaddingX4(0, 300, 1000, 100);
        // Spans -300 to 100 vertically with the pen at 0, matching the 300 above and 100 below
        // given in the padding.
        block.Rect(0, -300, 1000, 400);
        SimpleParagraphStyle style;
        style.SetLineAngle(angle);
        // The rectangle is already in the block at this point, yet the tests expect the transform
        // push ahead of it: the rotation has to wrap content that was written earlier.
        builder->PushRotation(style, m_context, line);
        // PushRotation replaces the right-hand padding with the turned length, so it is read here,
        // while the line still has its block.
        if (extent) *extent = block.m_padding[eRightDir];
        // Inner box first, then the root; the log is read only after both are finalized.
        line.FinalizeContent();
        line.ReleaseContent();
        root.FinalizeContent();
        root.ReleaseContent();
        std::vector<std::string> out;
        // Keeps calls that start with one of three names and drops the rest, so the tests can
        // check exact counts and order.
        for (const std::string& call : m_page.calls)
            if (call.rfind("PushTransform", 0) == 0 || call.rfind("PopTransform", 0) == 0 || call.rfind("Rect", 0) == 0)
                out.push_back(call);
        return out;
    }

    // Links each element to the one before it through SetSibling, in the order of `values`. The
    // last one gets no successor, and an empty list gives an empty chain.
    std::vector<TurnTestValue*> Values(const std::vector<Int64>& values) {
        std::vector<TurnTestValue*> out;
        for (Int64 v : values) {
            MutableObjectPool& pool = m_value_pool.FindFreePool();
            auto* e = ::new (static_cast<void*>(pool.Allocate())) TurnTestValue(&pool, m_context, nullptr, v);
            if (!out.empty()) out.back()->SetSibling(e);
            out.push_back(e);
        }
        return out;
    }

    SimpleFlowDocument m_document;
    PaginationContextCore m_core;
    // Built from `m_core`, and `m_stream` takes the addresses of `m_page` and of this context.
    // Members are initialized in declaration order, so keep these in sequence.
    PaginationContext m_context{m_core};
    stream_test::CallLog m_page;
    PromiseStream m_stream{&m_page, &m_context};
    ResultBox m_root;
    SpecificObjectPoolManager<TurnTestValue> m_value_pool;
    PoolManagerSet m_pools;
};

TEST_F(LineTurnTest, ATurnedLineDrawsInsideItsTransformAndTakesItsTurnedLength) {
    Int32 extent = 0;
    // With these metrics the positive turn gives 1020 x cos 30 = 883.35, rounded to 883.
    const std::vector<std::string> calls = Turned(30, {200, 50, 10, 20}, &extent);
    ASSERT_EQ(calls.size(), 3u);
    // The content comes between the push and the pop.
    EXPECT_EQ(calls[0].rfind("PushTransform 'ETR'", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind("Rect", 0), 0u) << calls[1];
    EXPECT_EQ(calls[2], "PopTransform 'ETR'");
    // Positive angle: (size + m4) x cos.
    EXPECT_EQ(extent, Int32(std::lround((1000 + 20) * std::cos(30 * 3.14159265358979323846 / 180))));

    // A negative angle adds the third metric instead of the fourth: 1010 x cos 30 = 874.69,
    // rounded to 875.
    const std::vector<std::string> negative = Turned(-30, {200, 50, 10, 20}, &extent);
    ASSERT_EQ(negative.size(), 3u);
    EXPECT_EQ(extent, Int32(std::lround((1000 + 10) * std::cos(30 * 3.14159265358979323846 / 180))));
}

TEST_F(LineTurnTest, AnglesGoRoundTheCircleAndNoAngleLeavesTheLineAlone) {
    Int32 extent = 0;
    // With angle 0 the metrics have no effect: no transform is pushed and the length stays 1000.
    const std::vector<std::string> none = Turned(0, {200, 50, 10, 20}, &extent);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].rfind("Rect", 0), 0u);
    EXPECT_EQ(extent, 1000);
    const double quarter = 3.14159265358979323846 / 2;
    EXPECT_NEAR(LineBuilder::RotationRadians(90), quarter, 1e-12);
    // 450 is one full circle plus 90. Such angles do not fit the Int8 that `Turned` takes, so the
    // conversion is called directly.
    EXPECT_NEAR(LineBuilder::RotationRadians(450), quarter, 1e-12);
    // -270 points the same way as 90, but the result may be either equivalent radian value.
    // Comparing cosine and sine accepts both; cosine alone would not tell 90 from 270.
    EXPECT_NEAR(std::cos(LineBuilder::RotationRadians(-270)), std::cos(quarter), 1e-12);
    EXPECT_NEAR(std::sin(LineBuilder::RotationRadians(-270)), std::sin(quarter), 1e-12);
    // Not-a-number must come back as exactly zero, so it cannot spread into the transform.
    EXPECT_EQ(LineBuilder::RotationRadians(std::nan("")), 0.0);
    // A quarter turn stands the line up: nothing of its length is left along the line.
    Turned(90, {200, 50, 10, 20}, &extent);
    EXPECT_EQ(extent, 0);
}

TEST_F(LineTurnTest, TheBandOfALineIsReportedOnlyBeforeItIsFilled) {
    LineBuilder* builder = LineBuilder::Make(m_context, nullptr, nullptr);
    m_context.m_x = 500;
    ResultBox bounds(m_root);
    // The two calls differ only in bit 0x400 of the second flag word, and together they must leave
    // exactly one mark.
    builder->ReportLineBand(m_context, 0, bounds);
    // A column position (5) without its vertical part (0x800), x from the context's x.
    m_context.m_flags[1] |= 0x400;
    builder->ReportLineBand(m_context, 0, bounds);
    bounds.FinalizeContent();
    bounds.ReleaseContent();
    m_root.FinalizeContent();
    m_root.ReleaseContent();
    std::vector<std::string> marks;
    for (const std::string& call : m_page.calls)
        if (call.rfind("MarkPosition 2053", 0) == 0) marks.push_back(call);
    // 2053 is 0x805, that is 0x800 plus 5, and -500 is the context's x of 500 negated.
    EXPECT_EQ(marks, (std::vector<std::string>{"MarkPosition 2053 -500 0 0 0"}));
}

TEST_F(LineTurnTest, TheNextSectionsBreakOnlyWhenTheParagraphIsSpent) {
    DocumentSection& first = m_document.CurrentSection();
    DocumentSection& second = m_document.AddSection();
    second.SetPageBreakType(2);
    // Confirms that the walk from the first section lands on the second, so the 2 expected below
    // is the second section's break type.
    ASSERT_EQ(FirstNonSkippable(first.Next(), m_context), &second);
    // With no first element the builder has no content left, which is the state in which it
    // answers for the next section.
    LineBuilder* spent = LineBuilder::Make(m_context, nullptr, nullptr);
    EXPECT_EQ(spent->NextSectionValue(m_context, &first), 2);
    // Nothing follows the last section; a paragraph that still has content asks nothing.
    EXPECT_EQ(spent->NextSectionValue(m_context, &second), 0);
    EXPECT_EQ(spent->NextSectionValue(m_context, nullptr), 0);
    LineBuilder* busy = LineBuilder::Make(m_context, nullptr, Values({1})[0]);
    EXPECT_EQ(busy->NextSectionValue(m_context, &first), 0);
    // The section the document appends after its content (continuous) is
    // never the next one: the last section of the caller's ends unmarked.
    m_core.m_document = &m_document;
    DocumentSection& trailing = m_document.AuxiliarySection();
    // The plain walk does reach the trailing section, so the 0 below does not come from a missing
    // successor.
    ASSERT_EQ(FirstNonSkippable(second.Next(), m_context), &trailing);
    EXPECT_EQ(spent->NextSectionValue(m_context, &second), 0);
    EXPECT_EQ(spent->NextSectionValue(m_context, &first), 2);
    m_core.m_document = nullptr;
    // Nor is a section laid out apart from the body.
    second.SetSectionKind(eHeaderSection);
    // The break type is still 2 here; only the section kind has changed, and that alone turns the
    // answer to 0.
    EXPECT_EQ(spent->NextSectionValue(m_context, &first), 0);
}

TEST_F(LineTurnTest, ChainValuesAreCollectedOneElementPerCallInChainOrder) {
    // The last value needs more than 32 bits, so a collector that narrowed its values would fail
    // the final comparison.
    const std::vector<TurnTestValue*> chain = Values({7, -3, 1LL << 40});
    const std::vector<TurnTestValue*> stray = Values({99});
    ChainValueCollector collector;
    CollectChainValues(collector, chain[0]);
    CollectChainValues(collector, stray[0]);  // not the next one: ignored
    CollectChainValues(collector, chain[1]);
    // Two of three elements are in, and the second still has a successor, so the walk stays open.
    EXPECT_FALSE(collector.m_done);
    CollectChainValues(collector, chain[2]);
    EXPECT_TRUE(collector.m_done);  // no successor
    // Once done, the collector takes nothing more, so 99 must not show up in the values.
    CollectChainValues(collector, stray[0]);
    EXPECT_EQ(collector.m_values, (std::vector<Int64>{7, -3, 1LL << 40}));
    // A read-only element ends the walk.
    ChainValueCollector read_only;
    CollectChainValues(read_only, &m_document.CurrentSection());
    EXPECT_TRUE(read_only.m_done);
    EXPECT_TRUE(read_only.m_values.empty());
}

TEST(LineValueLists, ReversedListsAndChainValues) {
    PaginationContextCore core;
    PaginationContext context{core};
    // Refers to the outer vector itself, so it stays valid when the pushes make that vector grow.
    auto& lists = core.m_pagination_state.m_int_lists;
    PushReversedIntegers(context, {1, 2, 3});
    // An empty list still takes its own place, so list indices keep matching the order of the
    // pushes.
    PushReversedIntegers(context, {});
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (std::vector<Int32>{3, 2, 1}));
    // Room for 32 integers is reserved even though three are stored; the outer vector likewise has
    // room for at least six lists.
    EXPECT_GE(lists[0].capacity(), 32u);
    EXPECT_TRUE(lists[1].empty());
    EXPECT_GE(lists.capacity(), 6u);

    ChainValueCollector none;
    // A null element finishes the collector at once with nothing collected.
    CollectChainValues(none, nullptr);
    EXPECT_TRUE(none.m_done);
    EXPECT_TRUE(none.m_values.empty());
}

}  // namespace
}  // namespace kzr::Layout
