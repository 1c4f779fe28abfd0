// Working-element chains: the back links and their checks, cloning of the
// mutable prefix, keep-alive marks, destruction through the pool and the
// conditional-content skip test.
#include "Layout/Model/MutableElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {
namespace {

// A working element with an own child chain and a marker kind.
class ChainTestWorking : public iMutableElement {
public:
    // The base constructor links the new element after prev. Elements of the fixture pass a null
    // pool, so m_store owns them and DestroySelf does not apply to them.
    ChainTestWorking(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, int tag)
        : iMutableElement(pool, context, prev), m_tag(tag) {}

    iConstElement* FirstChild() override { return m_child; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    // Marks the chain hanging below this element, which is how MarkChainAlive on a parent also
    // reaches its m_child.
    void KeepChildrenAlive() override { MarkChainAlive(m_child); }
    Int32 ConditionalMarkerKind() const override { return m_marker; }

    // Sets only the state bit: no destructor runs and m_store still owns the memory, so tests can
    // go on reading the links of a "released" element.
    void MarkReleased() { SetStateBits(e_mutable_destroyed); }

    int m_tag;
    int m_clone_of = -1;
    iConstElement* m_child = nullptr;
    // Marker kind as the skip tests use it: -1 is plain content, 0 opens a nested region, 1 tests
    // the nesting and 2 closes a region.
    Int32 m_marker = -1;
    std::vector<std::unique_ptr<ChainTestWorking>>* m_store = nullptr;
};

// The copy is recognisable by its numbers: an element with tag 2 gives a copy with tag 102 and
// m_clone_of 2. Child chain and marker are not copied and keep their defaults. m_store must be set
// before the call, since it is dereferenced to take ownership of the copy.
iMutableElement* ChainTestWorking::Clone(PaginationContext& context, iMutableElement* prev) {
    auto copy = std::make_unique<ChainTestWorking>(nullptr, context, prev, m_tag + 100);
    copy->m_clone_of = m_tag;
    copy->m_store = m_store;
    // Taken before the move, which leaves the unique_ptr empty.
    ChainTestWorking* raw = copy.get();
    m_store->push_back(std::move(copy));
    return raw;
}

// An immutable element: its working copy is made on request.
class ChainTestImmutable : public iConstElement {
public:
    const iConstElement* Next() const override { return m_next; }
    // Each call makes a new working element with the same tag; nothing is cached here. The base
    // constructor links it after previous, and the rest of the chain is attached once the store
    // owns it.
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override {
        auto copy = std::make_unique<ChainTestWorking>(nullptr, context, previous, m_tag);
        copy->m_store = m_store;
        ChainTestWorking* raw = copy.get();
        m_store->push_back(std::move(copy));
        // The elements after the copy stay shared.
        raw->SetSibling(m_next);
        return raw;
    }
    void WriteProperties(iTreeSerializer&, UInt32) const override {}

    int m_tag = 0;
    iConstElement* m_next = nullptr;
    std::vector<std::unique_ptr<ChainTestWorking>>* m_store = nullptr;
};

class MutableElementChainTest : public ::testing::Test {
protected:
    // The returned pointer stays valid while m_store grows, because the vector moves the
    // unique_ptrs and not the elements. When the constructor throws, nothing has been added to the
    // store.
    ChainTestWorking* Make(int tag, iConstElement* prev = nullptr) {
        m_store.push_back(std::make_unique<ChainTestWorking>(nullptr, m_context, prev, tag));
        m_store.back()->m_store = &m_store;
        return m_store.back().get();
    }
    ChainTestImmutable* MakeImmutable(int tag, iConstElement* next = nullptr) {
        m_immutables.push_back(std::make_unique<ChainTestImmutable>());
        m_immutables.back()->m_tag = tag;
        m_immutables.back()->m_next = next;
        m_immutables.back()->m_store = &m_store;
        return m_immutables.back().get();
    }
    // Runs f and returns the text of the layout assertion it raised, so a test can tell which
    // check refused the call. Other exception types pass through; a normal return gives "no
    // exception", which matches no condition.
    template <class F>
    static std::string CheckOf(F&& f) {
        try {
            f();
        } catch (const LayoutAssertException& e) {
            return e.GetConditionalExpression();
        }
        return "no exception";
    }

    // Declaration order matters: m_context is initialised from m_core, and members are destroyed
    // in reverse, so the elements below go before the context they were built with.
    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
    std::vector<std::unique_ptr<ChainTestWorking>> m_store;
    std::vector<std::unique_ptr<ChainTestImmutable>> m_immutables;
};

TEST_F(MutableElementChainTest, ConstructionTakesSerialsAndLinksAfterThePredecessor) {
    // Serials are taken from this counter and then it advances: from 7, the two elements get 7 and
    // 8 and leave 9 behind.
    m_core.m_element_counter = 7;
    ChainTestWorking* a = Make(1);
    ChainTestWorking* b = Make(2, a);
    EXPECT_EQ(a->GetSerial(), 7u);
    EXPECT_EQ(b->GetSerial(), 8u);
    EXPECT_EQ(m_core.m_element_counter, 9u);
    EXPECT_EQ(a->NextElement(), b);
    EXPECT_EQ(b->ConstPrev(), a);
    EXPECT_EQ(a->GetTypeId(), TypeId::kMutableElement);
    EXPECT_EQ(a->TryMutable(), a);
    EXPECT_EQ(a->AsMutable(nullptr, m_context), a);
    // An immutable predecessor cannot point at a working element.
    EXPECT_EQ(CheckOf([&] { Make(3, MakeImmutable(9)); }), "(!prev || prev->TryMutable())");
}

TEST_F(MutableElementChainTest, SetSiblingKeepsTheBackLinks) {
    ChainTestWorking* a = Make(1);
    ChainTestWorking* b = Make(2, a);
    ChainTestWorking* x = Make(3);
    // The current next again, with the right back link: nothing changes.
    EXPECT_EQ(a->SetSibling(b), a);
    EXPECT_EQ(b->ConstPrev(), a);
    // b already has a predecessor: refused, after x's next was set.
    EXPECT_EQ(CheckOf([&] { x->SetSibling(b); }), "(!next->m_prev)");
    // The refused call leaves a half-made state on which the next two checks depend: a and x both
    // point to b, while b points back to a.
    EXPECT_EQ(x->NextElement(), b);
    // x's next is b, whose back link is a: the same call is now refused.
    EXPECT_EQ(CheckOf([&] { x->SetSibling(b); }),
              "(!sibling || !sibling->TryMutable() || sibling->TryMutable()->m_prev == this)");
    // Moving x's next away from b checks b's back link first.
    EXPECT_EQ(CheckOf([&] { x->SetSibling(static_cast<iConstElement*>(nullptr)); }), "(next->m_prev == this)");
    // An element that followed itself would turn a walk along the chain into an endless loop.
    EXPECT_EQ(CheckOf([&] { a->SetSibling(a); }), "(sibling != this)");

    // Null clears both links.
    a->SetSibling(static_cast<iConstElement*>(nullptr));
    EXPECT_EQ(a->NextElement(), nullptr);
    EXPECT_EQ(b->ConstPrev(), nullptr);
    // An immutable next gets no back link.
    ChainTestImmutable* tail = MakeImmutable(9);
    a->SetSibling(tail);
    EXPECT_EQ(a->NextElement(), tail);
    // b has no predecessor by now and the next element of a is immutable, so only the released
    // state of a is left to refuse the link.
    a->MarkReleased();
    EXPECT_EQ(CheckOf([&] { a->SetSibling(b); }), "(IsValid())");
}

TEST_F(MutableElementChainTest, BreakBondsDetachAndMutableNext) {
    ChainTestWorking* a = Make(1);
    ChainTestWorking* b = Make(2, a);
    ChainTestWorking* c = Make(3, b);
    // Taking out the middle element does not join its neighbours: a, b and c end up as three
    // separate elements.
    b->BreakBonds();
    EXPECT_EQ(a->NextElement(), nullptr);
    EXPECT_EQ(c->ConstPrev(), nullptr);
    EXPECT_EQ(b->NextElement(), nullptr);
    EXPECT_EQ(b->ConstPrev(), nullptr);

    // Accepted only because BreakBonds cleared the back link of c; with a predecessor still
    // recorded, the call would be refused.
    a->SetSibling(c);
    DetachFromPrev(c);
    EXPECT_EQ(a->NextElement(), nullptr);
    EXPECT_EQ(c->ConstPrev(), nullptr);
    // Null and an immutable element are both accepted: neither has a back link to cut.
    DetachFromPrev(nullptr);
    DetachFromPrev(MakeImmutable(5));

    // The immutable next is made mutable and linked after this element.
    ChainTestImmutable* imm = MakeImmutable(7);
    a->SetSibling(imm);
    iMutableElement* next = a->MutableNext(m_context);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(static_cast<ChainTestWorking*>(next)->m_tag, 7);
    EXPECT_EQ(a->NextElement(), next);
    EXPECT_EQ(next->ConstPrev(), a);
    // The next element is mutable by now, so asking again returns the same one and makes no second
    // copy.
    EXPECT_EQ(a->MutableNext(m_context), next);
    EXPECT_EQ(next->MutableNext(m_context), nullptr);
}

// The chain is 1, 2, 3 (working) followed by 20, 21 (immutable). The clone has three new elements
// that run into the very same element 20, so the test compares that part by pointer.
TEST_F(MutableElementChainTest, CloningCopiesTheMutablePrefixAndSharesTheTail) {
    ChainTestImmutable* tail2 = MakeImmutable(21);
    ChainTestImmutable* tail1 = MakeImmutable(20, tail2);
    ChainTestWorking* a = Make(1);
    ChainTestWorking* b = Make(2, a);
    ChainTestWorking* c = Make(3, b);
    c->SetSibling(tail1);

    iConstElement* copy = CloneList(a, m_context);
    ASSERT_NE(copy, a);
    std::vector<int> tags;
    const iConstElement* e = copy;
    // The loop stops with e on the first immutable element, which the sharing check below needs.
    // The cast holds because the mutable elements here are all ChainTestWorking.
    for (; e && e->IsMutable(); e = e->Next()) tags.push_back(static_cast<const ChainTestWorking*>(e)->m_clone_of);
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(e, tail1);
    // The copied chain is unchanged.
    EXPECT_EQ(a->NextElement(), b);
    EXPECT_EQ(c->NextElement(), tail1);
    EXPECT_EQ(b->ConstPrev(), a);

    // A chain with an immutable head has no mutable prefix, so the head itself comes back.
    EXPECT_EQ(CloneList(tail1, m_context), tail1);
    EXPECT_EQ(CloneList(nullptr, m_context), nullptr);
    // Cloning must start at the head of a chain; b still has a before it.
    EXPECT_EQ(CheckOf([&] { CloneList(b, m_context); }), "(mut_el->ConstPrev() == 0)");
    c->MarkReleased();
    EXPECT_EQ(CheckOf([&] { CloneMutablePart(c, m_context); }), "(IsValid())");
}

// The chain is 1, 2, 3 with 2 released. The walk ends at 2, so 3 stays unmarked although it is
// valid itself, while the child of 1 is reached through KeepChildrenAlive.
TEST_F(MutableElementChainTest, MarkingStopsAtReleasedAndImmutableElements) {
    ChainTestWorking* a = Make(1);
    ChainTestWorking* b = Make(2, a);
    ChainTestWorking* c = Make(3, b);
    ChainTestWorking* child = Make(10);
    a->m_child = child;
    b->MarkReleased();
    MarkChainAlive(a);
    EXPECT_TRUE(a->IsMarkedAlive());
    EXPECT_TRUE(child->IsMarkedAlive());
    EXPECT_FALSE(b->IsMarkedAlive());
    EXPECT_FALSE(c->IsMarkedAlive());
    // Marking a single released element is an error, whereas the chain walk above just stops at
    // one.
    EXPECT_EQ(CheckOf([&] { KeepSingleAlive(b); }), "(head->IsValid())");

    ChainTestWorking* d = Make(4);
    ChainTestWorking* e = Make(5, d);
    // Marks this element without following its sibling.
    KeepSingleAlive(d);
    EXPECT_TRUE(d->IsMarkedAlive());
    EXPECT_FALSE(e->IsMarkedAlive());
    KeepSingleAlive(nullptr);
}

// The order of the two walks matters: the one without a context leaves the chain as it is, while
// the one with a context replaces 30 and 31 by working copies that keep their tags.
TEST_F(MutableElementChainTest, WalkToTheEndOfAChain) {
    ChainTestImmutable* imm2 = MakeImmutable(31);
    ChainTestImmutable* imm1 = MakeImmutable(30, imm2);
    ChainTestWorking* a = Make(1);
    ChainTestWorking* b = Make(2, a);
    b->SetSibling(imm1);
    // Without a context the walk stops before the first immutable element.
    EXPECT_EQ(WalkToChainEnd(a, nullptr), b);
    // With one every element on the way is made mutable.
    iConstElement* end = WalkToChainEnd(a, &m_context);
    ASSERT_TRUE(end && end->IsMutable());
    EXPECT_EQ(static_cast<ChainTestWorking*>(end)->m_tag, 31);
    EXPECT_EQ(WalkToChainEnd(nullptr, &m_context), nullptr);
}

TEST_F(MutableElementChainTest, BaseHandlersRefuse) {
    ChainTestWorking* a = Make(1);
    alignas(16) unsigned char storage[64] = {};
    ResultBox& box = *reinterpret_cast<ResultBox*>(storage);
    try {
        a->HandleOOBContent(m_context, box, box, 0);
        FAIL();
    } catch (const LayoutAssertException& e) {
        // The condition is reported inside its outer parentheses and the message without them, so
        // both are compared. CheckOf returns only the condition, hence the explicit try block.
        EXPECT_EQ(std::string(e.GetConditionalExpression()), "(!\"This element does not handle OOB content\")");
        EXPECT_EQ(std::string(e.GetMessage()), "!\"This element does not handle OOB content\"");
    }
}

// One row of the skip table: the context's state, the children of one plain parent and the
// expected answer of CanSkipInContext.
struct SkipCase {
    const char* name;
    bool skip_all;
    bool skipping;
    Int32 nesting;
    std::vector<Int32> children;  // marker kinds of the element's children (-1: content)
    bool skipped;
};

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test.
class MutableElementSkipTest : public MutableElementChainTest, public ::testing::WithParamInterface<SkipCase> {};

// A parent can be skipped only if nothing below it ends the skipped region. From nesting 0,
// children {0, 2} open and close their own region and may go; a lone {2} ends the outer region and
// must be placed. From nesting 1, the same {2} ends only the inner one.
TEST_P(MutableElementSkipTest, SkipsOnlyWhatHoldsNoRegionEnd) {
    const SkipCase& c = GetParam();
    m_core.m_skip_all = c.skip_all;
    m_core.m_skipping = c.skipping;
    m_core.m_skip_nesting = c.nesting;
    ChainTestWorking* parent = Make(1);
    ChainTestWorking* prev = nullptr;
    for (Int32 kind : c.children) {
        ChainTestWorking* child = Make(2, prev);
        child->m_marker = kind;
        // Only the first child hangs on the parent; the others are reached as its siblings, linked
        // through prev.
        if (!prev) parent->m_child = child;
        prev = child;
    }
    EXPECT_EQ(CanSkipInContext(*parent, m_context), c.skipped) << c.name;
    // Counting through the children is a trial: even for {0, 2} the context still holds its
    // starting value afterwards.
    EXPECT_EQ(m_core.m_skip_nesting, c.nesting) << "children never change the context's counter";
}

// "skip all" gives true even with skipping off. A marker of kind 1 blocks the skip at nesting 0
// but not at nesting 2.
INSTANTIATE_TEST_SUITE_P(Conditions, MutableElementSkipTest,
                         ::testing::Values(SkipCase{"skip all", true, false, 0, {-1}, true},
                                           SkipCase{"not skipping", false, false, 0, {}, false},
                                           SkipCase{"plain content", false, true, 0, {-1, -1}, true},
                                           SkipCase{"closes the region", false, true, 0, {2}, false},
                                           SkipCase{"closes a nested region", false, true, 1, {2}, true},
                                           SkipCase{"opens and closes", false, true, 0, {0, 2}, true},
                                           SkipCase{"tests a zero nesting", false, true, 0, {1}, false},
                                           SkipCase{"tests a nesting", false, true, 2, {1}, true}));

// Unlike markers met among children, a marker passed directly to CanSkipInContext does change the
// context's nesting: the opening one takes it from 0 to 1 and the closing one back to 0.
TEST_F(MutableElementChainTest, MarkersUpdateTheContextOnce) {
    m_core.m_skipping = true;
    ChainTestWorking* open = Make(1);
    open->m_marker = 0;
    EXPECT_TRUE(CanSkipInContext(*open, m_context));
    EXPECT_EQ(m_core.m_skip_nesting, 1);
    EXPECT_EQ(m_core.m_last_marker, open);
    // The same marker again is skipped without counting twice.
    EXPECT_TRUE(CanSkipInContext(*open, m_context));
    EXPECT_EQ(m_core.m_skip_nesting, 1);
    ChainTestWorking* close = Make(2);
    close->m_marker = 2;
    EXPECT_TRUE(CanSkipInContext(*close, m_context));
    EXPECT_EQ(m_core.m_skip_nesting, 0);
    // A new element is needed here, since passing the previous marker again would count as a
    // repeat. At nesting 0 it ends the skipped region itself, so it is not skipped and the counter
    // stays at 0 instead of going negative.
    ChainTestWorking* close_again = Make(3);
    close_again->m_marker = 2;
    EXPECT_FALSE(CanSkipInContext(*close_again, m_context));
    EXPECT_EQ(m_core.m_skip_nesting, 0);
}

// Builds 1000 levels below the root, all plain content that would be skipped in a shallow tree. At
// this depth the answer is false, so the content is placed rather than dropped.
TEST_F(MutableElementChainTest, DeepContentIsPlacedNotSkipped) {
    m_core.m_skipping = true;
    ChainTestWorking* root = Make(0);
    ChainTestWorking* at = root;
    for (int i = 0; i < 1000; ++i) {
        ChainTestWorking* child = Make(i + 1);
        // Linked as a child and not as a sibling, so each step adds a level of depth.
        at->m_child = child;
        at = child;
    }
    EXPECT_FALSE(CanSkipInContext(*root, m_context));
}

// ---- through a real pool ------------------------------------------------------------

class ChainTestPooled : public iMutableElement {
public:
    ChainTestPooled(MutableObjectPool* pool, PaginationContext& context, int* destroyed)
        : iMutableElement(pool, context), m_destroyed(destroyed) {}
    // The count lives outside the element, so it can still be read after the element is gone.
    ~ChainTestPooled() override { ++*m_destroyed; }
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }

    int* m_destroyed;
};

// Builds the element in place in a pool slot and hands it the same pool, which DestroySelf needs
// to give the slot back. The caller must not delete the result.
ChainTestPooled* MakePooled(SpecificObjectPoolManager<ChainTestPooled>& manager, PaginationContext& context,
                            int* destroyed) {
    MutableObjectPool& pool = manager.FindFreePool();
    return new (pool.Allocate()) ChainTestPooled(&pool, context, destroyed);
}

TEST_F(MutableElementChainTest, DestroySelfReleasesOnceAndTheSweepKeepsMarkedElements) {
    SpecificObjectPoolManager<ChainTestPooled> manager;
    int destroyed = 0;
    auto make = [&]() { return MakePooled(manager, m_context, &destroyed); };
    ChainTestPooled* a = make();
    a->DestroySelf();
    EXPECT_EQ(destroyed, 1);
    // Released, it stays a released element: a second call does nothing.
    EXPECT_FALSE(a->IsValid());
    a->DestroySelf();
    EXPECT_EQ(destroyed, 1);
    // A released head is passed over without an assertion, unlike in KeepSingleAlive.
    MarkChainAlive(a);
    // The slot goes back: the next element takes it.
    EXPECT_EQ(static_cast<void*>(make()), static_cast<void*>(a));

    ChainTestPooled* kept = make();
    ChainTestPooled* dropped = make();
    (void)dropped;
    KeepSingleAlive(kept);
    // Only the unmarked elements go (the one reusing a's slot and dropped);
    // the mark is cleared on the one that stays.
    manager.Sweep();
    // One destruction from DestroySelf and two from the sweep.
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(kept->IsValid());
    // With the mark gone, an element has to be marked again before the next sweep to survive it.
    EXPECT_FALSE(kept->IsMarkedAlive());
    kept->DestroySelf();
    EXPECT_EQ(destroyed, 4);

    // This one lives on the stack without a pool, so there is no slot to return and DestroySelf
    // refuses.
    ChainTestPooled none(nullptr, m_context, &destroyed);
    EXPECT_EQ(CheckOf([&] { none.DestroySelf(); }), "(m_pool_of_tears != 0)");
}

TEST_F(MutableElementChainTest, DestroySelfLeavesNoLinkToTheSlotForItsNextUser) {
    SpecificObjectPoolManager<ChainTestPooled> manager;
    int destroyed = 0;
    auto make = [&]() { return MakePooled(manager, m_context, &destroyed); };
    ChainTestPooled* a = make();
    ChainTestPooled* b = make();
    ChainTestPooled* c = make();
    a->SetSibling(b);
    b->SetSibling(c);
    // Destroying the middle of a, b, c clears the links on both sides, as BreakBonds does.
    b->DestroySelf();
    EXPECT_EQ(a->NextElement(), nullptr);
    EXPECT_EQ(c->ConstPrev(), nullptr);

    // The slot's next user has a chain of its own: neither neighbour of the
    // destroyed element reaches into it or cuts it.
    ChainTestPooled* reused = make();
    // The checks below mean something only if the new element really occupies the old address, so
    // the test stops here otherwise.
    ASSERT_EQ(static_cast<void*>(reused), static_cast<void*>(b));
    ChainTestPooled* tail = make();
    reused->SetSibling(tail);
    // If c still pointed back at the old address, this call would cut reused from its tail.
    DetachFromPrev(c);
    EXPECT_EQ(reused->NextElement(), tail);
    EXPECT_EQ(a->NextElement(), nullptr);
    // A back link left in c would make this call fail, as an element that already has a
    // predecessor is refused.
    a->SetSibling(c);
    EXPECT_EQ(c->ConstPrev(), a);
}

}  // namespace
}  // namespace kzr::Layout
