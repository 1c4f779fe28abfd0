// Floats through the page cycle of the pagination driver: a block that
// registers a rectangle as a float and a block whose content reports its
// box. Content that meets a float placed in the same attempt makes the page
// be placed again; a page whose floats never settle stops at the cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/PageContentPlacement.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionTestBlock.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"

namespace kzr::Layout {
namespace {

// What the floats of one run do.
struct CycleFloatPlan {
    LayoutRect m_rect;
    // Each placement registers a float of a new id (a float that moves on
    // every attempt); else always id 1.
    bool m_new_id_each_time = false;
    // A float that follows its anchor: registration k is made at
    // m_rect.y + m_anchor_moves[k] (the last entry from then on).
    bool m_follows = false;
    std::vector<Int32> m_anchor_moves;
    UInt32 m_next_id = 1;
    UInt32 m_registrations = 0;
    // The y each registration was answered with.
    std::vector<Int32> m_kept;
};

// A block that registers its float when placed.
class CycleFloatBlock : public SectionTestBlock {
public:
    CycleFloatBlock(PaginationContext& context, iMutableElement* prev, Store* store, CycleFloatPlan* plan)
        : SectionTestBlock(context, prev, 400, store), m_plan(plan) {}
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        m_store->push_back(std::make_unique<CycleFloatBlock>(context, prev, m_store, m_plan));
        return m_store->back().get();
    }
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        FloatRegistration reg;
        reg.id = m_plan->m_new_id_each_time ? m_plan->m_next_id++ : 1;
        reg.position = IntVec2{m_plan->m_rect.x, m_plan->m_rect.y};
        const auto& moves = m_plan->m_anchor_moves;
        if (!moves.empty()) reg.position.y += moves[std::min<size_t>(m_plan->m_registrations, moves.size() - 1)];
        reg.follow_vertical = m_plan->m_follows;
        reg.placed_size = IntVec2{m_plan->m_rect.width, m_plan->m_rect.height};
        m_plan->m_kept.push_back(context.Core().Floats().RegisterFloat(reg).y);
        ++m_plan->m_registrations;
        return SectionTestBlock::PlaceContent(context, result);
    }
    CycleFloatPlan* m_plan;
};

// A block whose content reports its box, as placed text does.
class CycleBoxBlock : public SectionTestBlock {
public:
    using SectionTestBlock::SectionTestBlock;
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        m_store->push_back(std::make_unique<CycleBoxBlock>(context, prev, m_height, m_store));
        return m_store->back().get();
    }
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        SectionTestBlock::PlaceContent(context, result);
        if (result.m_placed == this && result.m_next != this) result.Block().OnBoundingBox(0, 0, 4000, m_height, 0);
        return result;
    }
};

class CyclePlacement : public iPageContentPlacement {
public:
    CyclePlacement() { m_placement.SetSectionMaker(this); }
    void PlacePageContent(SimplePagination& pagination, const iSectionDescription& section) override {
        m_placement.PlacePageContent(pagination, section);
        m_attempts.push_back(m_placement.LastAttempts());
        m_capped.push_back(m_placement.LastCapped());
    }
    iMutableElement* MakeBodySection(PaginationContext& context, DocumentSection& section) override {
        MutableSection* made = MutableSection::Make(context, nullptr, section);
        if (section.GetSectionKind() != eBodySection) return made;
        // Floats are tracked from the start, as on a page after the first
        // float of a document.
        context.Core().Floats().SetTracking(true);
        m_store.push_back(std::make_unique<CycleFloatBlock>(context, nullptr, &m_store, &m_plan));
        iMutableElement* head = m_store.back().get();
        m_store.push_back(std::make_unique<CycleBoxBlock>(context, head, 3000, &m_store));
        made->CreateBodyGroup(context, head);
        return made;
    }

    PageContentPlacement m_placement;
    CycleFloatPlan m_plan;
    SectionTestBlock::Store m_store;
    std::vector<UInt32> m_attempts;
    std::vector<bool> m_capped;
};

class CycleHandler : public NullContentStream {
public:
    void BeginPage(Int32, Int32) override { m_lines.push_back(0); }
    void LineTo(Int32, Int32) override {
        if (!m_lines.empty()) ++m_lines.back();
    }
    std::vector<Int32> m_lines;
};

struct CycleRun {
    CyclePlacement placement;
    CycleHandler handler;
    explicit CycleRun(const CycleFloatPlan& plan) {
        placement.m_plan = plan;
        SimpleFlowDocument document;
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetMargins(36, 36, 36, 36);
        d.SetPageSize(612, 792);
        PaginationSettings settings;
        EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings, nullptr, &placement));
    }
};

TEST(FloatPageCycle, ContentMeetingAFloatOfTheAttemptIsPlacedAgainUntilItSettles) {
    struct Case {
        const char* name;
        LayoutRect float_rect;
        UInt32 attempts;
    };
    const Case cases[] = {
        // Over the whole body: the box meets it; the second attempt places
        // the float as known and settles.
        {"over the content", {0, 0, 24480, 31680}, 2},
        // Far right of the content: nothing meets it, one attempt.
        {"beside the content", {20000, 0, 2000, 2000}, 1},
    };
    for (const Case& c : cases) {
        CycleFloatPlan plan;
        plan.m_rect = c.float_rect;
        CycleRun run(plan);
        ASSERT_EQ(1u, run.placement.m_attempts.size()) << c.name;
        EXPECT_EQ(c.attempts, run.placement.m_attempts[0]) << c.name;
        EXPECT_FALSE(run.placement.m_capped[0]) << c.name;
        EXPECT_EQ(c.attempts, run.placement.m_plan.m_registrations) << c.name;
        // The accepted attempt is written once: both blocks' lines.
        EXPECT_EQ((std::vector<Int32>{2}), run.handler.m_lines) << c.name;
    }
}

TEST(FloatPageCycle, AFloatFollowingItsAnchorIsPinnedOnceSelected) {
    // Its anchor moves between the first and the second attempt: the retry
    // selects the float where the first attempt put it, and the second
    // attempt keeps it there instead of chasing the anchor.
    CycleFloatPlan plan;
    plan.m_rect = LayoutRect{0, 0, 24480, 20000};
    plan.m_follows = true;
    plan.m_anchor_moves = {0, 800, 1600};
    CycleRun run(plan);
    ASSERT_EQ(1u, run.placement.m_attempts.size());
    EXPECT_EQ(2u, run.placement.m_attempts[0]);
    EXPECT_FALSE(run.placement.m_capped[0]);
    EXPECT_EQ((std::vector<Int32>{0, 0}), run.placement.m_plan.m_kept);
}

TEST(FloatPageCycle, FloatsThatNeverSettleStopAtTheAttemptCap) {
    CycleFloatPlan plan;
    plan.m_rect = LayoutRect{0, 0, 24480, 31680};
    plan.m_new_id_each_time = true;
    CycleRun run(plan);
    ASSERT_EQ(1u, run.placement.m_attempts.size());
    EXPECT_EQ(PageContentPlacement::kMaxPageAttempts, run.placement.m_attempts[0]);
    EXPECT_TRUE(run.placement.m_capped[0]);
    EXPECT_EQ((std::vector<Int32>{2}), run.handler.m_lines);
}

}  // namespace
}  // namespace kzr::Layout
