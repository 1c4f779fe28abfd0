#pragma once
// Look-ups in a document's interactive form and the catalog beside it: the
// field of a dotted name, whether a node is a terminal field, the unlinking
// of a widget from the form tree, and a few catalog entries. Also the
// changes of the tree by name: new field nodes, the split of a field that
// is its own widget, the field to take a new widget.
//
// The form is read in place and nothing is kept. Nodes are told apart by
// identity (an entry of /Kids or /Fields is the node when it is the same
// object). /Kids trees may loop or share nodes: every walk down enters a
// node at most once and at most kMaxFieldDepth levels deep, so a hostile
// tree costs time in proportion to its size.
#include "Common/UString.h"
#include "PDF/Field.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The catalog, or null when the trailer names none.
SDF::Obj* FindCatalog(SDF::SDFDoc& doc);

// The index of the first "." in the text, or -1.
int FindFirstDot(const UString& text);
// Splits text at its first dot: head before it, tail after it (empty
// without a dot).
void SplitAtFirstDot(const UString& text, UString& head, UString& tail);

// The node when its /T holds the component; a node with /T that does not is
// no match (its kids are not searched); a node without /T is passed
// through to the first of its dictionary kids that matches. Null when
// nothing matches.
SDF::Obj* MatchFieldNode(SDF::Obj* node, const UString& component);

// The deepest node of the form whose dotted name is a leading part of name,
// one component per level (nodes without /T count for none); a root field
// whose /T holds the whole name, dots and all, matches too. remainder gets
// the components left unmatched below the node (empty on a complete
// match). Null when there is no form, no root field matches, or the form
// has no /Fields array (a warning then).
SDF::Obj* FindFieldName(SDF::SDFDoc& doc, const UString& name, UString& remainder);

// Removes the first entry of the array that is node itself; true when there
// was one. gone tells whether that entry was a direct object, which the
// array freed with it.
bool EraseFieldNode(SDF::Obj& array, const SDF::Obj* node, bool& gone);

// Unlinks a widget annotation from the form: out of its field's /Kids, and
// the field out of /Fields when that left it without kids; a widget without
// /Parent out of /Fields. Nothing for null, for another kind of annotation,
// or without a form or /Fields. An object that is no annotation fails
// ("Operation on invalid object") before anything changes. The widget stays
// in its page's /Annots; a direct widget is freed with the /Kids entry.
void RemoveWidgetFromForm(SDF::SDFDoc& doc, SDF::Obj* widget);

// The node has /T, or some node below it through /Kids has.
bool HasNamedDescendant(SDF::Obj* node);
// No kid of the node is, or holds below it, a node with /T: its kids, if
// any, are widgets.
bool IsTerminalFieldNode(SDF::Obj* node);

// Moves the entry, when from has it, to to: an indirect value is shared, a
// direct one copied (the original goes with the erased entry).
void MoveFieldEntry(SDF::Obj& from, SDF::Obj& to, const char* key);

// The form's /Fields array: an indirect /AcroForm is put in the catalog and
// an indirect /Fields array in the form when missing. Fails ("Document root
// must be valid", condition "root") without a catalog and ("AcroForm
// missing required Fields entry") when /Fields is no array; the reports
// name source and function.
SDF::Obj* GetOrCreateFormFields(SDF::SDFDoc& doc, const char* source, const char* function);

// Makes node, a field that is its own widget, the only kid of a new
// indirect field node F and answers F. container is the node's parent
// field (F takes it as /Parent and replaces node in its /Kids) or the
// /Fields array (F replaces node there); nothing is replaced when node is
// not found there. The field entries (/T, /FT, /TU, /TM, /Ff, /AA, /DA, /Q,
// /DS, /RV, /Opt, /MaxLen, /TI, /I, /Lock, /SV) move from node to F; /V and
// /DV stay. Fails ("corrupt forms") for a node that is no dictionary of a
// document, or that is held directly in its container, and for a direct
// parent field: neither can be shared.
SDF::Obj* SplitMergedField(SDF::Obj* node, SDF::Obj* container);

// Creates the nodes of the dotted name below parent (a field dictionary or
// the /Fields array) and answers the last: every part but the last becomes
// an indirect node with /T and an empty /Kids, the last a terminal node
// with /T and the /FT of the type ("Btn" for the three button types, "Tx",
// "Ch", "Sig"). A part may be empty ("a..b", ".a"). The first new node is
// appended to parent's /Kids (made when missing) or to the /Fields array.
// An empty name answers parent unchanged. Fails ("Unknown field type",
// condition "ft") for any other type, and before anything is created when
// the tree would nest deeper than kMaxFieldDepth or parent is a direct
// dictionary, no field or has a /Kids that is no array.
SDF::Obj* CreateFieldNodes(SDF::Obj* parent, const UString& name, Field::Type type);

// The field node that is to take a new widget of the named field:
// - no node matches the name's first part: the nodes are created below
//   /Fields (the form and /Fields are made when missing);
// - a node matches a leading part: the rest is created below it, unless it
//   is a terminal field ("An existing field of the same type already has
//   this name");
// - the whole name matches: it must be a terminal field (same message). A
//   field of another type fails ("An existing field with the same name has
//   a different type") unless it is a check box or radio button, which is
//   taken with that warning and counts as existing. A field without
//   /Subtype and /Kids is answered itself; a field with /Kids gets a new
//   indirect kid, answered; a field that is its own widget is split
//   (SplitMergedField, its /V and /DV going to the new field, which then
//   counts as existing) and the new field gets the new kid.
// Unless the field counts as existing, the push-button and radio flags are
// set to the button type asked for. existed tells whether it counted as
// existing.
Field InteractiveFieldCreate(SDF::SDFDoc& doc, const UString& name, Field::Type type, bool& existed);

// The catalog's /StructTreeRoot as stored, or null.
SDF::Obj* GetStructTreeRootObj(SDF::SDFDoc& doc);
// The form has a /CO entry; false without a catalog or /AcroForm.
bool HasCalculationOrder(SDF::SDFDoc& doc);
// The catalog's /Dests as stored while the document is downloaded, once
// the whole file has arrived; null before, and for a document read whole.
SDF::Obj* GetDestsDuringDownload(SDF::SDFDoc& doc);

}  // namespace kzr::PDF
