#pragma once
// Editing the page tree: inserting a page before the page an iterator is
// on (or at the end) and removing the page an iterator is on.
//
// Before the tree changes shape, the inheritable attributes ("MediaBox",
// "CropBox", "Resources", "Rotate") of the nodes on the insertion path are
// pushed down onto their pages, so no page changes what it shows. A node
// whose "Kids" grows past kMaxPageTreeKids is split in two, up to the root.
// A page of another document is imported (PDF/PageImport.h); a page already
// in the tree is inserted as a copy with its own annotations.
//
// Upward walks along "Parent" stop at a node met before or after
// kMaxParentChain steps, so a looping chain ends the walk. Failures are
// kzr::Common::Exception reports from "PDF/PageEdit".
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {
class ImportObjClonerMap;
}

namespace kzr::PDF {

class PageIterator;

// A "Kids" array holds at most this many entries after an insertion; a split
// keeps the first kPageTreeSplitSize.
constexpr UInt32 kMaxPageTreeKids = 10;
constexpr UInt32 kPageTreeSplitSize = 5;

// The private key marking a page whose annotations are already repaired.
constexpr const char* kPageTagKey = "__vantrel_tag";

// Inserts page before the page of where, or at the end when where is an end
// iterator (where then stands on the old last page). The cloner map carries
// the copies of a foreign document's objects across insertions.
void IMPL_KZR_PDFDocPageInsert(SDF::SDFDoc& doc, PageIterator& where, SDF::Obj* page,
                               SDF::ImportObjClonerMap& cloner_map, bool no_structure);
// Removes the page of where from the tree (where is not moved); the page
// keeps its own copies of the inherited attributes and loses "Parent".
void IMPL_KZR_PDFDocPageRemove(PageIterator& where);

// The value of key on node or its nearest ancestor; holder gets the node
// carrying it. Null (holder at the last node visited) when none has it.
SDF::Obj* FindInheritedAttribute(SDF::Obj* node, const char* key, SDF::Obj*& holder);

}  // namespace kzr::PDF
