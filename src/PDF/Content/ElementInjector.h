#pragma once
// kzr::PDF::IElementInjector: how a caller that keeps a model of a page of
// its own writes its changes back without rewriting what it did not change.
// RewritePageContent copies the page's content element by element; the
// injector says which elements are dropped (IsReplaced) and builds, at each
// element index, what goes after it (Inject), one element per call.
//
// Indices are the reader's operator indices of the page level (those the
// caller saw when it read the page with ElementReader, forms not entered),
// asked in ascending order within a pass. Elements that share an index (the
// runs of one TJ, the new line and run of ') are dropped or kept together,
// and the injection for an index comes after the last of them. After the
// last element the pass closes what the copied content left open and asks
// once more, with kInjectAfterLast, for content that has no place in the
// old.
//
// Whatever the injector builds, the pass keeps the stream well formed: q
// and Q stay balanced (a Q with nothing open is dropped, open levels are
// closed at the end), text objects never nest and are closed at the end,
// and a path, image, form or shading built while a text object is open
// goes between ET and BT. Each injected path, image, form or shading is
// written between q and Q of its own, and the builder's state returns to
// what it was before it, so that a transform the injector concatenated for
// it never reaches the elements after it. A clipping path is the exception:
// its clip must hold for what follows, so it is written in place, and an
// injector gives its points in the stream's current space.
#include <cstdint>

#include "Common/Types.h"

namespace kzr::PDF {

class ElementBuilder;
class Page;

class IElementInjector {
public:
    // True when the element with this index is not copied.
    virtual bool IsReplaced(Int32 index) = 0;
    // Builds one element for the index into the builder and answers true;
    // false when there is nothing (more) for it.
    virtual bool Inject(Int32 index, ElementBuilder& builder) = 0;
    // A new pass begins.
    virtual void Reset() = 0;

protected:
    ~IElementInjector() = default;
};

// The index of the last Inject calls of a pass, after every element.
constexpr Int32 kInjectAfterLast = INT32_MAX;

// What a pass did, for the caller's report.
struct RewriteCounts {
    Int64 copied = 0;
    Int64 dropped = 0;
    Int64 injected = 0;
};

// Replaces the page's content with the rewritten stream (compressed); the
// page's resources stay and gain what the injected elements use. Failures
// are those of the content reader, the writer and the object layer.
RewriteCounts RewritePageContent(const Page& page, IElementInjector& injector);

}  // namespace kzr::PDF
