/*
 * Reads, links and walks outline items held as dictionaries. GetFirstBookmark finds the first
 * top-level item and has ValidateBookmarkTree fill two sets of cuts in the document; the child and
 * sibling getters look items up there by ObjIdentity, so a walk with them relies on the check
 * having run first. The linking functions share one course: check both items, work out the count
 * change, rewire the links, then let UpdateOutlineCount carry the change up the Parent links.
 */
#include "PDF/Bookmark.h"

#include <algorithm>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFDoc.h"
#include "SDF/Array.h"
#include "SDF/BuiltinNames.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

using SDF::BuiltinName;
using SDF::Name;
using SDF::Obj;

namespace {

void CheckItem(Obj* item, const char* function) {
    if (!item) Common::ReportText(KZR_SITE("mp_obj", function), "Invalid Bookmark");
}

// The document's cuts, or null for an item of no document.
SDF::DocOutlineCuts* CutsOf(const Obj* item) {
    SDF::SDFDoc* doc = item->GetDoc();
    return doc && doc->GetImpl() ? &doc->GetImpl()->m_outline_cuts : nullptr;
}

// A child cut hides the whole chain below the item, a next cut the rest of the chain after it. The
// stored First and Next entries stay as they are.
bool IsChildCut(const Obj* item) {
    const SDF::DocOutlineCuts* cuts = CutsOf(item);
    return cuts && cuts->m_bookmark_child_cuts.count(ObjIdentity(item)) != 0;
}

bool IsNextCut(const Obj* item) {
    const SDF::DocOutlineCuts* cuts = CutsOf(item);
    return cuts && cuts->m_bookmark_next_cuts.count(ObjIdentity(item)) != 0;
}

// An item that ends its chain: null, free, or no dictionary (also one
// whose object cannot be read).
bool EndsChain(Obj* item) {
    if (!item) return true;
    try {
        return (item->IsIndirect() && item->IsFree()) || !item->IsDict();
    } catch (const Common::Exception& e) {
        // A resource failure says nothing about the file, so it goes on to the caller; taken for
        // the end of a chain, it would silently shorten the outline.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(KZR_SITE("false", "WasSeenBefore"), "%s", e.GetMessage());
        return true;
    }
}

void CheckLinkable(Obj* item, Obj* new_item) {
    // A new item must be indirect too: linking stores it under two keys,
    // which a direct object cannot be, and the second store would fail
    // after the first had changed the tree.
    if (!new_item || !item || !item->IsIndirect() || !new_item->IsIndirect()) {
        Common::ReportText(KZR_SITE("new_node && mp_obj && mp_obj->IsIndirect()", "IMPL_KZR_BookmarkAdd"),
                           "Invalid Bookmark");
    }
    // A Parent entry marks an item as already placed. Both checks come before the first write, so
    // a refused item leaves the tree as it was.
    if (new_item->Find(Name(BuiltinName::kParent)) != new_item->DictEnd()) {
        Common::ReportText(KZR_SITE("itr == new_node->DictEnd()", "IMPL_KZR_BookmarkAdd"),
                           "Bookmark is linked to the bookmark tree");
    }
}

// What linking the new item adds to its parent's open count: the item and,
// when it is open, its visible descendants.
Int32 LinkDelta(Obj* new_item) {
    // A closed item has a negative count and its hidden descendants add nothing: count 3 gives 4,
    // count -2 gives 1. The sum is made in 64 bits because INT32_MAX plus 1 would overflow Int32.
    const Int64 delta = 1 + Int64(std::max<Int32>(IMPL_KZR_BookmarkGetOpenCount(new_item), 0));
    return Int32(std::min<Int64>(delta, INT32_MAX));
}

Int32 Saturated(Int64 value) { return Int32(std::max<Int64>(INT32_MIN, std::min<Int64>(INT32_MAX, value))); }

void ReportLoop(SDF::SDFDocImpl* impl) {
    Common::Warn(KZR_SITE("false", "WasSeenBefore"), "Bad bookmarks");
    if (!impl || !SDF::IsRecordingMode(impl->m_conformance.m_conformance_mode)) return;
    impl->m_conformance.m_conformance_log.AddIssue(SDF::kIssueDamagedFile);
    if (impl->m_conformance.m_conformance_log.IsFixing()) impl->GetRoot()->Erase(Name(BuiltinName::kOutlines));
}

// The loop check of one sibling chain and, recursively, of the chains below.
void WasSeenBefore(Obj* first, Obj* parent, SDF::SDFDocImpl* impl, std::set<const Obj*>& seen, UInt32 depth) {
    SDF::DocOutlineCuts* cuts = impl ? &impl->m_outline_cuts : nullptr;
    Obj* before = nullptr;
    for (Obj* current = first; !EndsChain(current); current = IMPL_KZR_BookmarkGetNext(current)) {
        // The set is shared by the whole recursion, so an item met again under another parent is a
        // repeat too. In the chain A, B, A the second A fails the insert and B, held in before,
        // gets the next cut.
        if (!seen.insert(ObjIdentity(current)).second) {
            ReportLoop(impl);
            if (cuts) {
                // With nothing before it, the repeat was reached through the parent's First link,
                // so that one is cut. This can't happen at the top level, where the set is still
                // empty when the first item goes in.
                if (before) {
                    cuts->m_bookmark_next_cuts.insert(ObjIdentity(before));
                } else {
                    cuts->m_bookmark_child_cuts.insert(ObjIdentity(parent));
                }
            }
            return;
        }
        if (IMPL_KZR_BookmarkHasChildren(current)) {
            // Children of current lie at depth + 1, so the deepest level entered is
            // kMaxOutlineDepth - 1. This also bounds the recursion.
            if (depth + 1 >= kMaxOutlineDepth) {
                // Deeper levels are cut as a loop is.
                Common::Warn(KZR_SITE("false", "WasSeenBefore"), "Bad bookmarks");
                if (cuts) cuts->m_bookmark_child_cuts.insert(ObjIdentity(current));
            } else {
                WasSeenBefore(IMPL_KZR_BookmarkGetFirstChild(current), current, impl, seen, depth + 1);
            }
        }
        before = current;
    }
}

void LinkUnder(Obj* parent, Obj* new_item, BuiltinName key) { new_item->Put(Name(key), parent); }

}  // namespace

bool IMPL_KZR_BookmarkHasChildren(Obj* item) {
    CheckItem(item, "IMPL_KZR_BookmarkHasChildren");
    if (IsChildCut(item)) return false;
    // Only the presence of First is tested; whether it is a usable item is left to the loop over
    // the children.
    return item->FindObj(Name(BuiltinName::kFirst)) != nullptr;
}

Obj* IMPL_KZR_BookmarkGetFirstChild(Obj* item) {
    CheckItem(item, "IMPL_KZR_BookmarkGetFirstChild");
    if (IsChildCut(item)) return nullptr;
    return item->FindObj(Name(BuiltinName::kFirst));
}

Obj* IMPL_KZR_BookmarkGetNext(Obj* item) {
    CheckItem(item, "IMPL_KZR_BookmarkGetNext");
    if (IsNextCut(item)) return nullptr;
    return item->FindObj(Name(BuiltinName::kNext));
}

UString IMPL_KZR_BookmarkGetTitle(Obj* item) {
    // A null handle would be dereferenced below.
    CheckItem(item, "IMPL_KZR_BookmarkGetTitle");
    UString title;
    if (Obj* text = item->FindObj(Name(BuiltinName::kTitle))) text->GetAsPDFText(title);
    return title;
}

Int32 IMPL_KZR_BookmarkGetOpenCount(Obj* item) {
    CheckItem(item, "IMPL_KZR_BookmarkGetOpenCount");
    Obj* count = item->FindObj(Name(BuiltinName::kCount));
    return count ? TruncToInt32(count->GetNumber()) : 0;
}

Obj* IMPL_KZR_BookmarkGetAction(Obj* item) {
    CheckItem(item, "IMPL_KZR_BookmarkGetAction");
    if (Obj* dest = item->FindObj(Name(BuiltinName::kDest))) return dest;
    return item->FindObj(Name(BuiltinName::kA));
}

void IMPL_KZR_BookmarkSetAction(Obj* item, Obj* action) {
    CheckItem(item, "IMPL_KZR_BookmarkSetAction");
    if (action->IsDict()) {
        // The other key has to go because GetAction looks at Dest first: a Dest left behind would
        // hide the new A entry.
        item->Erase(Name(BuiltinName::kDest));
        item->Put(Name(BuiltinName::kA), action);
    } else {
        item->Erase(Name(BuiltinName::kA));
        item->Put(Name(BuiltinName::kDest), action);
    }
}

UInt32 IMPL_KZR_BookmarkGetFlags(Obj* item) {
    CheckItem(item, "IMPL_KZR_BookmarkGetFlags");
    Obj* flags = item->FindObj(Name(BuiltinName::kF));
    return flags ? UInt32(TruncToInt32(flags->GetNumber())) : 0;
}

void IMPL_KZR_BookmarkSetFlags(Obj* item, UInt32 flags) {
    CheckItem(item, "IMPL_KZR_BookmarkSetFlags");
    // Stored as a signed number, which GetFlags turns back: 0x80000000 is written as -2147483648
    // and read as 0x80000000 again.
    SDF::PutNumber(*item, BuiltinName::kF, double(Int32(flags)));
}

void IMPL_KZR_BookmarkGetColor(Obj* item, double& r, double& g, double& b) {
    CheckItem(item, "IMPL_KZR_BookmarkGetColor");
    r = g = b = 0;
    Obj* color = item->FindObj(Name(BuiltinName::kC));
    if (!color) return;
    r = color->GetAt(0)->GetNumber();
    g = color->GetAt(1)->GetNumber();
    b = color->GetAt(2)->GetNumber();
}

void IMPL_KZR_BookmarkSetColor(Obj* item, double r, double g, double b) {
    CheckItem(item, "IMPL_KZR_BookmarkSetColor");
    SDF::Array* color = SDF::PutArray(*item, BuiltinName::kC);
    for (double value : {r, g, b}) SDF::PushBackNumber(*color, value);
}

void IMPL_KZR_BookmarkAddChild(Obj* parent, Obj* new_item) {
    CheckLinkable(parent, new_item);
    const Int32 delta = LinkDelta(new_item);
    LinkUnder(parent, new_item, BuiltinName::kParent);
    Obj* last = parent->FindObj(Name(BuiltinName::kLast));
    if (!last) {
        parent->Put(Name(BuiltinName::kFirst), new_item);
        parent->Put(Name(BuiltinName::kLast), new_item);
        // UpdateOutlineCount returns at once where Count is absent, so a parent without children
        // first gets a 0 to raise. A leaf that gains one leaf child ends with Count 1 and is
        // therefore open.
        SDF::PutNumber(*parent, BuiltinName::kCount, 0);
    } else {
        last->Put(Name(BuiltinName::kNext), new_item);
        new_item->Put(Name(BuiltinName::kPrev), last);
        parent->Put(Name(BuiltinName::kLast), new_item);
    }
    UpdateOutlineCount(parent, delta);
}

void IMPL_KZR_BookmarkAddNext(Obj* item, Obj* new_item) {
    CheckLinkable(item, new_item);
    const Int32 delta = LinkDelta(new_item);
    // The item must be linked already: its Parent becomes the new item's, and the count change
    // starts there because a sibling doesn't alter the item's own count.
    Obj* parent = item->Get(Name(BuiltinName::kParent))->second;
    new_item->Put(Name(BuiltinName::kParent), parent);
    // Read before Next is overwritten, else the rest of the chain would be lost. The stored link
    // is used, since the getter returns null for a cut one and the new item would be taken for the
    // last.
    Obj* next = item->FindObj(Name(BuiltinName::kNext));
    item->Put(Name(BuiltinName::kNext), new_item);
    new_item->Put(Name(BuiltinName::kPrev), item);
    if (!next) {
        parent->Put(Name(BuiltinName::kLast), new_item);
    } else {
        new_item->Put(Name(BuiltinName::kNext), next);
        next->Put(Name(BuiltinName::kPrev), new_item);
    }
    UpdateOutlineCount(parent, delta);
}

void IMPL_KZR_BookmarkAddPrev(Obj* item, Obj* new_item) {
    CheckLinkable(item, new_item);
    const Int32 delta = LinkDelta(new_item);
    Obj* parent = item->Get(Name(BuiltinName::kParent))->second;
    new_item->Put(Name(BuiltinName::kParent), parent);
    // Without a Prev the item was the first child, so First moves to the new item. Last can stay,
    // because the new item is followed by this one.
    Obj* prev = item->FindObj(Name(BuiltinName::kPrev));
    new_item->Put(Name(BuiltinName::kNext), item);
    item->Put(Name(BuiltinName::kPrev), new_item);
    if (!prev) {
        parent->Put(Name(BuiltinName::kFirst), new_item);
    } else {
        new_item->Put(Name(BuiltinName::kPrev), prev);
        prev->Put(Name(BuiltinName::kNext), new_item);
    }
    UpdateOutlineCount(parent, delta);
}

namespace {

Obj* CreateTitledItem(Obj* item, const UString& title) {
    // Checked before the object is created, so a bad handle leaves no unlinked item in the
    // document.
    if (!item || !item->IsIndirect()) {
        Common::ReportText(KZR_SITE("mp_obj && mp_obj->IsIndirect()", "IMPL_KZR_BookmarkAdd"), "Invalid Bookmark");
    }
    SDF::Indirect* created = SDF::SDFDoc::CreateIndirectDict(*item->GetDoc());
    SDF::PutText(*created, "Title", title);
    return created;
}

}  // namespace

Obj* IMPL_KZR_BookmarkAddChild(Obj* parent, const UString& title) {
    Obj* created = CreateTitledItem(parent, title);
    IMPL_KZR_BookmarkAddChild(parent, created);
    return created;
}

Obj* IMPL_KZR_BookmarkAddNext(Obj* item, const UString& title) {
    Obj* created = CreateTitledItem(item, title);
    IMPL_KZR_BookmarkAddNext(item, created);
    return created;
}

// An open item shows its descendants, so the same delta goes on to its parent; a closed one takes
// it into its hidden count and the walk stops. With delta 4, Count 2 becomes 6 and the walk
// continues, while Count -2 becomes -6 and ends it.
void UpdateOutlineCount(Obj* item, Int32 delta) {
    // A loop of "Parent" links ends at the first item met again.
    std::set<const Obj*> seen;
    for (UInt32 step = 0; item && delta != 0 && step < kMaxOutlineParentChain; ++step) {
        if (!seen.insert(ObjIdentity(item)).second) return;
        Obj* count = item->FindObj(Name(BuiltinName::kCount));
        if (!count) return;
        const Int32 c = TruncToInt32(count->GetNumber());
        // A closed count grows away from zero, hence the minus. The 64-bit sum can't overflow, and
        // Saturated clamps it: INT32_MAX with delta 1 stays INT32_MAX.
        const Int32 value = Saturated(c >= 0 ? Int64(c) + delta : Int64(c) - delta);
        if (value != 0) {
            count->SetNumber(value);
        } else {
            item->Erase(Name(BuiltinName::kCount));
        }
        if (c < 0) return;
        item = item->FindObj(Name(BuiltinName::kParent));
    }
}

void ValidateBookmarkTree(Obj* first) {
    CheckItem(first, "ValidateBookmarkTree");
    SDF::SDFDoc* doc = first->GetDoc();
    SDF::SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
    if (impl) {
        // The check walks with the same getters that obey the cuts, so cuts left from an earlier
        // state of the tree would hide links from it.
        impl->m_outline_cuts.m_bookmark_child_cuts.clear();
        impl->m_outline_cuts.m_bookmark_next_cuts.clear();
    }
    std::set<const Obj*> seen;
    WasSeenBefore(first, first, impl, seen, 0);
}

namespace {

// While the file still arrives, the outline dictionary is read only once its
// chunks are there (asking requests them); null until then.
Obj* FindOutlines(SDF::SDFDoc& doc) {
    if (PDFDoc::DownloadInProgress(doc)) return doc.GetImpl()->GetOutlinesDuringDownload();
    return doc.GetRoot()->FindObj(Name(BuiltinName::kOutlines));
}

}  // namespace

Obj* GetFirstBookmark(SDF::SDFDoc& doc) {
    Obj* first = nullptr;
    try {
        Obj* outlines = FindOutlines(doc);
        if (!outlines || !outlines->IsDict()) return nullptr;
        first = outlines->FindObj(Name(BuiltinName::kFirst));
        if (EndsChain(first)) return nullptr;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return nullptr;
    }
    // Outside the try block, so an exception raised by the check reaches the caller instead of
    // passing for an empty outline.
    ValidateBookmarkTree(first);
    return first;
}

void WalkOutline(SDF::SDFDoc& doc, const std::function<void(Obj* item, UInt32 depth)>& visit) {
    struct Pending {
        Obj* item;
        UInt32 depth;
    };
    // The first entry may be null; EndsChain discards it and the loop ends.
    std::vector<Pending> pending{{GetFirstBookmark(doc), 0}};
    std::set<const Obj*> seen;
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        if (EndsChain(p.item) || !seen.insert(ObjIdentity(p.item)).second) continue;
        visit(p.item, p.depth);
        // The sibling is pushed before the child so that the child is popped first: A with child B
        // and sibling C is visited as A, B, C.
        if (Obj* next = IMPL_KZR_BookmarkGetNext(p.item)) pending.push_back({next, p.depth});
        if (p.depth + 1 < kMaxOutlineDepth && IMPL_KZR_BookmarkHasChildren(p.item)) {
            pending.push_back({IMPL_KZR_BookmarkGetFirstChild(p.item), p.depth + 1});
        }
    }
}

}  // namespace kzr::PDF
