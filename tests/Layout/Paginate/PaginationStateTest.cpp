/*
 * Checks how pagination state is copied, handed back once, and kept per page so that pagination
 * can rewind. The snapshot tests work on bare state objects. The cache tests store sections under
 * page numbers, with the counters read from the shared core at the moment of storing. One test
 * drives a real document through pagination, rewind and an edit, to show that the cache's refusal
 * reaches the caller. Failures are compared as text, so changing a message, a condition or a
 * function name in a check breaks these tests too.
 */
#include "Layout/Paginate/PaginationState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"
#include "PageSetupFixture.h"

namespace kzr::Layout {
namespace {

// A working element without content that makes cloning visible: each clone's tag is its source's
// plus 100, so a section tagged 5 comes back from the cache as 105. The shared store owns the
// elements, and callers hold plain pointers into it.
class StateTestWorking : public iMutableElement {
public:
    StateTestWorking(PaginationContext& context, iConstElement* prev, int tag,
                     std::vector<std::unique_ptr<StateTestWorking>>* store)
        : iMutableElement(nullptr, context, prev), m_tag(tag), m_store(store) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        // The store may own the very element being cloned. Its entries are unique_ptrs, so growing
        // the vector moves the pointers but not the elements, and earlier raw pointers stay valid.
        m_store->push_back(std::make_unique<StateTestWorking>(context, prev, m_tag + 100, m_store));
        return m_store->back().get();
    }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    int m_tag;
    std::vector<std::unique_ptr<StateTestWorking>>* m_store;
};

// An immutable element of a given kind.
class StateTestKind : public iConstElement {
public:
    explicit StateTestKind(ElementTypeId id) : m_id(id) {}
    const iConstElement* Next() const override { return nullptr; }
    ElementTypeId GetTypeId() const override { return m_id; }
    iMutableElement* AsMutable(iMutableElement*, PaginationContext&) override { return nullptr; }
    void WriteProperties(iTreeSerializer&, UInt32) const override {}

private:
    ElementTypeId m_id;
};

// Builds a state that is easy to tell from a fresh one: StateWithLists(3, 7) sets counter 2 to 7
// and adds the lists {7, 0}, {7, 1} and {7, 2}. Init must come first, since it would reset the
// counter.
PaginationState StateWithLists(size_t lists, Int32 base) {
    PaginationState s;
    s.Init();
    s.m_counters[2] = static_cast<UInt32>(base);
    for (size_t i = 0; i < lists; ++i) s.m_int_lists.push_back({base, static_cast<Int32>(i)});
    return s;
}

// Runs f and turns a Common::Exception into "message | condition | function", so a test pins down
// which check fired and not just that something threw. Other exception types pass through.
template <class F>
std::string StateFailure(F&& f) {
    try {
        f();
    } catch (const Common::Exception& e) {
        return std::string(e.GetMessage()) + " | " + e.GetConditionalExpression() + " | " + e.GetFunction();
    }
    return "no exception";
}

TEST(PaginationStateSnapshot, AssignMakesAnIndependentDeepCopy) {
    const PaginationState source = StateWithLists(3, 7);
    // The target starts larger than the source, with five lists against three and six directions
    // against four, so Assign has to shrink as well as overwrite.
    PaginationState target = StateWithLists(5, 1);
    target.m_directions.resize(6);
    target.Assign(source);
    EXPECT_EQ(source, target);
    ASSERT_EQ(3u, target.m_int_lists.size());
    EXPECT_EQ(4u, target.m_directions.size());
    // Equality ignores capacity, so the room reserved in a list that holds just two entries is
    // checked separately.
    EXPECT_GE(target.m_int_lists[0].capacity(), 32u);
    // Growing the target's list would show up in the source if the two shared storage.
    target.m_int_lists[0].push_back(9);
    EXPECT_EQ(2u, source.m_int_lists[0].size());

    const PaginationState copy(source);
    EXPECT_EQ(source, copy);
}

TEST(PaginationStateSnapshot, InitResetsValuesButKeepsLists) {
    PaginationState s = StateWithLists(2, 3);
    // Six non-default entries make Init prove both things: the size returns to four and the
    // contents to defaults.
    s.m_directions.assign(6, DirectionEntry{5, {1, 2, 3, 4}});
    s.m_skip_all = 1;
    s.m_skip_target = 77;
    EXPECT_FALSE(s.NothingPlacedYet());
    s.Init();
    EXPECT_EQ(std::vector<DirectionEntry>(4), s.m_directions);
    EXPECT_EQ(0u, s.m_counters[2]);
    EXPECT_EQ(0, s.m_skip_all);
    EXPECT_EQ(0u, s.m_skip_target);
    // The lists outlive Init, and the state still counts as having nothing placed, so leftover
    // lists don't affect that answer.
    EXPECT_EQ(2u, s.m_int_lists.size());
    EXPECT_TRUE(s.NothingPlacedYet());
}

// Restore gives away the saved chain and state and leaves the point empty. A second call therefore
// doesn't repeat the first: it writes a null chain and a freshly initialised state.
TEST(PaginationStateSnapshot, RestorePointHandsOverOnce) {
    PaginationContextCore core;
    PaginationContext context(core);
    std::vector<std::unique_ptr<StateTestWorking>> store;
    store.push_back(std::make_unique<StateTestWorking>(context, nullptr, 1, &store));
    iConstElement* chain = store.back().get();

    SectionRestorePoint point;
    point.m_chains[1] = chain;
    point.m_state = StateWithLists(1, 42);
    iConstElement* section_chains[3] = {nullptr, nullptr, nullptr};
    point.Restore(section_chains, core);
    EXPECT_EQ(chain, section_chains[1]);
    EXPECT_EQ(42u, core.m_pagination_state.m_counters[2]);
    EXPECT_EQ(nullptr, point.m_chains[1]);

    // 5 differs from both the saved 42 and the reset 0, so the second Restore must overwrite it to
    // pass.
    core.m_pagination_state.m_counters[2] = 5;
    point.Restore(section_chains, core);
    EXPECT_EQ(nullptr, section_chains[1]);
    EXPECT_EQ(0u, core.m_pagination_state.m_counters[2]);
    EXPECT_EQ(4u, core.m_pagination_state.m_directions.size());
}

// Member order matters: the context is built on the core and the cache takes the context's
// address. Destruction runs in reverse, so the cache goes before the elements its records point
// to.
struct PageCacheFixture {
    PaginationContextCore core;
    PaginationContext context{core};
    std::vector<std::unique_ptr<StateTestWorking>> store;
    PaginationStateRecord cache{&context};

    iMutableElement* Section(int tag) {
        store.push_back(std::make_unique<StateTestWorking>(context, nullptr, tag, &store));
        return store.back().get();
    }
};

TEST(PageStateCache, GetRefusesPageZeroPagesBeyondAndEmptyPages) {
    PageCacheFixture f;
    EXPECT_EQ("Page numbers start from 1 | page_num > 0 | PageNumToCacheIndex", StateFailure([&] { f.cache.Get(0); }));
    // Page n sits at index n - 1, so storing only page 2 makes two slots: page 3 is beyond the
    // limit, while page 1 exists but is empty.
    f.cache.StorePage(2, f.Section(1));
    EXPECT_EQ("Requesting the page beyond cache limits | page_ndx < m_records_per_page.size() | Get",
              StateFailure([&] { f.cache.Get(3); }));
    EXPECT_EQ("Requesting empty page from cache | m_records_per_page[page_ndx] | Get",
              StateFailure([&] { f.cache.Get(1); }));
    // A change empties the record but keeps its slot, which is why page 2 now fails as empty and
    // not as beyond the limits.
    StateTestKind paragraph(TypeId::kParagraph);
    f.cache.OnElementChanged(&paragraph);
    EXPECT_EQ("Requesting empty page from cache | m_records_per_page[page_ndx] | Get",
              StateFailure([&] { f.cache.Get(2); }));
}

TEST(PageStateCache, StoreGrowsTruncatesAndReplaces) {
    PageCacheFixture f;
    f.cache.StorePage(1, f.Section(1));
    f.cache.StorePage(2, f.Section(2));
    f.core.m_pagination_state.m_counters[0] = 9;
    PageFloatState floats;
    floats.m_first = 3;
    floats.m_items = {1, 2};
    // Skipping from page 2 to 5 grows the cache to five slots and leaves 3 and 4 empty, so
    // PageCount counts slots, not filled records.
    f.cache.StorePage(5, f.Section(5), &floats);
    EXPECT_EQ(5u, f.cache.PageCount());
    EXPECT_FALSE(f.cache.HasPage(3));
    EXPECT_FALSE(f.cache.HasPage(4));
    const PageStartState& five = f.cache.Get(5);
    EXPECT_EQ(9u, five.m_pagination_state.m_counters[0]);
    EXPECT_EQ(3u, five.m_float_first);
    EXPECT_EQ((std::vector<UInt64>{1, 2}), five.m_float_items);
    EXPECT_EQ(105, static_cast<StateTestWorking*>(five.m_section)->m_tag);  // a clone, not the live section

    // The snapshot is a copy: later placements leave it alone.
    f.core.m_pagination_state.m_counters[0] = 10;
    EXPECT_EQ(9u, f.cache.Get(5).m_pagination_state.m_counters[0]);

    f.cache.StorePage(2, f.Section(20));
    EXPECT_EQ(120, static_cast<StateTestWorking*>(f.cache.Get(2).m_section)->m_tag);

    // A null section marks the end of the content: page 3 and those after it go, leaving two.
    // Storing a real section there later clears the end mark.
    f.cache.StorePage(3, nullptr);
    EXPECT_EQ(2u, f.cache.PageCount());
    EXPECT_TRUE(f.cache.ReachedEnd());
    f.cache.StorePage(3, f.Section(3));
    EXPECT_EQ(3u, f.cache.PageCount());
    EXPECT_FALSE(f.cache.ReachedEnd());
}

TEST(PageStateCache, AnyNodeChangeDropsTheRecords) {
    // Text runs and images sit inside the paragraphs a record copies: their
    // edits make the record as stale as an edit of a paragraph.
    for (ElementTypeId kind : {TypeId::kParagraph, TypeId::kTable, TypeId::kDocumentSection, TypeId::kTextRun,
                               TypeId::kImage, TypeId::kFloatingBox}) {
        // Each kind needs a fresh cache, because the change before it has already emptied the
        // records.
        PageCacheFixture f;
        f.cache.StorePage(1, f.Section(1));
        f.cache.StorePage(2, f.Section(2));
        StateTestKind changed(kind);
        f.cache.OnElementChanged(&changed);
        EXPECT_FALSE(f.cache.HasPage(1)) << std::hex << kind;
        EXPECT_FALSE(f.cache.HasPage(2)) << std::hex << kind;
        EXPECT_EQ(2u, f.cache.PageCount());
    }
    PageCacheFixture f;
    f.cache.StorePage(1, f.Section(1));
    // A null element names no change, so the record stays.
    f.cache.OnElementChanged(nullptr);
    EXPECT_TRUE(f.cache.HasPage(1));
}

// A document edited after its pages were cached: the records the edit made
// stale are gone, and a rewind says so instead of answering page 1 while
// the pagination stays where it stands.
TEST(PageStateCache, ARewindWithEveryRecordDroppedRaises) {
    SimpleFlowDocument document;
    SetUpPage(document, 300, 200, 20);
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontSize(12);
    for (int i = 0; i < 12; ++i)
        document.AddParagraph().InsertTextRun("a paragraph of words long enough to take two lines of the page",
                                              style, ChildPosition::End());
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    NullContentStream out;
    SimplePagination pagination(document, document.CurrentDescription(), &out, nullptr, settings);
    pagination.EnablePageCache();
    for (int page = 0; page < 3; ++page) ASSERT_EQ(1, pagination.PaginateNextPage());
    // A rewind that succeeds before the edit shows that the later failure comes from the dropped
    // records.
    ASSERT_EQ(2u, pagination.RewindToPage(2));
    ASSERT_EQ(1, pagination.PaginateNextPage());
    // Taken before the failing rewind, to show that the refusal comes before the pagination's
    // position is touched.
    const UInt32 counter = pagination.GetPageCounter();

    // The section every record goes on with changed.
    document.NotifyNodeChanged(&document.CurrentSection());
    EXPECT_EQ("Requesting empty page from cache | m_records_per_page[page_ndx] | Get",
              StateFailure([&] { pagination.RewindToPage(2); }));
    EXPECT_EQ(counter, pagination.GetPageCounter());
    pagination.Finish();
}

TEST(PageStateCache, KeepsOnlyCurrentRecordsAlive) {
    PageCacheFixture f;
    f.cache.StorePage(1, f.Section(1));
    // The store still owns the replaced clone, so this pointer can be queried after the second
    // StorePage.
    auto* first = f.cache.Get(1).m_section;
    f.cache.StorePage(1, f.Section(2));
    auto* second = f.cache.Get(1).m_section;
    f.cache.KeepRecordsAlive();
    EXPECT_TRUE(second->IsMarkedAlive());
    EXPECT_FALSE(first->IsMarkedAlive());  // replaced: left to the sweep
}

}  // namespace
}  // namespace kzr::Layout
