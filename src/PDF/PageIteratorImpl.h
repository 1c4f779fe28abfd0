#pragma once
// kzr::PDF::PageIteratorImpl: the page-tree walk behind PageIterator. It
// keeps the path from the root to the current page as a stack of
// {kids index, node} entries, finds a page by number (skipping subtrees by
// their "Count"), and steps forwards and backwards in document order.
// kzr::PDF::RepairPageIteratorImpl walks alike but replaces a broken kid
// in the document by a new blank page.
//
// Damaged trees: a kid that is a node already on the current path (a loop
// through "Kids") is passed over, and so is a node below kMaxPageTreeDepth,
// in the search and in both stepping directions alike, so every walk ends.
// When the search guided by "Count" finds no page n (a "Count" that
// claims pages a subtree lacks), page n is looked for by walking the pages
// one by one; stepping back from the end into a tree with fewer pages than
// the root's "Count" claims lands on the last page forward stepping
// reaches. A page object listed twice is visited twice.
//
// Failures are kzr::Common::Exception reports from "PDF/PageIteratorImpl".
// Iterators take no locks; loading objects takes the document's own.
#include <vector>

#include "Common/Types.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Rect.h"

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
    // The search guided by "Count".
    SDF::Obj* FindCounted(SDF::Obj* root, int n);
    // Page n counted one by one in stepping order; null when fewer pages.
    SDF::Obj* FindByWalk(SDF::Obj* root, int n);
    // Pages forward stepping reaches, up to limit.
    int CountPagesByWalk(SDF::Obj* root, int limit);
    SDF::Obj* NextPage();
    SDF::Obj* PrevPage();
    // 0 skip, 1 page, 2 node to enter (see the .cpp).
    int ClassifyKid(SDF::Obj* kid) const;
    bool OnPath(const SDF::Obj* node) const;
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
