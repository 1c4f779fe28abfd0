#pragma once
// kzr::PDF::Field and the form-field walk. A Field is a view on one field or
// widget dictionary of a document's interactive form: it holds the object
// (an Indirect or a direct dictionary) without owning it and is valid while
// the document lives.
//
// Every walk here trusts nothing in the form: /Parent chains and /Kids trees
// may loop or share nodes. Parent walks stop at kMaxFieldDepth or at a node
// met before; the iterator enters each node at most once and descends at
// most kMaxFieldDepth levels. Failures are kzr::Common::Exception reports;
// objects that fail to load report as the object layer does.
#include <set>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/PDFLimits.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Field {
public:
    // Field types, from the inheritable /FT and the button flags. The values
    // are stored by callers: do not renumber.
    enum Type : int {
        e_button = 0,  // push button
        e_check = 1,
        e_radio = 2,
        e_text = 3,
        e_choice = 4,
        e_signature = 5,
        e_null = 6,  // any other /FT
    };
    // Bit positions in /Ff (bit value 1 << flag).
    enum Flag : UInt32 {
        e_read_only = 0,
        e_required = 1,
        e_no_export = 2,
        e_multiline = 12,
        e_radio_flag = 15,
        e_push_button = 16,
        e_multiselect = 21,
    };

    explicit Field(SDF::Obj* dict = nullptr) noexcept : mp_dict(dict) {}

    // The dictionary the view was made on.
    SDF::Obj* GetSDFObj() const noexcept { return mp_dict; }
    // The dictionary exists, is not a free entry and has an inheritable /FT.
    bool IsValid() const;
    // Fails ("Required field attribute (/FT) not found") without /FT.
    Type GetType() const;
    // The terminal field: the dictionary itself when it has /T, else its
    // /Parent (itself when it has no parent dictionary).
    SDF::Obj* GetActualField() const;
    // The field's own /V, else the inherited one; null when there is none.
    SDF::Obj* GetValue() const;
    // The value of key on the dictionary or the nearest ancestor; null.
    SDF::Obj* FindInheritedAttribute(const char* key) const;
    // The action of the trigger (a key of /AA such as "K" or "V") from the
    // nearest /AA up the parent chain that has it; null when none does.
    SDF::Obj* GetTriggerAction(const char* trigger) const;
    // The inherited /DA, else the AcroForm's; null unless what is found
    // first is a string.
    SDF::Obj* GetDefaultAppearance() const;
    // The inheritable /Ff as bits (0 without one).
    UInt32 GetFlags() const;
    bool GetFlag(UInt32 flag) const { return (GetFlags() >> (flag & 31)) & 1u; }
    // Sets or clears one bit of the terminal field's /Ff; an invalid field
    // fails ("SetFlag cannot be called on an invalid field.").
    void SetFlag(UInt32 flag, bool on);
    // True when value equals the current value: a deep comparison with the
    // numeric tolerance 0.006, strings compared by their text. Null stands
    // for no value.
    bool IsValueEqual(const SDF::Obj* value) const;

    bool operator==(const Field& other) const noexcept { return mp_dict == other.mp_dict; }

private:
    SDF::Obj* mp_dict;
};

// The object exists, is not a free entry and is a dictionary (a reference
// to one counts): what the form walks accept as a field or widget.
bool IsFieldDict(const SDF::Obj* obj);

// The fully qualified name: the /T texts of the field and its ancestors,
// outermost first, joined by ".".
UString GetFullFieldName(SDF::Obj* field);

// The index of the first /Opt entry matching the PDF text-string bytes: a
// string of the same bytes, or an array of two or more elements whose
// element 1 is one. -1 when none matches or opt is not an array.
int FindOptIndex(SDF::Obj* opt, const UInt8* bytes, UInt32 size);
// The same for a text, taken in its PDF text-string form.
int FindOptIndex(SDF::Obj* opt, const UString& text);

// Sets the appearance state below a field or widget dictionary: a node with
// /Kids loses its own /AS and passes the state to each kid; a widget whose
// on-state is the state gets /AS state, any other widget /AS /Off. True
// when some /AS changed.
bool SetAppearanceState(SDF::Obj* dict, const char* state);
// The first key of the widget's /AP /N dictionary other than "Off"; "Yes"
// when there is none.
std::string GetOnStateName(SDF::Obj* widget);
// "Off" in any letter case.
bool IsOffStateName(const char* name) noexcept;

// The catalog's /AcroForm dictionary, or null (also without a catalog).
SDF::Obj* GetAcroFormDict(SDF::SDFDoc& doc);

// Walks the form's fields depth first through /Kids, standing on each
// dictionary that has no /Kids (terminal fields and widgets). Null entries,
// objects that are not dictionaries, and nodes met before are passed over.
class FieldIterator {
public:
    // The end.
    FieldIterator() = default;
    // At the first field of the AcroForm's /Fields (the end without one).
    static FieldIterator Begin(SDF::SDFDoc& doc);
    // At the first field of a /Fields array (null: the end).
    static FieldIterator Begin(SDF::Obj* fields);

    void Next();
    bool IsEnd() const noexcept { return mp_current == nullptr; }
    // The current field's dictionary as its parent holds it; null at the end.
    SDF::Obj* Current() const noexcept { return mp_current; }
    Field GetField() const noexcept { return Field(mp_current); }

    // Same position: both at the end, or on the same object.
    bool operator==(const FieldIterator& other) const noexcept { return mp_current == other.mp_current; }
    bool operator!=(const FieldIterator& other) const noexcept { return !(*this == other); }

private:
    struct Level {
        SDF::Obj* array;
        UInt32 index;
    };

    void First(SDF::Obj* fields);
    // From obj down the first kids to an object without /Kids; null when
    // the walk runs out (see the .cpp).
    SDF::Obj* Descend(SDF::Obj* obj);
    // Makes obj current when it is a dictionary not met before.
    bool Accept(SDF::Obj* obj);

    SDF::Obj* mp_fields = nullptr;
    SDF::Obj* mp_current = nullptr;
    std::vector<Level> m_stack;
    // Every node entered or stood on, so that loops and shared nodes are
    // walked once.
    std::set<const SDF::Obj*> m_seen;
};

}  // namespace kzr::PDF
