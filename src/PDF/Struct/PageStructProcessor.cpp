/*
 * Collects the structure elements that belong to imported pages and joins their copies to the
 * destination's structure tree. The order of calls matters: ProcessPage gathers elements and their
 * content objects through the source's parent tree, Finish has the tree pruned to them,
 * AddStructLists hands the caller its lists for copying, and LinkTree and FillStructureMap run
 * once the copies exist. The later steps read what the earlier ones left in m_context and in the
 * done sets. Source objects are matched to their copies through copy_of, where null means that
 * there is no copy.
 */
#include "PDF/Struct/PageStructProcessor.h"

#include <cstring>
#include <utility>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Null.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/StructTree.h"

namespace kzr::PDF::Struct {

using SDF::IsUsableDict;
using SDF::IsUsableObj;
using SDF::Name;
using SDF::Obj;
using SDF::StructIdentity;

namespace {

constexpr const char* kFile = "PDF/Struct/PageStructProcessor";

// Both set helpers go through StructIdentity, so an object must be entered and looked up by its
// identity, not by the pointer at hand.
bool Contains(const StructObjSet& set, const Obj* obj) { return set.count(StructIdentity(obj)) != 0; }
bool Insert(StructObjSet& set, const Obj* obj) { return set.insert(StructIdentity(obj)).second; }

// The key under the object's entry, or false when it is absent, free or no number.
bool ReadKey(Obj* obj, const char* key, Int32& out) {
    Obj* value = obj->FindObj(Name(key));
    if (!IsUsableObj(value) || !value->IsNumber()) return false;
    const double number = value->GetNumber();
    // Written so that NaN fails as well; casting a number outside the Int32 range would be
    // undefined. A fraction is cut off: 7.9 gives the key 7.
    if (!(number >= -2147483648.0 && number <= 2147483647.0)) return false;
    out = static_cast<Int32>(number);
    return true;
}

bool IsWidget(Obj* annot) {
    Obj* subtype = annot->FindObj(Name("Subtype"));
    return IsUsableObj(subtype) && subtype->IsName() && std::strcmp(subtype->GetName(), "Widget") == 0;
}

bool IsUsableStream(Obj* obj) { return IsUsableObj(obj) && obj->IsStream(); }

// The values of a dictionary in key order (read before anything changes).
std::vector<Obj*> ValuesOf(Obj* dict) {
    std::vector<Obj*> values;
    for (SDF::DictIterator it = dict->DictBegin(); it != dict->DictEnd(); ++it) values.push_back(it->second);
    return values;
}

}  // namespace

PageStructProcessor::PageStructProcessor(SDF::SDFDoc& source) : mp_source(&source) {
    Obj* root = source.GetRoot()->FindObj(Name("StructTreeRoot"));
    // Stored even when it is null or no dictionary: Finish tests it again and prunes nothing for a
    // source without a structure tree.
    m_context.source_root = root;
    if (!IsUsableDict(root)) return;
    m_context.source_class_map = root->FindObj(Name("ClassMap"));
    m_context.source_id_tree = root->FindObj(Name("IDTree"));
    m_context.source_role_map = root->FindObj(Name("RoleMap"));
    mp_parent_tree = root->FindObj(Name("ParentTree"));
}

void PageStructProcessor::ProcessPage(Obj* page) {
    // Pages of another document have no entries in this parent tree.
    if (!page || page->GetDoc() != mp_source || !Insert(m_processed_pages, page)) return;
    if (!mp_parent_tree) return;
    ProcessStructParents(page);
    // Annotations and forms share this set with the pages, while m_processed_pages holds pages
    // alone.
    Insert(m_visited, page);
    ProcessPageAnnotations(page);
    ProcessPageXObjects(page);
}

// Handles an object that contains marked content, a page or a form: its key leads to an array of
// elements, indexed by marked-content identifier. Entries that are no usable dictionary are passed
// over, and an element listed several times is collected once. The object counts as done only
// after an array was found, so ReLinkParentTreeForImportedObjs later meets only owners that had
// one.
void PageStructProcessor::ProcessStructParents(Obj* obj) {
    if (!obj || Contains(m_struct_parents_done, obj)) return;
    Int32 key = 0;
    if (!ReadKey(obj, "StructParents", key)) return;
    Obj* value = SDF::NumberTreeValue(mp_parent_tree, key);
    if (!IsUsableObj(value) || !value->IsArray()) return;
    for (UInt32 i = 0, n = value->Size(); i < n; ++i) {
        Obj* element = value->GetAt(i);
        if (IsUsableDict(element)) Insert(m_collected, element);
    }
    Insert(m_struct_parents_done, obj);
}

// The counterpart for an object that is a content item as a whole, an annotation or an XObject:
// its key leads to a single element instead of an array.
void PageStructProcessor::ProcessStructParent(Obj* obj, bool is_widget) {
    if (!obj || Contains(m_struct_parent_done, obj)) return;
    Int32 key = 0;
    if (!ReadKey(obj, "StructParent", key)) return;
    Obj* value = SDF::NumberTreeValue(mp_parent_tree, key);
    // Only a live, indirect dictionary counts. For anything else both sets stay untouched, so
    // nothing is relinked for this object later.
    if (!value || !value->IsIndirect() || value->IsFree() || !value->IsDict()) return;
    Insert(m_collected, value);
    Insert(m_struct_parent_done, obj);
    // Remembered with its element so that FillStructureMap can pair the two once copies exist.
    if (is_widget) m_widget_elements.emplace(StructIdentity(obj), value);
}

void PageStructProcessor::ProcessPageAnnotations(Obj* page) {
    Obj* annots = page->FindObj(Name("Annots"));
    if (!IsUsableObj(annots) || !annots->IsArray()) return;
    for (UInt32 i = 0, n = annots->Size(); i < n; ++i) {
        Obj* annot = annots->GetAt(i);
        if (!IsUsableDict(annot)) continue;
        // An annotation listed twice, or on two processed pages, is handled at the first meeting
        // only; its appearances are not walked again either.
        if (Contains(m_visited, annot)) {
            Common::Warn({"false", 150, kFile, "ProcessPageAnnotations"},
                         "Unexpected revisiting Annotation during struct processing, skipping");
            continue;
        }
        ProcessStructParent(annot, IsWidget(annot));
        Insert(m_visited, annot);
        std::vector<Obj*> streams;
        Obj* ap = annot->FindObj(Name("AP"));
        if (IsUsableDict(ap)) {
            // Each entry is either one stream or a dictionary of streams by state, as a check box
            // has for on and off. Both forms end up in the same list.
            for (const char* key : {"N", "R", "D"}) {
                Obj* value = ap->FindObj(Name(key));
                // A missing appearance is normal and passes without a warning.
                if (!value) continue;
                if (IsUsableStream(value)) {
                    streams.push_back(value);
                } else if (IsUsableDict(value)) {
                    for (Obj* state : ValuesOf(value)) {
                        if (IsUsableStream(state)) {
                            streams.push_back(state);
                        } else {
                            Common::Warn({"false", 178, kFile, "ProcessPageAnnotations"},
                                         "Appearance Sub-Dictionary must only contain Streams!");
                        }
                    }
                } else {
                    Common::Warn({"false", 183, kFile, "ProcessPageAnnotations"},
                                 "Appearance Streams must be either Stream or Dict of Streams!");
                }
            }
        }
        for (Obj* stream : streams) ProcessXObject(stream);
    }
}

void PageStructProcessor::ProcessXObject(Obj* obj) {
    // Depth first, in key order, without recursion: forms may nest as deep
    // as the file likes, and the visited set ends forms that use each other.
    std::vector<Obj*> pending{obj};
    while (!pending.empty()) {
        Obj* form = pending.back();
        pending.pop_back();
        if (!IsUsableStream(form) || Contains(m_visited, form)) continue;
        // A form may be one content item as a whole or hold marked content of its own, so both
        // keys are tried; the one that is absent has no effect.
        ProcessStructParent(form, false);
        ProcessStructParents(form);
        Insert(m_visited, form);
        Obj* resources = form->FindObj(Name("Resources"));
        Obj* xobjects = IsUsableDict(resources) ? resources->FindObj(Name("XObject")) : nullptr;
        if (!IsUsableDict(xobjects)) continue;
        std::vector<Obj*> kids = ValuesOf(xobjects);
        // Pushed in reverse because the stack is popped from its end: kids A, B, C go in as C, B,
        // A, so A and all that is reached through it are finished before B.
        pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
}

void PageStructProcessor::ProcessPageXObjects(Obj* page) {
    // A page may inherit its resources from a node above it in the page tree, so looking at the
    // page's own entry would miss them. Forms are read for their own entry only.
    Obj* resources = Page::FindInheritedResources(page);
    if (!IsUsableDict(resources)) return;
    Obj* xobjects = resources->FindObj(Name("XObject"));
    if (!IsUsableDict(xobjects)) return;
    for (Obj* form : ValuesOf(xobjects)) ProcessXObject(form);
}

// Must run after the last ProcessPage: the pruning works on the sets as they stand at this moment,
// and elements collected later would not take part. With nothing collected there is no pruning at
// all.
void PageStructProcessor::Finish() {
    if (!IsUsableDict(m_context.source_root) || m_collected.empty()) return;
    m_context.imported_pages = m_processed_pages;
    m_context.copied_content_objects = m_struct_parent_done;
    m_context.copied_content_owners = m_struct_parents_done;
    m_context.elements_with_content = m_collected;
    SDF::PruneStructTreeForImport(m_context);
}

// Only adds to the three containers, so what the caller already has in them stays. The class
// entries go to list_b; LinkTree takes copied_list_b back for merging the class map.
void PageStructProcessor::AddStructLists(StructObjSet& skip, std::vector<Obj*>& list_a,
                                         std::vector<Obj*>& list_b) const {
    skip.insert(m_context.exclusion.begin(), m_context.exclusion.end());
    list_a.insert(list_a.end(), m_context.retained_root_kids.begin(), m_context.retained_root_kids.end());
    for (const auto& entry : m_context.class_entries) list_b.push_back(entry.second);
}

void PageStructProcessor::LinkTree(SDF::SDFDoc& dest, Int32 position, const std::vector<Obj*>& copied_list_b,
                                   const SDF::StructCopyLookup& copy_of) {
    // Returning before the root is fetched keeps an import without structure from giving the
    // destination an empty tree or a MarkInfo entry.
    if (m_context.retained_root_kids.empty()) return;
    // The tree must exist before the steps below, which all write into it. The class, identifier
    // and role merges run only when the context holds something for them.
    Obj* tree = GetOrCreateStructTreeRoot(dest);
    AttachRootKids(*tree, dest, position, *this, copy_of);
    ReLinkParentTreeForImportedObjs(dest, *this, copy_of, *tree);
    if (!m_context.class_entries.empty()) SDF::MergeClassMap(*tree, dest, m_context, copied_list_b, copy_of);
    if (!m_context.id_map.empty() || !m_context.elements_with_ids.empty()) {
        SDF::AssignImportedStructIDs(*tree, dest, m_context, copy_of);
    }
    if (!m_context.role_targets.empty()) SDF::MergeRoleMap(*tree, dest, m_context, copy_of);
    // An existing MarkInfo keeps its other entries.
    Obj* catalog = dest.GetRoot();
    Obj* mark_info = catalog->FindObj(Name("MarkInfo"));
    if (!IsUsableDict(mark_info)) mark_info = SDF::PutDict(*catalog, "MarkInfo");
    // Declares the destination a tagged document, also when an existing MarkInfo said false.
    SDF::PutBool(*mark_info, "Marked", true);
}

void PageStructProcessor::FillStructureMap(std::map<const Obj*, Obj*>& structure_map,
                                           const SDF::StructCopyLookup& copy_of) const {
    // Turns the widget and element pairs of the source into pairs of their copies. The keys are
    // const only because the map stores identities, hence the cast. An entry that structure_map
    // already has is kept, as emplace does not overwrite.
    for (const auto& [widget, element] : m_widget_elements) {
        Obj* widget_copy = copy_of(const_cast<Obj*>(widget));
        structure_map.emplace(widget_copy, copy_of(element));
    }
}

// A usable root is returned as it is when it is indirect or when the caller accepts a direct one.
// Otherwise a new indirect object takes its place in the catalog, so pointers to a former direct
// root no longer lead to the document's tree.
Obj* GetOrCreateStructTreeRoot(SDF::SDFDoc& doc, bool make_indirect) {
    Obj* catalog = doc.GetRoot();
    Obj* root = catalog->FindObj(Name("StructTreeRoot"));
    if (IsUsableDict(root) && (root->IsIndirect() || !make_indirect)) return root;
    Obj* made = nullptr;
    if (IsUsableDict(root)) {
        // Cloning carries the entries of the direct root over into the indirect object.
        made = SDF::AddObj(*doc.GetImpl(), root->Clone());
    } else {
        made = SDF::SDFDoc::CreateIndirectDict(doc);
        SDF::PutName(*made, "Type", "StructTreeRoot");
    }
    SDF::ParentTreeNextKeyOf(*made);
    catalog->Put(Name("StructTreeRoot"), made);
    return made;
}

// Adds exactly one kid to the tree for an import: a single retained kid directly, several gathered
// under a new Document element. The caller makes sure that there is at least one, since an empty
// list would take the Document branch too.
void AttachRootKids(Obj& tree, SDF::SDFDoc& dest, Int32 position, const PageStructProcessor& processor,
                    const SDF::StructCopyLookup& copy_of) {
    const std::vector<Obj*>& kids = processor.GetRootKids();
    SElement element;
    if (kids.size() == 1) {
        Obj* copy = copy_of(kids.front());
        // A sole kid without a copy leaves nothing to attach: after this warning the validity test
        // below ends the call with a report. Among several kids the failed one is skipped and the
        // others still go in.
        if (!copy) {
            Common::Warn(KZR_SITE("false", "AttachRootKids"), "struct element node failed to copy");
        }
        element = SElement(copy);
    } else {
        Obj* document = SDF::CreateStructElement(dest, "Document");
        for (Obj* kid : kids) {
            Obj* copy = copy_of(kid);
            if (!copy) {
                Common::Warn(KZR_SITE("false", "AttachRootKids"), "struct element node failed to copy");
                continue;
            }
            SElement handle(copy);
            SElement::InsertKid(*document, handle, 0x7FFFFFFF);
        }
        element = SElement(document);
    }
    // The position chooses between front and end only: up to 1 the element goes before the
    // existing kids, from 2 on behind them, so a tree with 3 kids gives index 3 for position 2 as
    // well as for 9.
    const UInt32 index = position >= 2 ? SElement::GetNumKids(&tree) : 0;
    if (!element.IsValid()) {
        Common::ReportText(KZR_SITE("kid", "AttachRootKids"), "Obj can't be NULL (0)");
    }
    SElement::InsertKid(tree, element, index);
}

// Gives the copied content objects their entries in the destination's parent tree. The keys are
// read from the source objects because they index the source's tree and mean nothing in the
// destination. The first loop pairs an object with one element, the second with an array of
// elements; an object without a copy costs a warning and is left out.
void ReLinkParentTreeForImportedObjs(SDF::SDFDoc& dest, const PageStructProcessor& processor,
                                     const SDF::StructCopyLookup& copy_of, Obj& tree) {
    Obj* parent_tree = processor.GetParentTree();
    if (!parent_tree) return;
    std::vector<SDF::ParentTreePair> pairs;
    for (const Obj* done : processor.GetStructParentDone()) {
        Obj* source = const_cast<Obj*>(done);
        Obj* copy = copy_of(source);
        if (!copy) {
            Common::Warn(KZR_SITE("false", "ReLinkParentTreeForImportedObjs"), "struct content object failed to copy");
            continue;
        }
        Int32 key = 0;
        if (!ReadKey(source, "StructParent", key)) continue;
        Obj* value = SDF::NumberTreeValue(parent_tree, key);
        if (!IsUsableDict(value)) continue;
        // The tree value comes first, the object that refers to it second; the array pairs below
        // keep the same order.
        pairs.push_back({copy_of(value), copy});
    }
    for (const Obj* done : processor.GetStructParentsDone()) {
        Obj* source = const_cast<Obj*>(done);
        Obj* copy = copy_of(source);
        if (!copy) {
            Common::Warn(KZR_SITE("false", "ReLinkParentTreeForImportedObjs"),
                         "struct content container failed to copy");
            continue;
        }
        Int32 key = 0;
        if (!ReadKey(source, "StructParents", key)) continue;
        Obj* value = SDF::NumberTreeValue(parent_tree, key);
        if (!IsUsableObj(value) || !value->IsArray()) continue;
        // A fresh array is needed, as the source's array refers to elements of the source
        // document.
        Obj* array = SDF::SDFDoc::CreateIndirectArray(dest);
        // For source entries A, B, C where B has no copy, the result is copy of A, null, copy of
        // C: identifier 2 still finds C, where leaving B out would move C to 1.
        for (UInt32 i = 0, n = value->Size(); i < n; ++i) {
            Obj* element_copy = copy_of(value->GetAt(i));
            // Positions stay aligned with the marked-content identifiers.
            array->PushBack(element_copy ? element_copy : static_cast<Obj*>(SDF::GetSharedNull(*dest.GetImpl())));
        }
        pairs.push_back({array, copy});
    }
    // Handed over in one call after both loops, so single elements and arrays enter the tree
    // together.
    SDF::AddParentTreeEntries(tree, pairs);
}

}  // namespace kzr::PDF::Struct
