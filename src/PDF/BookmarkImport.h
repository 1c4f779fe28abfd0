#pragma once
// Bookmark import: with imported pages, the source's outline items that
// lead to them are copied into the destination and re-targeted to the new
// pages; items that lead elsewhere disappear unless a child survives. The
// copied top-level items go before the destination's outline when the pages
// are inserted at the front, else after it.
#include "Common/Types.h"
#include "PDF/PageImport.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Present, not a reference to a free object, and a dictionary.
bool IsValidBookmark(SDF::Obj* obj);
// The copy of item and of its surviving descendants, or null.
SDF::Obj* ImportBookmarkTree(SDF::Obj* item, const ImportPageMap& page_map, SDF::SDFDoc& dest, UInt32 flags);
// Links a copied top-level item into the destination's outline.
void AttachImportedBookmark(SDF::SDFDoc& dest, SDF::Obj* item, bool before_first);
// Appends the item at the end of the top level of the document's outline,
// making the outline when the catalog has none (or one that is no usable
// dictionary).
void AddTopLevelOutlineItem(SDF::SDFDoc& doc, SDF::Obj* item);
// Copies the source's outline for the mapped pages (page import's last step).
void ImportBookmarks(SDF::SDFDoc& src, const ImportPageMap& page_map, SDF::SDFDoc& dest, UInt32 flags,
                     Int32 import_position);

// The destination stored in a go-to (its "D"), rebuilt for page of the
// destination document: an explicit destination as a new direct array, a
// named one registered anew under its name in page's document. Null when
// it cannot be rebuilt.
SDF::Obj* RebuildDestinationForPage(SDF::Obj* stored_dest, SDF::Obj* page);
// A new direct go-to action << /S /GoTo /D dest >>; dest passes to it.
SDF::Obj* CreateGotoAction(SDF::Obj* dest);

}  // namespace kzr::PDF
