#pragma once
// kzr::PDF::Bookmark: a thin handle over one outline item (the catalog's
// "Outlines" tree): walking it (first child, next sibling), reading and
// writing an item's title, action, flags and colour, and linking new items
// with the open counts kept up to date.
//
// Outlines in files loop, share items and nest without end. Before the
// first item is handed out (GetFirstBookmark), the whole tree is checked:
// each item is entered once, at most kMaxOutlineDepth levels deep, and each
// link that would reach an item again (or go deeper) is cut, with the
// warning "Bad bookmarks". The cuts live with the document; HasChildren,
// GetFirstChild and GetNext honour them, so a walk with them after the
// check visits every item once and ends. Counts ("Count") are only read and
// updated, never trusted for a walk.
//
// Failures are kzr::Common::Exception: "Invalid Bookmark" for a null item
// and for linking objects that are not indirect, "Bookmark is linked to the
// bookmark tree" for a new item that has a "Parent".
#include <functional>

#include "Common/Types.h"
#include "Common/UString.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

bool IMPL_KZR_BookmarkHasChildren(SDF::Obj* item);
SDF::Obj* IMPL_KZR_BookmarkGetFirstChild(SDF::Obj* item);
SDF::Obj* IMPL_KZR_BookmarkGetNext(SDF::Obj* item);
// "Title" as PDF text; empty when absent.
UString IMPL_KZR_BookmarkGetTitle(SDF::Obj* item);
// "Count" cut to an integer; 0 when absent.
Int32 IMPL_KZR_BookmarkGetOpenCount(SDF::Obj* item);
// "Dest" when present, else "A", else null.
SDF::Obj* IMPL_KZR_BookmarkGetAction(SDF::Obj* item);
// A dictionary goes under "A" (erasing "Dest"), anything else under "Dest"
// (erasing "A"); the object passes to the item.
void IMPL_KZR_BookmarkSetAction(SDF::Obj* item, SDF::Obj* action);
UInt32 IMPL_KZR_BookmarkGetFlags(SDF::Obj* item);
void IMPL_KZR_BookmarkSetFlags(SDF::Obj* item, UInt32 flags);
// Entries 0 to 2 of "C"; 0, 0, 0 without "C".
void IMPL_KZR_BookmarkGetColor(SDF::Obj* item, double& r, double& g, double& b);
void IMPL_KZR_BookmarkSetColor(SDF::Obj* item, double r, double g, double b);
// Link new_item as the parent's last child, after item, or before item.
void IMPL_KZR_BookmarkAddChild(SDF::Obj* parent, SDF::Obj* new_item);
void IMPL_KZR_BookmarkAddNext(SDF::Obj* item, SDF::Obj* new_item);
void IMPL_KZR_BookmarkAddPrev(SDF::Obj* item, SDF::Obj* new_item);
// Make a new indirect item with the title and link it.
SDF::Obj* IMPL_KZR_BookmarkAddChild(SDF::Obj* parent, const UString& title);
SDF::Obj* IMPL_KZR_BookmarkAddNext(SDF::Obj* item, const UString& title);

// Applies an open-count change to the item and up through its open
// ancestors (at most kMaxOutlineParentChain of them). Counts saturate at
// the ends of the 32-bit range.
void UpdateOutlineCount(SDF::Obj* item, Int32 delta);
// Empties the document's cuts and checks the tree from its first top-level
// item, cutting loops and levels beyond the limit.
void ValidateBookmarkTree(SDF::Obj* first);

// The first top-level outline item after the check, or null. While the
// document is still downloaded, null until the outline tree has arrived
// (asking requests its chunks).
SDF::Obj* GetFirstBookmark(SDF::SDFDoc& doc);

// Visits every item of the document's outline in order (depth counts from
// 0 at the top level) after the check. Each item is visited once even when
// the tree changed since the check; an item that is no dictionary ends its
// chain.
void WalkOutline(SDF::SDFDoc& doc, const std::function<void(SDF::Obj* item, UInt32 depth)>& visit);

class Bookmark {
public:
    Bookmark() noexcept = default;
    explicit Bookmark(SDF::Obj* item) noexcept : mp_obj(item) {}

    SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
    bool IsValid() const noexcept { return mp_obj != nullptr; }
    bool HasChildren() const { return IMPL_KZR_BookmarkHasChildren(mp_obj); }
    Bookmark GetFirstChild() const { return Bookmark(IMPL_KZR_BookmarkGetFirstChild(mp_obj)); }
    Bookmark GetNext() const { return Bookmark(IMPL_KZR_BookmarkGetNext(mp_obj)); }
    UString GetTitle() const { return IMPL_KZR_BookmarkGetTitle(mp_obj); }
    Int32 GetOpenCount() const { return IMPL_KZR_BookmarkGetOpenCount(mp_obj); }
    bool IsOpen() const { return GetOpenCount() > 0; }
    SDF::Obj* GetAction() const { return IMPL_KZR_BookmarkGetAction(mp_obj); }

    static Bookmark GetFirst(SDF::SDFDoc& doc) { return Bookmark(GetFirstBookmark(doc)); }

    SDF::Obj* mp_obj = nullptr;
};

}  // namespace kzr::PDF
