#pragma once
// kzr::PDF::PageIterator: the value through which callers walk the pages
// of a document. It owns one implementation behind iPageIteratorImpl
// (PageIteratorImpl.h); copying clones it. Page numbers count from 1; the
// end position has number 0. Iterators borrow the document's objects and
// must not outlive the document.
#include <memory>

#include "PDF/Page.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class iPageIteratorImpl {
public:
    virtual ~iPageIteratorImpl() = default;

    // 1-based number of the current page; 0 at the end.
    virtual int GetPageNumber() const = 0;
    virtual unsigned GetKidsIndexStackSize() const = 0;
    virtual int GetKidsIndex(int stack_idx) const = 0;
    // Takes the current page out of its parent's "Kids" and moves on.
    virtual SDF::Obj* RemoveEntry() = 0;
    // Puts the right "Parent" on every node of the current path.
    virtual void RelinkParents() = 0;
    virtual Page& Current() = 0;
    virtual void increment() = 0;
    virtual void decrement() = 0;
    virtual void Advance(int n) = 0;
    virtual bool IsEqual(const iPageIteratorImpl& other) const = 0;
    // A new independent implementation of the same class.
    virtual iPageIteratorImpl* Clone() const = 0;
};

class PageIterator {
public:
    PageIterator() = default;
    // Takes ownership.
    explicit PageIterator(iPageIteratorImpl* impl) noexcept : mp_impl(impl) {}
    PageIterator(const PageIterator& other);
    PageIterator(PageIterator&&) noexcept = default;
    PageIterator& operator=(const PageIterator& other);
    PageIterator& operator=(PageIterator&&) noexcept = default;
    ~PageIterator();

    // Steps to the next page, or to the end after the last.
    void Next() { mp_impl->increment(); }
    // Steps to the previous page (from the end: to the last page); fails
    // at the first page.
    void Prev() { mp_impl->decrement(); }
    void Advance(int n) { mp_impl->Advance(n); }
    bool operator==(const PageIterator& other) const { return mp_impl->IsEqual(*other.mp_impl); }
    bool operator!=(const PageIterator& other) const { return !(*this == other); }
    Page& Current() { return mp_impl->Current(); }
    int GetPageNumber() const { return mp_impl->GetPageNumber(); }

    iPageIteratorImpl* GetImpl() const noexcept { return mp_impl.get(); }

private:
    std::unique_ptr<iPageIteratorImpl> mp_impl;
};

}  // namespace kzr::PDF
