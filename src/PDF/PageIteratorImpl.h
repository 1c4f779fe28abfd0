#pragma once
// kzr::PDF::PageIteratorImpl: the page-tree walk behind PageIterator. It
// keeps the path from the root to the current page as a stack of
// {kids index, node} entries, finds a page by number, and steps forwards
// and backwards in document order.
// kzr::PDF::RepairPageIteratorImpl walks alike but replaces a broken kid
// in the document by a new blank page.
//
// Page n is the page that stepping forwards from the first page reaches:
// subtrees are skipped by the pages the walk finds in them, not by their
// "Count", which may lie; each node is counted once and the count kept in
// the document (SDF::PageTreeMemo) while the document is unchanged. The
// root's "Count" only ends stepping forwards (and gives the page stepping
// back from the end goes to), as does a limit on page numbers that grows
// with the objects of the file (kMinPageNumberLimit, kPagesPerXRefEntry).
//
// Damaged trees: a kid that is a node already on the current path (a loop
// through "Kids") is passed over, and so is a node below kMaxPageTreeDepth,
// in the search and in both stepping directions alike, so every walk ends.
// A node holding no page is never entered, so a step never walks an empty
// node twice. Stepping back from the end into a tree with fewer pages than
// the root's "Count" claims lands on the last page forward stepping
// reaches. A page object listed twice is visited twice, and so is a node.
// An operation that examines more kids than kPageTreeVisitsPerXRefEntry per
// object of the file (nodes listed many times on a loop) fails with "The
// page tree is too complex to walk.".
//
// Failures are kzr::Common::Exception reports from "PDF/PageIteratorImpl".
// Iterators take no locks but the memo's; loading objects takes the
// document's own.
#include <vector>

#include "Common/Types.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Rect.h"
#include "SDF/PageTreeMemo.h"

namespace kzr::PDF {

class PageIteratorImpl : public iPageIteratorImpl {
public:
    struct Entry {
        Int32 m_kids_index;
        // The node whose "Kids" holds the next step of the path.
        SDF::Obj* m_node;
    };

    // On page n below root (1-based), or at the end when the tree has no
    // page n or root is null.
    PageIteratorImpl(SDF::Obj* root, int n);
    // The end iterator below root.
    static PageIteratorImpl* CreateEnd(SDF::Obj* root);
    // No root, no page, number -1: equal to no positioned or end iterator.
    static PageIteratorImpl* Create();
    // No root, no page, number 0.
    static PageIteratorImpl* CreateDetached();

    int GetPageNumber() const override { return m_page_number; }
    unsigned GetKidsIndexStackSize() const override { return static_cast<unsigned>(m_page_pos.size()); }
    int GetKidsIndex(int stack_idx) const override;
    SDF::Obj* RemoveEntry() override;
    void RelinkParents() override;
    Page& Current() override { return m_page; }
    void increment() override;
    void decrement() override;
    void Advance(int n) override;
    bool IsEqual(const iPageIteratorImpl& other) const override;
    iPageIteratorImpl* Clone() const override;

    // The object to use as kid j of node: entry j of kids when it is a
    // usable dictionary, else the document's placeholder page.
    virtual SDF::Obj* GetKid(int j, SDF::Obj* node, SDF::Obj* kids);

    SDF::Obj* GetRoot() const noexcept { return mp_root; }

    // Kids examined by the iterators of the calling thread since it started:
    // lets tests and benchmarks see what a walk costs.
    static UInt64 KidVisits() noexcept;

    // The highest page number the iterators give in the document:
    // max(kMinPageNumberLimit, kPagesPerXRefEntry x its entries), at most
    // INT_MAX.
    static UInt64 PageNumberLimit(const SDF::SDFDoc* doc);
    // The pages that stepping forwards from the first page reaches below
    // root, counted as the search counts them (bounded by the visit limit,
    // loops passed over), at most PageNumberLimit: a root without "Kids" is
    // one page when it is a page.
    static UInt64 CountPages(SDF::Obj* root);

    // Above this many kids a node whose kids are all pages is indexed
    // directly.
    static constexpr UInt32 kFlatTreeKids = 1000;

protected:
    PageIteratorImpl() = default;
    void CopyFrom(const PageIteratorImpl& other);
    // Fills the stack with the path to page n below root and answers the
    // page, or null.
    SDF::Obj* Find(SDF::Obj* root, int n);

    std::vector<Entry> m_page_pos;
    SDF::Obj* mp_root = nullptr;
    Int32 m_page_number = 0;
    Page m_page;

private:
    // What a kid is to the walk: a page, a node to enter, or passed over
    // (loop_to: the path index of the node a loop returns to; cut: passed
    // over for depth).
    struct KidKind {
        enum Kind { kSkip, kPage, kNode } kind;
        Int32 loop_to;
        bool cut;
    };

    // Starts finding or stepping: resets the visit count and has the
    // document's memo checked for changes.
    void BeginOperation();
    // Counts one kid examined; fails past the operation's limit.
    void Visit();
    // The highest page number of the root's document.
    UInt64 PageNumberLimit() const;
    SDF::PageTreeMemo* Memo() const;
    Int32 PathIndex(const SDF::Obj* node) const;
    KidKind Classify(SDF::Obj* kid) const;
    // What a walk keeps of a node it entered: the smallest path index a
    // loop below it went back to (kNoLoop: none; its own index when a
    // descendant came back to it), whether a node below it was cut by
    // depth, whether every kid is a page, and the pages found below it.
    struct Frame {
        Int32 loop_to;
        bool cut;
        bool flat;
        UInt64 pages;
    };

    // Walks from the stack's position (the top entry's index on the next
    // kid to examine) forwards or backwards to the remaining-th page and
    // answers it, the stack on its path; null when the entry at floor runs
    // out (then floor_frame, if given, gets that entry's frame). Entries
    // from base on are walked whole and may be remembered.
    SDF::Obj* Seek(bool forward, UInt64 remaining, std::size_t base, std::size_t floor, Frame* floor_frame);
    // The pages below a node about to be entered from the top of the stack
    // (the root, from an empty stack), and whether all its kids are pages.
    // Leaves the stack as it was.
    SDF::PageTreeMemo::Value Explore(SDF::Obj* node);
    // Page n (from 1) below root, which has a "Kids" array.
    SDF::Obj* FindCounted(SDF::Obj* root, UInt64 n);
    // The last page forward stepping reaches, at most page limit; sets the
    // page number when there is one.
    SDF::Obj* LastPage(SDF::Obj* root, int limit);
    SDF::Obj* NextPage();
    SDF::Obj* PrevPage();

    UInt64 m_visits = 0;
    UInt64 m_visit_limit = 0;
};

class RepairPageIteratorImpl : public PageIteratorImpl {
public:
    RepairPageIteratorImpl(SDF::Obj* root, int n);

    iPageIteratorImpl* Clone() const override;
    // A broken kid is replaced in kids by a new blank 612 x 792 page whose
    // "Parent" is node.
    SDF::Obj* GetKid(int j, SDF::Obj* node, SDF::Obj* kids) override;

private:
    RepairPageIteratorImpl() = default;
};

}  // namespace kzr::PDF
