// Footnote references placed between blocks, as section children: they are
// counted like those in a line, so that a footnote limit stops the body at
// the reference after it.
#include <gtest/gtest.h>

#include <memory>

#include "Layout/Model/Group.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FootnoteArea.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SectionTestBlock.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"

namespace kzr::Layout {
namespace {

// Replays the records of the page's block through a collector of its own, so the result is
// independent of the count kept in the pagination state. A page without valid content yields zero.
size_t CollectedReferences(ResultBox& page) {
    FootnoteReferenceCollector references;
    CollectedRecords records;
    if (page.m_content.IsValid()) page.Block().CollectContent(records);
    // Nested buffers resolve to an empty span here, so a reference inside one would not be
    // counted.
    references.Collect(ElementSpan{records.data(), records.size()}, [](UInt32) { return ElementSpan{}; });
    return references.m_references.size();
}

// Three references, each with a 20 pt mark, straight under the section.
TEST(FootnoteReferences, BetweenBlocksTheyCountAgainstTheLimit) {
    struct Case {
        const char* name;
        bool in_force;
        Int32 limit;
        size_t placed;
        bool reached;
    };
    // The limit is the index of the last reference allowed, counted from zero: 1 lets two of the
    // three through. With 2 all three are placed and nothing is left to hold back, so the limit is
    // not reported as reached.
    const Case cases[] = {
        {"no limit", false, 0, 3, false},
        {"the limit -1 never limits", true, -1, 3, false},
        {"all allowed", true, 2, 3, false},
        {"two allowed", true, 1, 2, true},
        {"only the first allowed", true, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        DocumentSection& source = document.CurrentSection();
        source.AddColumn(true, 0, 0);
        iSectionDescription& description = document.CurrentDescription().DescriptionForEdit(&source);
        description.SetMargins(36, 36, 36, 36);
        // The margins leave 500 - 36 - 36 = 428 of height and the three marks need 60, so the page
        // does not run out of room and just the limit can end it early.
        description.SetPageSize(612, 500);
        for (int i = 0; i < 3; ++i) {
            SimpleReference* reference = source.AddReference(ChildPosition::End(), SimpleReference::kTargetContent);
            ASSERT_NE(reference->GetTargetGroup(), nullptr);
            SimpleImage* mark = reference->GetTargetGroup()->AddChild<SimpleImage>(ChildPosition::End());
            mark->SetWidth(20);
            mark->SetHeight(20);
        }
        NullContentStream handler;
        PaginationSettings settings;
        PaginationContextCore core(&document, &document.CurrentDescription(), &handler, nullptr, settings);
        PaginationContext context(core);
        // Set before the section is placed, because the limit has to be known while the body is
        // being filled. Both fields matter: the first case has a limit of 0 that is not in force,
        // and still places all three.
        core.m_footnote_limit_in_force = c.in_force;
        core.m_footnote_limit = c.limit;
        MutableSection* section = MutableSection::Make(context, nullptr, source);
        ASSERT_NE(section, nullptr);
        ResultBox page;
        page.InitRoot(*core.Promise(), nullptr);
        section->PlaceSectionPage(context, page);

        EXPECT_EQ(CollectedReferences(page), c.placed);
        // The count the negotiation compares with what it collects.
        EXPECT_EQ(core.m_pagination_state.m_footnote_references, Int32(c.placed));
        EXPECT_EQ(core.m_footnote_limit_reached, c.reached);
        // The references held back open the next page.
        EXPECT_EQ(page.m_next == section, c.placed < 3);
    }
}

// A reference whose mark does not fit is not placed at all: it stays the
// next element, is neither counted nor recorded, and leaves nothing drawn.
TEST(FootnoteReferences, AReferenceWhoseMarkDoesNotFitWaitsWhole) {
    struct Case {
        const char* name;
        Int32 mark;
        bool forced;
        bool placed;
    };
    const Case cases[] = {
        {"fits", 1000, false, true},
        {"too tall", 3000, false, false},
        {"too tall, placed anyway where placement is forced", 3000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        DocumentSection& source = document.CurrentSection();
        SectionTestBlock::Store store;
        SimpleReference* reference = source.AddReference(ChildPosition::End(), SimpleReference::kTargetContent);
        reference->GetTargetGroup()->AddChild<SectionTestBlockNode>(ChildPosition::End(), c.mark, &store);
        NullContentStream handler;
        PaginationSettings settings;
        PaginationContextCore core(&document, &document.CurrentDescription(), &handler, nullptr, settings);
        PaginationContext context(core);
        context.m_available = BoxExtent{};
        context.m_available.m_extent[eRightDir] = 10000;
        // A height of 2000 takes the mark of 1000 and refuses the one of 3000.
        context.m_available.m_extent[eDownDir] = 2000;
        // Forcing is cleared in both flag words first, so that a bit set by default cannot let the
        // tall mark through; the forced case then raises it in the second word alone.
        context.m_flags[0] &= ~PaginationContext::eForceFirst;
        context.m_flags[1] &= ~PaginationContext::eForceFirst;
        if (c.forced) context.m_flags[1] |= PaginationContext::eForceFirst;
        iMutableElement* working = reference->AsMutable(nullptr, context);
        ASSERT_NE(working, nullptr);
        ResultBox box;
        box.InitRoot(*core.Promise(), nullptr);
        working->PlaceContent(context, box);

        EXPECT_EQ(box.Has(ResultBox::CouldNotPlace), !c.placed);
        // m_placed names the reference even when it was refused, so the outcome has to be read
        // from CouldNotPlace or m_next.
        EXPECT_EQ(box.m_placed, working);
        EXPECT_EQ(box.m_next == working, !c.placed);
        EXPECT_EQ(core.m_pagination_state.m_footnote_references, c.placed ? 1 : 0);
        EXPECT_EQ(CollectedReferences(box), c.placed ? 1u : 0u);
        // A forced mark reports its full 3000, beyond the 2000 available; a refused one adds no
        // height.
        EXPECT_EQ(box.BlockExtent().m_extent[eDownDir], c.placed ? c.mark : 0);
        box.DiscardContentBlock();
    }
}

}  // namespace
}  // namespace kzr::Layout
