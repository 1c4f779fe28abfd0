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

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/PDFLimits.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Thrown when a field has no /FT: callers that can go on without a type
// catch this type.
KZR_DECLARE_EXCEPTION(FieldTypeException, "FieldTypeException");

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
    // Flag kinds of GetFlag and SetFlag, each bound to one bit of /Ff
    // (FieldFlagMask). The values are stored by callers: do not renumber.
    enum Flag : int {
        e_read_only = 0,
        e_required = 1,
        e_no_export = 2,
        e_push_button = 3,
        e_radio_button = 4,
        e_toggle_to_off = 5,  // true when its bit is clear
        e_radios_in_unison = 6,
        e_multiline = 7,
        e_password = 8,
        e_file_select = 9,
        e_no_spellcheck = 10,
        e_no_scroll = 11,
        e_comb = 12,
        e_rich_text = 13,  // the bit of e_radios_in_unison
        e_combo = 14,
        e_edit = 15,
        e_sort = 16,
        e_multiselect = 17,
        e_commit_on_sel_change = 18,
    };

    explicit Field(SDF::Obj* leaf = nullptr) noexcept : mp_leaf_node(leaf) {}

    // The dictionary the handle was made on.
    SDF::Obj* GetSDFObj() const noexcept { return mp_leaf_node; }
    // The dictionary exists, is not a free entry and has an inheritable /FT.
    bool IsValid() const;
    // Fails with FieldTypeException ("Required field attribute (/FT) not
    // found") without /FT; GetFlag failures pass through for buttons.
    Type GetType() const;
    // The dictionary holding the field's own entries: the leaf when it has
    // /T, else its /Parent dictionary; the null field otherwise.
    Field GetActualField() const;
    // The nearest dictionary up from the leaf that has /FT (inherited) and
    // its own /T; the null field when there is none.
    Field GetTerminalField() const;
    // The document's pending value for the full name, else the inherited /V
    // of the actual field; null when there is none.
    SDF::Obj* GetValue() const;
    // The inherited /DV of the actual field, or null.
    SDF::Obj* GetDefaultValue() const;
    // The value queued for the field's full name in its document, or null.
    SDF::Obj* GetPendingValue() const;
    // The value of key on the leaf or the nearest ancestor; null, also for a
    // null leaf.
    SDF::Obj* FindInheritedAttribute(const char* key) const;
    // The inherited /DA, else the AcroForm's; null unless what is found
    // first is a string.
    SDF::Obj* GetDefaultAppearance() const;
    // The inheritable /Ff of the leaf as bits (0 without one).
    UInt32 GetFlags() const;
    // A flag kind of the actual field; kinds above 18 read false. Fails
    // ("GetFlag cannot be called on an invalid field.") when the actual
    // field is invalid.
    bool GetFlag(int kind) const;
    // Sets a flag kind on the first dictionary up from the leaf that has
    // /T, erasing the /Ff of the nodes below it; kinds above 18 change
    // nothing. Fails ("SetFlag cannot be called on an invalid field.") when
    // the actual field is invalid.
    void SetFlag(int kind, bool value);
    // True when value equals the current value: a deep comparison with the
    // numeric tolerance 0.006, strings compared by their text. Null stands
    // for no value.
    bool IsValueEqual(const SDF::Obj* value) const;

    // Options, text layout and actions ------------------------------------------

    // The own /Opt of the first dictionary up from the leaf that has /T, when
    // it is an array (any other object is warned about); null otherwise. A
    // chain that ends without a named node fails with the missing-key
    // report for /Parent.
    SDF::Obj* GetOpt() const;
    // The export value of the option pair whose display text is the text;
    // empty when no pair matches (also for a plain string option).
    UString GetOptExportValue(const UString& display_text) const;
    // The display text of the option pair whose export value is the text;
    // the text itself when no pair matches.
    UString GetOptDisplayValue(const UString& export_value) const;
    // The inherited /Q: 0 left, 1 centred, 2 right.
    int GetJustification() const;
    // /MaxLen of the actual field, of its first kid, else inherited; -1
    // when there is none or it is no number.
    Int32 GetMaxLen() const;
    // The action of a trigger (TriggerAction.h) on the leaf or the nearest
    // ancestor that has one; null when none does.
    SDF::Obj* GetTriggerAction(int trigger) const;
    // The widget dictionaries: the leaf when it is a merged field and widget,
    // and the kids without /T of the field (or, for a widget, of its
    // parent). Empty for an invalid handle.
    std::vector<SDF::Obj*> GetWidgets() const;
    // Erases the /AP of every widget.
    void EraseAppearances() const;
    // For the refresh of every field appearance: nothing unless the handle
    // is valid and its dictionary is a widget as well. A widget with /Parent
    // and /V but no /T first hands its value up: the parent's /V becomes the
    // widget's (kept only for a text field whose parent has a non-empty
    // value, a single kid and a widget value that is empty), and /V goes
    // from every kid of the parent. Then the widget's appearance is
    // refreshed (Annot::RefreshAppearance).
    void RefreshMergedWidgetAppearance() const;
    // Unlinks the node from the form: out of its parent's /Kids, and each
    // parent that this leaves without kids out of its own parent's /Kids in
    // turn; the last node so unlinked (or the node itself, without a
    // parent) out of /Fields. A /Parent loop ends at a node unlinked
    // before; an entry missing on the way ends the unlinking quietly. Fails
    // ("corrupt forms") for a null handle or a node of no document. A direct
    // node is freed with the /Kids entry that held it (the handle then
    // dangles).
    void RemoveAcroformReferences();
    // Makes widget (an indirect dictionary of the field's document) a widget
    // kid of the field's actual field: the widget leaves the form tree
    // where it stood, a field that is its own widget is first split
    // (SplitMergedField, its /V and /DV going up to the new field), and the
    // widget joins the field's /Kids. Of the field keys (/T, /V, /FT, /DV,
    // /MaxLen, /Ff, /TU, /TM, /AA, /Opt, /DA, /U, /DS, /RV, /TI, /I, /Lock,
    // /SV) the widget keeps none; with replace, the field takes the
    // widget's values but its /T, and loses the keys the widget lacks but
    // /V and /T. Nothing for a handle without an actual field. Fails
    // ("corrupt forms") without a dictionary of a document, for a direct
    // field or widget, a widget of another document, and a widget on the
    // field's own /Parent chain.
    void MergeField(SDF::Obj* widget, bool replace);

    bool operator==(const Field& other) const noexcept { return mp_leaf_node == other.mp_leaf_node; }

    // A widget, a terminal field or an intermediate node; not owned.
    SDF::Obj* mp_leaf_node;
};

using FieldType = Field::Type;
using FieldFlag = Field::Flag;

// The /Ff bit of a flag kind (for e_toggle_to_off the bit that is clear
// when the kind is true); 0 for kinds outside the table.
UInt32 FieldFlagMask(int kind) noexcept;

// The value of key in node or its nearest ancestor along /Parent; node is
// moved to the dictionary that holds it. Null (node unchanged) when no
// dictionary of the chain has it; the walk ends at a node met before, at a
// parent that is no dictionary, and after kMaxFieldDepth nodes. A null node
// fails ("Field is not valid.").
SDF::Obj* FindInheritableAttribute(SDF::Obj*& node, const char* key);

// The object exists, is not a free entry and is a dictionary (a reference
// to one counts): what the form walks accept as a field or widget.
bool IsFieldDict(const SDF::Obj* obj);

// Value equality of two COS objects as field values compare: numbers within
// 0.006, strings by their PDF text, arrays item by item (bounded by
// kMaxFieldDepth levels), dictionaries by the object layer's comparison;
// null and a null object both stand for no value.
bool ValuesEqual(const SDF::Obj* a, const SDF::Obj* b);

// The text of a string or name (references followed); false for any other
// object, a missing one or a free entry.
bool GetFieldText(SDF::Obj* obj, UString& out);

// The inheritable attribute from the node that holds the field's entries:
// dict when it has /T, else its /Parent; null when neither is there.
SDF::Obj* FindFieldLevelAttribute(SDF::Obj* dict, const char* key);
// The entry key of the field-level /AA, or null.
SDF::Obj* GetFieldAdditionalAction(SDF::Obj* dict, const char* key);

// The display text of a choice value: the text of the /Opt pair whose
// export value has the value's bytes, else the value's own text; empty for
// a value that is no string.
UString GetChoiceDisplayText(SDF::Obj* value, SDF::Obj* opt);
// The decoded data of a stream value, read in chunks so that only the data
// present is held, cut with a warning after kMaxFieldValueStreamBytes.
std::string GetFieldValueStreamData(const SDF::Obj& stream);
// The text a value shows in the field: the state name of a button ("Off"
// for anything but a name), the text of a text field (strings, and streams
// up to kMaxFieldValueStreamBytes of decoded data), the display texts of a
// choice, one line each; empty otherwise.
UString FieldValueToText(const Field& field, SDF::Obj* value);

// The fully qualified name: the /T texts of the field and its ancestors,
// outermost first, joined by "."; a /T that is no text adds nothing.
UString GetFullFieldName(SDF::Obj* field);

// The index of the first /Opt entry matching the PDF text-string bytes: a
// string of the same bytes, or an array of two or more elements whose
// element 1 is one. -1 when none matches or opt is not an array.
int FindOptIndex(SDF::Obj* opt, const UInt8* bytes, UInt32 size);
// The same for a text, taken in its PDF text-string form.
int FindOptIndex(SDF::Obj* opt, const UString& text);
// The same for a value object: -1 also when it is no string.
int FindChoiceOptionIndex(SDF::Obj* value, SDF::Obj* opt);

// Indices into /Opt, -1 for no match.
using OptIndexList = FlexVector<Int32, 8>;
// FindChoiceOptionIndex of each element of the array values, in order,
// appended to out: /Opt is read once, so n values against m options take
// n + m steps. With opt no array, -1 for each.
void FindOptIndices(SDF::Obj* opt, SDF::Obj* values, OptIndexList& out);

// Whether the field's value (pending, own or inherited) equals value, for
// push buttons, check boxes, radio buttons, text and choice fields (false
// for other types). A value counts only when it is no null object and no
// empty string: a field without one equals none, and a field with one
// never equals none. Values compare deeply with the numeric tolerance
// 0.006; strings of text and choice fields compare by their text with
// CR, LF and CR LF taken as one. Fails with FieldTypeException without
// /FT.
bool FieldValueEquals(const Field& field, const SDF::Obj* value);

// Sets the appearance state below a field or widget dictionary: a node with
// /Kids loses its own /AS and passes the state to each kid; a widget whose
// on-state is the state gets /AS state, any other widget /AS /Off. True
// when some /AS changed.
bool SetAppearanceState(SDF::Obj* dict, const char* state);
// The first key, in key order, of the widget's /AP /N dictionary that is
// not "Off" in any letter case and whose value is a stream; "Yes" when
// there is none.
std::string GetOnStateName(SDF::Obj* widget);
// "Off" in any letter case.
bool IsOffStateName(const char* name) noexcept;

// For PDFDoc::RefreshFieldAppearances: makes duplicate a widget kid of
// first's field node. A first field that is its own widget is given a new
// parent node first (its field-level entries and its /V and /DV move
// there). The duplicate leaves /Fields or its old
// parent's /Kids, loses its field-level entries and is refreshed. Fails
// ("corrupt forms") when first is null, of no document, or cannot be put
// under a new node where its container lists it. A direct duplicate, or a
// direct first field that would need a new node, cannot be moved without
// freeing it: it is left in place with a warning.
void MergeField(SDF::Obj* first, SDF::Obj* duplicate);

// The catalog's /AcroForm dictionary, or null (also without a catalog).
SDF::Obj* GetAcroFormDict(SDF::SDFDoc& doc);

// Walks the form's fields depth first through /Kids, standing on each
// dictionary that has no /Kids array (terminal fields and widgets). Null
// entries are skipped and a node whose /Kids is empty is passed over. An
// entry that is missing, free or no dictionary where a field should stand
// ends the walk, except in the place of the first field, which the walk
// then passes over. Nodes met before (loops, shared nodes, a field listed
// twice) and nodes nested deeper than kMaxFieldDepth are passed over.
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

    // What a step down from an entry found.
    enum class Step {
        kLeaf,  // leaf: a dictionary without a /Kids array, or anything else
        kSkip,  // nothing to stand on here: the walk goes on with the next entry
    };

    void First(SDF::Obj* fields);
    // From obj down the first kids to a leaf.
    Step Descend(SDF::Obj* obj, SDF::Obj*& leaf);
    // The index of the first entry at or after index that is not the Null
    // object; the array's size when there is none.
    static UInt32 SkipNulls(SDF::Obj* array, UInt32 index);

    SDF::Obj* mp_fields = nullptr;
    SDF::Obj* mp_current = nullptr;
    std::vector<Level> m_stack;
    // Every node entered or stood on, so that loops and shared nodes are
    // walked once.
    std::set<const SDF::Obj*> m_seen;
};

}  // namespace kzr::PDF
