// Working sections: the page's column set, column positions, where a
// section starts and which number it shows, the balanced column height and
// the balancing decisions of one page; then over a small document:
// construction from the section node, clones, the page border rule,
// placing pages of a body and the hand-over to the next section.
#include "Layout/Paginate/MutableSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/ColumnBalancer.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/FootnoteArea.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SectionTestBlock.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Missing.h"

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

TEST(DocumentSection, ClonesShareHeadersAndFindTheirGeometryThroughTheSource) {
    MutableSectionFixture f;
    DocumentSection& body = *f.first;
    body.AddColumn(true, 0, 12);
    body.SetPageBreakType(eSectionBreakOddPage);
    DocumentSection* header = body.CreateHeaderFooter(eHeaderSection, eOddPages);
    ASSERT_NE(header, nullptr);
    f.Description(body).SetMargins(10, 20, 30, 40);
    SimpleGroup target(body);

    // A header or footer is shared, never copied: its slots keep naming it.
    EXPECT_EQ(header->CloneInto(target, 0, ChildPosition::End()), header);
    EXPECT_EQ(target.FirstChild(), nullptr);

    auto* copy = DocumentSection::FromNode(body.CloneInto(target, 0, ChildPosition::End()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &body);
    EXPECT_EQ(copy->GetLinkedSection(), &body);
    EXPECT_EQ(copy->GetSectionKind(), eBodySection);
    EXPECT_EQ(copy->GetPageBreakType(), eSectionBreakOddPage);
    EXPECT_EQ(copy->GetHeaderFooter(eHeaderSection, eOddPages), header);
    // Without a description of its own the clone lays out like its source.
    EXPECT_DOUBLE_EQ(f.document.CurrentDescription().DescriptionFor(copy).GetRightMargin(), 30);

    // A clone of the clone outlives it: its link is dropped, not left dangling.
    auto* second = DocumentSection::FromNode(copy->CloneInto(target, 0, ChildPosition::End()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetLinkedSection(), copy);
    target.DestroyChild(copy, nullptr);
    EXPECT_EQ(second->GetLinkedSection(), nullptr);
    iPaginationDescription& pages = f.document.CurrentDescription();
    EXPECT_EQ(&pages.DescriptionFor(second), &pages.DefaultDescription());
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

    // A border that applies is drawn into the page's layers; none without.
    for (bool bordered : {false, true}) {
        MutableSectionFixture f;
        if (bordered) {
            iBoxBorder* border = f.first->GetOrCreateBorders(nullptr);
            border->SetAllThickness(40);
            border->SetAllStyle(1);
            border->SetAllColor(0xFF000000u);
        }
        f.Start();
        FloatManager& floats = f.core->Floats();
        const IntVec2 size{24480, 31680};
        floats.StartPage(&size);
        EXPECT_EQ(f.Make(*f.first)->RegisterPageBorder(floats), bordered);
        EXPECT_EQ(floats.PageDrawingRecords() > 0, bordered);
    }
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

// Three one-line paragraphs, the first two referring to a footnote each,
// in two columns, placed while the page's footnotes are limited: the line
// that brings the reference after the limit goes to the next page with it,
// and the page ends with that column.
TEST(MutableSection, UnderAFootnoteLimitThePageEndsAtTheReferenceAfterIt) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    struct Case {
        const char* name;
        bool in_force;
        Int32 limit;
        size_t references;  // placed on the page
        bool reached;
        bool more_pages;
    };
    const Case cases[] = {
        {"no limit", false, 0, 2, false, false},
        {"the limit -1 never limits", true, -1, 2, false, false},
        {"both allowed", true, 1, 2, false, false},
        {"only the first allowed", true, 0, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MutableSectionFixture f;
        f.first->AddColumn(false, 0, 12).SetPercentageWidth(1);
        f.first->AddColumn(false, 0, 0).SetPercentageWidth(1);
        f.Description(*f.first).SetMargins(36, 36, 36, 36);
        f.Description(*f.first).SetPageSize(612, 500);
        StyleHandle text = f.document.StyleManager().NewTextStyle();
        text.TextStyle()->SetFontFace("Liberation Serif");
        text.TextStyle()->SetFontSize(11);
        for (const char* word : {"alpha", "beta", "gamma"}) {
            SimpleParagraph& p = f.document.AddParagraph();
            p.InsertTextRun(word, text, ChildPosition::End());
            if (word[0] != 'g') p.AddReference(ChildPosition::End());
        }
        f.settings.SetFontData(BuiltInFontData());
        f.Start();
        f.core->m_footnote_limit_in_force = c.in_force;
        f.core->m_footnote_limit = c.limit;
        MutableSection* section = f.Make(*f.first);
        ResultBox page;
        page.InitRoot(*f.core->Promise(), nullptr);
        section->PlaceSectionPage(*f.context, page);

        FootnoteReferenceCollector references;
        CollectedRecords records;
        if (page.m_content.IsValid()) page.Block().CollectContent(records);
        references.Collect(ElementSpan{records.data(), records.size()}, [](UInt32) { return ElementSpan{}; });
        EXPECT_EQ(references.m_references.size(), c.references);
        EXPECT_EQ(f.core->m_footnote_limit_reached, c.reached);
        EXPECT_EQ(page.m_next == section, c.more_pages);
        EXPECT_EQ(section->m_current_column, 0u);
    }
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

// The vertical lines drawn, as x, top and length, the pen followed
// through the relative moves (the test blocks' marks, horizontal lines
// that do not move back, are left out of it).
class RuleRecorder : public NullContentStream {
public:
    void MoveTo(Int32 dx, Int32 dy) override { x += dx, y += dy; }
    void LineTo(Int32 dx, Int32 dy) override {
        if (dx != 0 || dy == 0) return;
        rules.push_back({x, y, dy});
        y += dy;
    }
    Int64 x = 0, y = 0;
    std::vector<std::vector<Int64>> rules;
};

TEST(MutableSection, RulesBetweenColumnsThatAskForThem) {
    struct Case {
        const char* name;
        bool separator, rtl, continuous_after;
        size_t blocks;
        Int32 height;
        std::vector<std::vector<Int64>> rules;
    };
    // Weights 1 and 3 of 24000 units with 480 between: 6000 and 18000.
    const Case cases[] = {
        {"two columns used", true, false, false, 5, 8000, {{6240, 0, 16000}}},
        {"right to left: the gap lies left of column 0", true, true, false, 5, 8000, {{18240, 0, 16000}}},
        {"balanced: as high as the taller column", true, false, true, 5, 4000, {{6240, 0, 12000}}},
        {"no separator asked for", false, false, false, 5, 8000, {}},
        {"the second column is not reached", true, false, false, 2, 8000, {}},
    };
    for (const Case& c : cases) {
        MutableSectionFixture f;
        f.first->AddColumn(c.separator, 0, 12).SetPercentageWidth(1);
        f.first->AddColumn(false, 0, 0).SetPercentageWidth(3);
        f.first->SetDisplayRtl(c.rtl);
        f.Description(*f.first).SetMargins(0, 0, 0, 0);
        f.Description(*f.first).SetPageSize(612, 500);
        if (c.continuous_after) f.document.AddSection().SetPageBreakType(eSectionBreakContinuous);
        f.Start();
        MutableSection* section = f.Make(*f.first);
        section->CreateBodyGroup(*f.context, f.Blocks(std::vector<Int32>(c.blocks, c.height)));
        ResultBox page;
        page.InitRoot(*f.core->Promise(), nullptr);
        f.core->m_page_counter = 1;
        section->PlaceSectionPage(*f.context, page);
        RuleRecorder recorder;
        page.Block().ReplayBuffers(recorder);
        EXPECT_EQ(recorder.rules, c.rules) << c.name;
    }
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

// The section's entry of the pagination state (the third direction entry):
// its fourth value is the progress counter that balancing compares with the
// value noted at column 0, its fifth the pending-entries count that sends a
// continuous next section of an older office document to a new page.
constexpr size_t kSectionEntry = 2;

// A block that advances the progress counter whenever it is placed.
class ProgressBlock : public SectionTestBlock {
public:
    using SectionTestBlock::SectionTestBlock;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        ++context.Core().m_pagination_state.m_directions.at(kSectionEntry).m_values[2];
        return SectionTestBlock::PlaceContent(context, result);
    }
};

TEST(MutableSection, ProgressDuringTheFirstPassAcceptsTheColumnsUnbalanced) {
    for (const bool progress : {false, true}) {
        MutableSectionFixture f;
        f.first->AddColumn(false, 0, 12).SetPercentageWidth(1);
        f.first->AddColumn(false, 0, 0).SetPercentageWidth(1);
        f.Description(*f.first).SetMargins(0, 0, 0, 0);
        f.Description(*f.first).SetPageSize(612, 500);  // 20000 units
        f.document.AddSection().SetPageBreakType(eSectionBreakContinuous);
        f.Start();
        MutableSection* section = f.Make(*f.first);
        iMutableElement* blocks = f.Blocks({4000, 4000, 4000, 4000});
        // The fifth block advances the counter, or is a plain one.
        SectionTestBlock* fourth = f.store.back().get();
        if (progress)
            f.store.push_back(std::make_unique<ProgressBlock>(*f.context, fourth, 4000, &f.store));
        else
            f.store.push_back(std::make_unique<SectionTestBlock>(*f.context, fourth, 4000, &f.store));
        section->CreateBodyGroup(*f.context, blocks);
        ResultBox page;
        page.InitRoot(*f.core->Promise(), nullptr);
        f.core->m_page_counter = 1;
        section->PlaceSectionPage(*f.context, page);
        ASSERT_NE(page.m_next, nullptr) << progress;
        ASSERT_TRUE(page.m_next->IsKind(TypeId::kMutableSection));
        auto* next = static_cast<const MutableSection*>(page.m_next);
        // Balanced, the first column keeps three blocks; with progress the
        // first pass stands, all five in the first column, placed once.
        EXPECT_EQ(next->m_start_offset, progress ? 20000 : 12000) << progress;
        if (progress) EXPECT_EQ(f.store[0]->m_placements, 1);
    }
}

TEST(MutableSection, PendingEntriesSendAContinuousSectionToANewPage) {
    struct Case {
        const char* name;
        UInt32 mode;
        double version;
        Int32 pending;
        Int32 next_break;
        Int32 next_start_offset;
    };
    const Case cases[] = {
        {"nothing pending: continues below", 1, 14, 0, eSectionBreakContinuous, 8000},
        {"pending in an older office document: new page", 1, 14, 3, eSectionBreakNextPage, 0},
        {"pending, newer document", 1, 15, 3, eSectionBreakContinuous, 8000},
        {"pending, another layout mode", 2, 14, 3, eSectionBreakContinuous, 8000},
    };
    for (const Case& c : cases) {
        MutableSectionFixture f;
        f.Description(*f.first).SetMargins(0, 0, 0, 0);
        f.Description(*f.first).SetPageSize(612, 500);
        f.document.AddSection().SetPageBreakType(eSectionBreakContinuous);
        if (c.mode == 1) f.document.BeginLayoutMode1();
        else f.document.BeginLayoutMode2();
        f.document.SetOptionFloat(float(c.version));
        f.Start();
        MutableSection* section = f.Make(*f.first);
        section->CreateBodyGroup(*f.context, f.Blocks({8000}));
        f.core->m_pagination_state.m_directions.at(kSectionEntry).m_values[3] = c.pending;
        ResultBox page;
        page.InitRoot(*f.core->Promise(), nullptr);
        f.core->m_page_counter = 1;
        section->PlaceSectionPage(*f.context, page);
        ASSERT_NE(page.m_next, nullptr) << c.name;
        ASSERT_TRUE(page.m_next->IsKind(TypeId::kMutableSection));
        auto* next = static_cast<const MutableSection*>(page.m_next);
        EXPECT_EQ(next->GetPageBreakType(), c.next_break) << c.name;
        EXPECT_EQ(next->m_start_offset, c.next_start_offset) << c.name;
    }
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

// ---- without placement: columns, numbers, balancing ------------------------------


struct ColumnsCase {
    const char* name;
    std::vector<Column> source;
    Int32 allowed;
    std::vector<double> widths;  // points
    std::vector<double> spaces;
};

std::vector<ColumnsCase> SectionColumnsCases() {
    const auto relative = [](double weight, double space) {
        Column c(false, 0, space);
        c.SetPercentageWidth(weight);
        return c;
    };
    return {
        {"none: one column over the width", {}, 24000, {600}, {0}},
        {"margins leave nothing", {relative(1, 12), relative(2, 12)}, 0, {0}, {0}},
        {"weights 1 and 2, last space dropped", {relative(1, 12), relative(2, 12)}, 24000, {196, 392}, {12, 0}},
        {"absolute beside relative", {Column(true, 100, 20), relative(1, 0)}, 24000, {100, 480}, {20, 0}},
        // Relative columns do not count their stored width.
        {"stored width of relative columns", {[] { Column c(false, 300, 0); c.SetPercentageWidth(1); return c; }(),
                                              [] { Column c(false, 200, 0); c.SetPercentageWidth(1); return c; }()},
         16000, {200, 200}, {0, 0}},
        // The second absolute column does not fit: left out, its width not
        // counted, so the first keeps its width.
        {"too wide a column is left out", {Column(false, 300, 0), Column(false, 200, 0)}, 16000, {300}, {0}},
    };
}

TEST(SectionColumns, BuildTakesWhatFitsAndSharesTheRest) {
    for (const ColumnsCase& c : SectionColumnsCases()) {
        SCOPED_TRACE(c.name);
        FlexVector<Column, 4> built;
        ASSERT_NO_THROW(BuildSectionColumns(c.source.data(), UInt32(c.source.size()), c.allowed, built));
        ASSERT_EQ(built.size(), c.widths.size());
        for (UInt32 i = 0; i < built.size(); ++i) {
            EXPECT_DOUBLE_EQ(built[i].GetWidth(), c.widths[i]) << "column " << i;
            EXPECT_DOUBLE_EQ(built[i].GetSpaceAfter(), c.spaces[i]) << "column " << i;
            EXPECT_EQ(built[i].GetPercentageWidth(), 0) << "column " << i;
        }
    }
}

TEST(SectionColumns, WidthsAddUpToTheAllowedWidth) {
    // 7840 + 15680 layout units and 480 of space: nothing lost to rounding.
    Column a(false, 0, 12), b(false, 0, 12);
    a.SetPercentageWidth(1);
    b.SetPercentageWidth(2);
    const Column source[] = {a, b};
    FlexVector<Column, 4> built;
    BuildSectionColumns(source, 2, 24000, built);
    EXPECT_EQ(TotalSectionColumnWidth(built.data(), built.size()), 23520);
    EXPECT_EQ(WidestSectionColumn(built.data(), built.size()), 1u);
}

TEST(SectionColumns, CountFromAStreamIsBounded) {
    std::vector<Column> many(5000, Column(false, 0, 0));
    for (Column& c : many) c.SetPercentageWidth(1);
    FlexVector<Column, 4> built;
    BuildSectionColumns(many.data(), UInt32(many.size()), 24000, built);
    EXPECT_EQ(built.size(), Limits::kMaxGroupColumns);
}

TEST(SectionColumns, PositionsLeftToRightAndRightToLeft) {
    const Column columns[] = {Column(false, 100, 20), Column(false, 150, 0)};
    EXPECT_EQ(SectionColumnX(columns, 2, 0, 1000, 20000, false), 1000);
    EXPECT_EQ(SectionColumnX(columns, 2, 1, 1000, 20000, false), 1000 + 4000 + 800);
    // Column 0 lies against the right margin.
    EXPECT_EQ(SectionColumnX(columns, 2, 0, 1000, 20000, true), 20000 - 4000);
    EXPECT_EQ(SectionColumnX(columns, 2, 1, 1000, 20000, true), 20000 - 4800 - 6000);
    EXPECT_EQ(WidestSectionColumn(columns, 2), 1u);
    const Column ties[] = {Column(false, 150, 0), Column(false, 150, 0)};
    EXPECT_EQ(WidestSectionColumn(ties, 2), 0u);
}

TEST(SectionPageNumbers, WhereASectionStarts) {
    struct Case {
        Int32 type;
        Int32 last;
        Int32 expected;
    };
    const Case cases[] = {
        {eSectionBreakNextPage, 4, 5},   {eSectionBreakOddPage, 4, 5},    {eSectionBreakEvenPage, 4, 6},
        {eSectionBreakContinuous, 4, 4}, {eSectionBreakNextColumn, 4, 4}, {eSectionBreakNextPage, 0, 1},
        {eSectionBreakOddPage, 0, 1},    {eSectionBreakEvenPage, 0, 2},   {eSectionBreakContinuous, 0, 1},
        {eSectionBreakNextColumn, 0, 1}, {eSectionBreakOddPage, 3, 5},
    };
    for (const Case& c : cases) {
        SectionPageCounters counters;
        counters.m_last_page = c.last;
        EXPECT_EQ(NextSectionPageNumber(c.type, kUnsetFirstPageNumber, false, counters), c.expected)
            << "type " << c.type << " after page " << c.last;
    }
    for (Int32 bad : {0, 6, -1}) {
        SectionPageCounters counters;
        EXPECT_THROW(NextSectionPageNumber(bad, kUnsetFirstPageNumber, false, counters), LayoutAssertException)
            << bad;
    }
}

TEST(SectionPageNumbers, KeepingPageParity) {
    // First section, first page number 2: starts on page 1 and sets the
    // flag, so the displayed number stays 2.
    SectionPageCounters first;
    const SectionPageNumbers a = ComputeSectionPageNumbers(eSectionBreakNextPage, 2, true, false, first);
    EXPECT_EQ(a.m_physical, 1);
    EXPECT_EQ(first.m_parity_flag, 1);
    EXPECT_EQ(a.m_displayed, 2);

    // Flag 0 after page 3, first number 5: 5 and 4 differ, one page left out.
    SectionPageCounters later;
    later.m_last_page = 3;
    later.m_last_display_page = 3;
    const SectionPageNumbers b = ComputeSectionPageNumbers(eSectionBreakNextPage, 5, true, false, later);
    EXPECT_EQ(b.m_physical, 5);
    EXPECT_EQ(b.m_displayed, 5);

    // Without the option nothing is left out.
    SectionPageCounters plain;
    plain.m_last_page = 3;
    EXPECT_EQ(ComputeSectionPageNumbers(eSectionBreakNextPage, 5, false, false, plain).m_physical, 4);
}

TEST(SectionPageNumbers, DisplayedNumbers) {
    // No first page number: the displayed numbers run on from the last.
    SectionPageCounters counters;
    counters.m_last_page = 7;
    counters.m_last_display_page = 10;
    SectionPageNumbers n = ComputeSectionPageNumbers(eSectionBreakNextPage, kUnsetFirstPageNumber, false, false,
                                                     counters);
    EXPECT_EQ(n.m_physical, 8);
    EXPECT_EQ(n.m_displayed, 11);

    // A continuous section restarting at 20 on a page that holds content
    // shows 20 from the next page on when odd and even pages differ.
    counters.m_page_has_content = true;
    EXPECT_EQ(ComputeSectionPageNumbers(eSectionBreakContinuous, 20, false, true, counters).m_displayed, 19);
    EXPECT_EQ(ComputeSectionPageNumbers(eSectionBreakContinuous, 20, false, false, counters).m_displayed, 20);
    counters.m_page_has_content = false;
    EXPECT_EQ(ComputeSectionPageNumbers(eSectionBreakContinuous, 20, false, true, counters).m_displayed, 20);
}

// The balanced height as the greedy rounds compute it: grow h by the
// smallest overshoot until the pieces fit.
Int32 GreedyBalancedHeight(Int32 total, std::vector<Int32> positions, UInt32 columns) {
    if (positions.empty()) return 0;
    positions.push_back(total);
    std::sort(positions.begin(), positions.end());
    std::vector<Int64> pieces;
    Int64 greatest = positions[0];
    if (positions[0] != 0) pieces.push_back(positions[0]);
    for (size_t i = 1; i < positions.size(); ++i) {
        const Int64 d = Int64{positions[i]} - positions[i - 1];
        greatest = std::max(greatest, d);
        if (d != 0) pieces.push_back(d);
    }
    Int64 h = std::max<Int64>(greatest, total / columns);
    for (;;) {
        Int64 overshoot = -1;
        size_t taken = 0;
        for (UInt32 c = 0; c < columns && taken < pieces.size(); ++c) {
            Int64 sum = 0;
            while (taken < pieces.size() && sum + pieces[taken] <= h) sum += pieces[taken++];
            if (taken < pieces.size() && (overshoot < 0 || sum + pieces[taken] - h < overshoot))
                overshoot = sum + pieces[taken] - h;
        }
        if (taken == pieces.size()) return Int32(h);
        h += overshoot;
    }
}

TEST(BalancedColumnHeight, WorkedCasesAndTheGreedyRounds) {
    EXPECT_EQ(BalancedColumnHeight(500, {100, 250, 400}, 2), 250);
    EXPECT_EQ(BalancedColumnHeight(500, {300}, 2), 300);
    EXPECT_EQ(BalancedColumnHeight(500, {}, 2), 0);
    EXPECT_EQ(BalancedColumnHeight(300, {100, 200}, 2), 200);

    std::mt19937 rng(26213);
    for (int round = 0; round < 2000; ++round) {
        const UInt32 columns = 2 + rng() % 4;
        const Int32 total = 1 + Int32(rng() % 5000);
        std::vector<Int32> positions(1 + rng() % 12);
        for (Int32& p : positions) p = Int32(rng() % (total + 1));
        ASSERT_EQ(BalancedColumnHeight(total, positions, columns), GreedyBalancedHeight(total, positions, columns))
            << "round " << round;
    }
}

// A page of `pieces` in `columns` equal columns: columns before the last
// take pieces up to the limit (the first one even past it), the last
// column takes the rest.
struct FakeBalancedPage {
    std::vector<Int32> pieces;
    UInt32 columns = 2;

    Int32 LastColumnHeight(const ColumnBalancer& balancer, Int32 column_height) const {
        size_t taken = 0;
        for (UInt32 c = 0; c + 1 < columns; ++c) {
            const ColumnBalancer::ColumnLimit limit = balancer.LimitFor(c, column_height);
            const Int32 room = limit.m_shortening ? limit.m_height - limit.m_shortening : limit.m_height;
            Int64 sum = 0;
            bool first = true;
            while (taken < pieces.size() && (sum + pieces[taken] <= room || (first && limit.m_force_first))) {
                sum += pieces[taken++];
                first = false;
            }
        }
        Int32 rest = 0;
        for (; taken < pieces.size(); ++taken) rest += pieces[taken];
        return rest;
    }
    Int32 Total() const {
        Int32 t = 0;
        for (Int32 p : pieces) t += p;
        return t;
    }
    std::vector<Int32> Positions() const {
        std::vector<Int32> out;
        Int32 y = 0;
        for (size_t i = 0; i + 1 < pieces.size(); ++i) out.push_back(y += pieces[i]);
        return out;
    }
};

TEST(ColumnBalancer, DecisionsOfOnePage) {
    const auto none = [] { return std::vector<Int32>{}; };
    const auto no_floats = [] { return false; };
    ColumnBalancer::Completion done;
    done.m_content_height = 800;
    done.m_column_height = 1000;
    done.m_ended_in_first_column = true;

    // One column is never balanced; progress made during the page accepts.
    EXPECT_EQ(ColumnBalancer(ColumnBalancer::eBalance, 1, 0, 100).GetState(), ColumnBalancer::eNone);
    ColumnBalancer progressed(ColumnBalancer::eBalance, 2, 0, 100);
    done.m_progress_changed = true;
    EXPECT_EQ(progressed.OnBodyComplete(done, none, no_floats), ColumnBalancer::eAccept);
    done.m_progress_changed = false;
    // No break positions: nothing to balance.
    ColumnBalancer no_breaks(ColumnBalancer::eBalance, 2, 0, 100);
    EXPECT_EQ(no_breaks.OnBodyComplete(done, none, no_floats), ColumnBalancer::eAccept);

    // Floats in the way: measure again in the widest column.
    ColumnBalancer floats(ColumnBalancer::eBalance, 2, 0, 100);
    EXPECT_EQ(floats.OnBodyComplete(done, [] { return std::vector<Int32>{400}; }, [] { return true; }),
              ColumnBalancer::eRetry);
    EXPECT_EQ(floats.GetState(), ColumnBalancer::eMeasure);
    EXPECT_TRUE(floats.IsTrial());
    EXPECT_EQ(floats.LimitFor(0, 1000).m_height, ColumnBalancer::kUnlimited);

    // Otherwise straight on to the limit: W from the positions.
    ColumnBalancer direct(ColumnBalancer::eBalance, 2, 0, 100);
    EXPECT_EQ(direct.OnBodyComplete(done, [] { return std::vector<Int32>{300, 500}; }, no_floats),
              ColumnBalancer::eRetry);
    EXPECT_EQ(direct.GetState(), ColumnBalancer::eLimit);
    EXPECT_EQ(direct.Limit(), 500);  // pieces 300, 200, 300 in two columns
    const ColumnBalancer::ColumnLimit first = direct.LimitFor(0, 1000);
    EXPECT_TRUE(first.m_force_first);
    EXPECT_EQ(first.m_shortening, 500);
    EXPECT_EQ(direct.LimitFor(1, 1000).m_height, ColumnBalancer::kUnlimited);
    EXPECT_FALSE(direct.LimitFor(1, 1000).m_force_first);
}

// Drives the balancer over a fake page until it accepts; fails instead of
// hanging when it never does.
UInt32 RunBalancedPage(ColumnBalancer& balancer, const std::function<Int32(const ColumnBalancer&)>& last_height,
                       Int32 total, const std::vector<Int32>& positions, Int32 width, UInt32 max_calls) {
    for (UInt32 calls = 1; calls <= max_calls; ++calls) {
        ColumnBalancer::Completion done;
        done.m_content_height = balancer.GetState() == ColumnBalancer::eLimit ? last_height(balancer) : total;
        done.m_column_height = 30000;
        done.m_column_width = width;
        done.m_ended_in_first_column = true;
        if (balancer.OnBodyComplete(done, [&] { return positions; }, [] { return false; }) ==
            ColumnBalancer::eAccept)
            return calls;
    }
    ADD_FAILURE() << "the page was placed " << max_calls << " times without an end";
    return max_calls;
}

TEST(ColumnBalancer, ConvergesToTheBalancedHeight) {
    FakeBalancedPage page{{1000, 1500, 1000, 2000, 500}, 2};
    ColumnBalancer balancer(ColumnBalancer::eBalance, 2, 0, 8000);
    const UInt32 passes = RunBalancedPage(
        balancer, [&](const ColumnBalancer& b) { return page.LastColumnHeight(b, 30000); }, page.Total(),
        page.Positions(), 4000, 1000);
    EXPECT_LE(passes, 4u);
    EXPECT_FALSE(balancer.Capped());
    EXPECT_EQ(balancer.Limit(), BalancedColumnHeight(page.Total(), page.Positions(), 2));
    EXPECT_LE(page.LastColumnHeight(balancer, 30000), balancer.Limit());
}

TEST(ColumnBalancer, RetriesAreCappedAndKeepTheShortestPage) {
    // A last column that stays taller than any limit below 10^6: raising
    // the limit by 100 per pass would place the page some 3,000 times.
    std::vector<std::pair<Int32, Int32>> seen;  // limit, last column height
    const auto stubborn = [&](const ColumnBalancer& b) {
        const Int32 h = 1000000 - b.Limit() / 1000 + (b.Limit() / 100 % 7) * 50;
        seen.emplace_back(b.Limit(), h);
        return h;
    };
    ColumnBalancer balancer(ColumnBalancer::eBalance, 2, 0, 0);  // columns of width 0: steps of 100
    RunBalancedPage(balancer, stubborn, 1000000, {300000}, 0, 100000);
    EXPECT_TRUE(balancer.Capped());
    EXPECT_LE(balancer.Passes(), ColumnBalancer::kMaxPasses + 1);
    ASSERT_FALSE(seen.empty());
    const auto best = std::min_element(seen.begin(), seen.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(balancer.Limit(), best->first);
    // The page accepted is the best one placed again.
    EXPECT_EQ(seen.back().first, best->first);
}

}  // namespace
}  // namespace kzr::Layout
