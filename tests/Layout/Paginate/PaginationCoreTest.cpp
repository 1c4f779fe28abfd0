#include "Layout/Paginate/PaginationContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/ColumnsAndNotes.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/PageContentPlacement.h"
#include "Layout/Paginate/PageRecordingHandler.h"
#include "Layout/Paginate/SectionTestBlock.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {
namespace {

std::vector<std::string> CoreProviderNames(const PaginationContextCore& core) {
    std::vector<std::string> names;
    for (const auto& p : core.m_font_providers) names.push_back(p->GetName().ToString());
    return names;
}

TEST(PaginationCoreConstruction, OwnFontLibraryOnlyWhenNoneIsLent) {
    SimpleFlowDocument document;
    PaginationSettings settings;
    {
        PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, settings);
        EXPECT_NE(nullptr, core.FontLibrary());
        EXPECT_NE(nullptr, core.m_pools);
        EXPECT_NE(nullptr, core.Promise());
        EXPECT_DOUBLE_EQ(612, core.CurrentSectionDescription().GetPageWidth());
    }
    FT::FreeTypeLibrary lent(UString(), nullptr);
    settings.m_font_library = &lent;
    {
        PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, settings);
        EXPECT_EQ(&lent, core.FontLibrary());
    }
    // The lent library outlives the core.
    EXPECT_NE(nullptr, lent.GetHandle());
}

TEST(PaginationCoreConstruction, ProvidersFromTheSettingsInOrder) {
    SimpleFlowDocument document;
    PaginationSettings settings;
    PaginationContextCore bare(&document, &document.CurrentDescription(), nullptr, nullptr, settings);
    EXPECT_EQ((std::vector<std::string>{"CachedFontProvider", "EmbeddedFontProvider"}), CoreProviderNames(bare));

    // A damaged pack fails the construction; what was built is released
    // (the sanitizer sees no leak).
    static const unsigned char kNotAPack[16] = {0};
    settings.m_box_data = kNotAPack;
    settings.m_box_size = sizeof kNotAPack;
    EXPECT_THROW(PaginationContextCore(&document, &document.CurrentDescription(), nullptr, nullptr, settings),
                 Common::Exception);
}

struct SectionFixture {
    SectionFixture() : core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{}) {}
    SimpleFlowDocument document;
    PaginationContextCore core;
};

TEST(PaginationCoreSections, BeginSectionTakesTheSectionsDescriptionIndexAndLastFlag) {
    SectionFixture f;
    DocumentSection& first = f.document.CurrentSection();
    DocumentSection& second = f.document.AddSection();
    f.document.CurrentDescription().DescriptionForEdit(&second).SetPageSize(300, 400);

    f.core.BeginSection(&first);
    EXPECT_EQ(&first, f.core.m_current_section);
    EXPECT_EQ(0, f.core.m_pagination_state.m_section_index);
    EXPECT_FALSE(f.core.m_last_section);
    EXPECT_DOUBLE_EQ(612, f.core.CurrentSectionDescription().GetPageWidth());
    EXPECT_DOUBLE_EQ(72, f.core.CurrentSectionDescription().GetLeftMargin());

    f.core.m_pagination_state.m_section_page_value = 9;
    f.core.BeginSection(&second);
    EXPECT_EQ(1, f.core.m_pagination_state.m_section_index);
    EXPECT_TRUE(f.core.m_last_section);
    EXPECT_DOUBLE_EQ(300, f.core.CurrentSectionDescription().GetPageWidth());
    // The first section's page value went into the table.
    EXPECT_EQ(9u, f.core.SectionPage(0));
    EXPECT_EQ(0u, f.core.m_pagination_state.m_section_page_value);

    // The trailing section does not count as a next section.
    f.document.AuxiliarySection();
    f.core.BeginSection(&second);
    EXPECT_TRUE(f.core.m_last_section);
    f.core.BeginSection(&first);
    EXPECT_FALSE(f.core.m_last_section);
}

TEST(PaginationCoreSections, FootnoteCounterRestartsByMode) {
    struct Case {
        Int32 mode;
        UInt32 page_counter;
        Int32 expected;
    };
    // Mode 3 restarts at every section; another mode only before any page.
    for (const Case& c : {Case{3, 0, 4}, Case{3, 6, 4}, Case{1, 0, 4}, Case{1, 6, 77}}) {
        SectionFixture f;
        iFootnoteEndnoteProperties& notes = f.document.CurrentSection().GetOrCreateFootnoteProperties();
        notes.SetRestartMode(c.mode);
        notes.SetNumberingStart(5);
        f.core.m_page_counter = c.page_counter;
        f.core.m_pagination_state.m_footnote_counter = 77;
        f.core.BeginSection(&f.document.CurrentSection());
        EXPECT_EQ(c.expected, f.core.m_pagination_state.m_footnote_counter) << c.mode << " " << c.page_counter;
    }
}

TEST(PaginationCoreSections, OnlySectionsBegin) {
    SectionFixture f;
    std::string failure;
    try {
        f.core.BeginSection(&f.document.RootNode());
    } catch (const LayoutAssertException& e) {
        failure = e.GetMessage();
    }
    EXPECT_EQ("node != nullptr", failure);
    EXPECT_EQ(nullptr, f.core.m_current_section);
}

TEST(PaginationCoreSections, DefaultBeginDescription) {
    const SimpleSectionDescription d = DefaultBeginSectionDescription();
    EXPECT_DOUBLE_EQ(612, d.GetPageWidth());
    EXPECT_DOUBLE_EQ(792, d.GetPageHeight());
    EXPECT_DOUBLE_EQ(0, d.GetLeftMargin());
    EXPECT_DOUBLE_EQ(0, d.GetHeaderMargin());
    EXPECT_EQ(static_cast<Int32>(0x80000000u), d.GetFirstPageNumber());
    EXPECT_EQ(-1, d.GetChapterStyle());
}

TEST(PaginationCoreFloats, TrackingFollowsTheDocumentsFloatsOnChange) {
    SectionFixture f;
    FloatManager& floats = f.core.Floats();
    const IntVec2 page{24480, 31680};
    floats.StartPage(&page);
    SimpleParagraph& paragraph = f.document.AddParagraph();
    (void)paragraph;
    f.document.NotifyChanged();
    f.core.UpdateFloatTracking(f.document.RootNode().FirstChild());
    EXPECT_FALSE(floats.IsTracking());

    // Nested in a group of the section.
    SimpleGroup* group = f.document.CurrentSection().AddChild<SimpleGroup>(ChildPosition::End());
    ASSERT_NE(nullptr, group->AddFloatingBox(ChildPosition::End()));
    f.document.NotifyChanged();
    f.core.UpdateFloatTracking(f.document.RootNode().FirstChild());
    EXPECT_TRUE(floats.IsTracking());
    EXPECT_NE(0u, floats.Flags() & FloatManager::eRelayout);
    EXPECT_EQ((IntVec2{2448, 3168}), floats.RasterSize());
    // Tracking already on: no new request to lay the page out again.
    floats.ClearFlags(FloatManager::eRelayout);
    f.document.NotifyChanged();
    f.core.UpdateFloatTracking(f.document.RootNode().FirstChild());
    EXPECT_EQ(0u, floats.Flags() & FloatManager::eRelayout);
    // Unchanged revision: nothing is searched, even with no content.
    f.core.UpdateFloatTracking(nullptr);
    EXPECT_TRUE(floats.IsTracking());
    f.document.NotifyChanged();
    f.core.UpdateFloatTracking(nullptr);
    EXPECT_FALSE(floats.IsTracking());
}

// Floats outside the body switch tracking on as well: a header's float
// must keep the body's text away whatever the layout mode.
TEST(PaginationCoreFloats, AFloatInAHeaderOrFooterAloneSwitchesTrackingOn) {
    for (Int32 kind : {eHeaderSection, eFooterSection}) {
        SectionFixture f;
        FloatManager& floats = f.core.Floats();
        f.document.AddParagraph();
        DocumentSection* frame = f.document.CurrentSection().CreateHeaderFooter(kind, eOddPages);
        ASSERT_NE(nullptr, frame);
        f.document.NotifyChanged();
        f.core.UpdateFloatTracking(f.document.RootNode().FirstChild());
        EXPECT_FALSE(floats.IsTracking()) << kind;
        SimpleGroup* group = frame->AddChild<SimpleGroup>(ChildPosition::End());
        ASSERT_NE(nullptr, group->AddFloatingBox(ChildPosition::End()));
        f.document.NotifyChanged();
        f.core.UpdateFloatTracking(f.document.RootNode().FirstChild());
        EXPECT_TRUE(floats.IsTracking()) << kind;
    }
}

// A collection in the middle of a page frees what nothing reaches, and keeps
// the document root, the roots kept across the page and the kept elements.
TEST(PaginationCoreCollection, MidPageCollectionKeepsTheRootsOfThePage) {
    SectionFixture f;
    PaginationContext context(f.core);
    std::vector<iMutableElement*> made;
    for (int i = 0; i < 240; ++i) {  // enough full blocks to pass the threshold
        made.push_back(f.document.CurrentSection().AsMutable(nullptr, context));
        ASSERT_NE(nullptr, made.back());
    }
    ObjectPoolManager& sections = f.core.m_pools->Manager<MutableSection>();
    f.core.m_doc_root = made[0];
    f.core.m_roots = {made[1], nullptr};
    f.core.m_kept_elements = {made[2]};
    const UInt64 before = sections.LiveCount();
    EXPECT_GT(f.core.CollectGarbageMidPage(), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(made[i]->IsValid()) << i;
    EXPECT_LT(sections.LiveCount(), before);
    EXPECT_GE(sections.LiveCount(), 3u);
    // Below the threshold nothing runs.
    EXPECT_EQ(0u, f.core.CollectGarbageMidPage());
    f.core.m_roots.clear();
    f.core.m_kept_elements.clear();
}

// Sections of fixed-height blocks placed by the sections' page placement;
// with `m_collect`, once the body of a page is placed and before the page
// ends, the pools are filled with copies nothing reaches and collected.
class MidPageCollectingPlacement : public iPageContentPlacement {
public:
    void PlacePageContent(SimplePagination& pagination, const iSectionDescription& section) override {
        m_placement.PlacePageContent(pagination, section);
        if (!m_collect) return;
        PaginationContextCore& core = pagination.Core();
        m_roots.push_back(core.m_doc_root != nullptr ? UInt32(core.m_doc_root->GetTypeId()) : 0);
        for (int i = 0; i < 240; ++i)  // enough full blocks to pass the threshold
            m_source->AsMutable(nullptr, pagination.GetPaginationContext());
        m_freed += core.CollectGarbageMidPage();
    }
    iMutableElement* MakeBodySection(PaginationContext& context, DocumentSection& section) override {
        MutableSection* made = MutableSection::Make(context, nullptr, section);
        made->CreateBodyGroup(context, SectionTestBlock::Chain(context, m_heights, m_store));
        return made;
    }
    PageContentPlacement m_placement;
    std::vector<Int32> m_heights = std::vector<Int32>(7, 8000);  // two to a page: 4 pages
    SectionTestBlock::Store m_store;
    bool m_collect = false;
    DocumentSection* m_source = nullptr;
    // The kind of the page's root at each collection (0: none).
    std::vector<UInt32> m_roots;
    UInt64 m_freed = 0;
};

std::vector<std::vector<UInt64>> PaginateCollecting(MidPageCollectingPlacement& placement) {
    SimpleFlowDocument document;
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetMargins(0, 0, 0, 0);
    d.SetPageSize(612, 500);  // 20000 units
    placement.m_source = &document.CurrentSection();
    PageRecordingHandler recorder;
    SimplePagination pagination(document, document.CurrentDescription(), &recorder, nullptr, PaginationSettings{});
    pagination.SetPagePlacement(&placement);
    while (pagination.PaginateNextPage() != 0) {
        // None between pages: what a page's body was may have been swept.
        if (pagination.Body() != nullptr) EXPECT_EQ(nullptr, pagination.Core().m_doc_root);
    }
    pagination.Finish();
    return recorder.Pages();
}

// The page's body section is the root a collection in the middle of a page
// keeps: the pages come out as without the collection.
TEST(PaginationCoreCollection, MidPageCollectionDuringPaginationKeepsThePagesBody) {
    MidPageCollectingPlacement plain;
    const std::vector<std::vector<UInt64>> expected = PaginateCollecting(plain);
    ASSERT_EQ(4u, expected.size());

    MidPageCollectingPlacement collecting;
    collecting.m_collect = true;
    EXPECT_EQ(expected, PaginateCollecting(collecting));
    EXPECT_GT(collecting.m_freed, 0u);
    EXPECT_EQ(std::vector<UInt32>(4, UInt32(TypeId::kMutableSection)), collecting.m_roots);
}

// One snapshot undoes attempt after attempt: each restore puts fresh copies
// of the captured roots in place, and the copies outlive the page's sweep
// while the snapshot lives.
TEST(PaginationCoreSnapshot, RootCopiesSurviveSweepsAndRepeatedRestores) {
    SectionFixture f;
    PaginationContext context(f.core);
    iMutableElement* root = f.document.CurrentSection().AsMutable(nullptr, context);
    ASSERT_NE(nullptr, root);
    f.core.m_roots = {root, nullptr};
    {
        PlacementSnapshot snapshot;
        snapshot.Capture(context);
        ASSERT_EQ(2u, snapshot.m_root_copies.size());
        ASSERT_NE(nullptr, snapshot.m_root_copies[0]);
        EXPECT_NE(root, snapshot.m_root_copies[0]);
        EXPECT_EQ(nullptr, snapshot.m_root_copies[1]);
        iMutableElement* captured = snapshot.m_root_copies[0];

        f.core.EndOfPageCollect();  // the captured copy is reachable only from the snapshot
        EXPECT_TRUE(captured->IsValid());
        EXPECT_EQ(UInt32(TypeId::kMutableSection), UInt32(captured->GetTypeId()));

        // The attempt's root goes with each restore: the sections in the pool
        // stay the captured copy and the one root.
        ObjectPoolManager& sections = f.core.m_pools->Manager<MutableSection>();
        for (int attempt = 0; attempt < 3; ++attempt) {
            snapshot.Restore(context);
            ASSERT_EQ(2u, f.core.m_roots.size());
            EXPECT_EQ(2u, sections.LiveCount()) << attempt;
            EXPECT_NE(captured, f.core.m_roots[0]) << attempt;
            EXPECT_TRUE(f.core.m_roots[0]->IsValid()) << attempt;
            EXPECT_EQ(&f.document.CurrentSection(), WorkingSectionNode(f.core.m_roots[0])) << attempt;
            EXPECT_TRUE(captured->IsValid()) << attempt;
            EXPECT_EQ(nullptr, f.core.m_roots[1]);
        }
        EXPECT_EQ(1u, f.core.m_snapshots.size());
    }
    EXPECT_TRUE(f.core.m_snapshots.empty());
}

// The cache repairs what it can read of its working sections and drops the
// rest.
TEST(PageStateCacheRepair, RecordsOfWorkingSections) {
    struct Case {
        const char* name;
        int changed;  // 0 own section, 1 other section, 2 paragraph, 3 text run, 4 footnote paragraph
        bool body;    // the working section has its body group
        bool kept;
    };
    for (const Case& c : {Case{"own section", 0, true, false}, Case{"other section", 1, true, true},
                          Case{"paragraph of an unplaced body", 2, true, true},
                          Case{"paragraph, no body to read", 2, false, false}, Case{"text run", 3, true, false},
                          Case{"paragraph the carried footnotes copy", 4, true, false}}) {
        SectionFixture f;
        PaginationContext context(f.core);
        DocumentSection& own = f.document.CurrentSection();
        SimpleParagraph& paragraph = f.document.AddParagraph();
        DocumentSection& other = f.document.AddSection();
        PaginationStateRecord cache(&context);
        iMutableElement* working = own.AsMutable(nullptr, context);
        ASSERT_TRUE(working != nullptr && working->IsKind(TypeId::kMutableSection));
        if (c.body) static_cast<MutableSection*>(working)->CreateBodyGroup(context, &paragraph);
        ASSERT_EQ(c.body, WorkingSectionBody(working) != nullptr);
        // Page 2 starts with a footnote carried over: a copy of `note`.
        SimpleParagraph& note = f.document.AddParagraph();
        iMutableElement* carried = note.AsMutable(nullptr, context);
        ASSERT_TRUE(carried != nullptr && carried->IsKind(TypeId::kMutableParagraph));
        cache.StorePage(1, working, nullptr, carried);
        cache.StorePage(2, working, nullptr, carried);
        struct RunKind : iConstElement {
            const iConstElement* Next() const override { return nullptr; }
            ElementTypeId GetTypeId() const override { return TypeId::kTextRun; }
            iMutableElement* AsMutable(iMutableElement*, PaginationContext&) override { return nullptr; }
            void WriteProperties(iTreeSerializer&, UInt32) const override {}
        } run;
        iConstElement* changed[] = {&own, &other, &paragraph, &run, &note};
        cache.OnElementChanged(changed[c.changed]);
        EXPECT_EQ(c.kept, cache.HasPage(1)) << c.name;
        EXPECT_EQ(c.kept, cache.HasPage(2)) << c.name;
        if (c.kept) {
            EXPECT_EQ(&own, WorkingSectionNode(cache.Get(1).m_section)) << c.name;
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
