#pragma once
// kzr::SDF::PageNumberCache: a document's map between page objects and page
// numbers, filled lazily by one walk through the page tree that each lookup
// resumes where the last one stopped. A SkipPagesCacheIdentifier rooted at
// the catalog empties it when the catalog or a node of the page tree
// changes (page contents do not count), or when the trailer names another
// catalog.
//
// The walk visits each object once (a page tree that refers back to itself
// or lists a node twice ends instead of looping) and keeps its own stack, so
// deep trees cost no recursion. A page tree's "Count" sizes the number array
// only up to the number of objects in the document.
//
// One mutex guards the cache for a whole lookup; it is taken before the
// invalidator's. Failures reading the catalog or the tree pass on
// (kzr::Common::Exception) and leave the cache to start anew.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class SkipPagesCacheIdentifier;

// A depth-first walk over the pages of a page tree: a node with "Type"
// "Page" is a page; any other node with a "Kids" array is entered; a node
// with neither is taken as a page. Objects that are not dictionaries are
// passed over.
class PageTreeWalk {
public:
    PageTreeWalk();
    ~PageTreeWalk();

    // Positions the walk at the first page under root.
    void Start(Obj* root);
    // The page at the position (as found in its parent's "Kids", so usually
    // a reference), or null at the end.
    Obj* Current() const noexcept { return m_current; }
    // Its number, counting from 1.
    UInt32 Number() const noexcept { return m_number; }
    void Advance();
    void Reset() noexcept;

private:
    // Walks on from candidate (or the stack when null) to the next page.
    void Seek(Obj* candidate);

    struct Level {
        Obj* kids;
        UInt32 next;
    };
    std::vector<Level> m_stack;
    std::set<const Obj*> m_seen;
    Obj* m_current = nullptr;
    UInt32 m_number = 0;
};

class PageNumberCache {
public:
    explicit PageNumberCache(SDFDocImpl& doc);
    ~PageNumberCache();
    PageNumberCache(const PageNumberCache&) = delete;
    PageNumberCache& operator=(const PageNumberCache&) = delete;

    // With page null and number above 0: finds the page of that number.
    // With a page: finds its number. True when found (the other argument is
    // set); false for a page not in the tree, a number past the last page,
    // or a document without catalog or page tree. A catalog without "Pages"
    // fails ("The dictionary does not contain required key: Pages").
    bool Lookup(Obj*& page, UInt32& number);
    // Drops everything, the identifier too.
    void Clear();

private:
    void ClearLocked();
    bool LookupLocked(Obj*& page, UInt32& number);
    // Enters page as number (from 1) in both directions.
    void Record(Obj* page, UInt32 number);

    SDFDocImpl& m_doc;
    std::mutex m_mutex;
    std::unique_ptr<SkipPagesCacheIdentifier> m_id;
    std::map<const Obj*, UInt32> m_number_of_page;
    FlexVector<Obj*, 0> m_page_of_number;
    PageTreeWalk m_walk;
};

}  // namespace kzr::SDF
