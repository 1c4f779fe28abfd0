/*
 * Inserts a page into a document's page tree and takes one out, keeping "Kids", "Count" and
 * "Parent" in step. An insertion settles the parent node, moves the inheritable attributes of that
 * path onto the pages, gets a page object to link (an import, the page itself or a copy), links
 * it, raises the counts and then splits overfull nodes upwards. The attributes have to move before
 * the new page is linked, and the counts have to rise before a split reads them. A removal copies
 * inherited values onto the page while its ancestors can still be reached, then unlinks it and
 * shifts the page labels.
 */
#include "PDF/PageEdit.h"

#include <memory>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "PDF/Page.h"
#include "PDF/PageImport.h"
#include "PDF/PageIterator.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjImport.h"
#include "SDF/PageLabelShift.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

constexpr const char* kEditFile = "PDF/PageEdit";
constexpr const char* kInheritable[] = {"MediaBox", "CropBox", "Resources", "Rotate"};

[[noreturn]] void Fail(const char* cond, int line, const char* function, const char* message) {
    Common::ReportText({cond, line, kEditFile, function}, message);
}

// The node's "Parent", or null when it has none or the walk looped.
Obj* ParentOf(Obj* node, std::set<const Obj*>& seen) {
    // A walk starts with an empty set and passes the same one at each step. A node enters it when
    // its parent is asked for, so with a limit of 3 a walk yields at most four nodes: the start
    // and three parents.
    if (!node || !seen.insert(node).second || seen.size() > kMaxParentChain) return nullptr;
    Obj* parent = node->FindObj(Name("Parent"));
    if (!parent || !parent->IsDict() || seen.count(parent)) return nullptr;
    return parent;
}

// Node and its ancestors, nearest first, each once.
std::vector<Obj*> Ancestry(Obj* node) {
    std::vector<Obj*> chain;
    std::set<const Obj*> seen;
    for (Obj* n = node; n; n = ParentOf(n, seen)) chain.push_back(n);
    return chain;
}

bool Has(Obj* dict, const char* key) { return dict->FindObj(Name(key)) != nullptr; }

// A required entry; the object layer's missing-key report otherwise.
Obj* Required(Obj* dict, const char* key) { return dict->Get(Name(key))->second; }

Int64 CountOf(Obj* node) {
    const double count = Required(node, "Count")->GetNumber();
    // The negated test also catches NaN, which fails both comparisons and counts as 0, as does a
    // value outside the Int32 range. A fraction is cut off: 7.9 becomes 7.
    if (!(count >= -2147483648.0 && count <= 2147483647.0)) return 0;
    return Int64(count);
}

// Whether page gets key from a node strictly between it and holder.
bool InheritsBelow(Obj* page, Obj* holder, const char* key) {
    for (Obj* node : Ancestry(page)) {
        if (node == holder) return false;
        // The chain starts with the page, so its own value would count here too; the caller has
        // ruled that case out beforehand.
        if (Has(node, key)) return true;
    }
    return false;
}

// The attributes of the nodes on the path move onto the pages below them.
// Answers what the path held (the nearest value of each key): the new page
// would have inherited it, so it gets what it lacks of it too; otherwise a
// page inserted under a node whose pages were all removed would lose it.
std::vector<std::pair<const char*, Obj*>> PushDownInherited(Obj* insert_at) {
    std::vector<std::pair<const char*, Obj*>> path_values;
    std::vector<Obj*> holders;
    for (Obj* node : Ancestry(insert_at)) {
        for (const char* key : kInheritable) {
            if (!Has(node, key)) continue;
            // The keys of one node are looked at in a row, so comparing with the last holder is
            // enough to list a node once.
            if (holders.empty() || holders.back() != node) holders.push_back(node);
            bool known = false;
            for (const auto& kv : path_values) known = known || std::string(kv.first) == key;
            // The walk goes from the nearest node up, so the first value met wins: with "Rotate"
            // 90 on the parent and 0 on the root, 90 is kept. It is a clone because the holder's
            // entry is erased further down.
            if (!known) path_values.emplace_back(key, node->FindObj(Name(key))->Clone());
        }
    }
    for (Obj* holder : holders) {
        PageIterator end = PDFDoc::MakePageEnd(holder);
        for (PageIterator it = PDFDoc::MakePageIterator(holder, 1); it != end; it.Next()) {
            Obj* page = it.Current().GetSDFObj();
            if (!Page::IsValid(page) || page == holder) continue;
            for (const char* key : kInheritable) {
                Obj* value = holder->FindObj(Name(key));
                // A page's own value wins, then that of a nearer node. A node off the path, such
                // as a sibling of insert_at, keeps its entries, so pages under it must not receive
                // the value of a holder above it. The holders keep their entries until this loop
                // is done, so this test still sees the nearer ones.
                if (value && !Has(page, key) && !InheritsBelow(page, holder, key)) {
                    page->Put(Name(key), value->Clone());
                }
            }
        }
    }
    // Direct values were cloned above: the holders may now let go of them.
    for (Obj* holder : holders) {
        for (const char* key : kInheritable) holder->Erase(Name(key));
    }
    return path_values;
}

// Every page dictionary of the document.
SDF::ObjSet PagesOf(SDF::SDFDoc& doc) {
    SDF::ObjSet pages;
    PageIterator end = PDFDoc::GetPageEnd(doc);
    for (PageIterator it = PDFDoc::GetPageIterator(doc); it != end; it.Next()) {
        if (Obj* page = it.Current().GetSDFObj()) pages.insert(page);
    }
    return pages;
}

// A page already in the tree is inserted as a copy with its own
// annotations; references to pages inside them stay as they are.
Obj* CopyLinkedPage(SDF::SDFDoc& doc, Obj* page) {
    SDF::SDFDocImpl& impl = *doc.GetImpl();
    // The clone becomes an indirect object of its own, since "Kids" entries and "Parent" links
    // refer to pages by reference.
    Obj* copy = impl.AddObj(page->Resolve(true)->Clone());
    Obj* annots = copy->FindObj(Name("Annots"));
    if (annots && annots->IsArray()) {
        const SDF::ObjSet pages = PagesOf(doc);
        std::vector<Obj*> list{annots};
        const std::vector<Obj*> copied = SDF::ImportObjs(impl, list, pages);
        copy->Put(Name("Annots"), copied.at(0));
    }
    return copy;
}

// Fills what linked lacks with the values page has or inherits at its present place. A page
// without "Parent" has nothing to inherit, so there the one possible effect is the empty
// "Resources". That dictionary also keeps the later step with the path values from supplying the
// "Resources" of the new place.
void GiveInherited(Obj* linked, Obj* page) {
    struct Lookup {
        const char* key;
        Obj* (*find)(Obj*);
    };
    static const Lookup lookups[] = {{"MediaBox", &Page::FindInheritedMediaBox},
                                     {"Resources", &Page::FindInheritedResources},
                                     {"Rotate", &Page::FindInheritedRotate},
                                     {"CropBox", &Page::FindInheritedCropBox}};
    for (const Lookup& lookup : lookups) {
        if (Has(linked, lookup.key)) continue;
        if (Obj* value = lookup.find(page)) {
            linked->Put(Name(lookup.key), value->Clone());
        } else if (std::string(lookup.key) == "Resources") {
            linked->Put(Name("Resources"), new SDF::Dict());
        }
    }
}

// One split of node, which holds more than kMaxPageTreeKids kids, at the
// given depth of the iterator's path; answers the parent that received the
// new node and its depth.
Obj* Split(SDF::SDFDoc& doc, Obj* node, int& level, PageIterator& where) {
    Obj* kids = Required(node, "Kids");
    Obj* sibling = SDF::SDFDoc::CreateIndirectDict(doc);
    Obj* sibling_kids = sibling->Put(Name("Kids"), new SDF::Array())->second;
    sibling->Put(Name("Type"), new Name("Pages"));
    Int64 moved = 0;
    // With 11 kids and a split size of 5, six kids move. The subtraction is unsigned, so the node
    // must hold at least kPageTreeSplitSize kids; the caller's loop condition sees to that.
    for (UInt32 n = kids->Size() - kPageTreeSplitSize; n > 0; --n) {
        // The index stays the same because each erase moves the following kids down by one.
        Obj* kid = kids->GetAt(kPageTreeSplitSize);
        if (kid->IsDict()) {
            for (const char* key : {"MediaBox", "Resources", "CropBox", "Rotate"}) {
                Obj* holder = nullptr;
                Obj* value = FindInheritedAttribute(kid, key, holder);
                // The new sibling carries none of node's attributes, so a kid that leaves node
                // takes along what it inherited. A value the kid holds itself is left alone.
                if (value && holder != kid) kid->Put(Name(key), value->Clone());
            }
            Obj* type = Required(kid, "Type");
            // An intermediate node adds the pages below it, a leaf adds one: a "Pages" kid with
            // "Count" 4 and two leaves give 6.
            moved += (type->IsName() && std::string(type->GetName()) == "Pages") ? CountOf(kid) : 1;
        } else {
            moved += 1;
        }
        // A direct kid is cloned before its slot is erased, and after the erase kid is used again
        // only when it is indirect.
        sibling_kids->PushBack(kid->IsIndirect() ? kid : kid->Clone());
        kids->EraseAt(kPageTreeSplitSize);
        if (kid->IsDict() && kid->IsIndirect()) kid->Put(Name("Parent"), sibling);
    }
    const Int64 count = CountOf(node);
    if (count - moved < Int64(kPageTreeSplitSize)) {
        Common::Warn({"count_num - new_kids_arr_page_count >= int(split_size)", __LINE__, kEditFile, "Split"},
                     "Page tree Count entry is incorrect.");
    }
    node->Put(Name("Count"), new SDF::Number(double(count - moved)));
    Obj* parent = nullptr;
    UInt32 position = 0;
    // At level 0 the node is the top of the tree. A new top node takes over the whole count and
    // gets node as its first kid, so the sibling goes to index 1 and the tree is one level deeper.
    if (level == 0) {
        parent = SDF::SDFDoc::CreateIndirectDict(doc);
        doc.GetRoot()->Put(Name("Pages"), parent);
        parent->Put(Name("Kids"), new SDF::Array());
        parent->Put(Name("Count"), new SDF::Number(double(count)));
        parent->Put(Name("Type"), new Name("Pages"));
        node->Put(Name("Parent"), parent);
        Required(parent, "Kids")->PushBack(node);
        position = 1;
    } else {
        --level;
        // The iterator's path still holds node's index among its parent's kids, and the sibling
        // goes right after it. The parent's "Count" stays as it is, because pages only moved from
        // one of its kids to another.
        position = UInt32(where.GetImpl()->GetKidsIndex(level) + 1);
        parent = Required(node, "Parent");
    }
    Obj* parent_kids = Required(parent, "Kids");
    parent_kids->Insert(std::min(position, parent_kids->Size()), sibling);
    sibling->Put(Name("Count"), new SDF::Number(double(moved)));
    sibling->Put(Name("Parent"), parent);
    return parent;
}

}  // namespace

Obj* FindInheritedAttribute(Obj* node, const char* key, Obj*& holder) {
    std::set<const Obj*> seen;
    holder = node;
    for (Obj* n = node; n; n = ParentOf(n, seen)) {
        holder = n;
        if (Obj* value = n->FindObj(Name(key))) return value;
    }
    return nullptr;
}

void IMPL_KZR_PDFDocPageInsert(SDF::SDFDoc& doc, PageIterator& where, Obj* page,
                               SDF::ImportObjClonerMap& cloner_map, bool no_structure) {
    constexpr const char* kFunction = "IMPL_KZR_PDFDocPageInsert";
    if (!page) Fail("page_dict", __LINE__, kFunction, "NULL page can't be added to the document");
    Obj* current = where.GetImpl() ? where.Current().GetSDFObj() : nullptr;
    if (!current) Fail("insert_at_pd != NULL", __LINE__, kFunction, "invalid iterator");

    const int page_number = where.GetPageNumber();
    Obj* insert_at = nullptr;
    // The largest Int32 stays in place when the page goes to the end; before a page, the import
    // gets that page's number instead.
    Int32 import_position = 0x7FFFFFFF;
    int level = 0;
    bool before_current = false;
    if (page_number != 0) {
        where.GetImpl()->RelinkParents();
        insert_at = Required(current, "Parent");
        import_position = page_number;
        level = int(where.GetImpl()->GetKidsIndexStackSize()) - 1;
        before_current = true;
    } else if (PDFDoc::GetPageCount(doc) == 0) {
        // With no pages in the tree, the node the iterator stands on becomes the parent itself.
        insert_at = current;
    } else {
        where = PDFDoc::MakePageIterator(current, PDFDoc::GetPageCount(doc));
        if (where.GetPageNumber() == 0) Fail("insert_at_pd != NULL", __LINE__, kFunction, "invalid iterator");
        where.GetImpl()->RelinkParents();
        insert_at = Required(where.Current().GetSDFObj(), "Parent");
        level = int(where.GetImpl()->GetKidsIndexStackSize()) - 1;
    }
    Obj* kids = Required(insert_at, "Kids");
    std::vector<std::pair<const char*, Obj*>> path_values = PushDownInherited(insert_at);
    // Owns the cloned path values until a page takes them, also when an exception leaves the
    // function. Indirect values belong to their document and are not deleted.
    struct Release {
        std::vector<std::pair<const char*, Obj*>>& values;
        ~Release() {
            for (auto& kv : values) {
                if (kv.second && !kv.second->IsIndirect()) delete kv.second;
            }
        }
    } release{path_values};

    Obj* linked = nullptr;
    if (page->GetDoc() != &doc) {
        std::vector<Page> list{Page(page)};
        const std::vector<Page> imported =
            IMPL_KZR_PDFDocImportPages(doc, list, cloner_map, no_structure ? kImportNoStructure : 0, import_position);
        if (imported.size() != 1) {
            Fail("pl.size() == 1", __LINE__, kFunction, "An error occurred during Page import");
        }
        linked = imported[0].GetSDFObj();
    } else {
        if (!Has(page, "Parent")) {
            linked = page;
            // A page without "Parent" is linked as it is, with its own annotations. The tag makes
            // the check below skip the repair, just as it does for an imported page, which the
            // import has already tagged.
            linked->Put(Name(kPageTagKey), new SDF::Bool(true));
        } else {
            linked = CopyLinkedPage(doc, page);
        }
        GiveInherited(linked, page);
    }

    for (auto& [key, value] : path_values) {
        if (!Has(linked, key)) {
            linked->Put(Name(key), value);
            // The page owns the value now; clearing the pointer keeps Release from deleting it.
            value = nullptr;
        }
    }

    if (Has(linked, kPageTagKey)) {
        linked->Erase(Name(kPageTagKey));
    } else {
        try {
            RepairInsertedPageAnnots(doc, linked, page);
        } catch (...) {
            Common::Warn({"false", __LINE__, kEditFile, kFunction}, "An exception occurred in FixAnnots");
        }
    }
    linked->Put(Name("Parent"), insert_at);
    if (before_current) {
        iPageIteratorImpl* impl = where.GetImpl();
        // The last index of the path is the current page's place in "Kids". With index 2 the new
        // page goes in at 2 and the current one moves to 3.
        const int index = impl->GetKidsIndex(int(impl->GetKidsIndexStackSize()) - 1);
        kids->Insert(UInt32(std::max(index, 0)), linked);
    } else {
        kids->PushBack(linked);
    }
    for (Obj* node : Ancestry(insert_at)) node->Put(Name("Count"), new SDF::Number(double(CountOf(node) + 1)));

    // A split adds a kid to the parent, which may then be too full itself, so the loop goes on
    // with the node Split returns. A parent that had 10 kids gets 11 and is split next.
    Obj* node = insert_at;
    while (Required(node, "Kids")->Size() > kMaxPageTreeKids) node = Split(doc, node, level, where);
}

void IMPL_KZR_PDFDocPageRemove(PageIterator& where) {
    Obj* page = where.GetImpl() ? where.Current().GetSDFObj() : nullptr;
    const int page_number = where.GetImpl() ? where.GetPageNumber() : 0;
    if (!page || page_number == 0) {
        Fail("page_dict && page_num != 0", __LINE__, "IMPL_KZR_PDFDocPageRemove",
             "Page can't be removed. PageIterator does not point to an existing page");
    }
    SDF::SDFDoc* doc = page->GetDoc();
    // This has to come before the entry is removed: without "Parent" the page can no longer reach
    // the values of its ancestors.
    Page::CopyInheritedAttrs(where);
    PageIterator remover(where);
    if (Obj* removed = remover.GetImpl()->RemoveEntry()) removed->Erase(Name("Parent"));
    if (!doc) return;
    try {
        Obj* labels = doc->GetRoot()->FindObj(Name("PageLabels"));
        if (labels) {
            // Page numbers start at 1 and label keys at 0, so removing page 3 looks up key 2.
            SDF::NNTreeIterator entry = SDF::FindPageLabelEntry(labels, page_number - 1);
            SDF::AdjustPageLabelsAfterRemoval(entry);
        }
    } catch (const Common::Exception&) {
        // The page stays removed; its labels are only cosmetic.
    }
}

}  // namespace kzr::PDF
