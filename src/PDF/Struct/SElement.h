#pragma once
// kzr::PDF::SElement: the handle of a structure element (or of the
// structure tree root): the dictionary and its "K" entry, both borrowed
// from their document. Empty when made from none. Content items are the
// kids that stand for content: a marked-content identifier, or a
// marked-content or object reference dictionary.
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class ContentItem {
public:
    // Kinds, as stored by callers: do not renumber.
    enum Type : int { e_MCR = 0, e_MCID = 1, e_OBJR = 2, e_Unknown = 3 };

    ContentItem(SDF::Obj* kid, SDF::Obj* element) noexcept : mp_kid(kid), mp_element(element) {}

    Type GetType() const;
    SDF::Obj* GetSDFObj() const noexcept { return mp_kid; }
    SDF::Obj* GetParent() const noexcept { return mp_element; }
    // "Obj" of a reference dictionary, else null.
    SDF::Obj* GetRefObj() const;
    // The item's "Pg", else the nearest "Pg" up the element's "P" chain.
    SDF::Obj* GetPage() const;

private:
    SDF::Obj* mp_kid;
    SDF::Obj* mp_element;
};

class SElement {
public:
    SElement() noexcept = default;
    // "K" is read when the object is a dictionary.
    explicit SElement(SDF::Obj* dict);

    SDF::Obj* GetSDFObj() const noexcept { return mp_dict; }
    SDF::Obj* GetK() const noexcept { return mp_k; }
    bool IsValid() const noexcept { return mp_dict != nullptr; }
    // Both members null again.
    void SetNull() noexcept { mp_dict = mp_k = nullptr; }

    // Kid i as a content item: element i of an array "K", or "K" itself for
    // i = 0 when i is past an array or "K" is none; fails ("Failed to get
    // the content item") otherwise and for a null kid.
    ContentItem GetAsContentItem(UInt32 i) const;
    // Whether kid i is a content item; false for a missing kid.
    bool IsContentItem(UInt32 i) const;

    static UInt32 GetNumKids(SDF::Obj* element);
    static SElement GetKidAsElement(SDF::Obj* element, UInt32 i);
    // The kids array, made when "K" is not one (the old "K" first in it).
    static SDF::Obj* GetKidsArray(SDF::Obj& element);
    // Inserts the kid's dictionary at index (at or past the end appends),
    // sets its "P" to element and points the handle at kid index.
    static void InsertKid(SDF::Obj& element, SElement& kid, UInt32 index);

    // Gives the element "ID" and enters it in the ID tree unless taken.
    bool RegisterID(const UInt8* id, UInt32 length) const;

private:
    SDF::Obj* mp_dict = nullptr;
    SDF::Obj* mp_k = nullptr;
};

// A dictionary whose "Type", when present, is the name "StructElem".
bool IsStructElem(SDF::Obj* obj);
// "ParentTreeNextKey" of the root, cut toward zero; 0 is stored and
// answered when it is absent, free or no number.
Int32 GetParentTreeNextKey(SDF::Obj& root);
// The element of the ID in the root's ID tree; empty when none.
SElement FindStructElementByID(SDF::Obj* root, const UInt8* id, UInt32 length);
// Links an annotation to the element that its custom data "StructNodeID"
// names: the entry is removed, and when the ID names a structure element
// of the document's structure tree, the element gets a parent-tree entry
// and the annotation its "StructParent". An ID that names nothing only
// loses the entry; an invalid annotation or one without the entry is left
// as it is.
void ApplyStructNodeID(SDF::Obj* annot, SDF::SDFDoc& doc);

}  // namespace kzr::PDF
