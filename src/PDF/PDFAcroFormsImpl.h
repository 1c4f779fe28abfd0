#pragma once
// Look-ups in a document's interactive form and the catalog beside it: the
// field of a dotted name, whether a node is a terminal field, the unlinking
// of a widget from the form tree, and a few catalog entries.
//
// The form is read in place and nothing is kept. Nodes are told apart by
// identity (an entry of /Kids or /Fields is the node when it is the same
// object). /Kids trees may loop or share nodes: every walk down enters a
// node at most once and at most kMaxFieldDepth levels deep, so a hostile
// tree costs time in proportion to its size.
#include "Common/UString.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The catalog, or null when the trailer names none.
SDF::Obj* FindCatalog(SDF::SDFDoc& doc);

// The index of the first "." in the text, or -1.
int FindFirstDot(const UString& text);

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

// The catalog's /StructTreeRoot as stored, or null.
SDF::Obj* GetStructTreeRootObj(SDF::SDFDoc& doc);
// The form has a /CO entry; false without a catalog or /AcroForm.
bool HasCalculationOrder(SDF::SDFDoc& doc);

}  // namespace kzr::PDF
