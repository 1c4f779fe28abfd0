#include "SDF/StructTree.h"

#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::SDF {

namespace {

Int32 TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return static_cast<Int32>(t);
}

Obj* GetOrCreateMap(Obj& root, const char* key, const char* array_key) {
    Obj* found = root.FindObj(Name(key));
    if (found) return found;
    SDFDoc* doc = root.GetDoc();
    if (!doc) Common::ReportText(KZR_SITE("root.GetDoc()", "GetOrCreateMap"), "Structure tree root has no document");
    Obj* map = SDFDoc::CreateIndirectDict(*doc);
    if (array_key) PutArray(*map, array_key);
    root.Put(Name(key), map);
    return map;
}

}  // namespace

const Obj* StructIdentity(const Obj* obj) {
    if (!obj || obj->IsIndirect()) return obj;
    const Indirect* owner = obj->GetIndirect();
    if (owner && owner->Resolve(false) == obj) return owner;
    return obj;
}

bool IsUsableObj(const Obj* obj) { return obj && !(obj->IsIndirect() && obj->IsFree()); }

bool IsUsableDict(Obj* obj) { return IsUsableObj(obj) && obj->IsDict(); }

bool IsStructElem(Obj* obj) {
    if (!IsUsableDict(obj)) return false;
    Obj* type = obj->FindObj(Name("Type"));
    if (!type) return true;
    return type->IsName() && std::strcmp(type->GetName(), "StructElem") == 0;
}

bool IsStandardStructureType(const char* type) {
    static const std::set<std::string> kTypes = {
        "Document", "Part",    "Art",       "Sect",       "Div",   "BlockQuote", "TOC",   "TOCI",    "Index",
        "NonStruct", "Private", "P",        "H1",         "H2",    "H3",         "H4",    "H5",      "H6",
        "H",        "Sub",     "L",       "LI",        "Lbl",        "LBody", "Table",      "TR",    "TH",      "TD",
        "THead",    "TBody",   "TFoot",     "Span",       "Quote", "Note",       "Reference", "BibEntry",
        "Code",     "Link",    "Annot",     "Ruby",       "RB",    "RT",         "RP",    "Warichu", "WT",
        "WP",       "Figure",  "Formula",   "Form",       "Caption"};
    return type && kTypes.count(type) != 0;
}

UInt32 StructKidCount(Obj* dict) {
    if (!IsUsableDict(dict)) return 0;
    Obj* k = dict->FindObj(Name("K"));
    if (!k) return 0;
    return k->IsArray() ? k->Size() : 1;
}

Obj* StructKidAt(Obj* dict, UInt32 i) {
    if (!IsUsableDict(dict)) return nullptr;
    Obj* k = dict->FindObj(Name("K"));
    if (!k) return nullptr;
    // An empty array has no kid 0: it is no kid itself.
    if (k->IsArray()) return i < k->Size() ? k->GetAt(i) : nullptr;
    return i == 0 ? k : nullptr;
}

ContentItemKind GetContentItemKind(Obj* kid) {
    if (!IsUsableObj(kid)) return ContentItemKind::e_unknown;
    if (kid->IsNumber()) return ContentItemKind::e_mcid;
    if (!kid->IsDict()) return ContentItemKind::e_unknown;
    const char* type = GetNameEntry(kid, "Type");
    if (type && std::strcmp(type, "MCR") == 0) return ContentItemKind::e_mcr;
    if (type && std::strcmp(type, "OBJR") == 0) return ContentItemKind::e_objr;
    return ContentItemKind::e_unknown;
}

const char* GetNameEntry(Obj* obj, const char* key) {
    if (!IsUsableDict(obj) || !key) return nullptr;
    Obj* value = obj->FindObj(Name(key));
    return IsUsableObj(value) && value->IsName() ? value->GetName() : nullptr;
}

bool IsContentItemKid(Obj* kid) { return GetContentItemKind(kid) != ContentItemKind::e_unknown; }

Obj* GetContentItemRefObj(Obj* kid) { return IsUsableDict(kid) ? kid->FindObj(Name("Obj")) : nullptr; }

Obj* GetContentItemPage(Obj* kid, Obj* element) {
    if (IsUsableDict(kid)) {
        if (Obj* page = kid->FindObj(Name("Pg"))) return page;
    }
    // "P" chains may loop: each element once, at most kMaxStructTreeDepth.
    std::set<const Obj*> seen;
    Obj* node = element;
    for (UInt32 steps = 0; IsUsableDict(node) && steps <= kMaxStructTreeDepth; ++steps) {
        if (!seen.insert(StructIdentity(node)).second) break;
        if (Obj* page = node->FindObj(Name("Pg"))) return page;
        node = node->FindObj(Name("P"));
    }
    return nullptr;
}

Int32 ParentTreeNextKeyOf(Obj& root) {
    Obj* key = root.FindObj(Name("ParentTreeNextKey"));
    if (IsUsableObj(key) && key->IsNumber()) return TruncToInt32(key->GetNumber());
    PutNumberByName(root, "ParentTreeNextKey", 0);
    return 0;
}

std::string RoleMapTarget(Obj* role_map, const char* role) {
    const char* target = GetNameEntry(role_map, role);
    return target ? target : std::string();
}

Obj* MakeKidArray(Obj& element) {
    Obj* k = element.FindObj(Name("K"));
    if (k && k->IsArray()) return k;
    // FindObj hides a reference to a free entry; that reference is a kid too.
    Obj* old = nullptr;
    DictIterator it = element.Find(Name("K"));
    if (it != element.DictEnd()) old = it->second;
    Obj* kept = old ? old->Clone() : nullptr;
    Obj* array = nullptr;
    try {
        array = PutArray(element, "K");
    } catch (...) {
        if (kept && !kept->IsIndirect()) ReleaseObj(kept);
        throw;
    }
    if (kept) array->PushBack(kept);
    return array;
}

Obj* GetOrCreateClassMap(Obj& root) { return GetOrCreateMap(root, "ClassMap", nullptr); }
Obj* GetOrCreateRoleMap(Obj& root) { return GetOrCreateMap(root, "RoleMap", nullptr); }
Obj* GetOrCreateIDTree(Obj& root) { return GetOrCreateMap(root, "IDTree", "Names"); }
Obj* GetOrCreateParentTree(Obj& root) { return GetOrCreateMap(root, "ParentTree", "Nums"); }

Obj* CreateStructElement(SDFDoc& doc, const char* type) {
    Obj* element = SDFDoc::CreateIndirectDict(doc);
    PutName(*element, "S", type);
    return element;
}

void WriteFlowRoleMap(Obj& root) {
    FlexVector<std::pair<const char*, const char*>, 18> pairs;
    static const char* const kPairs[][2] = {
        {"Annotation", "Sect"}, {"Artifact", "Sect"},    {"Chart", "Sect"},      {"Chartsheet", "Part"},
        {"Diagram", "Figure"},  {"DialogSheet", "Part"}, {"EndNote", "Note"},    {"Footer", "Sect"},
        {"Footnote", "Note"},   {"Header", "Sect"},      {"InlineShape", "Sect"}, {"Macrosheet", "Part"},
        {"Slide", "Part"},      {"Textbox", "Sect"},     {"Workbook", "Document"}, {"Worksheet", "Part"},
        {"UL", "L"},            {"OL", "L"}};
    for (const auto& pair : kPairs) pairs.PushBack({pair[0], pair[1]});
    Obj* role_map = GetOrCreateRoleMap(root);
    for (const auto& [key, value] : pairs) PutName(*role_map, key, value);
}

Obj* FindStructElementByID(Obj* root, const UInt8* id, UInt32 length) {
    if (!IsUsableDict(root)) return nullptr;
    Obj* id_tree = root->FindObj(Name("IDTree"));
    if (!IsUsableDict(id_tree)) return nullptr;
    NNTreeIterator it = NNTreeIterator::FindImplNames(id_tree, id, length);
    return it.IsEnd() ? nullptr : it.Value();
}

bool IDTreeHasKey(Obj* id_tree, const UInt8* id, UInt32 length) {
    return IsUsableDict(id_tree) && !NNTreeIterator::FindImplNames(id_tree, id, length).IsEnd();
}

Obj* NumberTreeValue(Obj* tree, Int32 key) {
    if (!IsUsableDict(tree)) return nullptr;
    NNTreeIterator it = NNTreeIterator::FindImpl(tree, key);
    return it.IsEnd() ? nullptr : it.Value();
}

void AddParentTreeEntries(Obj& root, const std::vector<ParentTreePair>& pairs) {
    Obj* tree = GetOrCreateParentTree(root);
    Int32 key = ParentTreeNextKeyOf(root);
    for (const ParentTreePair& pair : pairs) {
        Obj* value = pair.value;
        if (!value || !value->IsIndirect() || value->IsFree()) continue;
        const bool is_array = value->IsArray();
        if (!is_array && !value->IsDict()) continue;
        // A key past the signed range would wrap onto keys in use.
        if (key == INT32_MAX) {
            Common::ReportText(KZR_SITE("key < INT32_MAX", "AddParentTreeEntries"), "Parent tree keys exhausted");
        }
        NNTreeIterator::PutNode(tree, Number(key), value);
        if (pair.owner) PutNumberByName(*pair.owner, is_array ? "StructParents" : "StructParent", key);
        ++key;
    }
    PutNumberByName(root, "ParentTreeNextKey", key);
}

void AddParentTreeEntry(Obj& root, Obj* value, Obj* owner) { AddParentTreeEntries(root, {{value, owner}}); }

bool RegisterStructID(Obj* element, const UInt8* id, UInt32 length) {
    if (!IsUsableDict(element)) return false;
    SDFDoc* doc = element->GetDoc();
    if (!doc) return false;
    Obj* root = doc->GetRoot()->FindObj(Name("StructTreeRoot"));
    if (!IsUsableDict(root)) return false;
    Obj* id_tree = GetOrCreateIDTree(*root);
    if (IDTreeHasKey(id_tree, id, length)) return false;
    element->Put(Name("ID"), new Str(id, length));
    NNTreeIterator::PutNode(id_tree, id, length, element);
    return true;
}

}  // namespace kzr::SDF
