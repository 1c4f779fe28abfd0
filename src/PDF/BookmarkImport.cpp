/*
 * Copies outline items into another document, using a map from source pages to target pages.
 * ImportBookmarks walks the source's top level and has ImportBookmarkTree build each copy from the
 * children up; an item with no action to keep and no surviving child yields null and is left out.
 * The first surviving copy is attached to the target's outline and later ones are chained behind
 * it, which keeps their order. The recursion relies on the cuts made by GetFirstBookmark to end on
 * looping outlines.
 */
#include "PDF/BookmarkImport.h"

#include <memory>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Action.h"
#include "PDF/Bookmark.h"
#include "PDF/Destination.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjImport.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

Obj* NewItem(SDF::SDFDoc& dest) {
    Obj* item = SDF::SDFDoc::CreateIndirectDict(dest);
    SDF::PutText(*item, "Title", UString());
    return item;
}

// The page of a destination, or null when it has none or the lookup fails.
Obj* PageOfDest(Obj* dest) {
    try {
        return Destination::GetPage(dest);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return nullptr;
    }
}

// A fit parameter as a new direct value: numbers, names and null only.
Obj* CopyParameter(Obj* value) {
    Obj* resolved = value ? value->Resolve(true) : nullptr;
    if (resolved && (resolved->IsNumber() || resolved->IsName())) return resolved->Clone();
    // Other values become null instead of being skipped, so later parameters keep their positions.
    return new SDF::Null();
}

// A new explicit destination: page, then the parameters of explicit.
Obj* RebuildExplicit(Obj* explicit_dest, Obj* page) {
    auto out = std::make_unique<SDF::Array>();
    out->PushBack(page);
    // Entry 0 is the old page, so copying starts at 1: [old /XYZ 0 700 null] becomes [page /XYZ 0
    // 700 null].
    for (UInt32 i = 1, n = explicit_dest->Size(); i < n; ++i) out->PushBack(CopyParameter(explicit_dest->GetAt(i)));
    return out.release();
}

// The explicit array of a destination (an array, or a dictionary's "D").
Obj* ExplicitOf(Obj* dest) {
    Obj* resolved = dest ? dest->Resolve(true) : nullptr;
    if (resolved && resolved->IsDict()) resolved = resolved->FindObj(Name("D"));
    resolved = resolved ? resolved->Resolve(true) : nullptr;
    return resolved && resolved->IsArray() && resolved->Size() > 0 ? resolved : nullptr;
}

}  // namespace

bool IsValidBookmark(Obj* obj) {
    if (!obj || (obj->IsIndirect() && obj->IsFree())) return false;
    return obj->IsDict();
}

Obj* RebuildDestinationForPage(Obj* stored_dest, Obj* page) {
    if (!stored_dest || !page || !page->IsIndirect()) return nullptr;
    Obj* stored = stored_dest->Resolve(true);
    if (stored->IsName() || stored->IsString()) {
        // A named destination stays named: the array it leads to is rebuilt for the new page and
        // registered in that page's document under a clone of the name. The clone is returned and
        // belongs to the caller, as does the new array in the explicit case.
        Obj* target = ExplicitOf(ResolveNamedDest(stored_dest));
        SDF::SDFDoc* doc = page->GetDoc();
        if (!target || !doc) return nullptr;
        Obj* rebuilt = doc->GetImpl()->AddObj(RebuildExplicit(target, page));
        std::unique_ptr<Obj> key(stored->Clone());
        AddNamedDestination(*doc, doc->GetRoot(), key.get(), rebuilt);
        return key.release();
    }
    Obj* target = ExplicitOf(stored);
    return target ? RebuildExplicit(target, page) : nullptr;
}

Obj* ImportBookmarkTree(Obj* item, const ImportPageMap& page_map, SDF::SDFDoc& dest, UInt32 flags) {
    Obj* copy = nullptr;
    bool child_survived = false;
    if (IMPL_KZR_BookmarkHasChildren(item)) {
        for (Obj* child = IMPL_KZR_BookmarkGetFirstChild(item); IsValidBookmark(child);
             child = IMPL_KZR_BookmarkGetNext(child)) {
            Obj* child_copy = ImportBookmarkTree(child, page_map, dest, flags);
            if (!IsValidBookmark(child_copy)) continue;
            if (!IsValidBookmark(copy)) copy = NewItem(dest);
            // The child is complete by now, so linking adds 1 plus its own open count: a leaf and
            // a child holding one leaf give Count 3. The source's Count isn't copied, so copies
            // with children come out open.
            IMPL_KZR_BookmarkAddChild(copy, child_copy);
            child_survived = true;
        }
    }
    Obj* action = IMPL_KZR_BookmarkGetAction(item);
    if (!action) {
        if (!child_survived) return nullptr;
    } else if (IMPL_KZR_ActionGetType(action) != Action::e_GoTo) {
        if (flags & kImportGoToBookmarksOnly) {
            if (!child_survived) return nullptr;
        } else {
            if (!copy) copy = NewItem(dest);
            IMPL_KZR_BookmarkSetAction(copy, SDF::ImportObj(*dest.GetImpl(), action));
        }
    } else {
        Obj* target = GetResolvedActionDest(action);
        // The resolved destination serves to find the source page for the map. The stored form is
        // what gets rebuilt, since only there a name can still be seen and kept.
        Obj* page = IMPL_KZR_DestinationIsValid(target) ? PageOfDest(target) : nullptr;
        const auto mapped = page ? page_map.find(page) : page_map.end();
        if (mapped == page_map.end()) {
            // A target outside the map costs the item its action, but with surviving children it
            // stays as a heading.
            if (!child_survived) return nullptr;
        } else {
            if (!copy) copy = NewItem(dest);
            std::unique_ptr<Obj> rebuilt(RebuildDestinationForPage(GetStoredActionDest(action), mapped->second));
            if (rebuilt) IMPL_KZR_BookmarkSetAction(copy, Action::CreateGoto(rebuilt.release()));
        }
    }
    // A copy exists on each path that gets here: a surviving child created it, or a branch above
    // did.
    SDF::PutText(*copy, "Title", IMPL_KZR_BookmarkGetTitle(item));
    Obj* color = item->FindObj(Name("C"));
    if (color && color->IsArray() && color->Size() >= 3) {
        double r = 0, g = 0, b = 0;
        IMPL_KZR_BookmarkGetColor(item, r, g, b);
        IMPL_KZR_BookmarkSetColor(copy, r, g, b);
    }
    if (item->FindObj(Name("F"))) IMPL_KZR_BookmarkSetFlags(copy, IMPL_KZR_BookmarkGetFlags(item));
    return copy;
}

void AttachImportedBookmark(SDF::SDFDoc& dest, Obj* item, bool before_first) {
    Obj* root = dest.GetRoot();
    Obj* outlines = root->FindObj(Name("Outlines"));
    const Int32 open = IMPL_KZR_BookmarkGetOpenCount(item);
    if (IsValidBookmark(outlines)) {
        Obj* end = outlines->FindObj(Name(before_first ? "First" : "Last"));
        if (IsValidBookmark(end)) {
            if (before_first) {
                IMPL_KZR_BookmarkAddPrev(end, item);
            } else {
                IMPL_KZR_BookmarkAddNext(end, item);
            }
            return;
        }
    } else {
        outlines = SDF::SDFDoc::CreateIndirectDict(dest);
        root->Put(Name("Outlines"), outlines);
    }
    // Without a usable end item the links are set by hand, with this item as first and last. Its
    // open count 3 gives Count 4, a closed -3 gives 1; adding in double avoids Int32 overflow.
    outlines->Put(Name("First"), item);
    outlines->Put(Name("Last"), item);
    item->Put(Name("Parent"), outlines);
    outlines->Put(Name("Count"), new SDF::Number(open < 0 ? 1.0 : double(open) + 1.0));
}

void AddTopLevelOutlineItem(SDF::SDFDoc& doc, Obj* item) {
    // Items refer to the outline through "Parent": a direct one is made
    // indirect first, else it would be stored twice.
    Obj* root = doc.GetRoot();
    Obj* outlines = root->FindObj(Name("Outlines"));
    if (IsValidBookmark(outlines) && !outlines->IsIndirect()) {
        root->Put(Name("Outlines"), SDF::AddObj(*doc.GetImpl(), outlines->Clone()));
    }
    // The outline is looked up again from the catalog there, so the item joins the indirect copy.
    AttachImportedBookmark(doc, item, false);
}

void ImportBookmarks(SDF::SDFDoc& src, const ImportPageMap& page_map, SDF::SDFDoc& dest, UInt32 flags,
                     Int32 import_position) {
    Obj* previous = nullptr;
    for (Obj* item = GetFirstBookmark(src); IsValidBookmark(item); item = IMPL_KZR_BookmarkGetNext(item)) {
        Obj* copy = ImportBookmarkTree(item, page_map, dest, flags);
        if (!IsValidBookmark(copy)) continue;
        // The position matters only for the first surviving copy. Importing A, B into X, Y gives
        // A, B, X, Y for position 1 and X, Y, A, B for position 5.
        if (!previous) {
            AttachImportedBookmark(dest, copy, import_position < 2);
        } else {
            IMPL_KZR_BookmarkAddNext(previous, copy);
        }
        previous = copy;
    }
}

}  // namespace kzr::PDF
