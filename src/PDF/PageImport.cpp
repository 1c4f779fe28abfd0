/*
 * Copies pages of one document into another, together with what they depend on: inherited
 * attributes, annotations, optional content, structure, form data, scripts and, on request,
 * bookmarks. The import first walks the source pages and notes in the cloner map which values must
 * not be copied, then copies everything in one ordered list, and then takes the copies apart in
 * that same order. Skips have to be complete before the first copy is made, and annotation repair
 * needs the map of all page copies. The pages returned are not linked into the destination's page
 * tree; they carry a tag saying that their annotations were handled.
 */
#include "PDF/PageImport.h"

#include <algorithm>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "PDF/Action.h"
#include "PDF/AnnotRepair.h"
#include "PDF/BookmarkImport.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "PDF/PageEdit.h"
#include "PDF/PageIterator.h"
#include "PDF/Struct/PageStructProcessor.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjImport.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

constexpr const char* kImportFile = "PDF/PageImport";

// Page keys that are copied with a page; every other entry is left out.
constexpr const char* kCopiedPageKeys[] = {
    "Type",     "Contents",     "Resources",    "MediaBox", "CropBox", "Rotate",   "Thumb", "BleedBox",
    "TrimBox",  "ArtBox",       "Group",        "Annots",   "PZ",      "LastModified", "BoxColorInfo",
    "Dur",      "Trans",        "Metadata",     "PieceInfo", "Tabs",   "UserUnit", "VP",    "AA",
    "TemplateInstantiated"};

bool IsCopiedPageKey(const char* key) {
    for (const char* copied : kCopiedPageKeys) {
        if (std::string(copied) == key) return true;
    }
    return false;
}

// The dictionary behind obj, or null.
Obj* DictOf(Obj* obj) {
    // The free test comes before Resolve, so a reference to a freed object gives null like a
    // missing entry does.
    if (!obj || (obj->IsIndirect() && obj->IsFree())) return nullptr;
    Obj* resolved = obj->Resolve(true);
    return resolved && resolved->IsDict() ? resolved : nullptr;
}

std::string SubtypeOf(Obj* annot) {
    Obj* subtype = annot->FindObj(Name("Subtype"));
    return subtype && subtype->IsName() ? subtype->GetName() : "";
}

// Go-to and rendition actions lead to a place in the source document.
bool LeadsIntoSource(Obj* action) {
    if (!action || (action->IsIndirect() && action->IsFree())) return false;
    try {
        const int type = IMPL_KZR_ActionGetType(action);
        return type == Action::e_GoTo || type == Action::e_Rendition;
    } catch (const Common::Exception& e) {
        // Resource failures are passed on here and in the other handlers of this kind, since going
        // on with less would hide them. An action whose type cannot be read for another reason
        // counts as not leading into the source and is copied.
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
}

// Values of a skip set, by the resolved container that holds them.
class SkipBook {
public:
    explicit SkipBook(SDF::ImportObjClonerMap& map) : m_map(map) {}
    void In(Obj* container, Obj* value) {
        // Skips are filed under the resolved dictionary, so it makes no difference whether the
        // caller came by a reference or by the dictionary itself.
        if (Obj* resolved = container ? container->Resolve(true) : nullptr) m_map.SkipIn(resolved, value);
    }
    void InIfPresent(Obj* container, const char* key) {
        if (Obj* value = container->FindObj(Name(key))) In(container, value);
    }
    void Everywhere(Obj* value) { m_map.SkipEverywhere(value); }

private:
    SDF::ImportObjClonerMap& m_map;
};

// The skips of one call are lent to the caller's map and taken back on
// every way out, so a later call with the same map copies what this one cut.
class SkipLoan {
public:
    explicit SkipLoan(SDF::ImportObjClonerMap& map) : m_map(map) {}
    ~SkipLoan() { m_map.ClearSkips(); }
    // A copy of the loan would clear the skips when it is destroyed, while the import still needs
    // them.
    SkipLoan(const SkipLoan&) = delete;
    SkipLoan& operator=(const SkipLoan&) = delete;

private:
    SDF::ImportObjClonerMap& m_map;
};

void SkipActionsOf(SkipBook& skips, Obj* aa) {
    Obj* dict = DictOf(aa);
    if (!dict) return;
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
        // The skip applies to this one trigger; the other actions of the dictionary are still
        // copied.
        if (LeadsIntoSource(it->second)) skips.In(dict, it->second);
    }
}

void SkipActionA(SkipBook& skips, Obj* annot) {
    Obj* action = annot->FindObj(Name("A"));
    if (LeadsIntoSource(action)) skips.In(annot, action);
}

// The terminal field of a widget: the widget itself when it carries "FT"
// or "T", else its parent.
Obj* FieldOf(Obj* widget) {
    if (widget->FindObj(Name("FT")) || widget->FindObj(Name("T"))) return widget;
    Obj* parent = DictOf(widget->FindObj(Name("Parent")));
    return parent ? parent : widget;
}

// "FT" may sit on an ancestor, so the nearest one upwards decides the type, within kMaxFieldDepth
// steps. The value is read from the starting field alone. A signature field counts as signed when
// "V" is a dictionary with "Contents"; an empty one does not.
bool IsSignedSignatureField(Obj* field) {
    Obj* node = field;
    for (UInt32 n = 0; node && n < kMaxFieldDepth; ++n) {
        Obj* ft = node->FindObj(Name("FT"));
        if (ft) {
            if (!ft->IsName() || std::string(ft->GetName()) != "Sig") return false;
            Obj* value = DictOf(field->FindObj(Name("V")));
            return value && value->FindObj(Name("Contents"));
        }
        node = DictOf(node->FindObj(Name("Parent")));
    }
    return false;
}

// A signature value signs the bytes of its own file. The copy skips the
// value of a signed field, but the widget repair takes the values of the
// source's field again: the copy of each widget of a signed signature field
// loses every signature value its field chain holds. The source keeps its
// own.
void DropCopiedSignatureValues(Obj* copy_page, Obj* source_page) {
    const int count = Page::GetNumAnnots(source_page);
    for (int i = 0; i < count; ++i) {
        Obj* source = DictOf(Page::GetAnnot(source_page, unsigned(i)));
        if (!source || SubtypeOf(source) != "Widget" || !IsSignedSignatureField(FieldOf(source))) continue;
        // Source and copy are paired by index, so both "Annots" arrays must have the same order.
        Obj* node = DictOf(Page::GetAnnot(copy_page, unsigned(i)));
        for (UInt32 n = 0; node && n < kMaxFieldDepth; ++n) {
            Obj* value = DictOf(node->FindObj(Name("V")));
            // The walk does not stop at the first value: a widget and its parent field may both
            // hold one.
            if (value && value->FindObj(Name("Contents"))) node->Erase(Name("V"));
            node = DictOf(node->FindObj(Name("Parent")));
        }
    }
}

// Notes the skips for the annotations of one page and, when a visitor is given, counts the
// optional content groups they use. Entries that are no dictionary are passed over.
void GatherAnnots(SkipBook& skips, Obj* page, RefCountingVisitor* visitor) {
    const int count = Page::GetNumAnnots(page);
    for (int i = 0; i < count; ++i) {
        Obj* annot = DictOf(Page::GetAnnot(page, unsigned(i)));
        if (!annot) continue;
        Obj* p = annot->FindObj(Name("P"));
        // "P" leads from the annotation back to a page. Cutting it keeps the copy from reaching a
        // page through its annotation.
        if (p && p->IsIndirect() && p != page) skips.In(annot, p);
        if (visitor) {
            // An "OC" entry on the annotation is followed in place of the appearances; these are
            // searched only when it is missing.
            if (Obj* oc = annot->FindObj(Name("OC"))) {
                oc->Accept(*visitor);
            } else if (Obj* ap = DictOf(annot->FindObj(Name("AP")))) {
                for (const char* state : {"N", "R", "D"}) {
                    try {
                        if (Obj* stream = ap->FindObj(Name(state))) stream->Accept(*visitor);
                    } catch (const Common::Exception& e) {
                        // A damaged appearance costs a warning, and the next state is still
                        // searched.
                        if (Common::IsResourceFailure(e)) throw;
                        Common::Warn({"false", __LINE__, kImportFile, "FindOCGsFromAnnotAppearance"}, "%s",
                                     e.GetMessage());
                    }
                }
            }
        }
        const std::string type = SubtypeOf(annot);
        if (type == "Widget") {
            try {
                // A signature no longer signs the copied page: the copy has
                // no value. The source keeps its own.
                Obj* field = FieldOf(annot);
                if (IsSignedSignatureField(field)) skips.In(field, field->FindObj(Name("V")));
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                Common::Warn({"false", __LINE__, kImportFile, "IMPL_KZR_PDFDocImportPages"}, "%s", e.GetMessage());
            }
            Obj* parent = annot->FindObj(Name("Parent"));
            // "Parent" and "Kids" are cut so that copying one widget does not pull in the whole
            // field with its widgets on other pages. The repair after the copy works from the
            // source page's annotations again.
            if (parent && parent->IsIndirect()) skips.In(annot, parent);
            skips.InIfPresent(annot, "Kids");
            SkipActionA(skips, annot);
            SkipActionsOf(skips, annot->FindObj(Name("AA")));
        } else if (type == "Link") {
            // A destination names a place in the source document, like the go-to actions cut below
            // it.
            skips.InIfPresent(annot, "Dest");
            SkipActionA(skips, annot);
        } else if (type == "Screen") {
            SkipActionA(skips, annot);
            SkipActionsOf(skips, annot->FindObj(Name("AA")));
        }
    }
}

// Appends every element of from to the array under key of to (made when
// it is not an array) that keep says to.
template <class Keep>
void AppendArray(Obj* from, Obj* to, const char* key, Keep keep) {
    Obj* source = from ? from->FindObj(Name(key)) : nullptr;
    if (!source || !source->IsArray()) return;
    Obj* target = to->FindObj(Name(key));
    if (!target || !target->IsArray()) target = to->Put(Name(key), new SDF::Array())->second;
    // The size is read once, so the loop ends even if source and target were the same array.
    for (UInt32 i = 0, n = source->Size(); i < n; ++i) {
        Obj* element = source->GetAt(i);
        if (element && keep(element)) target->PushBack(element->Clone());
    }
}

bool IsOff(Obj* config) {
    Obj* state = config ? config->FindObj(Name("BaseState")) : nullptr;
    return state && state->IsName() && std::string(state->GetName()) == "OFF";
}

// Membership is decided by object pointer. This works for groups because a group is an indirect
// object that the configuration and the group list both refer to.
SDF::ObjSet ElementsOf(Obj* config, const char* key) {
    SDF::ObjSet set;
    Obj* arr = config ? config->FindObj(Name(key)) : nullptr;
    if (arr && arr->IsArray()) {
        for (UInt32 i = 0; i < arr->Size(); ++i) set.insert(arr->GetAt(i));
    }
    return set;
}

Obj* ArrayUnder(Obj* dict, const char* key) {
    Obj* arr = dict->FindObj(Name(key));
    return arr && arr->IsArray() ? arr : dict->Put(Name(key), new SDF::Array())->second;
}

// Adds the copied groups g and the copied default configuration s to the destination's
// "OCProperties", making the missing parts. The new groups are put at the end of "OCGs", which the
// state loop below depends on.
void MergeOptionalContent(SDF::SDFDoc& dest, Obj* s, Obj* g) {
    Obj* root = dest.GetRoot();
    Obj* props = DictOf(root->FindObj(Name("OCProperties")));
    if (!props) props = root->Put(Name("OCProperties"), new SDF::Dict())->second;
    Obj* ocgs = ArrayUnder(props, "OCGs");
    const UInt32 added = g && g->IsArray() ? g->Size() : 0;
    for (UInt32 i = 0; i < added; ++i) ocgs->PushBack(g->GetAt(i)->Clone());
    Obj* d = DictOf(props->FindObj(Name("D")));
    if (!d) d = props->Put(Name("D"), new SDF::Dict())->second;
    AppendArray(s, d, "Order", [](Obj* e) {
        Obj* r = e->Resolve(true);
        // Group dictionaries are kept, and so are arrays with several elements or with a single
        // group. An array holding just a label, such as one whose groups were not copied, is
        // dropped.
        if (r->IsDict()) return true;
        if (!r->IsArray()) return false;
        return r->Size() > 1 || (r->Size() == 1 && r->GetAt(0)->IsDict());
    });
    const bool source_off = IsOff(s);
    bool dest_off = IsOff(d);
    if (!dest_off && !d->FindObj(Name("ON")) && !d->FindObj(Name("OFF")) && source_off) {
        d->Put(Name("BaseState"), new Name("OFF"));
        // Updated together with "BaseState", because the loop below compares each new group with
        // the state the destination now has.
        dest_off = true;
    }
    const SDF::ObjSet on = ElementsOf(s, "ON");
    const SDF::ObjSet off = ElementsOf(s, "OFF");
    // Only the groups added by this call are looked at: with three old and two new groups, indexes
    // 3 and 4.
    for (UInt32 i = ocgs->Size() - added; i < ocgs->Size(); ++i) {
        Obj* group = ocgs->GetAt(i);
        // Only a state that differs from the destination's base is written down. With the
        // destination on by default and the source off by default, a group missing from the
        // source's "ON" goes into "OFF"; one listed there needs no entry.
        if (!dest_off && (off.count(group) || (source_off && !on.count(group)))) {
            ArrayUnder(d, "OFF")->PushBack(group->Clone());
        } else if (dest_off && (on.count(group) || (!source_off && !off.count(group)))) {
            ArrayUnder(d, "ON")->PushBack(group->Clone());
        }
    }
    // Radio button groups left empty because none of their members was copied are dropped.
    AppendArray(s, d, "RBGroups", [](Obj* e) { return e->IsArray() && e->Size() > 0; });
    AppendArray(s, d, "Locked", [](Obj*) { return true; });
    AppendArray(s, d, "AS", [](Obj*) { return true; });
}

// The fully qualified name of a field: the "T" of it and its parents.
std::string FullFieldName(Obj* field) {
    std::string name;
    SDF::ObjSet seen;
    for (Obj* node = DictOf(field); node && seen.insert(node).second && seen.size() < 64;
         node = DictOf(node->FindObj(Name("Parent")))) {
        Obj* t = node->FindObj(Name("T"));
        if (!t || !t->IsString()) continue;
        const std::string part = t->GetAsPDFText();
        // The walk goes upwards, so each part is put in front: "b" below "a" gives "a.b". Nodes
        // without "T", such as plain widgets, add nothing.
        name = name.empty() ? part : part + "." + name;
    }
    return name;
}

// The destination's terminal fields by fully qualified name.
void CollectFields(Obj* kids, std::map<std::string, Obj*>& out, SDF::ObjSet& seen, UInt32 depth) {
    if (!kids || !kids->IsArray() || depth > 64) return;
    for (UInt32 i = 0; i < kids->Size(); ++i) {
        Obj* field = kids->GetAt(i);
        Obj* dict = DictOf(field);
        if (!dict || !seen.insert(dict).second) continue;
        // Parent fields are entered as well as the fields below them. The first entry for a name
        // stays, so a field wins over its kid widgets without "T", which yield the same name. The
        // array element is stored, not its dictionary, so that the caller can tell whether it is
        // indirect.
        out.emplace(FullFieldName(dict), field);
        CollectFields(dict->FindObj(Name("Kids")), out, seen, depth + 1);
    }
}

void MergeAcroForm(SDF::SDFDoc& dest, SDF::SDFDoc& src) {
    Obj* to = GetCompleteAcroForm(dest);
    Obj* from = GetCompleteAcroForm(src);
    // Both documents need a form; none is made here for the destination.
    if (!to || !from) return;
    if (Obj* dr = DictOf(from->FindObj(Name("DR")))) {
        Obj* dest_dr = DictOf(to->FindObj(Name("DR")));
        if (!dest_dr) dest_dr = to->Put(Name("DR"), new SDF::Dict())->second;
        for (auto it = dr->DictBegin(); it != dr->DictEnd(); ++it) {
            Obj* category = DictOf(it->second);
            if (!category) continue;
            Obj* dest_category = DictOf(dest_dr->FindObj(*it->first));
            if (!dest_category) dest_category = dest_dr->Put(*it->first, new SDF::Dict())->second;
            std::vector<Obj*> values;
            std::vector<const Name*> keys;
            for (auto e = category->DictBegin(); e != category->DictEnd(); ++e) {
                values.push_back(e->second);
                keys.push_back(e->first);
            }
            // Values and keys are gathered in parallel, so copy k belongs under key k.
            const std::vector<Obj*> copies = SDF::ImportObjs(*dest.GetImpl(), values, {});
            for (std::size_t k = 0; k < copies.size(); ++k) dest_category->Put(*keys[k], copies[k]);
        }
    }
    try {
        Obj* co = from->FindObj(Name("CO"));
        if (co && co->IsArray()) {
            Obj* dest_co = ArrayUnder(to, "CO");
            std::map<std::string, Obj*> fields;
            SDF::ObjSet seen;
            CollectFields(to->FindObj(Name("Fields")), fields, seen, 0);
            for (UInt32 i = 0; i < co->Size(); ++i) {
                // The source's calculation order names its own field objects, so each is matched
                // to the destination's field by full name. Fields not yet in the destination's
                // "Fields" are not found, which is why this merge runs after the annotation
                // repair.
                const auto found = fields.find(FullFieldName(co->GetAt(i)));
                if (found == fields.end() || !found->second->IsIndirect()) continue;
                Obj* aa = DictOf(found->second->FindObj(Name("AA")));
                // "C" is the calculate action; a field without one has no place in a calculation
                // order.
                if (aa && aa->FindObj(Name("C"))) dest_co->PushBack(found->second);
            }
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kImportFile, "IMPL_KZR_PDFDocImportPages"}, "%s", e.GetMessage());
    }
}

void MergeJavaScript(SDF::SDFDoc& dest, SDF::SDFDoc& src) {
    Obj* tree = FindNameTree(src, "JavaScript");
    // Leaving here keeps the destination from getting an empty tree.
    if (!tree) return;
    try {
        Obj* dest_tree = dest.GetOrCreateNameTree("JavaScript");
        for (SDF::NNTreeIterator it = SDF::NNTreeIterator::Begin(tree, true); !it.IsEnd(); it.Next()) {
            Obj* key = it.Key();
            if (!key->IsString()) continue;
            Obj* copy = SDF::ImportObj(*dest.GetImpl(), it.Value());
            // The name is passed as buffer and size, so bytes of value zero inside it are kept.
            SDF::NNTreeIterator::PutNode(dest_tree, key->GetBuffer(), key->Size(), copy);
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kImportFile, "IMPL_KZR_PDFDocImportPages"}, "%s", e.GetMessage());
    }
}

}  // namespace

RefCountingVisitor::~RefCountingVisitor() = default;

void RefCountingVisitor::VisitObj(Obj&) {}

// Counts references to the objects preset in m_counts without entering them, and follows any other
// indirect object once. Two direct references to a group count 2, but a form shared by two pages
// is walked a single time. The visited set also ends cycles, and entering an object there
// beforehand keeps the walk out of it.
void RefCountingVisitor::Visit(SDF::Indirect& obj) {
    const auto counted = m_counts.find(&obj);
    if (counted != m_counts.end()) {
        ++counted->second;
        return;
    }
    if (!m_visited.insert(&obj).second) return;
    if (obj.IsFree()) return;
    if (Obj* target = obj.Resolve(true)) target->Accept(*this);
}

Obj* PutTrue(Obj& dict, const char* key) { return dict.Put(Name(key), new SDF::Bool(true))->second; }

// Null when the catalog cannot be read, when it has no "Names" or when the tree is missing, so
// callers can treat these cases alike.
Obj* FindNameTree(SDF::SDFDoc& doc, const char* name) {
    Obj* root = nullptr;
    try {
        root = doc.GetRoot();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return nullptr;
    }
    Obj* names = DictOf(root->FindObj(Name("Names")));
    return names ? names->FindObj(Name(name)) : nullptr;
}

Obj* GetCompleteAcroForm(SDF::SDFDoc& doc) {
    if (PDFDoc::DownloadInProgress(doc)) return nullptr;
    return DictOf(doc.GetRoot()->FindObj(Name("AcroForm")));
}

// Repairs the annotations of a single page copied within its document: without a page map, without
// import flags and with structure skipped.
void RepairInsertedPageAnnots(SDF::SDFDoc& doc, Obj* page, Obj* source_page) {
    PDFDoc pdf(&doc);
    OnStateCounts on_states;
    IMPL_KZR_PDFDocFixAnnots(pdf, page, source_page, nullptr, 0, AnnotStructMap(), true, on_states);
}

// The source is the document of the first page; the others must share it. Reports for a bad page
// leave before anything is copied. Failures in structure, optional content, annotations, scripts
// or calculation order are mostly reduced to warnings, while a failure of the copy itself ends the
// import.
std::vector<Page> IMPL_KZR_PDFDocImportPages(SDF::SDFDoc& dest, const std::vector<Page>& pages,
                                             SDF::ImportObjClonerMap& cloner_map, UInt32 flags,
                                             Int32 import_position) {
    constexpr const char* kFunction = "IMPL_KZR_PDFDocImportPages";
    std::vector<Page> result;
    if (pages.empty()) return result;
    Obj* first = pages.front().GetSDFObj();
    SDF::SDFDoc* src = first ? first->GetDoc() : nullptr;
    if (!src || src == &dest) Common::ReportText({"mp_sdf_doc != src_doc", __LINE__, kImportFile, kFunction}, "Same doc");
    // Fonts the toolkit made or edited in the source carry working keys until
    // their document commits them; the copies must not take those along.
    src->GetImpl()->FinalizeEditedFonts();

    // Optional content is counted only when there is something to merge.
    Obj* ocgs = nullptr;
    Obj* config = nullptr;
    try {
        Obj* props = DictOf(src->GetRoot()->FindObj(Name("OCProperties")));
        ocgs = props ? props->FindObj(Name("OCGs")) : nullptr;
        if (ocgs && !ocgs->Resolve(true)->IsArray()) ocgs = nullptr;
        config = PDFDoc::GetRootEntryChain(*src);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        // Without a readable configuration no visitor is made, and optional content is not merged.
        ocgs = config = nullptr;
    }
    std::unique_ptr<RefCountingVisitor> visitor;
    if (ocgs && config) {
        visitor = std::make_unique<RefCountingVisitor>();
        Obj* arr = ocgs->Resolve(true);
        // Each listed group starts at zero; those still at zero after the walk are not used by the
        // imported pages.
        for (UInt32 i = 0; i < arr->Size(); ++i) visitor->m_counts.emplace(arr->GetAt(i), 0);
        visitor->m_visited.insert(ocgs);
        // The group list refers to every group, so walking it would make them all look used.
        visitor->m_visited.insert(arr);
    }

    bool skip_structure = (flags & kImportNoStructure) != 0;
    std::unique_ptr<Struct::PageStructProcessor> processor;
    if (!skip_structure) {
        try {
            processor = std::make_unique<Struct::PageStructProcessor>(*src);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kImportFile, kFunction},
                         "An error occurred during creation of struct_processor\n%s", e.GetMessage());
            // Without a processor the pages are still imported, just without their structure.
            skip_structure = true;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            Common::Warn({"false", __LINE__, kImportFile, kFunction},
                         "An unknown error occurred during creation of struct_processor\n");
            skip_structure = true;
        }
    }
    SkipLoan loan(cloner_map);
    SkipBook skips(cloner_map);
    std::vector<Obj*> import_list;
    // Holds, per page, the keys of the inherited values that follow it in import_list. If the
    // first of two pages inherits "MediaBox" and "Rotate", the list is page, box, rotation, page,
    // and the first record has those two keys. Reading the copies back depends on this layout.
    std::vector<std::vector<const char*>> records;
    SDF::ObjSet input_pages;
    for (const Page& page : pages) {
        records.emplace_back();
        Obj* page_dict = page.GetSDFObj();
        if (!page_dict || !page_dict->IsIndirect()) {
            Common::ReportText({"page_dict && page_dict->IsIndirect()", __LINE__, kImportFile, kFunction},
                               "Page dictionary must be indirect object");
        }
        if (page_dict->GetDoc() != src) {
            Common::ReportText({"src_doc == (*itr)->GetDoc()", __LINE__, kImportFile, kFunction},
                               "All pages must belong to the same source document");
        }
        Obj* dict = DictOf(page_dict);
        if (!dict) Common::ReportText({"page_dict->IsDict()", __LINE__, kImportFile, kFunction}, "Page is not a dictionary");
        input_pages.insert(page_dict);
        SkipActionsOf(skips, dict->FindObj(Name("AA")));
        // A reference back to the page, for example from an annotation, must not start a walk
        // through the whole page.
        if (visitor) visitor->m_visited.insert(page_dict);
        GatherAnnots(skips, dict, visitor.get());
        import_list.push_back(page_dict);
        for (const char* key : {"MediaBox", "Resources", "Rotate", "CropBox"}) {
            if (dict->FindObj(Name(key))) continue;
            if (Obj* value = Page::FindInheritedAttr(dict, key)) {
                records.back().push_back(key);
                // "Parent" is not among the copied keys, so an inherited value would be lost
                // unless it is copied as an item of its own.
                import_list.push_back(value);
            }
        }
        if (visitor) {
            if (Obj* resources = Page::FindInheritedResources(dict)) {
                try {
                    resources->Accept(*visitor);
                } catch (const Common::Exception& e) {
                    if (Common::IsResourceFailure(e)) throw;
                    Common::Warn({"false", __LINE__, kImportFile, kFunction}, "%s", e.GetMessage());
                }
            }
        }
        for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
            if (!IsCopiedPageKey(it->first->GetName())) skips.In(dict, it->second);
        }
        TryIfNotSkipAndSetSkipOnCatch(skip_structure, [&] { processor->ProcessPage(page_dict); });
    }
    TryIfNotSkipAndSetSkipOnCatch(skip_structure, [&] { processor->Finish(); });
    // The processor's page set can be used only when structure is copied; otherwise the pages
    // asked for decide which ones may be followed.
    const SDF::ObjSet& import_set = skip_structure ? input_pages : processor->GetProcessedPages();

    // Pages left behind are never copied: a reference to one disappears.
    PageIterator end = PDFDoc::GetPageEnd(*src);
    for (PageIterator it = PDFDoc::GetPageIterator(*src); it != end; it.Next()) {
        Obj* page = it.Current().GetSDFObj();
        if (page && !import_set.count(page)) skips.Everywhere(page);
    }
    const bool merge_oc = visitor != nullptr;
    if (merge_oc) {
        // These two go last, behind all pages, so that they can be taken off the end again.
        import_list.push_back(config);
        import_list.push_back(ocgs);
        for (const auto& [group, count] : visitor->m_counts) {
            // Skipping an unused group everywhere removes it from the copied group list and from
            // the configuration's arrays at once.
            if (count == 0) skips.Everywhere(const_cast<Obj*>(group));
        }
    }

    std::vector<Obj*> list_a;
    std::vector<Obj*> list_b;
    TryIfNotSkipAndSetSkipOnCatch(skip_structure, [&] {
        SDF::StructObjSet struct_skips;
        processor->AddStructLists(struct_skips, list_a, list_b);
        // Structure skips are added here because they have to be known before the copying below.
        for (const Obj* obj : struct_skips) skips.Everywhere(const_cast<Obj*>(obj));
    });

    std::vector<Obj*> copies;
    std::vector<Obj*> copies_a;
    std::vector<Obj*> copies_b;
    try {
        // The three lists share one cloner map, so structure objects that refer to a page find the
        // copy made with the first list.
        SDF::ImportObjHelper(copies, *dest.GetImpl(), import_list, cloner_map, src);
        if (!list_a.empty()) SDF::ImportObjHelper(copies_a, *dest.GetImpl(), list_a, cloner_map, src);
        if (!list_b.empty()) SDF::ImportObjHelper(copies_b, *dest.GetImpl(), list_b, cloner_map, src);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Report({"false", __LINE__, kImportFile, kFunction}, "An error occurred during page import: %s",
                       e.GetMessage());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        Common::ReportText({"false", __LINE__, kImportFile, kFunction}, "An unknown error occurred during page import");
    }

    const SDF::StructCopyLookup copy_of = [&cloner_map](Obj* source) -> Obj* { return cloner_map.FindCopy(source); };
    TryIfNotSkipAndSetSkipOnCatch(skip_structure,
                                  [&] { processor->LinkTree(dest, import_position, copies_b, copy_of); });

    Obj* config_copy = nullptr;
    Obj* ocgs_copy = nullptr;
    if (merge_oc && copies.size() >= 2) {
        // The order is the reverse of the appending: the group list comes off first, then the
        // configuration. What is left matches pages and records.
        ocgs_copy = copies.back();
        copies.pop_back();
        config_copy = copies.back();
        copies.pop_back();
        MergeOptionalContent(dest, DictOf(config_copy), ocgs_copy->Resolve(true));
    }

    auto next = copies.begin();
    Obj* previous = nullptr;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (next == copies.end()) {
            Common::ReportText({"result_itr!=in_list.end()", __LINE__, kImportFile, kFunction}, "Bad import list");
        }
        Obj* copy = *next++;
        // A page listed twice in a row comes back from the map as the same object. If that object
        // is already linked into a tree, the repeat needs an object of its own, because a page has
        // one "Parent".
        if (i > 0 && copy == previous) {
            Obj* dict = copy->Resolve(true);
            if (dict->FindObj(Name("Parent"))) copy = dest.GetImpl()->AddObj(dict->Clone());
        }
        // Remembers the imported object, not the clone that may have replaced it, so a third
        // repeat is recognised too. It is read before the loop below moves next on.
        previous = *(next - 1);
        for (const char* key : records[i]) {
            if (next == copies.end()) {
                Common::ReportText({"result_itr!=in_list.end()", __LINE__, kImportFile, kFunction}, "Bad import list");
            }
            // The page gets a clone, so pages whose inherited values come from the same ancestor
            // do not share a direct object.
            copy->Put(Name(key), (*next++)->Clone());
        }
        result.emplace_back(copy);
    }

    AnnotStructMap structure_map;
    TryIfNotSkipAndSetSkipOnCatch(skip_structure, [&] { processor->FillStructureMap(structure_map, copy_of); });

    ImportPageMap page_map;
    // The map is filled before any repair, because an annotation on the first page may lead to a
    // page copied later.
    for (std::size_t i = 0; i < pages.size(); ++i) page_map.emplace(pages[i].GetSDFObj(), result[i].GetSDFObj());

    PageMap fix_map(page_map.begin(), page_map.end());
    PDFDoc dest_pdf(&dest);
    OnStateCounts on_states;
    for (std::size_t i = 0; i < result.size(); ++i) {
        Obj* page = result[i].GetSDFObj();
        // PageEdit looks for this tag on insertion, erases it and leaves out its own repair.
        PutTrue(*page, kPageTagKey);
        try {
            IMPL_KZR_PDFDocFixAnnots(dest_pdf, page, pages[i].GetSDFObj(), &fix_map, flags | kImportRepairFlag,
                                     structure_map, skip_structure, on_states);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // The page stays in the result, and the import goes on with the next one.
            Common::Warn({"false", __LINE__, kImportFile, kFunction}, "An exception occurred in FixAnnots");
        }
        try {
            // This has to follow the repair, which can bring the signature values back.
            DropCopiedSignatureValues(page, pages[i].GetSDFObj());
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kImportFile, kFunction}, "%s", e.GetMessage());
        }
    }
    MergeAcroForm(dest, *src);
    MergeJavaScript(dest, *src);
    if (flags & (kImportBookmarks | kImportGoToBookmarksOnly)) {
        ImportBookmarks(*src, page_map, dest, flags | kImportRepairFlag, import_position);
    }
    return result;
}

std::vector<Page> ImportPagesWithNewClonerMap(SDF::SDFDoc& dest, const std::vector<Page>& pages, UInt32 flags,
                                              Int32 import_position) {
    // The map lives for this call alone, so a second import of the same page makes a new copy, not
    // the earlier one.
    SDF::ImportObjClonerMap map(*dest.GetImpl());
    return IMPL_KZR_PDFDocImportPages(dest, pages, map, flags, import_position);
}

}  // namespace kzr::PDF
