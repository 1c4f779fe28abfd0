// Working sections over a small document: construction from the section
// node (columns, description, numbers, next section), clones, the page
// border rule, placing pages of a body and the hand-over to the next
// section.
#include "Layout/Paginate/MutableSection.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Paginate/SectionTestBlock.h"

namespace kzr::Layout {
namespace {

struct MutableSectionFixture {
    MutableSectionFixture() { first = &document.CurrentSection(); }

    void Start() {
        core = std::make_unique<PaginationContextCore>(&document, &document.CurrentDescription(), &handler, nullptr,
                                                       settings);
        context = std::make_unique<PaginationContext>(*core);
    }
    MutableSection* Make(DocumentSection& section) { return MutableSection::Make(*context, nullptr, section); }
    // A chain of blocks of the given heights.
    iMutableElement* Blocks(const std::vector<Int32>& heights) {
        return SectionTestBlock::Chain(*context, heights, store);
    }
    iSectionDescription& Description(DocumentSection& section) {
        return document.CurrentDescription().DescriptionForEdit(&section);
    }

    SimpleFlowDocument document;
    NullContentStream handler;
    PaginationSettings settings;
    DocumentSection* first = nullptr;
    std::unique_ptr<PaginationContextCore> core;
    std::unique_ptr<PaginationContext> context;
    SectionTestBlock::Store store;
};

TEST(MutableSection, MadeFromTheSectionNode) {
    MutableSectionFixture f;
    f.first->AddColumn(false, 0, 12).SetPercentageWidth(1);
    f.first->AddColumn(false, 0, 12).SetPercentageWidth(2);
    f.Description(*f.first).SetMargins(6, 36, 6, 36);  // 600 pt left between the side margins
    f.first->SetPageBreakType(eSectionBreakOddPage);
    DocumentSection& second = f.document.AddSection();
    second.SetPageBreakType(eSectionBreakContinuous);
    f.Start();
    f.core->m_page_counter = 3;
    f.core->m_display_page_number = 3;

    MutableSection* section = f.Make(*f.first);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(&section->GetSource(), f.first);
    UInt32 count = 0;
    const Column* columns = section->GetColumns(count);
    ASSERT_EQ(count, 2u);
    EXPECT_DOUBLE_EQ(columns[0].GetWidth(), 196);
    EXPECT_DOUBLE_EQ(columns[1].GetWidth(), 392);
    EXPECT_DOUBLE_EQ(section->Description().GetTopMargin(), 36);
    // An odd-page section after page 3 starts on page 5.
    EXPECT_EQ(section->ActualPageNum(), 5);
    EXPECT_EQ(section->DisplayedPageNum(), 5);
    EXPECT_EQ(section->NextElement(), static_cast<iConstElement*>(&second));

    // The document node makes the same kind of working copy.
    iMutableElement* made = second.AsMutable(nullptr, *f.context);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKind(TypeId::kMutableSection));

    // A clone carries the per-page values and the numbers.
    section->m_start_offset = 1234;
    section->m_top_override = 20;
    section->m_current_column = 1;
    auto* copy = static_cast<MutableSection*>(section->Clone(*f.context, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_start_offset, 1234);
    EXPECT_EQ(copy->m_top_override, 20);
    EXPECT_EQ(copy->m_current_column, 1u);
    EXPECT_EQ(copy->ActualPageNum(), 5);
    EXPECT_EQ(copy->GetColumns(count), copy->GetColumns(count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(copy->NextElement(), section->NextElement());
}

TEST(MutableSection, NextShownSectionBodyGroupAndBadBreakTypes) {
    MutableSectionFixture f;
    DocumentSection& hidden = f.document.AddSection();
    hidden.SetFlags(ElementFlags::kHidden);
    f.Start();
    // Only left-out sections follow: none is shown.
    MutableSection* section = f.Make(*f.first);
    EXPECT_EQ(section->NextShownSibling(*f.context), nullptr);
    EXPECT_EQ(section->NextElement(), nullptr);
    DocumentSection& shown = f.document.AddSection();
    EXPECT_EQ(section->NextShownSibling(*f.context), static_cast<iConstElement*>(&shown));

    // A second body group replaces the first as the body.
    section->CreateBodyGroup(*f.context, f.Blocks({100}));
    MutableElementGroup* first_body = section->Body();
    section->CreateBodyGroup(*f.context, f.Blocks({200}));
    EXPECT_NE(section->Body(), first_body);
    EXPECT_EQ(section->Body()->Children(), f.store[1].get());

    // A break type outside 1..5 stops when the numbers are taken.
    for (Int32 bad : {0, 6}) {
        f.first->SetPageBreakType(bad);
        EXPECT_THROW(f.Make(*f.first), LayoutAssertException) << bad;
    }
}

TEST(MutableSection, PageBorderByRuleAndPage) {
    struct Case {
        Int32 rule;
        UInt32 last_page;  // the section starts on the page after it
        bool applies;
    };
    const Case cases[] = {{1, 0, true}, {1, 2, false}, {2, 0, false}, {2, 2, true}, {3, 2, true}, {0, 0, false},
                          {7, 0, false}};
    for (const Case& c : cases) {
        MutableSectionFixture f;
        f.first->GetOrCreateBorders(nullptr);
        f.first->SetBorderRule(c.rule);
        f.Start();
        f.core->m_page_counter = c.last_page;
        EXPECT_EQ(f.Make(*f.first)->PageBorderApplies(), c.applies) << "rule " << c.rule << " page " << c.last_page;
    }
    MutableSectionFixture plain;
    plain.Start();
    EXPECT_FALSE(plain.Make(*plain.first)->PageBorderApplies());
}

TEST(MutableSection, PlacesTheBodyPageByPageAndHandsOver) {
    MutableSectionFixture f;
    f.Description(*f.first).SetMargins(0, 0, 0, 0);
    f.Description(*f.first).SetPageSize(612, 500);  // 20000 units of height
    DocumentSection& second = f.document.AddSection();
    second.SetPageBreakType(eSectionBreakContinuous);
    f.Start();
    MutableSection* section = MutableSection::Make(*f.context, nullptr, *f.first);
    section->CreateBodyGroup(*f.context, f.Blocks({8000, 8000, 8000, 3000}));

    // Two blocks fit the first page; the body goes on.
    ResultBox page1;
    page1.InitRoot(*f.core->Promise(), nullptr);
    section->PlaceSectionPage(*f.context, page1);
    EXPECT_EQ(page1.m_placed, section);
    EXPECT_EQ(page1.m_next, section);
    EXPECT_EQ(section->PagesPlaced(), 1);
    EXPECT_EQ(f.store[0]->m_placements, 1);
    EXPECT_EQ(f.store[1]->m_placements, 1);
    EXPECT_EQ(f.store[2]->m_placements, 0);
    EXPECT_EQ(section->m_start_offset, 0);  // per-page values reset

    // The rest fits the second page: the continuous section follows on it,
    // below what was placed, with this page's margins.
    f.core->m_page_counter = 2;
    ResultBox page2;
    page2.InitRoot(*f.core->Promise(), nullptr);
    section->PlaceSectionPage(*f.context, page2);
    EXPECT_EQ(f.store[2]->m_placements, 1);
    EXPECT_EQ(f.store[3]->m_placements, 1);
    ASSERT_NE(page2.m_next, nullptr);
    ASSERT_TRUE(page2.m_next->IsKind(TypeId::kMutableSection));
    auto* next = static_cast<const MutableSection*>(page2.m_next);
    EXPECT_EQ(&next->GetSource(), &second);
    EXPECT_EQ(next->m_start_offset, 11000);
    EXPECT_EQ(next->m_top_override, 0);
    EXPECT_EQ(next->m_bottom_override, 0);
}

TEST(MutableSection, ColumnAreasOnThePage) {
    struct Case {
        const char* name;
        bool mirrored;
        bool rtl;
        double version;
        UInt32 vertical_flags;
        Int32 kind;
        UInt32 column;
        LayoutRect expected;
    };
    // Page 612 x 792 pt, margins left 72, top 36, right 36, bottom 36 pt;
    // two columns of 240 pt, 24 pt apart; a 20 pt top inset.
    const Case cases[] = {
        {"first column", false, false, 15, 0, eBodySection, 0, {2880, 2240, 9600, 28800}},
        {"second column", false, false, 15, 0, eBodySection, 1, {2880 + 9600 + 960, 2240, 9600, 28800}},
        {"mirrored page starts at the right margin", true, false, 15, 0, eBodySection, 0, {1440, 2240, 9600, 28800}},
        {"right to left: column 0 at the right", false, true, 15, 0, eBodySection, 0,
         {24480 - 1440 - 9600, 2240, 9600, 28800}},
        // Older documents: a header takes the upper half of the body, a
        // footer the lower half.
        {"old header", false, false, 14, 0x8400, eBodySection, 0, {2880, 2240, 9600, 14400}},
        {"old footer", false, false, 14, 0x400, eBodySection, 0, {2880, 2240 + 14400, 9600, 14400}},
        {"newer header: the whole height", false, false, 15, 0x8400, eBodySection, 0, {2880, 2240, 9600, 28800}},
    };
    for (const Case& c : cases) {
        MutableSectionFixture f;
        f.first->AddColumn(false, 240, 24);
        f.first->AddColumn(false, 240, 0);
        f.first->SetDisplayRtl(c.rtl);
        f.Description(*f.first).SetMargins(72, 36, 36, 36);
        f.Start();
        MutableSection* section = f.Make(*f.first);
        section->m_settings.m_layout_version = c.version;
        section->m_top_inset = 800;
        const LayoutRect area = section->ColumnArea(c.column, *f.context, c.vertical_flags, c.mirrored);
        EXPECT_EQ(area.x, c.expected.x) << c.name;
        EXPECT_EQ(area.y, c.expected.y) << c.name;
        EXPECT_EQ(area.width, c.expected.width) << c.name;
        EXPECT_EQ(area.height, c.expected.height + (c.version < 15 && c.vertical_flags ? 0 : -800)) << c.name;
    }
}

TEST(MutableSection, CarriedFloatGoesFirstOnTheNextPage) {
    MutableSectionFixture f;
    f.Description(*f.first).SetMargins(0, 0, 0, 0);
    f.Description(*f.first).SetPageSize(612, 500);  // 20000 units
    f.Start();
    MutableSection* section = f.Make(*f.first);
    section->CreateBodyGroup(*f.context, f.Blocks({8000, 8000}));
    section->m_carried_float = f.Blocks({6000});
    ResultBox page;
    page.InitRoot(*f.core->Promise(), nullptr);
    f.core->m_page_counter = 1;
    section->PlaceSectionPage(*f.context, page);
    // The float first, then the body; the float keeps no place in the
    // flow (the float manager keeps the body clear of it).
    ASSERT_EQ(f.store[2]->m_placements, 1);
    EXPECT_EQ(section->m_carried_float, nullptr);
    EXPECT_EQ(f.store[0]->m_placements, 1);
    EXPECT_EQ(f.store[1]->m_placements, 1);
    EXPECT_LT(f.store[2]->m_order, f.store[0]->m_order);
}

TEST(MutableSection, TwoColumnsFillInTurnThenThePageEnds) {
    MutableSectionFixture f;
    f.first->AddColumn(false, 0, 12).SetPercentageWidth(1);
    f.first->AddColumn(false, 0, 0).SetPercentageWidth(1);
    f.Description(*f.first).SetMargins(0, 0, 0, 0);
    f.Description(*f.first).SetPageSize(612, 500);
    f.Start();
    MutableSection* section = f.Make(*f.first);
    section->CreateBodyGroup(*f.context, f.Blocks({8000, 8000, 8000, 8000, 8000}));
    ResultBox page;
    page.InitRoot(*f.core->Promise(), nullptr);
    section->PlaceSectionPage(*f.context, page);
    // Two blocks in each column; the fifth goes on.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(f.store[i]->m_placements, 1) << i;
    EXPECT_EQ(f.store[4]->m_placements, 0);
    EXPECT_EQ(page.m_next, section);
    EXPECT_EQ(section->m_current_column, 0u);
}

TEST(MutableSection, ColumnsBalanceBeforeAContinuousSection) {
    MutableSectionFixture f;
    f.first->AddColumn(false, 0, 12).SetPercentageWidth(1);
    f.first->AddColumn(false, 0, 0).SetPercentageWidth(1);
    f.Description(*f.first).SetMargins(0, 0, 0, 0);
    f.Description(*f.first).SetPageSize(612, 500);  // 20000 units
    DocumentSection& second = f.document.AddSection();
    second.SetPageBreakType(eSectionBreakContinuous);
    f.Start();
    MutableSection* section = f.Make(*f.first);
    section->CreateBodyGroup(*f.context, f.Blocks({4000, 4000, 4000, 4000, 4000}));
    ResultBox page;
    page.InitRoot(*f.core->Promise(), nullptr);
    f.core->m_page_counter = 1;
    section->PlaceSectionPage(*f.context, page);
    // All five fit the first column; balanced, the first column takes
    // three (12000) and the second two.
    ASSERT_NE(page.m_next, nullptr);
    ASSERT_TRUE(page.m_next->IsKind(TypeId::kMutableSection));
    auto* next = static_cast<const MutableSection*>(page.m_next);
    EXPECT_EQ(&next->GetSource(), &second);
    EXPECT_EQ(next->m_start_offset, 12000);
    // The last column is never shortened.
    EXPECT_EQ(f.core->m_column_shortening, 0);
}

TEST(MutableSection, HostileSettingsPlaceWithoutFaults) {
    // Settings as a property stream may give them: every page either
    // places a block or ends the section, and nothing overflows.
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> columns;  // relative width, width in points
        double space_after;
        double left, right, top, bottom;
        double width, height;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"margins wider than the page", {{1, 0}, {1, 0}}, 12, 400, 400, 0, 0, 612, 792},
        {"margins taller than the page", {{1, 0}}, 0, 0, 0, 500, 500, 612, 792},
        {"empty page", {{1, 0}, {1, 0}}, 0, 0, 0, 0, 0, 0, 0},
        {"not-a-number widths", {{nan, nan}, {1, nan}}, nan, 0, 0, 0, 0, 612, 792},
        {"infinite and negative widths", {{0, inf}, {-3, -200}, {2, 0}}, -50, 0, 0, 0, 0, 612, 792},
        {"huge page", {{1, 0}, {0, 1e12}}, 1e9, 0, 0, 0, 0, 1e12, 1e12},
        {"many columns", std::vector<std::pair<double, double>>(5000, {1, 0}), 0, 0, 0, 0, 0, 612, 792},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MutableSectionFixture f;
        for (const auto& col : c.columns) f.first->AddColumn(false, col.second, c.space_after).SetPercentageWidth(col.first);
        f.Description(*f.first).SetMargins(c.left, c.top, c.right, c.bottom);
        f.Description(*f.first).SetPageSize(c.width, c.height);
        DocumentSection& second = f.document.AddSection();
        second.SetPageBreakType(eSectionBreakContinuous);
        f.Start();
        MutableSection* section = f.Make(*f.first);
        section->CreateBodyGroup(*f.context, f.Blocks({4000, 4000, 4000}));
        bool ended = false;
        for (UInt32 page = 1; page <= 8 && !ended; ++page) {
            f.core->m_page_counter = page;
            // As the page placement does: the page's first element is
            // placed even when it does not fit.
            PaginationContext page_context = *f.context;
            page_context.m_flags[0] |= PaginationContext::eForceFirst;
            page_context.m_flags[1] |= PaginationContext::eForceFirst;
            ResultBox box;
            box.InitRoot(*f.core->Promise(), nullptr);
            ASSERT_NO_THROW(section->PlaceSectionPage(page_context, box));
            ended = box.m_next != section;
        }
        EXPECT_TRUE(ended);
    }
}

TEST(MutableSection, NextColumnSectionByLayoutVersion) {
    struct Case {
        double version;
        UInt32 blocks;  // 8000 each; a column takes two
        Int32 next_break;
        UInt32 next_column;
        Int32 next_start_offset;
    };
    const Case cases[] = {
        // Older documents: the next section goes on in the next column.
        {14, 1, eSectionBreakNextColumn, 1, 0},
        // Ending in the last column: a new page at column 0.
        {14, 3, eSectionBreakNextPage, 0, 0},
        // Newer documents: always a new page.
        {15, 1, eSectionBreakNextPage, 0, 0},
    };
    for (const Case& c : cases) {
        MutableSectionFixture f;
        f.first->AddColumn(false, 0, 12).SetPercentageWidth(1);
        f.first->AddColumn(false, 0, 0).SetPercentageWidth(1);
        f.Description(*f.first).SetMargins(0, 0, 0, 0);
        f.Description(*f.first).SetPageSize(612, 500);
        DocumentSection& second = f.document.AddSection();
        second.SetPageBreakType(eSectionBreakNextColumn);
        second.AddColumn(false, 0, 12).SetPercentageWidth(1);
        second.AddColumn(false, 0, 0).SetPercentageWidth(1);
        f.Start();
        MutableSection* section = f.Make(*f.first);
        section->m_settings.m_layout_version = c.version;
        section->CreateBodyGroup(*f.context, f.Blocks(std::vector<Int32>(c.blocks, 8000)));
        ResultBox page;
        page.InitRoot(*f.core->Promise(), nullptr);
        f.core->m_page_counter = 1;
        section->PlaceSectionPage(*f.context, page);
        ASSERT_NE(page.m_next, nullptr) << c.version << " " << c.blocks;
        ASSERT_TRUE(page.m_next->IsKind(TypeId::kMutableSection));
        auto* next = static_cast<const MutableSection*>(page.m_next);
        EXPECT_EQ(next->GetPageBreakType(), c.next_break) << c.version << " " << c.blocks;
        EXPECT_EQ(next->m_current_column, c.next_column) << c.version << " " << c.blocks;
    }
}

}  // namespace
}  // namespace kzr::Layout
