/*
 * Gives structure elements and their content items thin handles over document objects, leaving the
 * tree work to the SDF functions. An element handle reads "K" once, when it is made, and its
 * content-item methods use that stored pointer, while the static kid methods take the element's
 * dictionary itself. ApplyStructNodeID joins the parts: it takes an ID from an annotation, finds
 * the element and enters the annotation in the parent tree.
 */
#include "PDF/Struct/SElement.h"

#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/StructTree.h"

namespace kzr::PDF {

ContentItem::Type ContentItem::GetType() const {
    // The cast maps by number alone, so the enumerators of the SDF kind and of Type must keep
    // equal values.
    return static_cast<Type>(static_cast<int>(SDF::GetContentItemKind(mp_kid)));
}

SDF::Obj* ContentItem::GetRefObj() const { return SDF::GetContentItemRefObj(mp_kid); }

SDF::Obj* ContentItem::GetPage() const { return SDF::GetContentItemPage(mp_kid, mp_element); }

SElement::SElement(SDF::Obj* dict) : mp_dict(dict) {
    // A handle made before "K" is replaced keeps the old pointer; make a new one after such a
    // change.
    if (dict && (dict->IsDict() || dict->IsStream())) mp_k = dict->FindObj(SDF::Name("K"));
}

ContentItem SElement::GetAsContentItem(UInt32 i) const {
    SDF::Obj* kid = nullptr;
    if (mp_k) {
        if (mp_k->IsArray() && i < mp_k->Size()) {
            kid = mp_k->GetAt(i);
        } else if (i == 0) {
            // With an empty array and i = 0 the item is the array itself, though IsContentItem(0)
            // answers false.
            kid = mp_k;
        }
    }
    if (!kid) Common::ReportText(KZR_SITE("el", "GetAsContentItem"), "Failed to get the content item");
    return ContentItem(kid, mp_dict);
}

bool SElement::IsContentItem(UInt32 i) const {
    if (!mp_k) return false;
    if (mp_k->IsArray()) return i < mp_k->Size() && SDF::IsContentItemKid(mp_k->GetAt(i));
    return i == 0 && SDF::IsContentItemKid(mp_k);
}

UInt32 SElement::GetNumKids(SDF::Obj* element) { return SDF::StructKidCount(element); }

SElement SElement::GetKidAsElement(SDF::Obj* element, UInt32 i) {
    SDF::Obj* kid = SDF::StructKidAt(element, i);
    // IsValid on the result only means the kid exists: a bare number also gives a valid handle,
    // with a null "K".
    return kid ? SElement(kid) : SElement();
}

SDF::Obj* SElement::GetKidsArray(SDF::Obj& element) { return SDF::MakeKidArray(element); }

void SElement::InsertKid(SDF::Obj& element, SElement& kid, UInt32 index) {
    // "P" refers to the element: only an indirect one can be referred to.
    if (!element.IsIndirect()) {
        Common::ReportText(KZR_SITE("element.IsIndirect()", "InsertKid"), "Structure element must be indirect");
    }
    SDF::Obj* kids = GetKidsArray(element);
    kids->Insert(index, kid.GetSDFObj());
    kid.GetSDFObj()->Put(SDF::Name("P"), &element);
    // An index past the end appended: the handle follows the kid there.
    const UInt32 size = kids->Size();
    // With three kids and index 7, size is now 4, so the handle is remade from kid 3.
    kid = GetKidAsElement(&element, index < size ? index : size - 1);
}

bool SElement::RegisterID(const UInt8* id, UInt32 length) const {
    return SDF::RegisterStructID(mp_dict, id, length);
}

bool IsStructElem(SDF::Obj* obj) { return SDF::IsStructElem(obj); }

Int32 GetParentTreeNextKey(SDF::Obj& root) { return SDF::ParentTreeNextKeyOf(root); }

SElement FindStructElementByID(SDF::Obj* root, const UInt8* id, UInt32 length) {
    SDF::Obj* element = SDF::FindStructElementByID(root, id, length);
    return element ? SElement(element) : SElement();
}

void ApplyStructNodeID(SDF::Obj* annot, SDF::SDFDoc& doc) {
    Annot handle(annot);
    if (!handle.IsValid()) return;
    // Made once: annotation passes ask every annotation of a document.
    static const UString* const kKey = new UString("StructNodeID");
    const UString id = handle.GetCustomData(*kKey);
    if (id.Empty()) return;
    // The ID was copied out above, so it outlives the entry, which goes before any of the lookups
    // below can return early.
    handle.DeleteCustomData(*kKey);
    SDF::Obj* root = doc.GetRoot()->FindObj(SDF::Name("StructTreeRoot"));
    if (!root || !root->IsDict()) return;
    // Held in a local because the lookup gets a bare pointer into these bytes.
    const std::string bytes = id.ConvertToUtf8();
    const SElement element = PDF::FindStructElementByID(root, reinterpret_cast<const UInt8*>(bytes.data()),
                                                        static_cast<UInt32>(bytes.size()));
    if (!element.IsValid() || !PDF::IsStructElem(element.GetSDFObj())) return;
    SDF::AddParentTreeEntry(*root, element.GetSDFObj(), annot);
}

}  // namespace kzr::PDF
