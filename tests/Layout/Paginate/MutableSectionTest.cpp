// Working sections over a small document: construction from the section
// node (columns, description, numbers, next section), clones, the page
// border rule, placing pages of a body and the hand-over to the next
// section.
#include "Layout/Paginate/MutableSection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

}  // namespace
}  // namespace kzr::Layout
